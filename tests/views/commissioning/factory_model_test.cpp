// What the factory pages compute without widgets: tolerance windows and the
// colouring rule at their bounds, the set-up block, the live-value texts, the
// 7240 status fields, the MAC address and serial number, counter texts and
// demand numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "commissioning/calibration_bench_model.h"
#include "commissioning/demand_model.h"
#include "commissioning/energy_preset_model.h"

using namespace kdw::commissioning;

namespace {

struct WindowCase {
  const char* name;
  float volts, amps, errorRate, phase;
  int column;   // 1 V, 2 I, 3 W, 4 Var, 5 VA
  float low, high;
};

// The windows of the bench's defaults (220 V, 5 A, 0.5 %) and of the phase
// angles that move W and Var across 220.
const std::vector<WindowCase> kWindows = {
    {"V at defaults", 220, 5, 0.5f, 0, 1, 218.9f, 221.1f},
    {"I at defaults", 220, 5, 0.5f, 0, 2, 4.975f, 5.025f},
    {"W at defaults", 220, 5, 0.5f, 0, 3, 1094.5f, 1105.5f},
    {"Var at defaults is 0 +- 22", 220, 5, 0.5f, 0, 4, -22, 22},
    {"VA at defaults", 220, 5, 0.5f, 0, 5, 1094.5f, 1105.5f},
    {"W at 180 degrees is negative: +- 22", 220, 5, 0.5f, 180, 3, -1122, -1078},
    {"W at 90 degrees is near 0", 220, 5, 0.5f, 90, 3, -22, 22},
    {"Var at 90 degrees takes the percent", 220, 5, 0.5f, 90, 4, 1094.5f, 1105.5f},
    {"W just below 220 takes +- 22", 219, 1, 10, 0, 3, 197, 241},
    {"W at 220 takes the percent", 220, 1, 10, 0, 3, 198, 242},
};

TEST(CalibrationWindows, BoundsOfTheNominalValues) {
  for (const WindowCase& c : kWindows) {
    SCOPED_TRACE(c.name);
    const Window w = ComputeToleranceWindows(c.volts, c.amps, c.errorRate, c.phase).ForColumn(c.column);
    EXPECT_NEAR(w.low, c.low, 1e-3);
    EXPECT_NEAR(w.high, c.high, 1e-3);
  }
}

struct ColourCase {
  const char* name;
  int column;
  const char* text;
  bool inside;
};

// The cell texts as the grid shows them, at and around the bounds of the
// default windows: a value on a bound stays white.
const std::vector<ColourCase> kColours = {
    {"V on the low bound", 1, "218.90", true},
    {"V below the low bound", 1, "218.89", false},
    {"V on the high bound", 1, "221.10", true},
    {"V above the high bound", 1, "221.11", false},
    {"I below", 2, "4.97", false},
    {"I inside", 2, "4.98", true},
    {"I inside at the top", 2, "5.02", true},
    {"I above", 2, "5.03", false},
    {"W on the low bound", 3, "1094.5", true},
    {"W below", 3, "1094", false},
    {"W on the high bound", 3, "1105.5", true},
    {"W above", 3, "1106", false},
    {"Var on -22", 4, "-22", true},
    {"Var on 22", 4, "22", true},
    {"Var beyond", 4, "23", false},
    {"Var beyond below", 4, "-23", false},
    {"VA on the high bound", 5, "1105.5", true},
    {"VA zero", 5, "0", false},
    {"not a number reads 0", 1, "---", false},
    {"phase is never checked", 6, "359.99", true},
};

TEST(CalibrationWindows, CellColouringAtTheBoundsOfTheDefaults) {
  const ToleranceWindows w = ToleranceWindowsFromTexts("220", "5.0", "0.5", "0");
  for (const ColourCase& c : kColours) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellInsideWindow(w, c.column, c.text), c.inside);
  }
}

TEST(CalibrationWindows, TextsThatAreNotNumbersGiveZeroNominals) {
  const ToleranceWindows w = ToleranceWindowsFromTexts("abc", "", "x", "");
  // Nominals 0: V and I windows are the point 0, W and Var 0 +- 22.
  EXPECT_TRUE(CellInsideWindow(w, 1, "0.00"));
  EXPECT_FALSE(CellInsideWindow(w, 1, "0.01"));
  EXPECT_TRUE(CellInsideWindow(w, 3, "-22"));
  EXPECT_FALSE(CellInsideWindow(w, 3, "-23"));
}

