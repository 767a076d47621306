#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/decode_meter.h"

namespace {

// One worked example: registers set in a cleared image, then a check of the
// decoded record (decoded from the image at the block's own address).
struct MeterCase {
  const char* name;
  std::vector<std::pair<int, uint16_t>> registers;
  std::function<void(const RegisterImage&)> check;
};

std::string Shown(double v, const char* fmt) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

const std::vector<MeterCase>& Cases() {
  static const std::vector<MeterCase> cases = {
      {"7240 input slot 15 (phase R voltage)",
       {{150, 0x0001}, {151, 0x2345}},
       [](const RegisterImage& img) {
         const auto r = DecodeMeter7240Input(img);
         EXPECT_EQ(r.phaseR.phaseVoltage, 74565u);
         EXPECT_EQ(Shown(r.phaseR.phaseVoltage / 100.0, "%.2f"), "745.65");
       }},
      {"7240 input as-stored slot keeps its registers apart",
       {{162, 0x0102}, {163, 0x0304}},
       [](const RegisterImage& img) {
         const auto r = DecodeMeter7240Input(img);
         EXPECT_EQ(r.phaseR.voltageUnbalance, 258);
         EXPECT_EQ(r.phaseR.currentUnbalance, 772);
       }},
      {"7240 input totals and signed powers",
       {{204, 0x0000}, {205, 0x0102}, {206, 0xFFFF}, {207, 0xFFFE}, {212, 0xFF9C},
        {216, 0x0010}, {224, 0x8000}, {225, 0x0000}, {186, 0x0000}, {187, 0x5DC0}},
       [](const RegisterImage& img) {
         const auto r = DecodeMeter7240Input(img);
         EXPECT_EQ(r.totalCurrent, 0x0102u);
         EXPECT_EQ(r.totalActivePower, -2);
         EXPECT_EQ(r.powerFactor, -100);
         EXPECT_EQ(r.leakageCurrent, 16);
         EXPECT_EQ(r.maximumPower, INT32_MIN);
         EXPECT_EQ(r.phaseT.phaseVoltage, 24000u);
       }},
      {"7460 input phase S and T voltages",
       {{2376, 0x0000}, {2377, 0x5DC0}, {2378, 0x0000}, {2379, 0xA2A0},
        {2382, 0x0000}, {2383, 0x5DC0}, {2384, 0x0000}, {2385, 0xA2A0}, {2380, 0x0007}},
       [](const RegisterImage& img) {
         const auto r = DecodeMeter7460Input(img);
         EXPECT_EQ(r.phaseS.lineToNeutralVoltage, 24000u);
         EXPECT_EQ(r.phaseS.lineToLineVoltage, 41632u);
         EXPECT_EQ(Shown(r.phaseS.lineToNeutralVoltage / 100.0, "%.2f"), "240.00");
         EXPECT_EQ(Shown(r.phaseS.lineToLineVoltage / 100.0, "%.2f"), "416.32");
         EXPECT_EQ(r.phaseS.voltageUnbalance, 7);
         EXPECT_EQ(r.phaseT.lineToNeutralVoltage, 24000u);
         EXPECT_EQ(r.phaseT.lineToLineVoltage, 41632u);
         EXPECT_EQ(r.total.lineToNeutralVoltage, 0u);
       }},
      {"7240 feeder phase groups and totals",
       {{230 + 60 * 2 + 14, 0x0001}, {230 + 60 * 2 + 15, 0x0000}, {230 + 60 * 2 + 40, 0xFF9C},
        {230 + 60 * 2 + 42, 0x0000}, {230 + 60 * 2 + 43, 0x2710}, {230 + 60 * 2 + 51, 0xFFCE},
        {230 + 60 * 2 + 53, 0x0123}},
       [](const RegisterImage& img) {
         const auto r = DecodeMeter7240Feeder(img, Meter7240FeederRegister(2));
         EXPECT_EQ(r.phaseS.voltage, 65536u);
         EXPECT_EQ(r.phaseT.powerFactor, -100);
         EXPECT_EQ(r.totalCurrent, 10000u);
         EXPECT_EQ(r.powerFactor, -50);
         EXPECT_EQ(r.leakageCurrent, 0x0123);
       }},
      {"7240 feeder 0 energy: kwhTotal 100000",
       {{8022, 0x0001}, {8023, 0x86A0}},
       [](const RegisterImage& img) {
         const auto r = DecodeEnergyCounterRecord(img, EnergyCounterRegister7240(0));
         EXPECT_EQ(r.kwhTotal, 100000u);
         EXPECT_EQ(Shown(r.kwhTotal / 10.0, "%.1f"), "10000.0");
         EXPECT_EQ(r.kwhThisMonth, 0u);
       }},
      {"7240 feeder 98 energy follows the same rule",
       {{9786, 0x0001}, {9787, 0x86A0}, {9802, 0x0002}, {9803, 0x0003}},
       [](const RegisterImage& img) {
         const auto r = DecodeEnergyCounterRecord(img, EnergyCounterRegister7240(98));
         EXPECT_EQ(r.kwhTotal, 100000u);
         EXPECT_EQ(r.kvahLastMonth, 0x00020003u);
       }},
      {"7460 feeder record fields",
       {{2420 + 2, 0x0001}, {2420 + 3, 0x86A0}, {2420 + 10, 0xFF9C}, {2420 + 1, 0x8005},
        {2420 + 4, 0xFFFF}, {2420 + 5, 0xFFFF}, {2420 + 16 + 12, 0xFF9C}, {2420 + 16 + 13, 0xFF9C},
        {2420 + 48 + 2, 0xFFFF}, {2420 + 48 + 3, 0xFFFF}, {2420 + 0, 5}, {2420 + 14, 12},
        {2420 + 15, 34}, {2420 + 32, 0x0000}, {2420 + 33, 0x5DC0}},
       [](const RegisterImage& img) {
         const auto r = DecodeFeederRecord(img, FeederRecordRegister(0));
         EXPECT_EQ(r.current, 100000u);
         EXPECT_EQ(Shown(r.current / 100.0, "%.2f"), "1000.00");
         EXPECT_EQ(r.powerFactor, -100);
         EXPECT_EQ(Shown(r.powerFactor / 100.0, "%.2f"), "-1.00");
         EXPECT_EQ(r.activePower, -1);
         EXPECT_EQ(r.phaseR.phaseAngle, 65436);
         EXPECT_EQ(Shown(r.phaseR.phaseAngle / 100.0, "%.2f"), "654.36");
         EXPECT_EQ(r.phaseR.powerFactor, -100);
         EXPECT_EQ(Shown(r.phaseT.current / 100.0, "%.2f"), "42949672.95");
         EXPECT_EQ(r.phaseS.voltage, 24000u);
         EXPECT_EQ(r.wiringCode, 5);
         EXPECT_STREQ(FeederWiringText(r.wiringCode), "3P4W");
         EXPECT_EQ(r.leakageIgr, 12);
         EXPECT_EQ(r.leakageIgc, 34);
         // Leakage word 0x8005: 0.5 with the alarm on a 7460, 3277.3 on a 7472.
         EXPECT_EQ(Shown(r.LeakageValue7460() / 10.0, "%.1f"), "0.5");
         EXPECT_TRUE(r.LeakageAlarm7460());
         EXPECT_EQ(Shown(r.leakageCurrent / 10.0, "%.1f"), "3277.3");
       }},
      {"last 7460 feeder (53) is read at its own address",
       {{FeederRecordRegister(53) + 48, 0x0001}, {FeederRecordRegister(53) + 49, 0x0002},
        {FeederRecordRegister(53) + 63, 0x00AA}},
       [](const RegisterImage& img) {
         const auto r = DecodeFeederRecord(img, FeederRecordRegister(53));
         EXPECT_EQ(r.phaseT.voltage, 65538u);
         EXPECT_EQ(r.phaseT.unused15, 0x00AA);
         EXPECT_EQ(FeederRecordRegister(53) + 63, 5875);
       }},
      {"simple data feeder current and power factor",
       {{15215 + 44 + 2, 0x0001}, {15215 + 44 + 3, 0x0002}, {15215 + 44 + 11, 0xFF9C},
        {15215 + 44 + 18, 0x0000}, {15215 + 44 + 19, 0x0064}, {15215 + 44 + 43, 0xFFF6},
        {15215 + 88, 7}},
       [](const RegisterImage& img) {
         const auto r = DecodeSimpleDataFeeder(img, SimpleDataFeederRegister(1));
         EXPECT_EQ(r.current, 65538u);
         EXPECT_EQ(r.powerFactor, -100);
         EXPECT_EQ(kdw::EncodeBlock(r)[11], 0xFF9C);  // stays 0xFF9C in the record
         EXPECT_EQ(r.phaseR.current, 100u);
         EXPECT_EQ(r.phaseT.powerFactor, -10);
         // Word 44 of the read is the next feeder's wiring code.
         EXPECT_EQ(r.phaseT.thd, 7);
       }},
      {"simple data system block: 32-bit values on odd registers",
       {{15140, 0x0000}, {15141, 0x04D2}, {15142, 0xFFFF}, {15143, 0xFFFF}, {15148, 0xFFF1},
        {15140 + 21, 0x0001}, {15140 + 22, 0x0000}, {15140 + 36, 0xFF9C},
        {15140 + 57 + 10, 0x0002}, {15140 + 57 + 11, 0x0003}, {15140 + 74, 0xABCD}},
       [](const RegisterImage& img) {
         const auto r = DecodeSimpleDataSystem(img);
         EXPECT_EQ(r.totalCurrent, 1234u);
         EXPECT_EQ(r.totalActivePower, -1);
         EXPECT_EQ(r.powerFactor, -15);
         EXPECT_EQ(r.phaseR.phaseVoltage, 65536u);
         EXPECT_EQ(r.phaseR.powerFactor, -100);
         EXPECT_EQ(r.phaseT.apparentPower, 0x00020003);
         EXPECT_EQ(r.phaseT.unused, 0xABCD);
         const auto back = kdw::EncodeBlock(r);
         EXPECT_EQ(back[21], 0x0001);
         EXPECT_EQ(back[22], 0x0000);
         EXPECT_EQ(back[74], 0xABCD);
       }},
      {"energy block of all 0xFFFF never reads negative",
       {{8000, 0xFFFF}, {8001, 0xFFFF}, {8016, 0xFFFF}, {8017, 0xFFFF}},
       [](const RegisterImage& img) {
         const auto r = DecodeEnergyCounterRecord(img, EnergyCounterRegister7460(0));
         EXPECT_EQ(r.kwhTotal, 4294967295u);
         EXPECT_EQ(r.kvahLastMonth, 4294967295u);
         EXPECT_EQ(Shown(r.kwhTotal / 10.0, "%.1f"), "429496729.5");
       }},
      {"min max block: joined voltages, signed temperatures, untouched pads",
       {{5920, 0x0000}, {5921, 0x5AA0}, {5924, 0x0001}, {5925, 0x0002}, {5954, 0xFFFF},
        {5955, 0xFFFF}, {5956, 0xBEEF}, {5957, 0xFF9C}, {5958, 0x8000}, {5959, 0x7FFF},
        {5960, 0x0000}, {5961, 0x0007}, {5994, 0x0012}, {5995, 0x3456}, {5996, 0x1234},
        {5997, 0x0001}, {5998, 0xFFFF}, {5999, 0x00FA}},
       [](const RegisterImage& img) {
         const MinMaxRecord r = DecodeMinMaxBlock(img);
         EXPECT_EQ(r.present.phaseVoltage[0].average, 23200u);
         EXPECT_EQ(r.present.phaseVoltage[0].maximum, 0x00010002u);
         EXPECT_EQ(r.present.lineVoltage[2].maximum, 4294967295u);
         EXPECT_EQ(r.present.unused36, 0xBEEF);
         EXPECT_EQ(r.present.temperatureAverage, -100);
         EXPECT_EQ(r.present.temperatureMinimum, -32768);
         EXPECT_EQ(r.present.temperatureMaximum, 32767);
         EXPECT_EQ(r.last.phaseVoltage[0].average, 7u);   // offset 40
         EXPECT_EQ(r.last.lineVoltage[2].maximum, 0x00123456u);
         EXPECT_EQ(r.last.unused36, 0x1234);
         EXPECT_EQ(r.last.temperatureAverage, 1);
         EXPECT_EQ(r.last.temperatureMinimum, -1);
         EXPECT_EQ(r.last.temperatureMaximum, 250);
         // Encoding gives the registers back.
         std::array<uint16_t, 80> raw;
         img.CopyOut(5920, raw.data(), 80);
         EXPECT_EQ(kdw::EncodeBlock(r), raw);
       }},
      {"feeder state words: register 9 + k, nothing outside 0 .. 53",
       {{8, 0x0001}, {9, 0x4001}, {62, 0x8000}, {63, 0xFFFF}},
       [](const RegisterImage& img) {
         const FeederStateWords s = ReadFeederStateWords(img);
         EXPECT_EQ(s.Of(0), 0x4001);
         EXPECT_EQ(s.Of(53), 0x8000);
         EXPECT_EQ(s.Of(54), 0);
         EXPECT_EQ(s.Of(-1), 0);
         EXPECT_TRUE(FeederStateWords::Breaker(0x4001));
         EXPECT_TRUE(FeederStateWords::DigitalInput(0x4001));
         EXPECT_FALSE(FeederStateWords::Communication(0x4001));
       }},
      {"demand block: seventeen joined values, powers signed",
       {{6034 + 0, 0x0001}, {6034 + 1, 0x0000}, {6034 + 6, 0xFFFF}, {6034 + 7, 0xFFFE},
        {6034 + 24, 0x0001}, {6034 + 25, 0x0000}, {6034 + 28, 0xFFFF}, {6034 + 29, 0xFFFF},
        {6034 + 26, 0xFFFF}, {6034 + 27, 0xFFFF}, {6034 + 32, 0x8000}, {6034 + 33, 0x0000},
        {6034 + 20, 0x0000}, {6034 + 21, 0x0064}},
       [](const RegisterImage& img) {
         const DemandRecord r = DecodeDemandBlock(img, DemandRegister(1));
         EXPECT_EQ(r.phaseR.current, 65536u);
         EXPECT_EQ(r.phaseR.maximumPower, -2);
         EXPECT_EQ(r.phaseT.power, 100);               // value 10, registers 20-21
         EXPECT_EQ(r.feeder.current, 65536u);          // 655.36 as "Demand I"
         EXPECT_EQ(r.feeder.maximumCurrent, 4294967295u);
         EXPECT_EQ(r.feeder.power, -1);                // -1 as "Demand W"
         EXPECT_EQ(r.predictedPower, INT32_MIN);
         std::array<uint16_t, 34> raw;
         img.CopyOut(DemandRegister(1), raw.data(), 34);
         EXPECT_EQ(kdw::EncodeBlock(r), raw);
       }},
      {"leakage block: pairs 1-4 and 6-7 joined, 0, 5 and 8 kept apart",
       {{9030, 0x000A}, {9031, 0x1234}, {9032, 0x0000}, {9033, 0x04D2}, {9034, 0xFFFF},
        {9035, 0xFFF6}, {9036, 0x0000}, {9037, 0x0014}, {9038, 0x0001}, {9039, 0x0002},
        {9040, 0xAAAA}, {9041, 0xBBBB}, {9042, 0x0003}, {9043, 0x0004}, {9046, 0xCCCC},
        {9047, 0xDDDD}},
       [](const RegisterImage& img) {
         const LeakageRecord r = DecodeLeakageBlock(img, LeakageRegister(1));
         EXPECT_EQ(r.wiringCode, 10);
         EXPECT_EQ(r.unused1, 0x1234);
         EXPECT_EQ(r.ig, 1234u);
         EXPECT_EQ(r.igr, -10);
         EXPECT_EQ(r.igc, 20);
         EXPECT_EQ(r.unused8, 0x00010002u);
         EXPECT_EQ(r.unused10, 0xAAAA);
         EXPECT_EQ(r.unused11, 0xBBBB);
         EXPECT_EQ(r.unused12[0], 0x00030004u);
         EXPECT_EQ(r.unused16, 0xCCCC);
         EXPECT_EQ(r.unused17, 0xDDDD);
         std::array<uint16_t, 18> raw;
         img.CopyOut(LeakageRegister(1), raw.data(), 18);
         EXPECT_EQ(kdw::EncodeBlock(r), raw);
       }},
      {"never-polled feeder decodes to wiring code 0 and zeros",
       {},
       [](const RegisterImage& img) {
         EXPECT_TRUE(DecodeFeederRecord(img, FeederRecordRegister(40)) == FeederRecord{});
         EXPECT_STREQ(FeederWiringText(DecodeFeederRecord(img, FeederRecordRegister(40)).wiringCode),
                      "not used");
         EXPECT_TRUE(DecodeSimpleDataFeeder(img, SimpleDataFeederRegister(98)) ==
                     SimpleDataFeederRecord{});
       }},
  };
  return cases;
}

TEST(MeterDecoders, WorkedExamples) {
  static RegisterImage image;
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    image.Clear();
    for (const auto& [reg, value] : c.registers) image.Set(reg, value);
    c.check(image);
  }
}

