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