TEST(CalibrationSetup, FieldsAreWholeNumbersThatFitOrNothingIsSent) {
  using Block = std::array<uint16_t, 8>;
  EXPECT_EQ(CalibrationSetupBlock({"1", "99", "220", "5.0", "25", "-1"}), (Block{1, 99, 0, 220, 0, 5, 25, 0xFFFF}));
  EXPECT_EQ(CalibrationSetupBlock({" 65535", "+0", "4294967295", " 12 ", "0", "-32768"}),
            (Block{0xFFFF, 0, 0xFFFF, 0xFFFF, 0, 12, 0, 0x8000}));
  EXPECT_EQ(CalibrationSetupBlock({"0", "0", "220", "100000.000", "65535", "0"}),
            (Block{0, 0, 0, 220, 0x0001, 0x86A0, 0xFFFF, 0}));
  // Entries that an atoi cut would have sent as something else.
  struct {
    CalibrationSetupTexts texts;
    SetupField refused;
  } cases[] = {
      {{"70000", "0", "220", "5", "25", "25"}, SetupField::StartFeeder},   // was 4464
      {{"0", "-1", "220", "5", "25", "25"}, SetupField::EndFeeder},        // was 0xFFFF
      {{"0", "0", "220.7", "5", "25", "25"}, SetupField::Volt},            // was 220
      {{"0", "0", "4294967296", "5", "25", "25"}, SetupField::Volt},       // was 0
      {{"0", "0", "220", "2.5", "25", "25"}, SetupField::Amps},            // was 2
      {{"0", "0", "220", "-5", "25", "25"}, SetupField::Amps},
      {{"0", "0", "220", "5", "65536", "25"}, SetupField::Temp1},
      {{"0", "0", "220", "5", "25", "-32769"}, SetupField::Temp2},
      // Texts that only start with a number, or are none (were 0, 12 and 220).
      {{"0", "x", "220", "5", "25", "25"}, SetupField::EndFeeder},
      {{"0", "0", "220", " 12abc", "25", "25"}, SetupField::Amps},
      {{"0", "0", "220", "5", "", "25"}, SetupField::Temp1},
      {{"0", "0", "2.2e2", "5", "25", "25"}, SetupField::Volt},
      {{"12-5", "0", "220", "5", "25", "25"}, SetupField::StartFeeder},
  };
  for (const auto& c : cases) {
    SetupField refused = SetupField::Temp2;
    EXPECT_FALSE(CalibrationSetupBlock(c.texts, &refused));
    EXPECT_EQ(refused, c.refused) << SetupFieldLabel(c.refused);
  }
}

TEST(CalibrationLiveRows, ValuesOfThe7240InputAndFeedersAndOfThe7460) {
  static RegisterImage image;
  image.Clear();
  image.Set32(150, 22012);   // INPUT R volts
  image.Set32(154, 501);     // amps
  image.Set32(156, uint32_t(-1100));
  image.Set32(158, 7);
  image.Set32(160, 1102);
  image.Set(164, 35999);
  image.Set32(186, 100);     // INPUT T volts
  const int f99 = 230 + 60 * 98;
  image.Set32(f99, 21999);
  image.Set(f99 + 11, 5);
  EXPECT_EQ(LiveRow7240(image, 0), (LiveRow{"220.12", "5.01", "-1100", "7", "1102", "359.99"}));
  EXPECT_EQ(LiveRow7240(image, 2)[0], "1.00");
  EXPECT_EQ(LiveRow7240(image, 101), (LiveRow{"219.99", "0.00", "0", "0", "0", "0.05"}));
  EXPECT_EQ(LiveRow7240(image, 102), LiveRow{});

  const int f54 = 2420 + 64 * 53;
  image.Set32(f54 + 16, 0xFFFFFFFF);
  image.Set32(f54 + 20, 0x80000000);
  image.Set(f54 + 28, 9000);
  EXPECT_EQ(LiveRow7460(image, 53),
            (LiveRow{"42949672.95", "0.00", "-2147483648", "0", "0", "90.00"}));
  EXPECT_EQ(LiveRow7460(image, 54), LiveRow{});

  EXPECT_EQ(RowLabel(BenchModel::k7240, 0), "INPUT R");
  EXPECT_EQ(RowLabel(BenchModel::k7240, 2), "INPUT T");
  EXPECT_EQ(RowLabel(BenchModel::k7240, 3), "#1 Feeder");
  EXPECT_EQ(RowLabel(BenchModel::k7240, 101), "#99 Feeder");
  EXPECT_EQ(RowLabel(BenchModel::k7460, 0), "#1 Feeder");
  EXPECT_EQ(RowLabel(BenchModel::k7460, 53), "#54 Feeder");
}

TEST(CalibrationStatus7240, FieldsFromTheirRegisters) {
  static RegisterImage image;
  image.Clear();
  image.Set(8, uint16_t(-52));
  image.Set(10, 5999);
  image.Set(11, 0x0107);
  image.Set(216, 65535);
  image.Set(16, 0b1010);
  Status7240 s = ReadStatus7240(image);
  EXPECT_EQ(s.temp, "-5.2 \u2103");
  EXPECT_EQ(s.freq, "60.0 Hz");
  EXPECT_EQ(s.version, "1.07");
  EXPECT_EQ(s.leakage, "65535");
  EXPECT_EQ(s.di, (std::array<std::string, 4>{"OFF", "ON", "OFF", "ON"}));
  image.Set(11, 0xF716);   // a major byte of 247 shows as 0
  EXPECT_EQ(ReadStatus7240(image).version, "0.22");
}

