// The main settings block of the 7460 and 7472: register, host and wire forms.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "datafiles/main_settings_block.h"

namespace {

using kdw::FromWireOrder;
using kdw::MainBlockText;
using kdw::PackMainBlock7460;
using kdw::PackMainBlock7472;
using kdw::SetMainBlockText;
using kdw::UnpackMainBlock;

// The bytes a wire-form block puts on the wire, in order.
std::vector<uint8_t> WireBytes(const MainSettingsBlock& wire) {
  std::vector<uint8_t> bytes(240);
  std::memcpy(bytes.data(), wire.data(), 240);
  return bytes;
}

TEST(MainSettingsBlock, ThirtyTwoBitFieldsAndTextsThroughTheForms) {
  MainSettingsBlock regs{};
  regs[34] = 0x0000, regs[35] = 0x01C2;   // Temp Alarm 45.0
  regs[64] = 0x1234, regs[65] = 0x5678;   // Serial Number
  regs[74] = 0x4142, regs[75] = 0x4300;   // Device Name "ABC"
  regs[84] = 0x5353, regs[85] = 0x4944;   // SSID "SSID"
  const MainSettingsBlock host = UnpackMainBlock(regs);
  EXPECT_EQ(kdw::MainU32(host, 34), 450u);
  EXPECT_EQ(kdw::MainU32(host, 64), 0x12345678u);
  EXPECT_EQ(MainBlockText(host, 74, 16), "ABC");
  EXPECT_EQ(MainBlockText(host, 84, 20), "SSID");

  for (const MainSettingsBlock& wire : {PackMainBlock7460(host), PackMainBlock7472(host)}) {
    const std::vector<uint8_t> b = WireBytes(wire);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 68, b.begin() + 72), (std::vector<uint8_t>{0, 0, 0x01, 0xC2}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 128, b.begin() + 132),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 148, b.begin() + 152), (std::vector<uint8_t>{'A', 'B', 'C', 0}));
  }
  // The number-only unpack is the same conversion here.
  EXPECT_EQ(kdw::UnpackMainBlockWords(regs), host);
}

TEST(MainSettingsBlock, AnyBlockRoundTripsToTheRegistersRead) {
  std::mt19937 random(19);
  for (int round = 0; round < 200; ++round) {
    MainSettingsBlock regs;
    for (uint16_t& w : regs) w = uint16_t(random());
    const MainSettingsBlock wire = PackMainBlock7460(UnpackMainBlock(regs));
    for (int i = 0; i < kMainSettingsWords; ++i) ASSERT_EQ(FromWireOrder(wire[size_t(i)]), regs[size_t(i)]) << i;
    const std::vector<uint8_t> b = WireBytes(wire);
    for (int i = 0; i < kMainSettingsWords; ++i) {
      ASSERT_EQ(b[size_t(2 * i)], regs[size_t(i)] >> 8);
      ASSERT_EQ(b[size_t(2 * i + 1)], regs[size_t(i)] & 0xFF);
    }
  }
  EXPECT_EQ(WireBytes(PackMainBlock7472(MainSettingsBlock{})), std::vector<uint8_t>(240, 0));
}

TEST(MainSettingsBlock, TextFieldsAreCutToTheirFieldAndZeroFilled) {
  struct Case {
    std::string text;
    int bytes;
    std::string stored;
  } cases[] = {
      {"ABCDEFGHIJKLMNOP", 16, "ABCDEFGHIJKLMNOP"},       // fills the field: no zero byte
      {"ABCDEFGHIJKLMNOPQ", 16, "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNO\xEA\xB0\x80", 16, "ABCDEFGHIJKLMNO"},  // never inside a UTF-8 character
      {std::string(20, '\xB0'), 16, std::string(16, '\xB0')},   // not UTF-8: cut at the field's end
      {"ABCDEFGHIJKLMN\xB0\xA1\xB0", 16, "ABCDEFGHIJKLMN\xB0\xA1"},
      {"ABCDEFGHIJKLMNO\xC3\x28", 16, "ABCDEFGHIJKLMNO\xC3"},   // a lead byte without its tail
      {"net\0more", 20, "net"},
      {"", 20, ""},
  };
  for (const Case& c : cases) {
    MainSettingsBlock host;
    host.fill(0xFFFF);
    EXPECT_EQ(SetMainBlockText(host, 94, c.bytes, c.text), c.stored) << c.text;
    EXPECT_EQ(MainBlockText(host, 94, c.bytes), c.stored);
    // Zero bytes after the text to the field's end; words outside untouched.
    EXPECT_EQ(host[93], 0xFFFF);
    EXPECT_EQ(host[size_t(94 + c.bytes / 2)], 0xFFFF);
    for (size_t i = c.stored.size(); i < size_t(c.bytes); ++i)
      EXPECT_EQ(i % 2 ? host[94 + i / 2] & 0xFF : host[94 + i / 2] >> 8, 0) << c.text << " byte " << i;
  }
  // A field that reaches past the block reads and stores nothing.
  MainSettingsBlock host{};
  EXPECT_EQ(SetMainBlockText(host, 115, 20, "x"), "");
  EXPECT_EQ(MainBlockText(host, 115, 20), "");
}

