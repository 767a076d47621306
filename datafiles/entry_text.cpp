#include "datafiles/entry_text.h"

#include <cmath>
#include <limits>

#include "datafiles/device_text.h"
#include "datafiles/number_text.h"

namespace kdw {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  return t;
}

}  // namespace

int64_t WholeField::Min() const {
  if (sign == EntrySign::Unsigned) return 0;
  return -(int64_t(1) << (bits - 1));
}

int64_t WholeField::Max() const {
  if (sign == EntrySign::Signed) return (int64_t(1) << (bits - 1)) - 1;
  return (int64_t(1) << bits) - 1;
}

std::optional<int64_t> ParseWholeEntry(std::string_view text, int64_t min, int64_t max) {
  // A whole number is a decimal at scale 0: "5.0" is 5, "220.7" is none.
  return ParseDecimalEntry(text, 0, min, max);
}

std::optional<int64_t> ParseWholeEntry(std::string_view text, WholeField field) {
  return ParseWholeEntry(text, field.Min(), field.Max());
}

std::optional<int64_t> ParseDecimalEntry(std::string_view text, int scale, int64_t min, int64_t max) {
  // No field is wider than 10^18.
  constexpr int64_t kWidest = 1000000000000000000LL;
  if (scale < 0 || scale > 9) return std::nullopt;
  const ExactInt v = ScaledWhole(SplitDecimal(text, kEntryDecimal), scale);
  if (!v.ok() || v.value > kWidest || v.value < -kWidest || v.value < min || v.value > max) return std::nullopt;
  return v.value;
}

std::optional<int64_t> ParseDecimalEntry(std::string_view text, int scale, WholeField field) {
  return ParseDecimalEntry(text, scale, field.Min(), field.Max());
}

std::optional<double> ParseRealEntry(std::string_view text) {
  if (SplitDecimal(text, kEntryDecimal).fault != NumberFault::None) return std::nullopt;
  // The text is a plain decimal now: the locale-free reading rounds it once.
  const double v = ParseDoublePrefix(Trim(text));
  if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max())) return std::nullopt;
  return v;
}

std::optional<uint32_t> ParseHexEntry(std::string_view text, int maxDigits, bool prefix) {
  std::string_view t = Trim(text);
  if (prefix && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
  if (t.empty() || maxDigits > 8) return std::nullopt;
  uint32_t v = 0;
  int digits = 0;   // leading zeros do not count
  for (char c : t) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    if (digits > 0 || d != 0) ++digits;
    if (digits > maxDigits) return std::nullopt;
    v = v << 4 | uint32_t(d);
  }
  return v;
}

std::optional<std::array<uint8_t, 4>> ParseAddressEntry(std::string_view text) {
  std::array<uint8_t, 4> out{};
  for (int n = 0; n < 4; ++n) {
    const size_t dot = text.find('.');
    if ((n < 3) != (dot != std::string_view::npos)) return std::nullopt;   // exactly three dots
    const std::string_view piece = Trim(text.substr(0, dot));
    if (piece.empty() || piece.size() > 3) return std::nullopt;
    int v = 0;
    for (char c : piece) {
      if (!IsDigit(c)) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    if (v > 255) return std::nullopt;
    out[size_t(n)] = uint8_t(v);
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  return out;
}

bool ParseHexPiecesEntry(std::string_view text, char separator, int count, uint8_t out[]) {
  for (int n = 0; n < count; ++n) {
    const size_t at = text.find(separator);
    if ((n < count - 1) != (at != std::string_view::npos)) return false;
    const std::optional<uint32_t> v = ParseHexEntry(text.substr(0, at), 2);
    if (!v) return false;
    out[n] = uint8_t(*v);
    if (at != std::string_view::npos) text.remove_prefix(at + 1);
  }
  return true;
}

std::string ChoiceText(int code, const std::vector<std::string>& options) {
  return code >= 0 && size_t(code) < options.size() ? options[size_t(code)] : std::to_string(code);
}

std::optional<std::string> ParseTextEntry(std::string_view text, size_t maxBytes, bool trimTrailing) {
  std::string bytes = DisplayToDeviceText(text);
  if (trimTrailing) {
    const size_t end = bytes.find_last_not_of(' ');
    bytes.resize(end == std::string::npos ? 0 : end + 1);
  }
  if (bytes.size() > maxBytes) return std::nullopt;
  return bytes;
}

}  // namespace kdw
