#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "datafiles/decode_meter.h"
#include "datafiles/decode_words.h"

namespace {

struct FloatCase {
  uint16_t first, second;
  float expected;  // compared bit for bit
};

TEST(RegisterPairToFloat, WorkedExamples) {
  const float denormal = std::bit_cast<float>(uint32_t{0x00003F80});
  const FloatCase cases[] = {
      {0x3F80, 0x0000, 1.0f},
      {0x0000, 0x3F80, denormal},  // the low word alone is a tiny denormal, not 1.0
      {0x7FC0, 0x0000, 0.0f},      // quiet NaN
      {0xFFC0, 0x0001, 0.0f},      // negative NaN
      {0x7F80, 0x0001, 0.0f},      // signalling NaN
      {0x7F80, 0x0000, std::numeric_limits<float>::infinity()},
      {0xFF80, 0x0000, -std::numeric_limits<float>::infinity()},
      {0x8000, 0x0000, -0.0f},
      {0xC2C8, 0x0000, -100.0f},
      {0x0000, 0x0000, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " " << c.second);
    const float got = RegisterPairToFloat(c.first, c.second);
    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(c.expected));
    // The slot form (first register in the low half) gives the same.
    EXPECT_EQ(std::bit_cast<uint32_t>(RegisterPairToFloat(kdw::SlotOf(c.first, c.second))),
              std::bit_cast<uint32_t>(c.expected));
  }
}

TEST(RegisterPairToFloat, InverseRoundTripsEveryNonNanPattern) {
  // A sweep over the exponent and a few mantissas in both halves: every
  // pattern except a NaN comes back unchanged; a NaN comes back as zero.
  for (uint32_t high = 0; high <= 0xFFFF; high += 0x0101) {
    for (uint16_t low : {uint16_t{0}, uint16_t{1}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
      const float f = RegisterPairToFloat(uint16_t(high), low);
      const auto back = FloatToRegisterPair(f);
      if (kdw::IsNanBits(kdw::JoinRegisters(uint16_t(high), low))) {
        EXPECT_EQ(back[0], 0);
        EXPECT_EQ(back[1], 0);
      } else {
        EXPECT_EQ(back[0], high);
        EXPECT_EQ(back[1], low);
      }
    }
  }
  const auto nan = FloatToRegisterPair(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan[0], 0);
  EXPECT_EQ(nan[1], 0);
}

TEST(SwapWordHalves11, ExchangesHalvesOfEachValue) {
  Values11 v;
  v.value[0] = 0x00020001;
  v.value[10] = 0x12345678;
  const Values11 s = SwapWordHalves11(v);
  EXPECT_EQ(s.value[0], 0x00010002u);
  EXPECT_EQ(s.value[10], 0x56781234u);
  EXPECT_EQ(SwapWordHalves11(s), v);

  Values11 zeros, ones;
  for (auto& x : ones.value) x = 0xFFFFFFFF;
  EXPECT_EQ(SwapWordHalves11(zeros), zeros);
  EXPECT_EQ(SwapWordHalves11(ones), ones);
}

TEST(SwapWordHalves11, OfImageSlotsGivesTheInputCounters) {
  std::array<uint16_t, 22> regs{};
  for (int i = 0; i < 22; ++i) regs[i] = uint16_t(0x1100 + i);
  const Values11 host = SwapWordHalves11(LoadSlots11(regs));
  const auto rec = DecodeMeter7240InputEnergy(regs);
  EXPECT_EQ(rec.kwhTotal, 0x11001101u);
  EXPECT_EQ(rec.kvahLastMonth, 0x11141115u);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(host.value[i], rec.Values()[i]) << i;
}

TEST(PackBigEndian, ValuesLieInMemoryMostSignificantByteFirst) {
  Values9 v;
  v.value[0] = 1;
  v.value[1] = 0x00001234;
  v.value[8] = 0xA1B2C3D4;
  const Values9 packed = PackBigEndian9(v);
  unsigned char bytes[sizeof packed.value];
  std::memcpy(bytes, packed.value, sizeof bytes);
  // Value 1 gives the wire registers 0x0000, 0x0001, never 0x0001, 0x0000.
  EXPECT_EQ((bytes[0] << 8) | bytes[1], 0x0000);
  EXPECT_EQ((bytes[2] << 8) | bytes[3], 0x0001);
  EXPECT_EQ(bytes[4], 0x00);
  EXPECT_EQ(bytes[5], 0x00);
  EXPECT_EQ(bytes[6], 0x12);
  EXPECT_EQ(bytes[7], 0x34);
  EXPECT_EQ(bytes[32], 0xA1);
  EXPECT_EQ(bytes[35], 0xD4);

  const auto regs = kdw::ToRegisters(v);
  EXPECT_EQ(regs[0], 0x0000);
  EXPECT_EQ(regs[1], 0x0001);
  EXPECT_EQ(regs[16], 0xA1B2);
  EXPECT_EQ(regs[17], 0xC3D4);

  Values11 w;
  w.value[3] = 0x01020304;
  const Values11 pw = PackBigEndian11(w);
  unsigned char b11[sizeof pw.value];
  std::memcpy(b11, pw.value, sizeof b11);
  EXPECT_EQ(b11[12], 1);
  EXPECT_EQ(b11[15], 4);
  EXPECT_EQ(kdw::ToRegisters(w)[6], 0x0102);
}

}  // namespace
