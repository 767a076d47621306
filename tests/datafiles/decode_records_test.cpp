// Properties every register block record shares: slot layout as the register
// map gives it, all-zero blocks, and decode/encode round trips over random
// blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "datafiles/decode_meter.h"
#include "datafiles/decode_relay.h"

namespace {

// Slot kinds of each record ('k' as stored, 'u' 32-bit integer, 'f' float),
// one letter per two registers, built from ranges of slots.
struct SlotRange {
  int from, to;
  char kind;
};
std::string Kinds(int slots, std::initializer_list<SlotRange> ranges) {
  std::string s(slots, 'k');
  for (const auto& r : ranges)
    for (int i = r.from; i <= r.to; ++i) s[i] = r.kind;
  return s;
}

template <class R>
std::string ActualKinds() {
  const auto k = kdw::SlotKinds<R>();
  return std::string(k.begin(), k.end());
}

template <class R>
std::string ExpectedKinds();

template <>
std::string ExpectedKinds<FeederRecord>() {
  return Kinds(32, {{1, 4, 'u'}, {8, 12, 'u'}, {16, 20, 'u'}, {24, 28, 'u'}});
}
template <>
std::string ExpectedKinds<SimpleDataFeederRecord>() {
  return Kinds(24, {{1, 4, 'u'}, {9, 10, 'u'}, {14, 15, 'u'}, {19, 20, 'u'}});
}
template <>
std::string ExpectedKinds<Meter7240InputRecord>() {
  return Kinds(55, {{15, 20, 'u'}, {24, 29, 'u'}, {33, 38, 'u'}, {42, 45, 'u'}, {49, 52, 'u'}});
}
template <>
std::string ExpectedKinds<Meter7240FeederRecord>() {
  return Kinds(30, {{0, 4, 'u'}, {7, 11, 'u'}, {14, 18, 'u'}, {21, 24, 'u'}});
}
template <>
std::string ExpectedKinds<Meter7460InputRecord>() {
  return Kinds(12, {{0, 1, 'u'}, {3, 4, 'u'}, {6, 7, 'u'}, {9, 10, 'u'}});
}
template <>
std::string ExpectedKinds<EnergyCounterRecord>() {
  return Kinds(9, {{0, 8, 'u'}});
}
template <>
std::string ExpectedKinds<Meter7240InputEnergyRecord>() {
  return Kinds(11, {{0, 10, 'u'}});
}
template <>
std::string ExpectedKinds<MotorMeasurementRecord>() {
  return Kinds(34, {{0, 0, 'u'}, {6, 6, 'u'}, {16, 23, 'u'}, {1, 5, 'f'}, {7, 15, 'f'},
                    {24, 27, 'f'}});
}
template <>
std::string ExpectedKinds<MotorStatusRecord>() {
  return Kinds(52, {{1, 4, 'u'}, {43, 46, 'u'}, {5, 41, 'f'}});
}
template <>
std::string ExpectedKinds<ProtectionSettingsRecord>() {
  return Kinds(23, {{16, 16, 'u'}, {19, 19, 'u'}, {1, 1, 'f'}, {3, 3, 'f'}, {17, 18, 'f'}});
}
template <>
std::string ExpectedKinds<MotorSettingsRecord>() {
  return Kinds(77, {{0, 8, 'f'}, {10, 61, 'f'}});
}
template <>
std::string ExpectedKinds<MotorComSettingsRecord>() {
  return Kinds(9, {{6, 8, 'u'}});
}
template <>
std::string ExpectedKinds<ProtectionEventRing>() {
  std::string s = "k";
  for (int i = 0; i < 8; ++i) s += "uuffff";
  return s;
}
template <>
std::string ExpectedKinds<DiagnosticEventRing>() {
  return Kinds(61, {{1, 60, 'u'}});
}
template <>
std::string ExpectedKinds<MotorVectorRecord>() {
  return Kinds(8, {{0, 5, 'f'}});
}

template <class R>
class RecordTest : public testing::Test {};

using AllRecords =
    testing::Types<FeederRecord, SimpleDataFeederRecord, Meter7240InputRecord,
                   Meter7240FeederRecord, Meter7460InputRecord, EnergyCounterRecord,
                   Meter7240InputEnergyRecord, MotorMeasurementRecord, MotorStatusRecord,
                   ProtectionSettingsRecord, MotorSettingsRecord, MotorComSettingsRecord,
                   ProtectionEventRing, DiagnosticEventRing, MotorVectorRecord>;
TYPED_TEST_SUITE(RecordTest, AllRecords);

TYPED_TEST(RecordTest, SlotKindsFollowTheRegisterMap) {
  EXPECT_EQ(ActualKinds<TypeParam>(), ExpectedKinds<TypeParam>());
}

TYPED_TEST(RecordTest, AllZeroBlockDecodesToAllZeroRecord) {
  const std::array<uint16_t, TypeParam::kRegisters> zeros{};
  EXPECT_TRUE(kdw::DecodeBlock<TypeParam>(zeros) == TypeParam{});
  EXPECT_EQ(kdw::EncodeBlock(TypeParam{}), zeros);
}

// Random blocks, some float pairs forced to NaN patterns: decoding then
// encoding gives the block back, except that a NaN float pair comes back as
// two zero registers.
TYPED_TEST(RecordTest, DecodeThenEncodeGivesTheBlockBack) {
  constexpr int n = TypeParam::kRegisters;
  const std::string kinds = ExpectedKinds<TypeParam>();
  std::mt19937 rng(0xC0FFEE + n);
  std::uniform_int_distribution<int> word(0, 0xFFFF);
  for (int round = 0; round < 500; ++round) {
    std::array<uint16_t, n> block;
    for (auto& w : block) w = uint16_t(word(rng));
    if (round % 5 == 0) {
      for (int s = 0; s < n / 2; ++s)
        if (kinds[s] == 'f' && (word(rng) & 1)) block[2 * s] = uint16_t(0x7F80 | (block[2 * s] & 0x8000) | 0x40);
    }
    std::array<uint16_t, n> expected = block;
    for (int s = 0; s < n / 2; ++s) {
      if (kinds[s] == 'f' && kdw::IsNanBits(kdw::JoinRegisters(block[2 * s], block[2 * s + 1]))) {
        expected[2 * s] = expected[2 * s + 1] = 0;
      }
    }
    const auto rec = kdw::DecodeBlock<TypeParam>(block);
    ASSERT_EQ(kdw::EncodeBlock(rec), expected) << "round " << round;
    // The image entry point decodes the same registers the same way.
    static RegisterImage image;
    image.CopyIn(5000, block.data(), n);
    ASSERT_TRUE(kdw::DecodeFromImage<TypeParam>(image, 5000) == rec);
  }
}

TEST(DecodeFromImage, RegistersBeyondTheImageReadAsZero) {
  static RegisterImage image;
  image.Set(kRegisterCount - 2, 0x0001);
  image.Set(kRegisterCount - 1, 0x86A0);
  const auto rec = DecodeEnergyCounterRecord(image, kRegisterCount - 2);
  EXPECT_EQ(rec.kwhTotal, 100000u);
  EXPECT_EQ(rec.kwhThisMonth, 0u);
  EXPECT_EQ(rec.kvahLastMonth, 0u);
  EXPECT_TRUE(DecodeFeederRecord(image, -64) == FeederRecord{});
}

TEST(DecodeFromDevice, ReadsTheDevicesImageAndRefusesBadSlots) {
  m_ORVA_Memory[99].Set(2420 + 64 * 3 + 2, 0x0001);
  const auto rec = kdw::DecodeFromDevice<FeederRecord>(99, FeederRecordRegister(3));
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->current, 65536u);
  m_ORVA_Memory[99].Set(2420 + 64 * 3 + 2, 0);
  m_ORVA_Memory[5].Set(52, 0x4248);
  EXPECT_EQ(kdw::DecodeFromDevice<MotorMeasurementRecord>(5)->frequency, 50.0f);
  m_ORVA_Memory[5].Set(52, 0);
  EXPECT_FALSE(kdw::DecodeFromDevice<MotorMeasurementRecord>(100).has_value());
  EXPECT_FALSE(kdw::DecodeFromDevice<MotorMeasurementRecord>(-1).has_value());
}

TEST(StoreChangedWords, LeavesUnchangedRegistersAlone) {
  static RegisterImage image;
  image.Clear();
  std::array<uint16_t, 4> before{1, 2, 3, 4};
  image.CopyIn(100, before.data(), 4);
  image.Set(102, 99);  // a poll reply arrives after the block was copied
  std::array<uint16_t, 4> after{1, 7, 3, 4};
  kdw::StoreChangedWords(image, 100, after, before);
  EXPECT_EQ(image.Get(101), 7);
  EXPECT_EQ(image.Get(102), 99);
}

}  // namespace
