#pragma once
// Operator entries: the text typed (or pasted) into a page's cell or field,
// read by the kind of its field. An entry is taken only when the whole text,
// blanks around it allowed, is a value of the field's kind and fits the
// field; anything else gives no value, and the page refuses it (the cell gets
// its previous text back, nothing is stored). So "220.7" in a whole-number
// field, "12-5", "5x", "abc", "", "1e3" and "0x10" are refused like a number
// beyond the field.
//
// Files (settings CSV, relay setting files) keep their own reading rules
// (number_text.h); these parsers are for entries only.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kdw {

// Width and sign of a whole-number field. `Either` takes the signed and the
// unsigned values of the width (a 16-bit register: -32768..65535).
enum class EntrySign { Unsigned, Signed, Either };
struct WholeField {
  int bits = 16;
  EntrySign sign = EntrySign::Unsigned;
  int64_t Min() const;
  int64_t Max() const;
};
inline constexpr WholeField kEntryU16{16, EntrySign::Unsigned};
inline constexpr WholeField kEntryS16{16, EntrySign::Signed};
inline constexpr WholeField kEntryU32{32, EntrySign::Unsigned};
inline constexpr WholeField kEntryS32{32, EntrySign::Signed};
inline constexpr WholeField kEntryWord{16, EntrySign::Either};

// A whole number: blanks, an optional sign right before the digits, decimal
// digits, blanks; a fraction of zeros only may follow ("5.0" is 5, "220.7" is
// no whole number). Nothing else: no exponent, no "0x", no other character.
std::optional<int64_t> ParseWholeEntry(std::string_view text, int64_t min, int64_t max);
std::optional<int64_t> ParseWholeEntry(std::string_view text, WholeField field);

// A parsed entry as the register that stores it (uint16_t, or uint32_t for a
// register pair): none when there is no value or it does not fit the
// register's width; a negative value goes in as two's complement. Every page
// turns its parsed entries into registers through this one call, so no value
// ever wraps on its way into a register.
template <class Register>
std::optional<Register> EntryRegister(std::optional<int64_t> value) {
  static_assert(std::is_unsigned_v<Register> && sizeof(Register) <= 4);
  constexpr int64_t kMax = int64_t(std::numeric_limits<Register>::max());
  constexpr int64_t kMin = -(kMax / 2) - 1;
  if (!value || *value < kMin || *value > kMax) return std::nullopt;
  return Register(*value);
}

// A decimal stored scaled by 10^scale (tenths: 1, hundredths: 2, thousandths:
// 3): blanks, an optional sign, digits with at most one ".", at least one
// digit, blanks; no exponent. Read exactly on the digits: "1.15" at scale 2 is
// 115. A value that is not a whole number of 10^-scale ("1.234" at scale 2) is
// not a value of the field; zeros after the last place are ("1.230").
std::optional<int64_t> ParseDecimalEntry(std::string_view text, int scale, int64_t min, int64_t max);
std::optional<int64_t> ParseDecimalEntry(std::string_view text, int scale, WholeField field);

// A real number for a floating-point field: the decimal form above with any
// number of decimals, as a double; none when it is beyond the single-precision
// range (the fields are floats).
std::optional<double> ParseRealEntry(std::string_view text);

// Hexadecimal digits (at least one) whose value needs at most `maxDigits` of
// them (leading zeros do not count; `maxDigits` at most 8), with an optional
// "0x" when `prefix` allows it, blanks around.
std::optional<uint32_t> ParseHexEntry(std::string_view text, int maxDigits = 8, bool prefix = false);

// An address of four numbers 0..255 separated by "." (blanks around each
// number allowed; each of one to three digits), in the order written.
std::optional<std::array<uint8_t, 4>> ParseAddressEntry(std::string_view text);

// `count` pieces separated by `separator`, each one or two hexadecimal digits
// with blanks around (a MAC address "00-1F-A0-B1-C2-D3"); the values 0..255.
bool ParseHexPiecesEntry(std::string_view text, char separator, int count, uint8_t out[]);

// The text a choice cell shows for a stored code: the option the code names,
// or, for a code that no option names, the code's number (never an option it
// is not, so that a Write sends the code back as it was read).
std::string ChoiceText(int code, const std::vector<std::string>& options);

// A text field of `maxBytes` bytes: the bytes of the shown or typed text
// (DisplayToDeviceText: "\xHH" is the byte HH), without its trailing blanks
// when `trimTrailing`; none when they do not fit the field.
std::optional<std::string> ParseTextEntry(std::string_view text, size_t maxBytes, bool trimTrailing);

}  // namespace kdw
