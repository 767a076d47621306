#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "comm/poll_lists.h"
#include "datafiles/decode_relay.h"

namespace {

struct RelayCase {
  const char* name;
  std::vector<std::pair<int, uint16_t>> registers;
  std::function<void(const RegisterImage&)> check;
};

TEST(RelayDecoders, WorkedExamples) {
  const std::vector<RelayCase> cases = {
      {"NaN and 1.0 float pairs in the MotorStatusBlock",
       {{182, 0x7FC0}, {183, 0x0000}, {184, 0x3F80}, {185, 0x0000}, {170, 0xFFFF}, {171, 0xFFFF}},
       [](const RegisterImage& img) {
         const auto r = DecodeMotorStatus(img);
         EXPECT_EQ(r.physical.gain, 0.0f);
         EXPECT_EQ(r.physical.powerFactor, 1.0f);
         EXPECT_EQ(r.unused170[0], 0.0f);
       }},
      {"low word alone is a denormal, not 1.0",
       {{14, 0x0000}, {15, 0x3F80}},
       [](const RegisterImage& img) {
         const auto r = DecodeMotorMeasurement(img);
         EXPECT_NE(r.lineVoltageAB, 1.0f);
         EXPECT_EQ(std::fpclassify(r.lineVoltageAB), FP_SUBNORMAL);
       }},
      {"running time pair 0x0001, 0x0000 is 65536 s",
       {{32, 0x0001}, {33, 0x0000}},
       [](const RegisterImage& img) { EXPECT_EQ(DecodeMotorMeasurement(img).totalRunningTime, 65536u); }},
      {"rating code and firmware version",
       {{58, 0x0300}, {59, 0x0116}, {60, 0x0001}},
       [](const RegisterImage& img) {
         const auto r = DecodeMotorMeasurement(img);
         EXPECT_EQ(r.RatingCode(), 3);
         EXPECT_STREQ(RelayRatingText(r.RatingCode()), "60A LV");
         EXPECT_EQ(r.FirmwareMajor(), 1);
         EXPECT_EQ(r.FirmwareMinor(), 22);
         EXPECT_TRUE(r.MotorRunning());
       }},
      {"fault bits in either register make slot 0 non-zero",
       {{1, 0x0100}},
       [](const RegisterImage& img) { EXPECT_EQ(DecodeMotorMeasurement(img).faultBits, 0x100u); }},
      {"measurement fields the trend logger reads",
       {{14, 0x43C8}, {15, 0x0000},                 // 400.0 V
        {26, 0x3A83}, {27, 0x126F},                 // 0.001 A
        {34, 0x0000}, {35, 0x0E10},                 // 3600
        {36, 0x0001}, {37, 0x0000}, {40, 0x0000}, {41, 0x03E8},
        {52, 0x4248}, {53, 0x0000},                 // 50.0 Hz
        {56, 87}, {57, 65}},
       [](const RegisterImage& img) {
         const auto r = DecodeMotorMeasurement(img);
         EXPECT_EQ(r.lineVoltageAB, 400.0f);
         EXPECT_NEAR(r.leakageCurrent * 1000, 1.0, 1e-4);
         EXPECT_EQ(r.runningTime, 3600u);
         EXPECT_EQ(r.totalActiveEnergy, 65536u);
         EXPECT_EQ(r.todayActiveEnergy, 1000u);
         EXPECT_EQ(r.frequency, 50.0f);
         EXPECT_EQ(r.thermalCapacity, 87);
         EXPECT_EQ(r.loadRatio, 65);
       }},
      {"MotorStatusWord fields and alarm bits",
       {{160, 0x8935}, {162, 0x0000}, {163, 0x0002}, {165, 0x0010}, {167, 0x8100},
        {168, 0x0116}, {169, 0x0007}, {224, 0x4120}, {225, 0x0000}, {238, 0x3F80},
        {245, 1}, {246, 0xFFFF}, {247, 0xFFFF}, {254, 1}},
       [](const RegisterImage& img) {
         const auto r = DecodeMotorStatus(img);
         EXPECT_EQ(r.DiagnosisMode(), 5);
         EXPECT_EQ(r.MotorCondition(), 3);
         EXPECT_TRUE(r.AlarmFlag());
         EXPECT_TRUE(r.ErrorFlag());
         EXPECT_TRUE(r.WarningFlag());
         EXPECT_FALSE(r.BusyFlag());
         EXPECT_EQ(r.alarmBits, 2u);
         EXPECT_STREQ(kRelayAlarmNames[1], "I Balance");
         EXPECT_EQ(r.warningBits, 0x10u);
         EXPECT_STREQ(kRelayWarningNames[4], "Unstable System");
         EXPECT_EQ(r.DiagnosisVersionKindCode(), 0x81);
         EXPECT_EQ(r.diagnosisVersion >> 24, 1u);
         EXPECT_EQ((r.diagnosisVersion >> 16) & 0xFF, 0x16u);
         EXPECT_EQ(r.diagnosisVersion & 0xFFFF, 7u);
         EXPECT_EQ(r.harmonics.runCount, 10.0f);
         EXPECT_EQ(r.harmonics.harmonic13, 1.0f);
         EXPECT_EQ(r.modelCode, 1);
         EXPECT_EQ(int32_t(r.counters[0]), -1);
         EXPECT_EQ(r.existingFault, 1);
       }},
      {"harmonic selection index of the diagnosis parameters",
       {{320, 0x4040}, {321, 0x0000}, {284, 0xC2C8}, {386, 0x3F00}, {282, 0x0000}, {283, 0x0001},
        {388, 0x0042}},
       [](const RegisterImage& img) {
         const auto r = DecodeMotorSettings(img);
         EXPECT_EQ(r.HarmonicSelectionIndex(), 3.0f);
         EXPECT_EQ(r.diagnosisParameters[0], -100.0f);
         EXPECT_EQ(r.diagnosisParameters[51], 0.5f);
         EXPECT_EQ(r.motorConnection[1], 1);
         EXPECT_EQ(r.MotorConnection(), 1u);
         EXPECT_EQ(r.featuredModuleId, 0x42);
       }},
      {"protection settings floats, u32 and as-stored words",
       {{69, 1}, {70, 0x4120}, {71, 0x0000}, {73, 0x0105}, {82, 12345}, {99, 31},
        {100, 0x0001}, {101, 0x0000}, {102, 0x7FC0}, {103, 0x0000}, {106, 0x0000}, {107, 500}},
       [](const RegisterImage& img) {
         const auto r = DecodeProtectionSettings(img);
         EXPECT_EQ(r.frequency, 1);
         EXPECT_EQ(r.ctRatio, 10.0f);
         EXPECT_EQ(r.functionSwitches, 0x0105);
         EXPECT_EQ(r.overCurrentDurationMs, 12345);
         EXPECT_EQ(r.tripClass, 31);
         EXPECT_EQ(r.autoResetTime, 65536u);
         EXPECT_EQ(r.overCurrentThreshold, 0.0f);  // NaN
         EXPECT_EQ(r.groundFaultThreshold, 500u);
       }},
      {"communication settings addresses",
       {{118, 7}, {120, 3}, {126, 0x0A00}, {127, 0xA8C0}},
       [](const RegisterImage& img) {
         const auto r = DecodeMotorComSettings(img);
         EXPECT_EQ(r.rs485DeviceId, 7);
         EXPECT_EQ(r.baudRateCode, 3);
         // 192.168.0.10: first number in the low byte of the second register.
         EXPECT_EQ(r.ipAddress & 0xFF, 192u);
         EXPECT_EQ((r.ipAddress >> 8) & 0xFF, 168u);
         EXPECT_EQ((r.ipAddress >> 16) & 0xFF, 0u);
         EXPECT_EQ(r.ipAddress >> 24, 10u);
       }},
      {"event rings and vector block",
       {{460, 3}, {461, 0x55}, {462 + 12 * 2, 0x6560}, {463 + 12 * 2, 0x0000},
        {465 + 12 * 2, 4}, {472 + 12 * 2, 0x3F80},
        {558, 30}, {560 + 4 * 29, 0x0001}, {563 + 4 * 29, 9},
        {1700, 0x42F0}, {1710, 0xC2F0}},
       [](const RegisterImage& img) {
         const auto p = DecodeProtectionEventRing(img);
         EXPECT_EQ(p.head, 3);
         EXPECT_EQ(p.changeCounter, 0x55);
         EXPECT_EQ(p.records[2].time, 0x65600000u);
         EXPECT_EQ(p.records[2].type, 4u);
         EXPECT_EQ(p.records[2].currentG, 1.0f);
         EXPECT_EQ(p.records[1].time, 0u);
         const auto d = DecodeDiagnosticEventRing(img);
         EXPECT_EQ(d.head, 30);
         EXPECT_EQ(d.records[29].time, 0x00010000u);
         EXPECT_EQ(d.records[29].code, 9u);
         const auto v = DecodeVectorBlock(img);
         EXPECT_EQ(v.voltageAngleA, 120.0f);
         EXPECT_EQ(v.currentAngleC, -120.0f);
       }},
  };
  static RegisterImage image;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    image.Clear();
    for (const auto& [reg, value] : c.registers) image.Set(reg, value);
    c.check(image);
  }
}

