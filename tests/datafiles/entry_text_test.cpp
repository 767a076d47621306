// Operator entries are taken whole or refused, per field kind.
#include "datafiles/entry_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kdw::EntrySign;
using kdw::WholeField;

constexpr std::nullopt_t no = std::nullopt;

// Entries that no number field takes, whatever its kind.
const std::vector<std::string> kNeverNumbers = {
    "",  " ",   "abc", "5x",  "12-5", "1e3",  "0x10", "- 5", "+-5", "5 5", "1,5",
    "+", "-",   ".",   "1.2.3", "inf", "nan", "\xEF\xBC\x95",   // a full-width 5
    std::string("5\0", 2)};

TEST(EntryText, WholeNumbersOfAWidthAndSign) {
  struct Case {
    std::string text;
    WholeField field;
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"12", kdw::kEntryU16, 12},          {" 12 ", kdw::kEntryU16, 12},
      {"\t+5\r\n", kdw::kEntryU16, 5},     {"007", kdw::kEntryU16, 7},
      {"0", kdw::kEntryU16, 0},            {"-0", kdw::kEntryU16, 0},
      {"65535", kdw::kEntryU16, 65535},    {"65536", kdw::kEntryU16, no},
      {"-1", kdw::kEntryU16, no},          {"220.7", kdw::kEntryU16, no},
      {"220.0", kdw::kEntryU16, 220},      {"5.", kdw::kEntryU16, 5},
      {"0.5", kdw::kEntryU16, no},         {".0", kdw::kEntryU16, 0},
      {"-32768", kdw::kEntryS16, -32768},  {"32767", kdw::kEntryS16, 32767},
      {"32768", kdw::kEntryS16, no},       {"-32769", kdw::kEntryS16, no},
      {"-32768", kdw::kEntryWord, -32768}, {"65535", kdw::kEntryWord, 65535},
      {"4294967295", kdw::kEntryU32, 4294967295LL}, {"4294967296", kdw::kEntryU32, no},
      {"-2147483648", kdw::kEntryS32, -2147483648LL}, {"2147483648", kdw::kEntryS32, no},
      {"99999999999999999999999", kdw::kEntryU32, no},
  };
  for (const Case& c : cases) EXPECT_EQ(kdw::ParseWholeEntry(c.text, c.field), c.want) << '"' << c.text << '"';
  for (const std::string& t : kNeverNumbers)
    EXPECT_EQ(kdw::ParseWholeEntry(t, kdw::kEntryS32), no) << '"' << t << '"';
  EXPECT_EQ(kdw::ParseWholeEntry("12", 1, 12), 12);
  EXPECT_EQ(kdw::ParseWholeEntry("13", 1, 12), no);
  EXPECT_EQ(kdw::ParseWholeEntry("0", 1, 12), no);
}

