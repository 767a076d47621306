#include "datafiles/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>

namespace kdw {

namespace {

constexpr int64_t kLimit = int64_t(1) << 62;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view t, size_t i) {
  while (i < t.size() && IsBlank(t[i])) ++i;
  return i;
}

bool StartsWithNoCase(std::string_view t, size_t i, const char* word) {
  size_t n = std::strlen(word);
  if (t.size() - i < n) return false;
  for (size_t k = 0; k < n; ++k) {
    char c = t[i + k];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

ParsedInt ParseIntPrefix(std::string_view t) {
  ParsedInt out;
  size_t i = SkipBlanks(t, 0);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int64_t v = 0;
  for (; i < t.size() && IsDigit(t[i]); ++i) {
    if (v >= kLimit / 10) {
      // Beyond any register: keep the digits from growing further.
      out.fits = false;
      continue;
    }
    v = v * 10 + (t[i] - '0');
  }
  out.value = negative ? -v : v;
  return out;
}

ParsedInt ParseScaledDecimal(std::string_view t, int scale) {
  ParsedInt out;
  size_t i = SkipBlanks(t, 0);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (StartsWithNoCase(t, i, "inf") || StartsWithNoCase(t, i, "nan")) {
    out.fits = false;
    return out;
  }
  // Digits of the mantissa without the point, and where the point stood.
  std::string digits;
  int pointShift = 0;  // value = digits x 10^(-pointShift) before the exponent
  bool any = false;
  for (; i < t.size() && IsDigit(t[i]); ++i) digits += t[i], any = true;
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; i < t.size() && IsDigit(t[i]); ++i) digits += t[i], ++pointShift, any = true;
  }
  if (!any) return out;  // no number: 0
  int exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) expNegative = t[j++] == '-';
    if (j < t.size() && IsDigit(t[j])) {
      int e = 0;
      for (; j < t.size() && IsDigit(t[j]); ++j)
        if (e < 10000) e = e * 10 + (t[j] - '0');
      exponent = expNegative ? -e : e;
    }
  }
  // Strip leading zeros so that the length says the magnitude.
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return out;  // zero
  digits.erase(0, first);
  long shift = long(exponent) + scale - pointShift;  // value x 10^scale = digits x 10^shift
  if (shift < 0) {
    if (-shift >= long(digits.size())) return out;  // below one unit: 0
    digits.resize(digits.size() - size_t(-shift));
  } else {
    if (long(digits.size()) + shift > 19) {
      out.fits = false;
      return out;
    }
    digits.append(size_t(shift), '0');
  }
  if (digits.size() > 19) {
    out.fits = false;
    return out;
  }
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + uint64_t(c - '0');
  if (v >= uint64_t(kLimit)) {
    out.fits = false;
    return out;
  }
  out.value = negative ? -int64_t(v) : int64_t(v);
  return out;
}

ParsedInt ParseHexPrefix(std::string_view t) {
  ParsedInt out;
  size_t i = SkipBlanks(t, 0);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (i + 2 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') &&
      hexValue(t[i + 2]) >= 0)
    i += 2;
  uint64_t v = 0;
  for (; i < t.size() && hexValue(t[i]) >= 0; ++i) {
    if (v >> 60) out.fits = false;
    v = (v << 4) | uint64_t(hexValue(t[i]));
  }
  if (v >= uint64_t(kLimit)) out.fits = false;
  v &= uint64_t(kLimit) - 1;
  out.value = negative ? -int64_t(v) : int64_t(v);
  return out;
}

namespace {

std::string_view TrimBlanks(std::string_view t, bool all = false) {
  auto blank = [all](char c) { return c == ' ' || c == '\t' || (all && IsBlank(c)); };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  return t;
}

}  // namespace