// The relay setting file's path: decode the three settings blocks, change
// some settings, encode and store. Only the changed registers differ; a NaN
// float that was left alone comes back as 0.
TEST(RelaySettingsEncoding, EditedRecordChangesOnlyItsRegisters) {
  std::mt19937 rng(7);
  std::array<uint16_t, 46> prot;
  for (auto& w : prot) w = uint16_t(rng());
  prot[70 - 68] = 0x3F80;  // ctRatio 1.0
  prot[71 - 68] = 0x0000;
  prot[74 - 68] = 0xFFC0;  // ptRatio NaN
  auto rec = DecodeProtectionSettings(prot);
  EXPECT_EQ(rec.ptRatio, 0.0f);
  rec.ctRatio = 1.5f;
  rec.autoResetTime = 12300;
  rec.alarmModes = 0x0007;
  const auto out = EncodeProtectionSettings(rec);
  for (int i = 0; i < 46; ++i) {
    const int reg = 68 + i;
    SCOPED_TRACE(reg);
    if (reg == 70) EXPECT_EQ(out[i], 0x3FC0);
    else if (reg == 71) EXPECT_EQ(out[i], 0x0000);
    else if (reg == 74 || reg == 75) EXPECT_EQ(out[i], 0);
    else if (reg == 100) EXPECT_EQ(out[i], 0x0000);
    else if (reg == 101) EXPECT_EQ(out[i], 12300);
    else if (reg == 94) EXPECT_EQ(out[i], 7);
    else EXPECT_EQ(out[i], prot[i]);
  }

  std::array<uint16_t, 18> com;
  for (auto& w : com) w = uint16_t(rng());
  auto c = DecodeMotorComSettings(com);
  c.ipAddress = 0x0A00A8C0;  // 192.168.0.10
  const auto comOut = EncodeMotorComSettings(c);
  EXPECT_EQ(comOut[126 - 114], 0x0A00);
  EXPECT_EQ(comOut[127 - 114], 0xA8C0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(comOut[i], com[i]);

  std::array<uint16_t, 154> diag;
  for (auto& w : diag) w = uint16_t(rng() & 0x3FFF);  // no NaN patterns
  auto m = DecodeMotorSettings(diag);
  m.diagnosisParameters[10] = 2.0f;  // registers 304-305
  const auto diagOut = EncodeMotorSettings(m);
  for (int i = 0; i < 154; ++i) {
    if (i == 304 - 264) EXPECT_EQ(diagOut[i], 0x4000);
    else if (i == 305 - 264) EXPECT_EQ(diagOut[i], 0);
    else EXPECT_EQ(diagOut[i], diag[i]) << 264 + i;
  }
}

TEST(RelayRegisterMap, BlocksAreOrderedAndDisjoint) {
  for (std::size_t i = 1; i < kRelayBlocks.size(); ++i) {
    EXPECT_GE(kRelayBlocks[i].first, kRelayBlocks[i - 1].first + kRelayBlocks[i - 1].count)
        << kRelayBlocks[i].first;
  }
  // Every decoder's block lies inside its block of the map.
  auto inside = [](int first, int count) {
    for (const auto& b : kRelayBlocks)
      if (first >= b.first && first + count <= b.first + b.count) return true;
    return false;
  };
  EXPECT_TRUE(inside(MotorMeasurementRecord::kFirstRegister, MotorMeasurementRecord::kRegisters));
  EXPECT_TRUE(inside(ProtectionSettingsRecord::kFirstRegister, ProtectionSettingsRecord::kRegisters));
  EXPECT_TRUE(inside(MotorComSettingsRecord::kFirstRegister, MotorComSettingsRecord::kRegisters));
  EXPECT_TRUE(inside(MotorStatusRecord::kFirstRegister, MotorStatusRecord::kRegisters));
  EXPECT_TRUE(inside(MotorSettingsRecord::kFirstRegister, MotorSettingsRecord::kRegisters));
  EXPECT_TRUE(inside(ProtectionEventRing::kFirstRegister, ProtectionEventRing::kRegisters));
  EXPECT_TRUE(inside(DiagnosticEventRing::kFirstRegister, DiagnosticEventRing::kRegisters));
}

TEST(RelayRegisterMap, PollListsReadOnlyPolledBlocksAndNeverTheGaps) {
  auto polled = [](const RelayPollBlock& p) {
    for (const auto& b : kRelayBlocks) {
      if (p.address >= b.first && p.address + p.count <= b.first + b.count)
        return b.access == RelayBlockAccess::Polled || b.access == RelayBlockAccess::PolledOnce;
    }
    return false;
  };
  for (const auto& p : kRelayStartList) EXPECT_TRUE(polled(p)) << p.address;
  for (const auto& p : kRelayOrdinaryList8600) EXPECT_TRUE(polled(p)) << p.address;
  for (const auto& p : kRelayOrdinaryList8620) EXPECT_TRUE(polled(p)) << p.address;
  // Registers 920-999 and 1480-1499 are never requested by a poll.
  auto touches = [](const RelayPollBlock& p, int from, int to) {
    return p.address <= to && p.address + p.count - 1 >= from;
  };
  std::vector<RelayPollBlock> all(kRelayStartList.begin(), kRelayStartList.end());
  all.insert(all.end(), kRelayOrdinaryList8600.begin(), kRelayOrdinaryList8600.end());
  all.insert(all.end(), kRelayOrdinaryList8620.begin(), kRelayOrdinaryList8620.end());
  for (const auto& p : all) {
    EXPECT_FALSE(touches(p, 920, 999)) << p.address;
    EXPECT_FALSE(touches(p, 1480, 1499)) << p.address;
  }
  // Only the 8620's ordinary list refreshes the diagnosis parameters.
  auto reads264 = [](const auto& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const RelayPollBlock& p) { return p.address == 264; });
  };
  EXPECT_FALSE(reads264(kRelayOrdinaryList8600));
  EXPECT_TRUE(reads264(kRelayOrdinaryList8620));
}