// An entry reaches its register through EntryRegister: a value the
// register cannot hold is refused, never wrapped, also where the text has
// 20 digits (beyond 64 bits) or the field is wider than the register.
TEST(EntryText, EntriesAtTheRegisterLimitsAreTakenOrRefusedNeverWrapped) {
  struct Case {
    std::string text;
    WholeField field;
    std::optional<uint32_t> u16, u32;   // as a 16-bit register, as a pair
  };
  const std::string twenty = "18446744073709551616";   // 2^64: wraps to 0
  const Case cases[] = {
      {"65535", kdw::kEntryU16, 0xFFFF, 0xFFFF},
      {"65536", kdw::kEntryU32, no, 0x10000},
      {"-1", kdw::kEntryWord, 0xFFFF, 0xFFFFFFFF},
      {"-32768", kdw::kEntryWord, 0x8000, 0xFFFF8000},
      {"-32769", kdw::kEntryS32, no, 0xFFFF7FFF},
      {"4294967295", kdw::kEntryU32, no, 0xFFFFFFFF},
      {"-2147483648", kdw::kEntryS32, no, 0x80000000},
      {twenty, kdw::kEntryU32, no, no},
      {twenty, kdw::kEntryU16, no, no},
      {"18446744073709551615", kdw::kEntryU32, no, no},   // 2^64 - 1: wraps to all ones
      {"99999999999999999999", kdw::kEntryU32, no, no},
      {"-9223372036854775808", kdw::kEntryS32, no, no},   // -2^63
      {"00000000000000065535", kdw::kEntryU16, 0xFFFF, 0xFFFF},   // 20 digits, a small value
      {"00000000004294967296", kdw::kEntryU32, no, no},
  };
  for (const Case& c : cases) {
    const std::optional<int64_t> v = kdw::ParseWholeEntry(c.text, c.field);
    const std::optional<uint16_t> asWord = kdw::EntryRegister<uint16_t>(v);
    EXPECT_EQ(asWord ? std::optional<uint32_t>(*asWord) : no, c.u16) << c.text;
    EXPECT_EQ(kdw::EntryRegister<uint32_t>(v), c.u32) << c.text;
  }
  // Values no parser gives, at the registers' edges.
  EXPECT_EQ(kdw::EntryRegister<uint16_t>(int64_t(65536)), no);
  EXPECT_EQ(kdw::EntryRegister<uint16_t>(int64_t(-32769)), no);
  EXPECT_EQ(kdw::EntryRegister<uint32_t>(int64_t(1) << 32), no);
  EXPECT_EQ(kdw::EntryRegister<uint32_t>(-(int64_t(1) << 31) - 1), no);
  EXPECT_EQ(kdw::EntryRegister<uint16_t>(std::nullopt), no);
}

TEST(EntryText, ChoiceTextNamesTheOptionOrShowsTheCode) {
  const std::vector<std::string> options = {"60 Hz", "50 Hz"};
  EXPECT_EQ(kdw::ChoiceText(0, options), "60 Hz");
  EXPECT_EQ(kdw::ChoiceText(1, options), "50 Hz");
  EXPECT_EQ(kdw::ChoiceText(2, options), "2");
  EXPECT_EQ(kdw::ChoiceText(6, options), "6");
  EXPECT_EQ(kdw::ChoiceText(-1, options), "-1");
  EXPECT_EQ(kdw::ChoiceText(0, {}), "0");
}

TEST(EntryText, ScaledDecimalsAreExact) {
  struct Case {
    std::string text;
    int scale;
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"1.15", 2, 115},      {" 1.15 ", 2, 115},  {"+1.5", 2, 150},      {"1", 2, 100},
      {".5", 1, 5},          {"5.", 1, 50},       {"1.230", 2, 123},     {"1.234", 2, no},
      {"0.05", 2, 5},        {"0.001", 2, no},    {"655.35", 2, 65535},  {"655.36", 2, no},
      {"-0.1", 1, no},       {"6553.5", 1, 65535}, {"65.535", 3, 65535}, {"65.5351", 3, no},
      {"220.7", 0, no},      {"220", 0, 220},     {"220.0", 0, 220},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kdw::ParseDecimalEntry(c.text, c.scale, kdw::kEntryU16), c.want)
        << '"' << c.text << "\" at scale " << c.scale;
  EXPECT_EQ(kdw::ParseDecimalEntry("-3276.8", 1, kdw::kEntryS16), -32768);
  EXPECT_EQ(kdw::ParseDecimalEntry("42949672.95", 2, kdw::kEntryU32), 4294967295LL);
  EXPECT_EQ(kdw::ParseDecimalEntry("42949672.96", 2, kdw::kEntryU32), no);
  for (const std::string& t : kNeverNumbers)
    EXPECT_EQ(kdw::ParseDecimalEntry(t, 2, kdw::kEntryS32), no) << '"' << t << '"';
}