TEST(CalibrationMacSerial, ShownFromTheMainSettingsBlock) {
  static RegisterImage image;
  image.Clear();
  EXPECT_EQ(ReadMacSerial(image).mac, "  0.  0.  0.  0");
  EXPECT_EQ(ReadMacSerial(image).serial, "00000000");
  image.Set(20145, 0xC0A8);
  image.Set(20146, 0x010A);
  image.Set32(20184, 0x1A2B3C4D);
  EXPECT_EQ(ReadMacSerial(image).mac, "192.168.  1. 10");
  EXPECT_EQ(ReadMacSerial(image).serial, "1A2B3C4D");
}

TEST(CalibrationMacSerial, WrittenOnlyWhenBothAreWellFormed) {
  using W = std::array<uint16_t, 4>;
  EXPECT_EQ(ParseMacSerial("192.168.0.10", "1A2B3C4D"), (W{0xC0A8, 0x000A, 0x1A2B, 0x3C4D}));
  // What the page shows reads back as it is.
  EXPECT_EQ(ParseMacSerial("192.168.  1. 10", " 0x0000FFFF "), (W{0xC0A8, 0x010A, 0x0000, 0xFFFF}));
  EXPECT_EQ(ParseMacSerial("0.0.0.0", ""), (W{0, 0, 0, 0}));
  for (const char* mac : {"1.2.3", "300.1.1.1", "1.2.3.4.5", "1..3.4", "a.b.c.d", "", "-1.2.3.4"})
    EXPECT_FALSE(ParseMacSerial(mac, "1")) << mac;
  for (const char* serial : {"123456789", "12G", "0x", "1 2"})
    EXPECT_FALSE(ParseMacSerial("1.2.3.4", serial)) << serial;
}

TEST(EnergyCounters, TextsAndBack) {
  EXPECT_EQ(CounterText(12345), "1234.5");
  EXPECT_EQ(CounterText(0xFFFFFFFF), "429496729.5");
  struct {
    const char* text;
    std::optional<uint32_t> counter;
  } cases[] = {{"1234.5", 12345}, {" 12.3 ", 123}, {"+0.50", 5}, {"429496729.5", 0xFFFFFFFF},
               // Not counters: never cut to fit (these were 0xFFFFFFF6 and 0), nor
               // read from a text that only starts with a number.
               {"-1", std::nullopt}, {"429496729.6", std::nullopt}, {"1e30", std::nullopt},
               {"1234.56", std::nullopt}, {"0.05", std::nullopt}, {"", std::nullopt},
               {"abc", std::nullopt}, {" 12.3kWh", std::nullopt}, {"1e3", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(CounterFromText(c.text), c.counter) << c.text;
  // Every counter shown converts back to itself.
  for (uint32_t v : {0u, 1u, 9u, 10u, 123456789u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu})
    EXPECT_EQ(CounterFromText(CounterText(v)), v) << v;
}

TEST(DemandArea, RefreshCorrectionsAndNumbers) {
  DemandArea area{};
  area[4] = 0x1233;
  area[size_t(DemandUseWord(0))] = 2;
  area[size_t(DemandUseWord(53))] = 3;
  area[333] = 77;
  NormaliseDemandArea(area);
  EXPECT_EQ(area[4], 0);
  EXPECT_EQ(area[size_t(DemandUseWord(0))], 2);
  EXPECT_EQ(area[size_t(DemandUseWord(53))], 3);   // kept: the list lacks it
  EXPECT_EQ(DoUseText(2), "2:External DO use");
  EXPECT_EQ(DoUseText(3), "3");
  EXPECT_EQ(DoUseText(0xFFFF), "65535");
  EXPECT_EQ(area[333], 77);
  area[4] = 0x1234;
  NormaliseDemandArea(area);
  EXPECT_EQ(area[4], 0x1234);

  EXPECT_EQ(ParseDemandNumber("15"), uint16_t(15));
  EXPECT_EQ(ParseDemandNumber(" 65535 "), uint16_t(65535));
  for (const char* bad : {"65536", "70000", "-1", "", "abc", "12a", "1.5"})
    EXPECT_FALSE(ParseDemandNumber(bad)) << bad;

  EXPECT_EQ(ListIndex(kMaxResetList, "Y"), 1);
  EXPECT_EQ(ListIndex(kMaxResetList, "y"), -1);
  EXPECT_EQ(ListIndex(kDoUseList, "2:External DO use"), 2);
}

}  // namespace