// The worker sends a list from its last entry to its first; in sending order
// the lists must be the worker's initial and rebuild lists.
TEST(RelayRegisterMap, PollListsInSendingOrderMatchTheWorkersLists) {
  auto sending = [](const auto& list) {
    std::vector<RelayPollBlock> v(list.rbegin(), list.rend());
    return v;
  };
  const std::vector<RelayPollBlock> initial = {
      {142, 10}, {140, 1}, {0, 68},    {69, 45},   {114, 18},   {160, 104},
      {264, 126}, {390, 28}, {460, 98}, {558, 122}, {1500, 48}, {1700, 12}};
  const std::vector<RelayPollBlock> rebuild0 = {{142, 10}, {140, 1},  {0, 68},    {160, 104},
                                                {0, 68},   {460, 98}, {558, 122}, {1700, 12}};
  const std::vector<RelayPollBlock> rebuild1 = {{390, 28},  {142, 10},  {140, 1},
                                                {0, 68},    {160, 104}, {264, 126},
                                                {460, 98},  {558, 122}, {1700, 12}};
  EXPECT_EQ(sending(kRelayStartList), initial);
  EXPECT_EQ(sending(kRelayOrdinaryList8600), rebuild0);
  EXPECT_EQ(sending(kRelayOrdinaryList8620), rebuild1);
}