TEST(MainSettingsBlock, ZoneTable) {
  const auto& zones = kdw::TimeZones();
  EXPECT_STREQ(zones[14].text, "UTC  00:00");
  EXPECT_STREQ(zones[29].text, "UTC +09:00 KR");
  struct Case {
    int16_t minutes;
    int position;
  } cases[] = {{540, 29}, {1000, 29}, {-720, 0}, {-210, 10}, {0, 14}, {840, 37}, {765, 35}, {1, 29}};
  for (const Case& c : cases) EXPECT_EQ(kdw::TimeZonePosition(c.minutes), c.position) << c.minutes;
  for (int i = 0; i < kdw::kTimeZoneCount; ++i) EXPECT_EQ(kdw::TimeZonePosition(int16_t(zones[size_t(i)].minutes)), i);
}

}  // namespace

// The 7240's main block: every carried word high byte first, the five 32-bit
// fields high word first, everything else 0.
TEST(MainSettingsBlock7240, PackPutsEachWordOnTheWire) {
  struct Case {
    const char* what;
    int word;
    uint32_t value;                  // host form; 32-bit fields at their first word
    std::vector<uint8_t> expected;   // bytes from register 10000 + word on
  };
  const Case cases[] = {
      {"model code", 0, 3, {0x00, 0x03}},
      {"Modbus ID", 11, 0x1234, {0x12, 0x34}},
      {"IP address word", 12, 0xC0A8, {0xC0, 0xA8}},
      {"EXT.ZCT Count, last word of the first run", 23, 7, {0x00, 0x07}},
      {"AI #1 Min Value -10", 31, 0xFFF6, {0xFF, 0xF6}},
      {"1st PT ratio 100000", 40, 100000, {0x00, 0x01, 0x86, 0xA0}},
      {"2nd PT ratio", 42, 0x01020304, {0x01, 0x02, 0x03, 0x04}},
      {"Sag Level 180.0", 46, 1800, {0x00, 0x00, 0x07, 0x08}},
      {"Swell Level beyond 16 bits", 48, 70000, {0x00, 0x01, 0x11, 0x70}},
      {"Starting Current", 53, 10, {0x00, 0x0A}},
      {"Incoming Mode", 58, 1, {0x00, 0x01}},
      {"Overcurrent Delay Time", 75, 0x0105, {0x01, 0x05}},
  };
  for (const Case& c : cases) {
    Meter7240MainSettingsRecord host{};
    if (c.expected.size() == 4) SetHostU32(host, c.word, c.value);
    else host[size_t(c.word)] = uint16_t(c.value);
    const Meter7240MainSettingsRecord wire = kdw::PackMainSettings7240(host);
    std::vector<uint8_t> bytes(c.expected.size());
    std::memcpy(bytes.data(), wire.data() + c.word, bytes.size());
    EXPECT_EQ(bytes, c.expected) << c.what;
  }
}

TEST(MainSettingsBlock7240, WordsNoCellCarriesGoOutAsZero) {
  Meter7240MainSettingsRecord host;
  host.fill(0xA5A5);
  const Meter7240MainSettingsRecord wire = kdw::PackMainSettings7240(host);
  std::vector<int> zero;
  for (int w = 0; w < 90; ++w)
    if (wire[size_t(w)] == 0) zero.push_back(w);
  std::vector<int> expected;
  for (int w = 24; w <= 29; ++w) expected.push_back(w);
  for (int w = 37; w <= 39; ++w) expected.push_back(w);
  for (int w = 54; w <= 55; ++w) expected.push_back(w);
  for (int w = 59; w <= 69; ++w) expected.push_back(w);
  for (int w = 76; w <= 89; ++w) expected.push_back(w);
  EXPECT_EQ(zero, expected);
}

TEST(MainSettingsBlock7240, ReadRegistersComeBackUnchangedThroughTheForms) {
  std::mt19937 rng(7240);
  Meter7240MainSettingsRecord regs{};
  for (int w = 0; w < 90; ++w)
    if (kdw::IsCarriedMainWord7240(w)) regs[size_t(w)] = uint16_t(rng());
  const Meter7240MainSettingsRecord wire = kdw::PackMainSettings7240(DecodeMeter7240MainSettings(regs));
  for (int w = 0; w < 90; ++w) EXPECT_EQ(FromWireOrder(wire[size_t(w)]), regs[size_t(w)]) << w;
}
