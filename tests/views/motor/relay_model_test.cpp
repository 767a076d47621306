// What the relay status, alarm and event pages show, computed from crafted
// register images.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "views/motor/relay_alarm_model.h"
#include "views/motor/relay_event_model.h"
#include "views/motor/relay_status_model.h"

using namespace kdw::motor;

namespace {

using Regs = std::vector<std::pair<int, uint16_t>>;

// Float bit patterns, high word first.
constexpr uint16_t kNanHi = 0x7FC0, kInfHi = 0x7F80, kNegInfHi = 0xFF80;
constexpr uint16_t kOneHi = 0x3F80;

struct Image {
  std::unique_ptr<RegisterImage> image = std::make_unique<RegisterImage>();
  explicit Image(const Regs& regs) {
    for (auto [r, v] : regs) image->Set(r, v);
  }
  MotorMeasurementRecord Measurement() const { return DecodeMotorMeasurement(*image); }
  MotorStatusRecord Status() const { return DecodeMotorStatus(*image); }
};

// ---------------------------------------------------------------------------
// Current status page: value texts.

struct ValueCase {
  const char* name;
  Regs registers;
  bool powerGrid;  // false: measurements grid
  int row;         // 1..
  const char* expected;
};

const std::vector<ValueCase> kValues = {
    {"voltage A-B 1.0", {{14, kOneHi}}, false, 1, "1.00"},
    {"voltage B-C NaN shows 0", {{16, kNanHi}, {17, 1}}, false, 2, "0.00"},
    {"voltage C-A infinity shows 0", {{18, kInfHi}}, false, 3, "0.00"},
    {"voltage imbalance minus infinity shows 0", {{28, kNegInfHi}}, false, 4, "0.00"},
    {"current A denormal", {{20, 0x0000}, {21, kOneHi}}, false, 5, "0.00"},
    {"current B 12.5", {{22, 0x4148}}, false, 6, "12.50"},
    {"current C largest float", {{24, 0x7F7F}, {25, 0xFFFF}}, false, 7,
     "340282346638528859811704183484516925440.00"},
    {"current imbalance -2.25", {{30, 0xC010}}, false, 8, "-2.25"},
    {"leakage current 0.0123 A in mA", {{26, 0x3C49}, {27, 0x85F0}}, false, 9, "12.30"},
    {"leakage overflowing to infinity in mA shows 0", {{26, 0x7F7F}, {27, 0xFFFF}}, false, 9, "0.00"},
    {"leakage avg is register 61", {{61, 65535}, {62, 1}, {63, 2}}, false, 10, "65535"},
    {"leakage min is register 63", {{61, 1}, {62, 2}, {63, 3}}, false, 11, "3"},
    {"leakage max is register 62", {{61, 1}, {62, 2}, {63, 3}}, false, 12, "2"},
    {"active power", {{48, 0x447A}}, true, 1, "1000.00"},
    {"reactive power NaN", {{50, 0xFFFF}, {51, 0xFFFF}}, true, 2, "0.00"},
    {"frequency", {{52, 0x4270}}, true, 3, "60.00"},
    {"power factor", {{54, 0x42B4}}, true, 4, "90.00"},
    {"thermal capacity", {{56, 65535}}, true, 5, "65535"},
    {"load ratio", {{57, 77}}, true, 6, "77"},
    {"total running time 7500 s", {{32, 0}, {33, 7500}}, true, 7, "2H 5M"},
    {"total running time high word first", {{32, 1}, {33, 0}}, true, 7, "18H 12M"},
    {"running time all bits", {{34, 0xFFFF}, {35, 0xFFFF}}, true, 8, "1193046H 28M"},
    {"total Whr 65536", {{36, 1}, {37, 0}}, true, 9, "65.536"},
    {"total VARhr all bits", {{38, 0xFFFF}, {39, 0xFFFF}}, true, 10, "4294967.295"},
    {"today Whr", {{40, 0}, {41, 1}}, true, 11, "0.001"},
    {"today Varh", {{42, 0}, {43, 999}}, true, 12, "0.999"},
    {"prev day Whr", {{44, 0}, {45, 1000}}, true, 13, "1.000"},
    {"prev day Varh", {{46, 0x000F}, {47, 0x4240}}, true, 14, "1000.000"},
};

TEST(RelayStatusModel, ValueTexts) {
  for (const ValueCase& c : kValues) {
    SCOPED_TRACE(c.name);
    Image img(c.registers);
    const MotorMeasurementRecord m = img.Measurement();
    const std::string text = c.powerGrid ? PowerEnergyTexts(m)[size_t(c.row - 1)]
                                         : MeasurementTexts(m)[size_t(c.row - 1)];
    EXPECT_EQ(text, c.expected);
  }
  // A cleared image (before the first poll) shows zeros everywhere.
  Image empty({});
  for (const std::string& t : MeasurementTexts(empty.Measurement()))
    EXPECT_TRUE(t == "0.00" || t == "0") << t;
}

// ---------------------------------------------------------------------------
// Current status page: the four status grids.

TEST(RelayStatusModel, ModeCellGreenForEveryModeNoneAbove7) {
  for (int mode = 0; mode < 16; ++mode) {
    SCOPED_TRACE(mode);
    // Condition and flag bits set as well: they play no part.
    Image img({{160, uint16_t(0xFFF0 | mode)}});
    const auto colours = ModeColours(img.Status());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(colours[size_t(i)], i == mode ? kGreen : kWhite) << i;
  }
  EXPECT_STREQ(kModeGrid.cells[7].text, "Need Commissioning");
  EXPECT_EQ(kModeGrid.cells[4].row, 1);
  EXPECT_EQ(kModeGrid.cells[4].col, 1);
}

TEST(RelayStatusModel, MotorConditionColoursForEveryCode) {
  // No Data, OK, Watch Line, Watch Load, Electrical, Mechanical, Existing.
  const std::array<std::array<Colour, 6>, 16> expected = {{
      {kGreen, kWhite, kWhite, kWhite, kWhite, kWhite},
      {kWhite, kGreen, kWhite, kWhite, kWhite, kWhite},
      {kWhite, kWhite, kYellow, kWhite, kWhite, kWhite},
      {kWhite, kWhite, kWhite, kYellow, kWhite, kWhite},
      {kWhite, kWhite, kWhite, kWhite, kRed, kWhite},
      {kWhite, kWhite, kWhite, kWhite, kWhite, kRed},
      {kWhite, kWhite, kWhite, kWhite, kRed, kRed},
  }};  // 7 .. 15: all white
  for (int condition = 0; condition < 16; ++condition) {
    for (uint16_t existing : {uint16_t(0), uint16_t(1), uint16_t(0x8000)}) {
      SCOPED_TRACE(testing::Message() << "condition " << condition << " existing " << existing);
      Image img({{160, uint16_t(0xFF07 | (condition << 4))}, {254, existing}});
      const auto colours = MotorStatusColours(img.Status());
      std::array<Colour, 6> want = condition < 7 ? expected[size_t(condition)]
                                                 : std::array<Colour, 6>{kWhite, kWhite, kWhite,
                                                                         kWhite, kWhite, kWhite};
      for (size_t i = 0; i < 6; ++i) EXPECT_EQ(colours[i], want[i]) << kMotorStatusGrid.cells[i].text;
      EXPECT_EQ(colours[6], existing ? kYellow : kWhite);
    }
  }
}

TEST(RelayStatusModel, DeviceStatusFlags) {
  struct Case {
    uint16_t word;
    std::array<bool, 6> green;  // Data Available, Busy, In Check, Alarm, Error, Warning
  };
  const Case cases[] = {
      {0x0000, {false, false, false, false, false, false}},
      {0x00FF, {false, false, false, false, false, false}},  // mode and condition only
      {0x3000, {false, false, false, false, false, false}},  // bits 12, 13 carry nothing
      {0x4014, {true, false, false, false, false, false}},
      {0x0100, {false, false, false, false, true, false}},
      {0x0200, {false, true, false, false, false, false}},
      {0x0400, {false, false, true, false, false, false}},
      {0x0800, {false, false, false, false, false, true}},
      {0x8000, {false, false, false, true, false, false}},
      {0xFFFF, {true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    Image img({{160, c.word}});
    const auto colours = DeviceStatusColours(img.Status());
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(colours[i], c.green[i] ? kGreen : kWhite) << kDeviceStatusGrid.cells[i].text;
  }
}

TEST(RelayStatusModel, StatusWord0x4014PaintsDataAvailableOkAndMonitorOnly) {
  Image img({{160, 0x4014}});
  const MotorStatusRecord s = img.Status();
  int green = 0;
  for (Colour c : ModeColours(s)) green += c == kGreen;
  for (Colour c : DeviceStatusColours(s)) green += c == kGreen;
  for (Colour c : MotorStatusColours(s)) green += c == kGreen;
  EXPECT_EQ(green, 3);
  EXPECT_EQ(ModeColours(s)[4], kGreen);
  EXPECT_EQ(DeviceStatusColours(s)[0], kGreen);
  EXPECT_EQ(MotorStatusColours(s)[1], kGreen);
}

TEST(RelayStatusModel, LeakageAlarm) {
  for (uint16_t v : {uint16_t(0), uint16_t(1), uint16_t(0xFFFF)}) {
    Image img({{64, v}});
    const auto colours = LeakageColours(img.Measurement());
    EXPECT_EQ(colours[0], v ? kWhite : kGreen);
    EXPECT_EQ(colours[1], v ? kRed : kWhite);
  }
}

// ---------------------------------------------------------------------------
// Current status page: information grid.

struct InfoCase {
  const char* name;
  Regs registers;
  int row;  // 1..5
  const char* expected;
};

const std::vector<InfoCase> kInfo = {
    {"8600 6A LV", {}, 1, "orva8600 6A LV"},
    {"8620 6A HV", {{245, 1}, {58, 0x0100}}, 1, "orva8620 6A HV"},
    {"8650 60A LV, low byte plays no part", {{245, 2}, {58, 0x03FF}}, 1, "orva8650 60A LV"},
    {"model code 3 is an 8600", {{245, 3}, {58, 0x0200}}, 1, "orva8600 30A LV"},
    {"rating 4", {{58, 0x0400}}, 1, "orva8600 6A LV Inverter"},
    {"rating 5", {{58, 0x0500}}, 1, "orva8600 30A LV Inverter"},
    {"rating 6", {{58, 0x0600}}, 1, "orva8600 60A LV Inverter"},
    {"rating 7", {{58, 0x0700}}, 1, "orva8600 100A LV Inverter"},
    {"rating 8", {{58, 0x0800}}, 1, "orva8600 200A LV Inverter"},
    {"rating without a name", {{58, 0x0900}}, 1, "orva8600 Rating 9"},
    {"rating 255", {{245, 1}, {58, 0xFF00}}, 1, "orva8620 Rating 255"},
    {"firmware 1.05", {{59, 0x0105}}, 2, "Firmware version : 1.05"},
    {"firmware 1.22", {{59, 0x0116}}, 2, "Firmware version : 1.22"},
    {"firmware 255.255", {{59, 0xFFFF}}, 2, "Firmware version : 255.255"},
    {"intermediate inverter 2.3.4", {{167, 0x8100}, {168, 0x0203}, {169, 4}}, 3,
     "Diagnosis version : Intermediate Inverter 2.3.4"},
    {"kind 0 basic line", {{166, 0xFFFF}, {167, 0x00FF}}, 3, "Diagnosis version : Basic-Line 0.0.0"},
    {"kind 1", {{167, 0x0100}}, 3, "Diagnosis version : Intermediate Line 0.0.0"},
    {"kind 2", {{167, 0x0200}}, 3, "Diagnosis version : Full Line 0.0.0"},
    {"kind 0x80", {{167, 0x8000}}, 3, "Diagnosis version : Basic Inverter 0.0.0"},
    {"kind 0x82", {{167, 0x8200}}, 3, "Diagnosis version : Full Inver 0.0.0"},
    {"kind 3 basic line", {{167, 0x0300}}, 3, "Diagnosis version : Basic-Line 0.0.0"},
    {"kind 0xFF, build unsigned", {{167, 0xFF00}, {168, 0xFFFF}, {169, 0xFFFF}}, 3,
     "Diagnosis version : Basic-Line 255.255.65535"},
    {"slave", {}, 4, "Modbus Slave Mode"},
    {"master", {{121, 2}}, 4, "Modbus Master Mode"},
    {"stopped", {{60, 0xFFFE}}, 5, "Motor Status : STOP"},
    {"running", {{60, 0x0001}}, 5, "Motor Status : RUN"},
};

TEST(RelayStatusModel, InformationTexts) {
  for (const InfoCase& c : kInfo) {
    SCOPED_TRACE(c.name);
    Image img(c.registers);
    const auto texts = InformationTexts(img.Measurement(), img.Status(), img.image->Get(121));
    EXPECT_EQ(texts[size_t(c.row - 1)], c.expected);
  }
}

// ---------------------------------------------------------------------------
// Physical parameters page.

TEST(RelayStatusModel, PhysicalTexts) {
  struct Case {
    const char* name;
    Regs registers;
    bool second;
    int row;
    const char* expected;
  };
  const Case cases[] = {
      {"gain 1.0", {{182, kOneHi}}, false, 1, "1.0"},
      {"power factor NaN", {{184, kNanHi}}, false, 2, "0.0"},
      {"phase angle infinity", {{186, kInfHi}}, false, 3, "0.0"},
      {"Vr rms denormal", {{188, 0}, {189, kOneHi}}, false, 4, "0.0"},
      {"residuals[1]", {{210, 0xC2C8}}, false, 15, "-100.0"},
      {"PhOrder[0]", {{212, 0x4148}}, true, 1, "12.5"},
      {"PhOrder[5]", {{222, kNegInfHi}}, true, 6, "0.0"},
      {"Nruns 12.4", {{224, 0x4146}, {225, 0x6666}}, true, 7, "12"},
      {"Nruns 12.7", {{224, 0x414B}, {225, 0x3333}}, true, 7, "13"},
      {"total harmonic distortion", {{226, 0x4000}}, true, 8, "2.0"},
      {"13th harmonic", {{238, 0x3F00}}, true, 14, "0.5"},
      {"nruns keeps a decimal", {{240, 0x4146}, {241, 0x6666}}, true, 15, "12.4"},
      {"testIteration largest float", {{242, 0x7F7F}, {243, 0xFFFF}}, true, 16,
       "340282346638528859811704183484516925440.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img(c.registers);
    const PhysicalTexts t = PhysicalValueTexts(img.Status());
    EXPECT_EQ(c.second ? t.second[size_t(c.row - 1)] : t.first[size_t(c.row - 1)], c.expected);
  }
  EXPECT_STREQ(kPhysicalNames1[12], "SignalFrequency");
  EXPECT_STREQ(kPhysicalNames2[6], "Nruns");
  EXPECT_STREQ(kPhysicalNames2[14], "nruns");
}

// ---------------------------------------------------------------------------
// Vector page and the int rule.

TEST(RelayStatusModel, VectorAnglesTruncateTowardZero) {
  auto pair = [](float f) { return FloatToRegisterPair(f); };
  const float angles[6] = {0.0f, 240.0f, 120.0f, -30.5f, 209.9f, 90.0f};
  Regs regs;
  for (int i = 0; i < 6; ++i) {
    auto p = pair(angles[i]);
    regs.push_back({1700 + 2 * i, p[0]});
    regs.push_back({1701 + 2 * i, p[1]});
  }
  Image img(regs);
  EXPECT_EQ(VectorAngles(DecodeVectorBlock(*img.image)), (std::array<int, 6>{0, 240, 120, -30, 209, 90}));
}

TEST(RelayStatusModel, VectorAnglesFromNonFiniteAndHugeFloats) {
  Image img({{1700, kNanHi},                     // NaN: 0
             {1702, kInfHi},                     // infinity: 0
             {1704, kNegInfHi},                  // minus infinity: 0
             {1706, 0x4F80},                     // 2^32: clamped
             {1708, 0xCF80},                     // -2^32: clamped
             {1710, 0x0000}, {1711, 0x0001}});   // denormal: 0
  EXPECT_EQ(VectorAngles(DecodeVectorBlock(*img.image)),
            (std::array<int, 6>{0, 0, 0, INT_MAX, INT_MIN, 0}));
  EXPECT_EQ(ToIntClamped(2147483647.0), INT_MAX);
  EXPECT_EQ(ToIntClamped(-2147483648.0), INT_MIN);
  EXPECT_EQ(ToIntClamped(-0.99), 0);
  EXPECT_EQ(ToIntClamped(2147483646.5), 2147483646);
}

// ---------------------------------------------------------------------------
// Alarm view.

std::vector<int> LitRows(const AlarmState& s, LampGrid grid) {
  std::vector<int> rows;
  const auto& lamps = s.lamps[size_t(grid)];
  for (size_t i = 0; i < lamps.size(); ++i)
    if (lamps[i]) rows.push_back(int(i) + 1);
  return rows;
}

TEST(RelayAlarmModel, LampGridsHaveACaptionPerLamp) {
  Image img({});
  const AlarmState s = ComputeAlarmState(img.Measurement(), img.Status());
  const int sizes[kLampGrids] = {14, 15, 17, 9, 5};
  for (int g = 0; g < kLampGrids; ++g) {
    EXPECT_EQ(AlarmLampLayout(LampGrid(g)).captions.size(), size_t(sizes[g]));
    EXPECT_EQ(s.lamps[size_t(g)].size(), size_t(sizes[g]));
    EXPECT_TRUE(LitRows(s, LampGrid(g)).empty());  // before the first poll all green
  }
  EXPECT_EQ(s.currents, (std::array<std::string, 4>{"R : 0.00", "S : 0.00", "T : 0.00", "G : 0.00"}));
  EXPECT_EQ(s.extendedError, "0");
  EXPECT_STREQ(AlarmLampLayout(LampGrid::Alarm2).captions[0], "Phase Order");
  EXPECT_STREQ(AlarmLampLayout(LampGrid::Alarm1).captions[16], "General Alarm");
  EXPECT_STREQ(AlarmLampLayout(LampGrid::Error).title, "Error Conditon");
  EXPECT_EQ(LampColour(true), kdw::motor::Rgb(255, 0, 0));
  EXPECT_EQ(LampColour(false), kdw::motor::Rgb(34, 177, 76));
}

struct LampCase {
  const char* name;
  Regs registers;
  LampGrid grid;
  std::vector<int> lit;
};

const std::vector<LampCase> kLamps = {
    {"error 0x0005", {{161, 0x0005}}, LampGrid::Error, {1, 3}},
    {"error bits 14, 15 ignored", {{161, 0xE000}}, LampGrid::Error, {14}},
    {"phase loss with its bits", {{1, 0x0040}, {13, 0x0009}}, LampGrid::FaultCode, {9, 10, 13}},
    {"phase-loss bits without fault bit 6", {{13, 0x003F}}, LampGrid::FaultCode, {}},
    {"voltage reverse phase is fault bit 8", {{1, 0x0100}}, LampGrid::FaultCode, {7}},
    {"ground fault is fault bit 7", {{1, 0x0080}}, LampGrid::FaultCode, {8}},
    {"fault bits 0-5", {{1, 0x003F}}, LampGrid::FaultCode, {1, 2, 3, 4, 5, 6}},
    {"high fault bits ignored", {{0, 0xFFFF}, {1, 0xFE00}}, LampGrid::FaultCode, {}},
    {"all fault and loss bits", {{0, 0xFFFF}, {1, 0xFFFF}, {12, 0xFFFF}, {13, 0xFFFF}},
     LampGrid::FaultCode, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {"alarm bit 0 (low word)", {{163, 0x0001}}, LampGrid::Alarm1, {1}},
    {"alarm bit 16 (high word)", {{162, 0x0001}}, LampGrid::Alarm1, {17}},
    {"alarm bit 17 is phase order", {{162, 0x0002}}, LampGrid::Alarm2, {1}},
    {"alarm bit 17 not in the first grid", {{162, 0x0002}}, LampGrid::Alarm1, {}},
    {"alarm bit 25, bits above ignored", {{162, 0xFE00}}, LampGrid::Alarm2, {9}},
    {"warning bits 0-4, above ignored", {{164, 0xFFFF}, {165, 0xFFFF}}, LampGrid::Warning, {1, 2, 3, 4, 5}},
    {"warning bit 2", {{165, 0x0004}}, LampGrid::Warning, {3}},
};

TEST(RelayAlarmModel, Lamps) {
  for (const LampCase& c : kLamps) {
    SCOPED_TRACE(c.name);
    Image img(c.registers);
    EXPECT_EQ(LitRows(ComputeAlarmState(img.Measurement(), img.Status()), c.grid), c.lit);
  }
}

TEST(RelayAlarmModel, CurrentsAndExtendedError) {
  Image img({{2, 0x4148},                  // R 12.5
             {4, kNanHi},                  // S NaN
             {6, kInfHi},                  // T infinity
             {8, 0x3C4C}, {9, 0xCCCD},     // G 0.0125 A
             {256, 0x00A3}});
  const AlarmState s = ComputeAlarmState(img.Measurement(), img.Status());
  EXPECT_EQ(s.currents, (std::array<std::string, 4>{"R : 12.50", "S : 0.00", "T : 0.00", "G : 12.50"}));
  EXPECT_EQ(s.extendedError, "A3");
  EXPECT_EQ(ExtendedErrorText(0x8001), "FFFF8001");
  EXPECT_EQ(ExtendedErrorText(0xFFFF), "FFFFFFFF");
  EXPECT_EQ(ExtendedErrorText(0x7FFF), "7FFF");
}

// ---------------------------------------------------------------------------
// Event lists.

void SetProtection(RegisterImage& img, int k, uint32_t time, uint32_t type) {
  img.Set32(462 + 12 * k, time);
  img.Set32(464 + 12 * k, type);
}
void SetDiagnostic(RegisterImage& img, int k, uint32_t time, uint32_t code) {
  img.Set32(560 + 4 * k, time);
  img.Set32(562 + 4 * k, code);
}

TEST(RelayEventModel, EmptyRingsGiveNoRows) {
  Image img({{460, 3}, {558, 7}});
  EXPECT_TRUE(ProtectionRows(DecodeProtectionEventRing(*img.image)).empty());
  EXPECT_TRUE(DiagnosticRows(DecodeDiagnosticEventRing(*img.image)).empty());
}

TEST(RelayEventModel, ProtectionListOldestFirstFromTheHead) {
  // (head, the record shown first); a head above 8 counts as 0, so the walk
  // starts at record 7 and the list at record 0.
  const std::pair<int, int> cases[] = {{3, 3}, {1, 1}, {7, 7}, {8, 0}, {0, 0}, {9, 0}, {0xFFFF, 0}};
  for (auto [head, first] : cases) {
    SCOPED_TRACE(head);
    Image img({{460, uint16_t(head)}});
    // Record k holds type k, so the name says which record a row came from.
    for (int k = 0; k < 8; ++k) SetProtection(*img.image, k, 1000u + uint32_t(k), uint32_t(k));
    const auto rows = ProtectionRows(DecodeProtectionEventRing(*img.image));
    ASSERT_EQ(rows.size(), 8u);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(rows[size_t(i)][1], kProtectionEventNames[size_t((first + i) % 8)]) << i;
  }
}

TEST(RelayEventModel, ProtectionRowTextsAndOutOfRangeTypes) {
  Image img({{460, 2}});
  SetProtection(*img.image, 0, 86400, 15);          // first type without a name
  SetProtection(*img.image, 1, 0xFFFFFFFF, 0xFFFFFFFF);
  img.image->Set(466, 0x4148);                      // record 0: R 12.5
  img.image->Set(468, kNanHi);                      // S NaN
  img.image->Set(470, kInfHi);                      // T infinity
  img.image->Set(472, 0x3C4C);                      // G 0.0125 A
  img.image->Set(473, 0xCCCD);
  img.image->Set(482, 0x0000);                      // record 1: R denormal
  img.image->Set(483, 0x0001);
  SetProtection(*img.image, 5, 0, 3);               // time 0: left out
  const auto rows = ProtectionRows(DecodeProtectionEventRing(*img.image));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (ProtectionRow{"1970-01-02 00:00:00", "Type Error", "12.50", "0.00", "0.00", "12.50"}));
  EXPECT_EQ(rows[1], (ProtectionRow{"2106-02-07 06:28:15", "Type Error", "0.00", "0.00", "0.00", "0.00"}));
  EXPECT_STREQ(ProtectionEventName(14), "TCC Inverse");
}

TEST(RelayEventModel, DiagnosticListAndOutOfRangeCodes) {
  // Head 31 or more counts as 0: the walk starts at record 29.
  for (uint16_t head : {uint16_t(0), uint16_t(30), uint16_t(31), uint16_t(0x8000)}) {
    SCOPED_TRACE(head);
    Image img({{558, head}});
    SetDiagnostic(*img.image, 29, 1767225600, 63);
    SetDiagnostic(*img.image, 0, 1767225601, 64);
    SetDiagnostic(*img.image, 1, 1767225602, 0xFFFFFFFF);
    const auto rows = DiagnosticRows(DecodeDiagnosticEventRing(*img.image));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (DiagnosticRow{"2026-01-01 00:00:01", "Type Error"}));
    EXPECT_EQ(rows[1], (DiagnosticRow{"2026-01-01 00:00:02", "Type Error"}));
    EXPECT_EQ(rows[2], (DiagnosticRow{"2026-01-01 00:00:00", "ALM_Noisy_data"}));
  }
  // Head 2: records 2..29 then 0, 1.
  Image img({{558, 2}});
  SetDiagnostic(*img.image, 1, 5, 0);
  SetDiagnostic(*img.image, 2, 6, 37);
  const auto rows = DiagnosticRows(DecodeDiagnosticEventRing(*img.image));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], "ALM_None");
  EXPECT_EQ(rows[1][1], "STS_Busy");
  EXPECT_STREQ(DiagnosticEventName(15), "Need_Commi");
  EXPECT_STREQ(DiagnosticEventName(36), "WARN_Unstable_system");
}

TEST(RelayEventModel, TimesInUtc) {
  const std::pair<uint32_t, const char*> cases[] = {
      {1, "1970-01-01 00:00:01"},         {86400, "1970-01-02 00:00:00"},
      {951782400, "2000-02-29 00:00:00"}, {1767225599, "2025-12-31 23:59:59"},
      {4102444800u, "2100-01-01 00:00:00"}, {0xFFFFFFFFu, "2106-02-07 06:28:15"}};
  for (auto [t, text] : cases) EXPECT_EQ(EventTimeText(t), text) << t;
}

TEST(RelayEventModel, RebuildOnlyWhenHeadOrCounterMoves) {
  RingMark mark;
  EXPECT_TRUE(mark.Update(0, 0));  // the first look always builds
  EXPECT_FALSE(mark.Update(0, 0));
  EXPECT_TRUE(mark.Update(0, 1));  // counter moved, head stayed
  EXPECT_TRUE(mark.Update(5, 1));
  EXPECT_FALSE(mark.Update(5, 1));
}

}  // namespace