TEST(EntryText, RealNumbersForFloatFields) {
  EXPECT_EQ(kdw::ParseRealEntry(" 12.5 "), 12.5);
  EXPECT_EQ(kdw::ParseRealEntry("-0.25"), -0.25);
  EXPECT_EQ(kdw::ParseRealEntry("+3"), 3.0);
  EXPECT_EQ(kdw::ParseRealEntry("0.1"), 0.1);
  EXPECT_EQ(kdw::ParseRealEntry("1" + std::string(39, '0')), no);   // beyond a float
  for (const std::string& t : kNeverNumbers) EXPECT_EQ(kdw::ParseRealEntry(t), no) << '"' << t << '"';
}

TEST(EntryText, HexadecimalNumbers) {
  EXPECT_EQ(kdw::ParseHexEntry("1234abcd"), 0x1234ABCDu);
  EXPECT_EQ(kdw::ParseHexEntry(" FFFFFFFF "), 0xFFFFFFFFu);
  EXPECT_EQ(kdw::ParseHexEntry("123456789"), no);       // beyond 32 bits
  EXPECT_EQ(kdw::ParseHexEntry("0000000A7"), 0xA7u);      // leading zeros do not count
  EXPECT_EQ(kdw::ParseHexEntry("100", 2), no);
  EXPECT_EQ(kdw::ParseHexEntry("0x10"), no);            // no prefix unless allowed
  EXPECT_EQ(kdw::ParseHexEntry("0x10", 8, true), 0x10u);
  EXPECT_EQ(kdw::ParseHexEntry("12g4"), no);
  EXPECT_EQ(kdw::ParseHexEntry(""), no);
  EXPECT_EQ(kdw::ParseHexEntry("-1"), no);
}

TEST(EntryText, AddressesAreFourNumbersUpTo255) {
  using A = std::array<uint8_t, 4>;
  EXPECT_EQ(kdw::ParseAddressEntry("192.168.7.74"), (A{192, 168, 7, 74}));
  EXPECT_EQ(kdw::ParseAddressEntry(" 10. 0 .0 .255 "), (A{10, 0, 0, 255}));
  EXPECT_EQ(kdw::ParseAddressEntry("  0.  0.  0.  1"), (A{0, 0, 0, 1}));   // as the pages show it
  for (const char* t : {"10.1.2", "10.1.2.3.4", "300.1.1.1", "1.2.3.256", "1.2.3.-1", "1.2.3.+1",
                        "1..2.3", "1.2.3.x", "", "1.2.3.0004", "1 2.3.4.5", "1.2.3.4a"})
    EXPECT_EQ(kdw::ParseAddressEntry(t), no) << '"' << t << '"';

  uint8_t mac[6];
  ASSERT_TRUE(kdw::ParseHexPiecesEntry("00-1F-a0-B1-c2-D3", '-', 6, mac));
  EXPECT_EQ(mac[2], 0xA0);
  EXPECT_EQ(mac[5], 0xD3);
  EXPECT_FALSE(kdw::ParseHexPiecesEntry("00-1F-A0-B1-C2", '-', 6, mac));
  EXPECT_FALSE(kdw::ParseHexPiecesEntry("00-1F-A0-B1-C2-100", '-', 6, mac));
}

TEST(EntryText, TextsFitTheirField) {
  EXPECT_EQ(kdw::ParseTextEntry("KDW", 16, false), "KDW");
  EXPECT_EQ(kdw::ParseTextEntry("Caf\\xE9", 4, false), "Caf\xE9");   // one byte per stand-in
  EXPECT_EQ(kdw::ParseTextEntry("Caf\\xE9", 3, false), no);
  EXPECT_EQ(kdw::ParseTextEntry("ABC   ", 3, true), "ABC");          // trailing blanks not counted
  EXPECT_EQ(kdw::ParseTextEntry("ABC   ", 3, false), no);
  EXPECT_EQ(kdw::ParseTextEntry("", 3, false), "");
  EXPECT_EQ(kdw::ParseTextEntry(std::string(21, 'A'), 20, true), no);
}

}  // namespace