// The worker's own tables hold the same blocks in the same (stored) order.
TEST(RelayRegisterMap, PollListsAgreeWithTheWorkersTables) {
  FillAllPollTables();
  auto same = [](const PollList& worker, const auto& ours) {
    std::vector<RelayPollBlock> w;
    for (int i = 0; i < worker.count; ++i) {
      EXPECT_EQ(worker.kind[i], 100) << i;
      w.push_back({worker.address[i], worker.regCount[i]});
    }
    return w == std::vector<RelayPollBlock>(ours.begin(), ours.end());
  };
  EXPECT_TRUE(same(InitialPollList(0), kRelayStartList));
  EXPECT_TRUE(same(InitialPollList(1), kRelayStartList));
  EXPECT_TRUE(same(RebuildPollList(0), kRelayOrdinaryList8600));
  EXPECT_TRUE(same(RebuildPollList(1), kRelayOrdinaryList8620));
}

TEST(RelayRegisterMap, Coils) {
  const RelayCoil* clear = FindRelayCoil(5);
  ASSERT_NE(clear, nullptr);
  EXPECT_STREQ(clear->confirmation, "Are you sure want to Clear Energy?");
  EXPECT_EQ(clear->replyMessageCode, 2);
  const RelayCoil* read = FindRelayCoil(7);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->replyMessageCode, 12);
  EXPECT_EQ(read->replyTag, 6);
  EXPECT_EQ(read->confirmation, nullptr);
  EXPECT_EQ(FindRelayCoil(11)->replyTag, 23);
  EXPECT_EQ(FindRelayCoil(3), nullptr);
  EXPECT_EQ(FindRelayCoil(-1), nullptr);
  EXPECT_STREQ(FindRelayCoil(18)->confirmation, "Are you sure want to ResetTofactory?");
}

TEST(RelayRatingText, EveryCode) {
  EXPECT_STREQ(RelayRatingText(0), "6A LV");
  EXPECT_STREQ(RelayRatingText(8), "200A LV Inverter");
  EXPECT_STREQ(RelayRatingText(9), "");
  EXPECT_STREQ(RelayRatingText(-1), "");
}

}  // namespace
