// What the single status views of the meters show (the 7460/7472 feeder view
// and the 7240 input and feeder view), computed from crafted register images.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "views/meter_status/status_view_model.h"

using namespace kdw::meter_status;

namespace {

using Registers = std::vector<std::pair<int, uint32_t>>;   // 32-bit when above 0xFFFF or marked

// Registers set in a cleared image: values up to 0xFFFF go into one register;
// Set32 is used through the `wide` list.
RegisterImage& Crafted(const Registers& words, const Registers& wide = {}) {
  static RegisterImage image;
  image.Clear();
  for (const auto& [reg, value] : words) image.Set(reg, uint16_t(value));
  for (const auto& [reg, value] : wide) image.Set32(reg, value);
  return image;
}

constexpr int Feeder7460(int k) { return 2420 + 64 * k; }

// ---- 7460 / 7472 -------------------------------------------------------------

TEST(StatusView7460, WiringTextsOfEveryCode) {
  const char* expected[] = {"not used",        "1P2w R(1P3w RN)", "1P2w S(1P3w RS)",
                            "1P2w T(1P3w SN)", "3P3w(2CT)",       "3P4W",
                            "ZCT",             "3P3w(3CT)",       "1P3w(2CT)",
                            "ZCT A",           "ZCT B",           "ZCT C"};
  for (int code = 0; code < 12; ++code)
    EXPECT_STREQ(StatusWiringText7460(uint16_t(code)), expected[code]) << code;
  EXPECT_STREQ(StatusWiringText7460(12), "not used");
  EXPECT_STREQ(StatusWiringText7460(0xFFFF), "not used");
}

TEST(StatusView7460, ChartStylesOfEveryWiringCode) {
  struct Case {
    uint16_t code;
    bool reverse;
    int phasor;
    int leakage;
  };
  const Case cases[] = {
      {0, false, 1, 1},  {1, false, 1, 1},  {2, true, 1, 1},   {3, false, 1, 1},
      {4, false, 4, 4},  {4, true, 5, 5},   {5, false, 0, 0},  {5, true, 0, 0},
      {6, false, 1, 1},  {7, false, 4, 4},  {7, true, 5, 5},   {8, false, 3, 3},
      {8, true, 3, 3},   {9, false, 1, 6},  {10, true, 1, 6},  {11, false, 1, 6},
      {12, false, 1, 1}, {0xFFFF, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " reverse " << c.reverse);
    EXPECT_EQ(PhasorStyle7460(c.code, c.reverse), c.phasor);
    EXPECT_EQ(LeakageStyle7460(c.code, c.reverse), c.leakage);
  }
}

TEST(StatusView7460, FeederIndexIsBoundedByTheModel) {
  struct Case {
    int deviceType;
    int selected;
    int index;
  };
  const Case cases[] = {{2, 0, 0},  {2, 1, 0},  {2, 3, 2},  {2, 54, 53}, {2, 55, 0},
                        {2, 0xFFFF, 0}, {2, -1, 0}, {4, 12, 11}, {4, 13, 0}, {4, 54, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(StatusFeederIndex7460(c.deviceType, c.selected), c.index)
        << c.deviceType << " " << c.selected;
}

TEST(StatusView7460, GridSetUp) {
  const ViewGrid& main = StatusMainGrid7460();
  const ViewGrid& phase = StatusPhaseGrid7460();
  const ViewGrid& leak = StatusLeakageGrid7460();
  EXPECT_EQ(main.grid.rows, 28);
  EXPECT_EQ(main.grid.Columns(), 2);
  EXPECT_EQ(main.labels.size(), 27u);
  EXPECT_STREQ(main.labels[2], "a Leakage Current");
  EXPECT_STREQ(main.labels[14], "W Prediction");
  EXPECT_STREQ(main.labels[26], "COM state");
  EXPECT_EQ(std::string(main.grid.sample[1]), std::string(28, ' '));
  EXPECT_EQ(main.headingColours, (std::vector<Colour>{Rgb(127, 127, 127), Rgb(127, 127, 127)}));
  EXPECT_EQ(main.grid.colours, (std::vector<Colour>{Rgb(228, 228, 228), Rgb(228, 228, 228)}));
  EXPECT_FALSE(main.grid.wholeRowSelection);
  ASSERT_EQ(main.grid.groups.size(), 1u);
  EXPECT_STREQ(main.grid.groups[0].caption, " Total");

  EXPECT_EQ(phase.grid.rows, 15);
  EXPECT_EQ(phase.labels.size(), 14u);
  EXPECT_STREQ(phase.labels[8], "Power factor");
  EXPECT_EQ(phase.labelColumns, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(phase.headingColours[1], Rgb(255, 128, 192));
  EXPECT_EQ(phase.headingColours[2], Rgb(255, 201, 14));
  EXPECT_EQ(phase.headingColours[5], Rgb(63, 72, 204));
  EXPECT_EQ(phase.grid.colours[0], Rgb(255, 223, 234));
  EXPECT_EQ(phase.grid.colours[3], Rgb(255, 236, 170));
  EXPECT_EQ(phase.grid.colours[4], Rgb(218, 220, 245));
  EXPECT_EQ(std::string(phase.grid.sample[5]), std::string(15, ' '));
  ASSERT_EQ(phase.grid.groups.size(), 3u);
  EXPECT_STREQ(phase.grid.groups[2].caption, "  T");

  EXPECT_EQ(leak.grid.rows, 6);
  EXPECT_EQ(std::vector<std::string>(leak.grid.headings.begin(), leak.grid.headings.end()),
            (std::vector<std::string>{"Name", "Value(All)", "Value(ZCT)"}));
  EXPECT_STREQ(leak.labels[0], "Feeder Number  ");
  EXPECT_EQ(std::string(leak.grid.sample[2]), std::string(14, ' '));
}

// One value cell of the 7460 view (grid 'm' main, 'p' phase, 'l' leakage)
// from a crafted image, with the view's feeder choice.
struct Cell7460 {
  const char* name;
  Registers words;
  Registers wide;
  int deviceType;
  int selected;
  char grid;
  int row;
  int col;
  const char* expected;
};

const Cell7460 kCells7460[] = {
    {"feeder 0 shows feeder 1", {}, {}, 2, 0, 'm', 1, 1, "1"},
    {"feeder 3", {}, {}, 2, 3, 'm', 1, 1, "3"},
    {"feeder 60 of a 7460 shows feeder 1", {}, {}, 2, 60, 'm', 1, 1, "1"},
    {"feeder 13 of a 7472 shows feeder 1", {}, {}, 4, 13, 'l', 1, 1, "1"},
    {"never polled: not used", {}, {}, 2, 3, 'm', 2, 1, "not used"},
    {"wiring 8", {{Feeder7460(2), 8}}, {}, 2, 3, 'm', 2, 1, "1P3w(2CT)"},
    {"leakage 0x8005 shows 0.5", {{Feeder7460(2) + 1, 0x8005}}, {}, 2, 3, 'm', 3, 1, "0.5"},
    {"current 1000.00", {}, {{Feeder7460(2) + 2, 100000}}, 2, 3, 'm', 4, 1, "1000.00"},
    {"W of all bits", {}, {{Feeder7460(2) + 4, 0xFFFFFFFF}}, 2, 3, 'm', 5, 1, "-1"},
    {"VA signed", {}, {{Feeder7460(2) + 8, 0x80000000}}, 2, 3, 'm', 7, 1, "-2147483648"},
    {"PF -90", {{Feeder7460(2) + 10, 0xFFA6}}, {}, 2, 3, 'm', 8, 1, "-0.90"},
    {"current unbalance", {{Feeder7460(2) + 12, 0xFFFF}}, {}, 2, 3, 'm', 9, 1, "655.35"},
    {"THD average", {{Feeder7460(2) + 13, 1234}}, {}, 2, 3, 'm', 10, 1, "12.34"},
    {"Demand I 655.36", {{6000 + 68 + 24, 1}}, {}, 2, 3, 'm', 11, 1, "655.36"},
    {"Max I", {}, {{6000 + 68 + 26, 12345}}, 2, 3, 'm', 12, 1, "123.45"},
    {"Demand W -1", {{6000 + 68 + 28, 0xFFFF}, {6000 + 68 + 29, 0xFFFF}}, {}, 2, 3, 'm', 13, 1, "-1"},
    {"Max W", {}, {{6000 + 68 + 30, 4321}}, 2, 3, 'm', 14, 1, "4321"},
    {"W Prediction", {}, {{6000 + 68 + 32, 0xFFFFFF9C}}, 2, 3, 'm', 15, 1, "-100"},
    {"KWH Sum", {}, {{8000 + 36, 12345}}, 2, 3, 'm', 16, 1, "1234.5"},
    {"KVAh Last Month of all bits", {}, {{8000 + 36 + 16, 0xFFFFFFFF}}, 2, 3, 'm', 24, 1, "429496729.5"},
    {"CB of 0x8001", {{11, 0x8001}}, {}, 2, 3, 'm', 25, 1, "1"},
    {"DI of 0x8001", {{11, 0x8001}}, {}, 2, 3, 'm', 26, 1, "0"},
    {"COM of 0x8001", {{11, 0x8001}}, {}, 2, 3, 'm', 27, 1, "1"},
    {"a neighbour's state word", {{10, 0xFFFF}, {12, 0xFFFF}}, {}, 2, 3, 'm', 25, 1, "0"},
    {"feeder 54's state word is register 62", {{62, 0x4000}}, {}, 2, 54, 'm', 26, 1, "1"},
    {"R voltage", {}, {{Feeder7460(2) + 16, 22012}}, 2, 3, 'p', 1, 1, "220.12"},
    {"S current", {}, {{Feeder7460(2) + 34, 512}}, 2, 3, 'p', 2, 3, "5.12"},
    {"T VAR signed", {}, {{Feeder7460(2) + 54, 0xFFFFFFFE}}, 2, 3, 'p', 4, 5, "-2"},
    {"R volt unbalance", {{Feeder7460(2) + 26, 45}}, {}, 2, 3, 'p', 6, 1, "0.45"},
    {"S phase angle unsigned", {{Feeder7460(2) + 44, 0xFF9C}}, {}, 2, 3, 'p', 8, 3, "654.36"},
    {"T power factor signed", {{Feeder7460(2) + 61, 0xFF9C}}, {}, 2, 3, 'p', 9, 5, "-1.00"},
    {"T THD", {{Feeder7460(2) + 62, 210}}, {}, 2, 3, 'p', 10, 5, "2.10"},
    {"R Demand I", {}, {{6068, 150}}, 2, 3, 'p', 11, 1, "1.50"},
    {"S Max I", {}, {{6068 + 10, 250}}, 2, 3, 'p', 12, 3, "2.50"},
    {"T Demand W", {}, {{6068 + 20, 0xFFFFFFFF}}, 2, 3, 'p', 13, 5, "-1"},
    {"T Max W", {}, {{6068 + 22, 77}}, 2, 3, 'p', 14, 5, "77"},
    {"leakage: feeder wiring", {{Feeder7460(2), 10}}, {}, 2, 3, 'l', 2, 1, "ZCT B"},
    {"leakage: ZCT wiring", {{9012 + 36, 9}}, {}, 2, 3, 'l', 2, 2, "ZCT A"},
    {"leakage: IG of all is the R current", {}, {{Feeder7460(2) + 18, 1234}}, 2, 3, 'l', 3, 1, "12.34"},
    {"leakage: IG of the ZCT", {}, {{9012 + 36 + 2, 1234}}, 2, 3, 'l', 3, 2, "12.34"},
    {"leakage: IGR of all", {{Feeder7460(2) + 14, 8}}, {}, 2, 3, 'l', 4, 1, "0.8"},
    {"leakage: IGR -10 of the ZCT", {}, {{9012 + 36 + 4, 0xFFFFFFF6}}, 2, 3, 'l', 4, 2, "-1.0"},
    {"leakage: IGC of all", {{Feeder7460(2) + 15, 5}}, {}, 2, 3, 'l', 5, 1, "0.5"},
    {"leakage: IGC of the ZCT", {}, {{9012 + 36 + 6, 25}}, 2, 3, 'l', 5, 2, "2.5"},
    {"7472 feeder 12", {}, {{Feeder7460(11) + 2, 31415}}, 4, 12, 'm', 4, 1, "314.15"},
    {"feeder 13: the ZCT column never polled", {}, {}, 2, 13, 'l', 2, 2, "not used"},
};

TEST(StatusView7460, ValueCellsFromCraftedImages) {
  for (const Cell7460& c : kCells7460) {
    SCOPED_TRACE(c.name);
    const StatusView7460 v = ReadStatusView7460(Crafted(c.words, c.wide), c.deviceType, c.selected);
    const GridTexts& g = c.grid == 'm' ? v.main : c.grid == 'p' ? v.phase : v.leakage;
    EXPECT_TRUE(g.write[size_t(c.row)][size_t(c.col)]);
    EXPECT_EQ(g.At(c.row, c.col), c.expected);
  }
}

TEST(StatusView7460, OnlyValueCellsAreWritten) {
  const StatusView7460 v = ReadStatusView7460(Crafted({}), 2, 1);
  for (int row = 0; row < 28; ++row) {
    EXPECT_FALSE(v.main.write[size_t(row)][0]);
    EXPECT_EQ(v.main.write[size_t(row)][1], row >= 1);
  }
  for (int row = 0; row < 15; ++row)
    for (int col = 0; col < 6; ++col)
      EXPECT_EQ(v.phase.write[size_t(row)][size_t(col)], row >= 1 && col % 2 == 1);
  // (1, 2) of the leakage grid keeps its width probe.
  EXPECT_TRUE(v.leakage.write[1][1]);
  EXPECT_FALSE(v.leakage.write[1][2]);
  EXPECT_TRUE(v.leakage.write[2][2]);
}

TEST(StatusView7460, ZctWiringSwapsGridsAndCharts) {
  for (uint16_t code = 0; code < 14; ++code) {
    const StatusView7460 v = ReadStatusView7460(Crafted({{Feeder7460(0), code}}), 2, 1);
    EXPECT_EQ(v.zct, code >= 9 && code <= 11) << code;
  }
  const StatusView7460 zct = ReadStatusView7460(Crafted({{Feeder7460(0), 10}}), 2, 1);
  EXPECT_EQ(zct.leakageChart.style, 6);
  const StatusView7460 star = ReadStatusView7460(Crafted({{Feeder7460(0), 5}}), 2, 1);
  EXPECT_EQ(star.phasor.style, 0);
}

TEST(StatusView7460, AlarmBitAndReversePhaseBit) {
  EXPECT_TRUE(ReadStatusView7460(Crafted({{Feeder7460(0) + 1, 0x8005}}), 2, 1).leakageAlarm);
  EXPECT_FALSE(ReadStatusView7460(Crafted({{Feeder7460(0) + 1, 0x7FFF}}), 2, 1).leakageAlarm);
  // Wiring 4 with bit 15 of register 8: both charts style 5; without, 4.
  const StatusView7460 rev = ReadStatusView7460(Crafted({{Feeder7460(0), 4}, {8, 0x8000}}), 2, 1);
  EXPECT_EQ(rev.phasor.style, 5);
  EXPECT_EQ(rev.leakageChart.style, 5);
  const StatusView7460 fwd = ReadStatusView7460(Crafted({{Feeder7460(0), 4}, {8, 0x7FFF}}), 2, 1);
  EXPECT_EQ(fwd.phasor.style, 4);
  EXPECT_EQ(fwd.leakageChart.style, 4);
}

TEST(StatusView7460, ChartInputs) {
  const int b = Feeder7460(2);
  const StatusView7460 v = ReadStatusView7460(
      Crafted({{b + 10, 0xFFA6}, {b + 28, 2307}, {b + 44, 14307}, {b + 60, 26307}},
              {{b + 16, 22000}, {b + 32, 22100}, {b + 48, 22200},
               {b + 18, 500}, {b + 34, 510}, {b + 50, 520}}),
      2, 3);
  const ChartInputs expected{1, {220.0f, 221.0f, 222.0f}, {5.0f, 5.1f, 5.2f}, {23.07f, 143.07f, 263.07f}};
  EXPECT_EQ(v.phasor, expected);
  // The leakage chart: the same magnitudes, the power factor word over 10000
  // as all three angles.
  EXPECT_EQ(v.leakageChart.voltage, expected.voltage);
  EXPECT_EQ(v.leakageChart.current, expected.current);
  for (float a : v.leakageChart.angle) EXPECT_FLOAT_EQ(a, -0.009f);
}

// ---- 7240 --------------------------------------------------------------------

TEST(StatusView7240, LayoutChoiceAndFeederIndex) {
  EXPECT_EQ(SelectLayout7240(0, 0), Layout7240View::FullTotal);
  EXPECT_EQ(SelectLayout7240(0, 3), Layout7240View::FullFeeder);
  EXPECT_EQ(SelectLayout7240(1, 0), Layout7240View::SimpleTotal);
  EXPECT_EQ(SelectLayout7240(1, 3), Layout7240View::SimpleFeeder);
  EXPECT_EQ(SelectLayout7240(2, 0), Layout7240View::SimpleTotal);
  EXPECT_EQ(SelectLayout7240(0, 0xFFFF), Layout7240View::FullFeeder);
  for (auto [selected, index] : {std::pair{0, 0}, {1, 0}, {7, 6}, {99, 98}, {100, 0}, {0xFFFF, 0}, {-3, 0}})
    EXPECT_EQ(StatusFeederIndex7240(selected), index) << selected;
}

TEST(StatusView7240, GridSizesAndLabelsOfTheFourLayouts) {
  struct Case {
    Layout7240View layout;
    int mainRows;
    int phaseRows;
    int labelRow;
    const char* label;
    int phaseRow;
    const char* phaseLabel;
  };
  const Case cases[] = {
      {Layout7240View::FullTotal, 27, 12, 14, "Now        W", 2, "V Line"},
      {Layout7240View::FullFeeder, 20, 10, 10, "Leakage Current", 6, "Current Unbalance"},
      {Layout7240View::SimpleTotal, 23, 12, 12, "KWH Sum", 11, "Power THD"},
      {Layout7240View::SimpleFeeder, 20, 6, 19, "KVAh Last Month", 1, "Current"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ViewGrid& m = StatusMainGrid7240(c.layout);
    const ViewGrid& p = StatusPhaseGrid7240(c.layout);
    EXPECT_EQ(m.grid.rows, c.mainRows);
    EXPECT_EQ(p.grid.rows, c.phaseRows);
    EXPECT_EQ(int(m.labels.size()), c.mainRows - 1);
    EXPECT_EQ(int(p.labels.size()), c.phaseRows - 1);
    EXPECT_STREQ(m.labels[size_t(c.labelRow - 1)], c.label);
    EXPECT_STREQ(p.labels[size_t(c.phaseRow - 1)], c.phaseLabel);
    EXPECT_EQ(std::string(m.grid.sample[1]), std::string(17, ' '));
    EXPECT_EQ(std::string(p.grid.sample[3]), std::string(17, ' '));
    EXPECT_EQ(p.headingColours[4], Rgb(63, 72, 204));
  }
  EXPECT_STREQ(StatusMainGrid7240(Layout7240View::FullTotal).labels[16], "KWH Yesterday");
  EXPECT_STREQ(StatusMainGrid7240(Layout7240View::FullTotal).labels[25], "KVAh Last Month");
  EXPECT_STREQ(StatusMainGrid7240(Layout7240View::FullFeeder).labels[10], "KWH Sum");
}

TEST(StatusView7240, FeederChartStyleOfEveryWiringCode) {
  for (int code = 0; code < 14; ++code) {
    const int plain = code == 5 ? 0 : (code == 4 || code == 7) ? 4 : 1;
    const int reversed = code == 5 ? 0 : (code == 4 || code == 7) ? 5 : 1;
    EXPECT_EQ(FeederStyle7240(uint16_t(code), false), plain) << code;
    EXPECT_EQ(FeederStyle7240(uint16_t(code), true), reversed) << code;
  }
}

struct Cell7240 {
  const char* name;
  Registers words;
  Registers wide;
  Layout7240View layout;
  int selected;
  char grid;
  int row;
  int col;
  const char* expected;
};

constexpr auto FT = Layout7240View::FullTotal;
constexpr auto FF = Layout7240View::FullFeeder;
constexpr auto ST = Layout7240View::SimpleTotal;
constexpr auto SF = Layout7240View::SimpleFeeder;
constexpr int kSys = 15140;
constexpr int SimpleFeeder(int f) { return 15215 + 44 * f; }
constexpr int Feeder7240(int f) { return 230 + 60 * f; }

const Cell7240 kCells7240[] = {
    {"full total: Input", {}, {}, FT, 0, 'm', 1, 1, "Input"},
    {"full total: system wiring 2", {{10000, 2}}, {}, FT, 0, 'm', 2, 1, "1P3W"},
    {"full total: system wiring 5", {{10000, 5}}, {}, FT, 0, 'm', 2, 1, "not used"},
    {"full total: current", {}, {{204, 123456}}, FT, 0, 'm', 3, 1, "1234.56"},
    {"full total: VA signed", {}, {{210, 0xFFFFFFFF}}, FT, 0, 'm', 6, 1, "-1"},
    {"full total: volt unbalance", {{213, 40}}, {}, FT, 0, 'm', 7, 1, "0.40"},
    {"full total: PF 65446 is signed", {{212, 65446}}, {}, FT, 0, 'm', 9, 1, "-0.90"},
    {"full total: leakage in hundredths", {{216, 65535}}, {}, FT, 0, 'm', 11, 1, "655.35"},
    {"full total: forecast", {}, {{218, 0xFFFFFF9C}}, FT, 0, 'm', 12, 1, "-100"},
    {"full total: max demand", {}, {{224, 5000}}, FT, 0, 'm', 15, 1, "5000"},
    {"full total: KWH Yesterday", {}, {{8002, 41000}}, FT, 0, 'm', 17, 1, "4100.0"},
    {"full total: KVAh Last Month", {}, {{8020, 130000}}, FT, 0, 'm', 26, 1, "13000.0"},
    {"full total: R Vp", {}, {{150, 22012}}, FT, 0, 'p', 1, 1, "220.12"},
    {"full total: S V Line", {}, {{170, 38000}}, FT, 0, 'p', 2, 3, "380.00"},
    {"full total: T phase", {{186 + 14, 2157}}, {}, FT, 0, 'p', 9, 5, "21.57"},
    {"full total: T power factor", {{186 + 15, 0xFF9C}}, {}, FT, 0, 'p', 10, 5, "-1.00"},
    {"full total: input 46 THD 123", {{166, 123}}, {}, FT, 0, 'p', 11, 1, "1.23"},
    {"simple total: Input", {}, {}, ST, 0, 'm', 1, 1, "Input"},
    {"simple total: system wiring", {{10000, 1}}, {}, ST, 0, 'm', 2, 1, "3P3W"},
    {"simple total: current", {}, {{kSys, 1234}}, ST, 0, 'm', 3, 1, "12.34"},
    {"simple total: system 8 65446", {{kSys + 8, 65446}}, {}, ST, 0, 'm', 9, 1, "-0.90"},
    {"simple total: THD average", {{kSys + 11, 180}}, {}, ST, 0, 'm', 10, 1, "1.80"},
    {"simple total: leakage in hundredths", {{kSys + 12, 7}}, {}, ST, 0, 'm', 11, 1, "0.07"},
    {"simple total: KWH Sum", {}, {{8000, 5000000}}, ST, 0, 'm', 12, 1, "500000.0"},
    {"simple total: KVAh Last Month", {}, {{8020, 130000}}, ST, 0, 'm', 22, 1, "13000.0"},
    {"simple total: S Vp (odd register)", {}, {{kSys + 39, 22100}}, ST, 0, 'p', 1, 3, "221.00"},
    {"simple total: Power THD 123", {{kSys + 21 + 16, 123}}, {}, ST, 0, 'p', 11, 1, "1.23"},
    {"full feeder: number", {}, {}, FF, 7, 'm', 1, 1, "7"},
    {"full feeder: wiring from the settings", {{10120 + 40 * 6, 7}}, {}, FF, 7, 'm', 2, 1, "3P3W(3CT)"},
    {"full feeder: wiring 0", {}, {}, FF, 7, 'm', 2, 1, "not used"},
    {"full feeder: current", {}, {{Feeder7240(6) + 42, 350}}, FF, 7, 'm', 3, 1, "3.50"},
    {"full feeder: PF", {{Feeder7240(6) + 51, 0xFFA6}}, {}, FF, 7, 'm', 8, 1, "-0.90"},
    {"full feeder: leakage as stored", {{Feeder7240(6) + 53, 6}}, {}, FF, 7, 'm', 10, 1, "6"},
    {"full feeder: KWH Sum", {}, {{8022 + 18 * 6, 77}}, FF, 7, 'm', 11, 1, "7.7"},
    {"full feeder: KVAh Last Month", {}, {{8022 + 18 * 6 + 16, 9}}, FF, 7, 'm', 19, 1, "0.9"},
    {"full feeder: S V", {}, {{Feeder7240(6) + 14, 22050}}, FF, 7, 'p', 1, 3, "220.50"},
    {"full feeder: T phase", {{Feeder7240(6) + 28 + 11, 2307}}, {}, FF, 7, 'p', 7, 5, "23.07"},
    {"full feeder: R THD", {{Feeder7240(6) + 13, 230}}, {}, FF, 7, 'p', 9, 1, "2.30"},
    {"full feeder: feeder 100 shows feeder 1", {}, {}, FF, 100, 'm', 1, 1, "1"},
    {"simple feeder: number", {}, {}, SF, 3, 'm', 1, 1, "3"},
    {"simple feeder: wiring from the settings", {{10120 + 80, 4}}, {}, SF, 3, 'm', 2, 1, "3P3W(2CT)"},
    {"simple feeder: current", {}, {{SimpleFeeder(2) + 2, 65538}}, SF, 3, 'm', 3, 1, "655.38"},
    {"simple feeder: PF", {{SimpleFeeder(2) + 11, 0xFF9C}}, {}, SF, 3, 'm', 8, 1, "-1.00"},
    {"simple feeder: leakage as stored", {{SimpleFeeder(2) + 13, 6}}, {}, SF, 3, 'm', 10, 1, "6"},
    {"simple feeder: R current", {}, {{SimpleFeeder(2) + 18, 300}}, SF, 3, 'p', 1, 1, "3.00"},
    {"simple feeder: S W", {}, {{SimpleFeeder(2) + 30, 0xFFFFFFFF}}, SF, 3, 'p', 2, 3, "-1"},
    {"simple feeder: T phase", {{SimpleFeeder(2) + 42, 26307}}, {}, SF, 3, 'p', 3, 5, "263.07"},
    {"simple feeder: S THD", {{SimpleFeeder(2) + 34, 230}}, {}, SF, 3, 'p', 5, 3, "2.30"},
    {"simple feeder: T THD stays empty", {{SimpleFeeder(3), 5}}, {}, SF, 3, 'p', 5, 5, ""},
};

TEST(StatusView7240, ValueCellsFromCraftedImages) {
  for (const Cell7240& c : kCells7240) {
    SCOPED_TRACE(c.name);
    const StatusView7240 v = ReadStatusView7240(Crafted(c.words, c.wide), c.layout, c.selected);
    const GridTexts& g = c.grid == 'm' ? v.main : v.phase;
    ASSERT_LT(size_t(c.row), g.texts.size());
    EXPECT_TRUE(g.write[size_t(c.row)][size_t(c.col)]);
    EXPECT_EQ(g.At(c.row, c.col), c.expected);
  }
}

TEST(StatusView7240, EveryValueCellOfEveryLayoutIsWritten) {
  for (Layout7240View l : {FT, FF, ST, SF}) {
    const StatusView7240 v = ReadStatusView7240(Crafted({}), l, 1);
    const int mainRows = StatusMainGrid7240(l).grid.rows;
    const int phaseRows = StatusPhaseGrid7240(l).grid.rows;
    ASSERT_EQ(int(v.main.texts.size()), mainRows);
    ASSERT_EQ(int(v.phase.texts.size()), phaseRows);
    for (int row = 1; row < mainRows; ++row) EXPECT_TRUE(v.main.write[size_t(row)][1]) << row;
    for (int row = 1; row < phaseRows; ++row)
      for (int col : {1, 3, 5}) EXPECT_TRUE(v.phase.write[size_t(row)][size_t(col)]) << row;
    EXPECT_FALSE(v.main.write[0][1]);
    EXPECT_FALSE(v.phase.write[1][0]);
  }
}

TEST(StatusView7240, ChartsOfTheFourLayouts) {
  // Full total: Vp, I and phase of the input phases; style 0.
  const StatusView7240 ft = ReadStatusView7240(
      Crafted({{150 + 14, 2157}, {168 + 14, 14157}, {186 + 14, 26157}},
              {{150, 22000}, {168, 22100}, {186, 22200}, {154, 4000}, {172, 4100}, {190, 4200}}),
      FT, 0);
  EXPECT_EQ(ft.chart, (ChartInputs{0, {220.0f, 221.0f, 222.0f}, {40.0f, 41.0f, 42.0f},
                                   {21.57f, 141.57f, 261.57f}}));
  // Simple total: the same from the system block.
  const StatusView7240 st = ReadStatusView7240(
      Crafted({{kSys + 21 + 14, 1000}}, {{kSys + 21, 23000}, {kSys + 57 + 4, 900}}), ST, 0);
  EXPECT_EQ(st.chart, (ChartInputs{0, {230.0f, 0, 0}, {0, 0, 9.0f}, {10.0f, 0, 0}}));
  // Full feeder: wiring 7 with bit 15 of register 16 draws style 5.
  const StatusView7240 ff = ReadStatusView7240(
      Crafted({{10120, 7}, {16, 0x8000}, {230 + 11, 2307}},
              {{230, 22000}, {230 + 14, 22100}, {230 + 2, 300}, {230 + 30, 320}}),
      FF, 1);
  EXPECT_EQ(ff.chart, (ChartInputs{5, {220.0f, 221.0f, 0}, {3.0f, 0, 3.2f}, {23.07f, 0, 0}}));
  EXPECT_EQ(ReadStatusView7240(Crafted({{10120, 7}}), FF, 1).chart.style, 4);
  EXPECT_EQ(ReadStatusView7240(Crafted({{10120, 5}, {16, 0x8000}}), FF, 1).chart.style, 0);
  EXPECT_EQ(ReadStatusView7240(Crafted({{10120, 8}}), FF, 1).chart.style, 1);
  // Simple feeder: the same wiring draws style 4; voltages from the system
  // block, currents and angles from the feeder's simple record.
  const StatusView7240 sf = ReadStatusView7240(
      Crafted({{10120, 7}, {16, 0x8000}, {SimpleFeeder(0) + 18 + 4, 2307}},
              {{kSys + 21, 22000}, {kSys + 39, 22100}, {kSys + 57, 22200},
               {SimpleFeeder(0) + 28, 310}}),
      SF, 1);
  EXPECT_EQ(sf.chart, (ChartInputs{4, {220.0f, 221.0f, 222.0f}, {0, 3.1f, 0}, {23.07f, 0, 0}}));
}

}  // namespace