DecimalParts SplitDecimal(std::string_view text, DecimalSyntax syntax) {
  DecimalParts d;
  std::string_view t = TrimBlanks(text, syntax.trimAllBlanks);
  if (t.empty()) {
    d.fault = NumberFault::Empty;
    return d;
  }
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') d.negative = t[i++] == '-';
  bool any = false;
  for (; i < t.size() && IsDigit(t[i]); ++i) d.digits += t[i], any = true;
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; i < t.size() && IsDigit(t[i]); ++i) d.digits += t[i], --d.shift, any = true;
  }
  if (!any) {
    d.fault = NumberFault::NotANumber;
    return d;
  }
  if (syntax.exponent && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
    if (i == t.size() || !IsDigit(t[i])) {
      d.fault = NumberFault::NotANumber;
      return d;
    }
    long e = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i)
      if (e < 100000) e = e * 10 + (t[i] - '0');
    d.shift += expNegative ? -e : e;
  }
  if (i != t.size()) d.fault = NumberFault::NotANumber;
  return d;
}

ExactInt ScaledWhole(const DecimalParts& d, int scale) {
  ExactInt out;
  if (d.fault != NumberFault::None) {
    out.fault = d.fault;
    return out;
  }
  std::string digits = d.digits;
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return out;  // zero
  digits.erase(0, first);
  const long shift = d.shift + scale;
  if (shift < 0) {
    // The digits below one unit of the field must all be zero.
    if (-shift >= long(digits.size())) {
      out.fault = NumberFault::NotWhole;
      return out;
    }
    if (digits.find_first_not_of('0', digits.size() - size_t(-shift)) != std::string::npos) {
      out.fault = NumberFault::NotWhole;
      return out;
    }
    digits.resize(digits.size() - size_t(-shift));
  } else {
    if (long(digits.size()) + shift > 19) {
      out.fault = NumberFault::TooLarge;
      return out;
    }
    digits.append(size_t(shift), '0');
  }
  if (digits.size() > 19) {
    out.fault = NumberFault::TooLarge;
    return out;
  }
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + uint64_t(c - '0');
  if (v >= uint64_t(kLimit)) {
    out.fault = NumberFault::TooLarge;
    return out;
  }
  out.value = d.negative ? -int64_t(v) : int64_t(v);
  return out;
}

ExactInt ParseExactScaled(std::string_view text, int scale) {
  return ScaledWhole(SplitDecimal(text, kFileDecimal), scale);
}

ExactInt ParseExactHex(std::string_view text) {
  ExactInt out;
  std::string_view t = TrimBlanks(text);
  if (t.empty()) {
    out.fault = NumberFault::Empty;
    return out;
  }
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
  uint64_t v = 0;
  for (char c : t) {
    int h = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (h < 0) {
      out.fault = NumberFault::NotANumber;
      return out;
    }
    if (v >> 58) out.fault = NumberFault::TooLarge;
    v = (v << 4) | uint64_t(h);
  }
  if (out.fault == NumberFault::None) out.value = int64_t(v);
  return out;
}

ExactDouble ParseExactDouble(std::string_view text) {
  ExactDouble out;
  const DecimalParts d = SplitDecimal(text, kFileDecimal);
  if (d.fault != NumberFault::None) {
    out.fault = d.fault;
    return out;
  }
  out.value = ParseDoublePrefix(TrimBlanks(text));
  if (!std::isfinite(out.value)) {
    out.fault = NumberFault::TooLarge;
    out.value = 0.0;
  }
  return out;
}

const char* NumberFaultText(NumberFault fault) {
  switch (fault) {
    case NumberFault::None: return "is a number";
    case NumberFault::Empty: return "is empty";
    case NumberFault::NotANumber: return "is not a number";
    case NumberFault::NotWhole: return "has more decimals than the field holds";
    case NumberFault::TooLarge: return "is too large";
  }
  return "is not a number";
}

double ParseDoublePrefix(std::string_view t) {
  // strtod in the "C" locale reads exactly what atof reads, with ".".
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  std::string text(t.substr(0, t.find('\0')));
  return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace kdw