TEST(MeterDecoders, SpanAndImageEntryPointsAgree) {
  std::array<uint16_t, 64> raw{};
  for (int i = 0; i < 64; ++i) raw[i] = uint16_t(i * 977 + 3);
  static RegisterImage image;
  image.CopyIn(FeederRecordRegister(7), raw.data(), 64);
  EXPECT_TRUE(DecodeFeederRecord(raw) == DecodeFeederRecord(image, FeederRecordRegister(7)));
  EXPECT_EQ(DecodeFeederRecord(raw).phaseS.activePower,
            int32_t(kdw::JoinRegisters(raw[36], raw[37])));
}

TEST(FormatEnergyCounter, MatchesOneDecimalOfTheTenths) {
  for (uint32_t v : {0u, 5u, 10u, 12345u, 100000u, 4294967295u, 4294967290u, 999999999u}) {
    EXPECT_EQ(FormatEnergyCounter(v), Shown(v / 10.0, "%.1f")) << v;
  }
  EXPECT_EQ(FormatEnergyCounter(12345), "1234.5");
  EXPECT_EQ(FormatEnergyCounter(4294967295u), "429496729.5");
}

TEST(FeederWiringText, EveryCode) {
  const char* expected[] = {"not used", "1P_R",     "1P_S",  "1P_T",  "3P3W_2CT", "3P4W",
                            "ZCT",      "3P3W_3CT", "1P3W_2CT", "ZCT A", "ZCT B", "ZCT C"};
  for (int code = 0; code < 12; ++code) EXPECT_STREQ(FeederWiringText(uint16_t(code)), expected[code]);
  EXPECT_STREQ(FeederWiringText(12), "not used");
  EXPECT_STREQ(FeederWiringText(0xFFFF), "not used");
}

}  // namespace
