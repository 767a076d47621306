#include "datafiles/settings_staging.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "comm/register_image.h"

namespace {

class SettingsStagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettingsStaging();
    for (int d : {0, 1, 2}) m_ORVA_Memory[d].Clear();
  }
  void TearDown() override {
    for (int d : {0, 1, 2}) m_ORVA_Memory[d].Clear();
  }
};

template <std::size_t N>
std::array<uint16_t, N> Random(uint32_t seed) {
  std::mt19937 gen(seed);
  std::array<uint16_t, N> a{};
  for (auto& w : a) w = uint16_t(gen());
  return a;
}

// Each conversion exchanges the halves of exactly its 32-bit fields, and
// applying it twice gives the record back.
TEST_F(SettingsStagingTest, ConversionsExchangeExactlyTheir32BitFields) {
  auto check = [](auto convert, auto record, std::set<int> pairs) {
    auto once = convert(record);
    for (int w = 0; w < int(record.size()); ++w) {
      if (pairs.count(w))
        EXPECT_EQ(once[w], record[w + 1]) << w;
      else if (pairs.count(w - 1))
        EXPECT_EQ(once[w], record[w - 1]) << w;
      else
        EXPECT_EQ(once[w], record[w]) << w;
    }
    EXPECT_EQ(convert(once), record);
  };
  check(ConvertMainSettingsWords, Random<120>(1), {34, 36, 38, 40, 42, 44, 60, 62, 64, 66});
  check(UnpackFeederSettingsRecord, Random<20>(2), {8, 10});
  check(DecodeMeter7240MainSettings, Random<90>(3), {40, 42, 44, 46, 48});
  check(DecodeMeter7240InputSettings, Random<30>(4), {0});
  check(DecodeMeter7240FeederSettings, Random<40>(5), {6, 14});
}

TEST_F(SettingsStagingTest, PackPutsHostFieldsHighWordFirst) {
  SetHostU32(Staging().main7460, 34, 450);
  SetHostU32(Staging().feeders7460[3], 8, 0x00012345);
  PackSettingsStaging7460(1);
  EXPECT_EQ(m_ORVA_Memory[1].Get(20154), 0x0000);
  EXPECT_EQ(m_ORVA_Memory[1].Get(20155), 0x01C2);
  EXPECT_EQ(m_ORVA_Memory[1].Get32(20240 + 60 + 8), 0x00012345u);
  // Reading back gives the host form again.
  EXPECT_EQ(HostU32(ReadMainSettings7460(1), 34), 450u);
  EXPECT_EQ(HostU32(ReadFeederSettings7460(1, 3), 8), 0x00012345u);
}

TEST_F(SettingsStagingTest, Reset7460ThenPackGivesTheDefaults) {
  // Words the reset leaves alone keep what the staging held.
  auto& m = Staging().main7460;
  for (int w : {68, 69, 70, 71, 113}) m[w] = uint16_t(0x1100 + w);
  m[3] = 77;
  Staging().feeders7460[0][1] = 9;
  Staging().feeders7460[60][1] = 9;  // beyond the meter's feeders: kept
  Staging().input7460[2] = 5;
  ResetSettingsStaging7460();
  EXPECT_EQ(Staging().feeders7460[60][1], 9);
  EXPECT_EQ(Staging().input7460[2], 0);
  PackSettingsStaging7460(0);

  const RegisterImage& r = m_ORVA_Memory[0];
  struct {
    int word;
    uint16_t value;
  } expected[] = {{2, 54},      {17, 1},      {18, 0xC0A8}, {19, 0x073F}, {20, 0xC0A8},
                  {21, 0x0701}, {22, 0xFFFF}, {23, 0xFF00}, {24, 502},    {25, 0x0D0B},
                  {26, 0x0600}, {34, 0},      {35, 450},    {38, 0},      {39, 220},
                  {41, 220},    {43, 1800},   {45, 2400},   {46, 120},    {47, 120},
                  {48, 5},      {54, 15},     {55, 80},     {56, 90},     {57, 100}};
  std::set<int> named;
  for (auto e : expected) {
    EXPECT_EQ(r.Get(20120 + e.word), e.value) << "word " << e.word;
    named.insert(e.word);
  }
  for (int w : {68, 69, 70, 71, 113}) {
    EXPECT_EQ(r.Get(20120 + w), 0x1100 + w);
    named.insert(w);
  }
  for (int w = 0; w < 120; ++w)
    if (!named.count(w)) {
      EXPECT_EQ(r.Get(20120 + w), 0) << "word " << w;
    }
  for (int reg = 20240; reg < 20240 + 54 * 20; ++reg) ASSERT_EQ(r.Get(reg), 0) << reg;
}

