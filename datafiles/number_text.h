#pragma once
// Number formatting and parsing for the data files, independent of the
// process's locale: the decimal point is always ".".
#include <cstdint>
#include <string>
#include <string_view>

namespace kdw {

// "%.Nf" of value (N = decimals, 0..6), always with ".".
std::string FormatFixed(double value, int decimals);

// A number as a prefix of a text, read the way atoi reads it (leading blanks,
// a sign, digits; anything else ends it; no digits gives 0), but without the
// overflow of atoi: `fits` is false when the value is beyond +-2^62.
struct ParsedInt {
  int64_t value = 0;
  bool fits = true;
};
ParsedInt ParseIntPrefix(std::string_view text);

// The decimal number at the start of a text (as atof reads one: blanks, sign,
// digits, a "." and digits, an exponent) times 10^scale, truncated toward
// zero, computed exactly on the decimal digits: "1.15" at scale 2 is 115.
// Text without a number gives 0; "inf", "nan" and values beyond +-2^62 do not
// fit.
ParsedInt ParseScaledDecimal(std::string_view text, int scale);

// A hexadecimal number at the start of a text (blanks, an optional "0x"),
// as strtoul reads it; no digits gives 0; more than 64 bits does not fit.
ParsedInt ParseHexPrefix(std::string_view text);

// The decimal number at the start of a text as a double, as atof reads it but
// always with "."; no number gives 0.0, "inf" and "nan" give themselves.
double ParseDoublePrefix(std::string_view text);

// Strict readings for files that are taken whole or refused: the number
// must be the whole text (spaces or tabs around it are allowed), never a
// prefix of it.
enum class NumberFault {
  None,
  Empty,       // nothing but blanks
  NotANumber,  // text, a quote, a second number, "nan" ...
  NotWhole,    // a fraction left at the field's scale
  TooLarge,    // beyond +-2^62 (or a double's range)
};
struct ExactInt {
  int64_t value = 0;
  NumberFault fault = NumberFault::None;
  bool ok() const { return fault == NumberFault::None; }
};
// The one reading of a decimal number written as a whole text: blanks around
// it, a sign, digits with at most one "." and at least one digit, and an
// exponent where the syntax allows one. Files allow an exponent and trim
// spaces and tabs; operator entries allow none and trim every blank.
struct DecimalSyntax {
  bool exponent = true;
  bool trimAllBlanks = false;   // also line breaks, vertical tabs, form feeds
};
inline constexpr DecimalSyntax kFileDecimal{true, false};
inline constexpr DecimalSyntax kEntryDecimal{false, true};
struct DecimalParts {
  NumberFault fault = NumberFault::None;
  bool negative = false;
  std::string digits;  // the mantissa without its point
  long shift = 0;      // value = digits x 10^shift
};
DecimalParts SplitDecimal(std::string_view text, DecimalSyntax syntax);
// The parts times 10^scale when that is a whole number (zeros below one unit
// are whole), exactly on the digits; NotWhole or TooLarge (beyond 2^62)
// otherwise.
ExactInt ScaledWhole(const DecimalParts& parts, int scale);

// A decimal number (a sign, digits, a "." and digits, an exponent) times
// 10^scale, computed exactly on the digits, when that is a whole number:
// "2.0", "2.29E+04" and "1.50" read whole at scale 0, 0 and 1; "2.5" at scale
// 0 and "1.25" at scale 1 are NotWhole.
ExactInt ParseExactScaled(std::string_view text, int scale);
// Hexadecimal digits, with an optional "0x", as the whole text.
ExactInt ParseExactHex(std::string_view text);
struct ExactDouble {
  double value = 0.0;
  NumberFault fault = NumberFault::None;
  bool ok() const { return fault == NumberFault::None; }
};
// A finite decimal number as the whole text, always with ".".
ExactDouble ParseExactDouble(std::string_view text);
// What a fault is, in words for the operator ("is not a number", ...).
const char* NumberFaultText(NumberFault fault);

// Range tests of the register widths: a 16-bit register takes -32768..65535
// (signed or unsigned), a pair -2^31..2^32-1, a byte 0..255.
inline bool FitsWord(int64_t v) { return v >= -32768 && v <= 65535; }
inline bool FitsPair(int64_t v) { return v >= -2147483648LL && v <= 4294967295LL; }
inline bool FitsByte(int64_t v) { return v >= 0 && v <= 255; }

}  // namespace kdw