TEST_F(SettingsStagingTest, Reset7240ThenPackGivesTheDefaults) {
  Staging().feeders7240[98][5] = 3;
  Staging().input7240[2] = 4;
  ResetSettingsStaging7240();
  PackSettingsStaging7240(2);
  const RegisterImage& r = m_ORVA_Memory[2];
  EXPECT_EQ(r.Get(10000), 3);
  EXPECT_EQ(r.Get(10001), 99);
  EXPECT_EQ(r.Get(10011), 1);
  EXPECT_EQ(r.Get(10036), 450);
  EXPECT_EQ(r.Get32(10040), 220u);
  EXPECT_EQ(r.Get32(10046), 1800u);
  EXPECT_EQ(r.Get32(10048), 2400u);
  EXPECT_EQ(r.Get(10075), 5);
  EXPECT_EQ(r.Get(10092), 0);
  EXPECT_EQ(r.Get(10120 + 40 * 98 + 5), 0);
}

TEST_F(SettingsStagingTest, PackTouchesOnlyItsDevicesBlocks) {
  for (int d : {0, 1, 2})
    for (int reg = 9990; reg < 21400; ++reg) m_ORVA_Memory[d].Set(reg, 0xABCD);
  ResetSettingsStaging7460();
  PackSettingsStaging7460(1);
  for (int reg = 10000; reg < 21400; ++reg) {
    bool inside = reg >= 20120 && reg <= 21319;
    if (!inside) {
      ASSERT_EQ(m_ORVA_Memory[1].Get(reg), 0xABCD) << reg;
    }
    ASSERT_EQ(m_ORVA_Memory[0].Get(reg), 0xABCD) << reg;
    ASSERT_EQ(m_ORVA_Memory[2].Get(reg), 0xABCD) << reg;
  }
  ResetSettingsStaging7240();
  PackSettingsStaging7240(1);
  EXPECT_EQ(m_ORVA_Memory[1].Get(9999), 0xABCD);
  EXPECT_EQ(m_ORVA_Memory[1].Get(14080), 0xABCD);
  EXPECT_EQ(m_ORVA_Memory[1].Get(14079), 0);
  // A device outside the table changes nothing and does not crash.
  PackSettingsStaging7460(100);
  PackSettingsStaging7240(-1);
}

TEST_F(SettingsStagingTest, UnsetWordsComeFromTheDevicesImage) {
  for (int w : {68, 69, 70, 71, 113}) m_ORVA_Memory[1].Set(20120 + w, uint16_t(w));
  m_ORVA_Memory[1].Set32(10044, 0x00030004);  // 7240 1st CT, a 32-bit field
  m_ORVA_Memory[1].Set(10053, 55);
  m_ORVA_Memory[1].Set(10070, 700);
  Staging().main7460[68] = 999;
  ResetSettingsStaging7460();
  LoadUnsetWords7460(1);
  for (int w : {68, 69, 70, 71, 113}) EXPECT_EQ(Staging().main7460[w], w);
  ResetSettingsStaging7240();
  LoadUnsetWords7240(1);
  EXPECT_EQ(HostU32(Staging().main7240, 44), 0x00030004u);
  EXPECT_EQ(Staging().main7240[53], 55);
  EXPECT_EQ(Staging().main7240[70], 700);
}

}  // namespace
