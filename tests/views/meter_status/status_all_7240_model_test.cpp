// What the 7240 Status All pages show, computed from a register image.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "views/meter_status/status_all_7240_model.h"

using namespace kdw::meter_status;

namespace {

constexpr int kFeederBase = 230;   // feeder k's measurements at 230 + 60 k

// Registers set in a cleared image, then the text of one cell: the system
// grid's row 1 (feeder = -1) or the row of a feeder.
struct CellCase {
  const char* name;
  Page7240 page;
  std::vector<std::pair<int, uint16_t>> registers;
  int feeder;   // -1: the system grid
  int column;
  const char* expected;
};

const std::vector<CellCase> kCells = {
    // All page.
    {"input current", Page7240::All, {{204, 0x0000}, {205, 0x3039}}, -1, 2, "123.45"},
    {"input R power factor is signed hundredths", Page7240::All, {{165, 0xFF9C}}, -1, 35, "-1.00"},
    {"input average power factor is signed", Page7240::All, {{212, 0xFF9C}}, -1, 6, "-1.00"},
    {"feeder power factor is signed", Page7240::All, {{kFeederBase + 51, 0xFFCE}}, 0, 6, "-0.50"},
    {"last feeder's wiring", Page7240::All, {{10120 + 40 * 98, 7}}, 98, 1, "3P3W(3CT)"},
    {"W with all bits set", Page7240::All, {{kFeederBase + 44, 0xFFFF}, {kFeederBase + 45, 0xFFFF}}, 0, 3, "-1"},
    {"input kWh total", Page7240::All, {{8000, 0x0000}, {8001, 0x0064}}, -1, 15, "10.0"},
    {"input kVAh of last month", Page7240::All, {{8020, 0xFFFF}, {8021, 0xFFFF}}, -1, 25, "429496729.5"},
    {"feeder kWh total", Page7240::All, {{8022, 0x0001}, {8023, 0x86A0}}, 0, 10, "10000.0"},
    {"last feeder's kVAh of last month", Page7240::All, {{9802, 0x0000}, {9803, 0x0007}}, 98, 18, "0.7"},
    {"maximum demand", Page7240::All, {{224, 0x8000}, {225, 0x0000}}, -1, 14, "-2147483648"},
    {"input T power THD", Page7240::All, {{202, 1234}}, -1, 58, "12.34"},
    {"feeder T power factor", Page7240::All, {{kFeederBase + 60 * 3 + 40, 0xFFF6}}, 3, 44, "-0.10"},
    {"system wiring 1", Page7240::All, {{10000, 1}}, -1, 1, "3P3W"},
    {"system wiring 3", Page7240::All, {{10000, 3}}, -1, 1, "not used"},
    {"feeder wiring 0", Page7240::All, {}, 4, 1, "not used"},
    {"feeder wiring 12", Page7240::All, {{10120 + 40 * 4, 12}}, 4, 1, "not used"},
    {"feeder label", Page7240::All, {}, 41, 0, "#42"},
    {"input label", Page7240::All, {}, -1, 0, "Input"},
    // Phase pages.
    {"S page VAR", Page7240::S, {{176, 0x0000}, {177, 0x03E8}}, -1, 6, "1000"},
    {"S page W", Page7240::S, {{174, 0xFFFF}, {175, 0xFF38}}, -1, 5, "-200"},
    {"T page feeder power factor", Page7240::T, {{kFeederBase + 40, 0xFF38}}, 0, 9, "-2.00"},
    {"R page input phase angle in hundredths", Page7240::R, {{164, 1234}}, -1, 10, "12.34"},
    {"R page feeder phase angle has two", Page7240::R, {{kFeederBase + 11, 1234}}, 0, 8, "12.34"},
    // Simple page.
    {"simple input kWh total", Page7240::Simple, {{8000, 0x0001}, {8001, 0x0000}}, -1, 6, "6553.6"},
    {"simple input kWh last month", Page7240::Simple, {{8008, 0x0000}, {8009, 0x0010}}, -1, 8, "1.6"},
    {"simple input R power factor", Page7240::Simple, {{165, 0xFFF6}}, -1, 12, "-0.10"},
    {"simple feeder R power factor", Page7240::Simple, {{kFeederBase + 12, 0xFFF6}}, 0, 12, "-0.10"},
    {"simple S current is the S phase current", Page7240::Simple,
     {{170, 0x0000}, {171, 0x0063}, {172, 0x0000}, {173, 0x01F4}}, -1, 15, "5.00"},
    {"simple feeder kWh this month", Page7240::Simple, {{8022 + 2, 0}, {8022 + 3, 55}}, 0, 7, "5.5"},
    // Total page.
    {"total input In in hundredths", Page7240::Total, {{216, 65535}}, -1, 10, "655.35"},
    {"total feeder 5 In", Page7240::Total, {{kFeederBase + 60 * 5 + 53, 300}}, 5, 9, "300"},
    {"total ZCT feeder wiring", Page7240::Total, {{10120 + 40 * 2, 6}}, 2, 1, "ZCT"},
    {"total ZCT feeder current", Page7240::Total,
     {{10120 + 40 * 2, 6}, {kFeederBase + 120 + 42, 0}, {kFeederBase + 120 + 43, 250}}, 2, 2, "2.50"},
    // Simple Data page.
    {"simple data R phase voltage", Page7240::SimpleData, {{15140 + 21, 0x0001}, {15140 + 22, 0x0000}}, -1, 11, "655.36"},
    {"simple data system current", Page7240::SimpleData, {{15140, 0}, {15141, 1234}}, -1, 2, "12.34"},
    {"simple data feeder current", Page7240::SimpleData, {{15215 + 2, 0}, {15215 + 3, 1234}}, 0, 2, "12.34"},
    {"simple data feeder power factor", Page7240::SimpleData, {{15215 + 11, 0xFFF1}}, 0, 6, "-0.15"},
    {"simple data feeder current unbalance", Page7240::SimpleData, {{15215 + 10, 25}}, 0, 7, "0.25"},
    {"simple data wiring from its own block", Page7240::SimpleData, {{15215 + 44 * 3, 5}, {10120 + 40 * 3, 1}}, 3, 1, "3P4W"},
    {"simple data T phase THD is left empty", Page7240::SimpleData, {{15215 + 44, 7}}, 0, 24, ""},
    {"simple data S phase angle", Page7240::SimpleData, {{15215 + 32, 905}}, 0, 17, "9.05"},
    {"simple data system T power THD", Page7240::SimpleData, {{15140 + 57 + 16, 77}}, -1, 43, "0.77"},
};

std::string CellText(Page7240 page, const RegisterImage& image, int feeder, int column) {
  RowTexts row;
  if (feeder < 0)
    SystemRowTexts(page, ReadInput7240(image), row);
  else
    FeederRowTexts(page, image, feeder, row);
  return column < int(row.size()) ? row[size_t(column)] : "<no such column>";
}

TEST(StatusAll7240Model, CellsOfThePages) {
  static RegisterImage image;
  for (const CellCase& c : kCells) {
    SCOPED_TRACE(c.name);
    image.Clear();
    for (const auto& [reg, value] : c.registers) image.Set(reg, value);
    EXPECT_EQ(CellText(c.page, image, c.feeder, c.column), c.expected);
  }
}

TEST(StatusAll7240Model, FormatsOfValues) {
  struct {
    Format format;
    uint32_t raw;
    const char* expected;
  } cases[] = {
      {Format::U2, 12345, "123.45"},       {Format::U2, 0, "0.00"},
      {Format::U2, 4294967295u, "42949672.95"}, {Format::U2, 0xFF9C, "654.36"},
      {Format::U1, 12345, "1234.5"},       {Format::U1, 4294967295u, "429496729.5"},
      {Format::S2, 0xFFCE, "-0.50"},       {Format::S2, 0x7FFF, "327.67"},
      {Format::S2, 0x8000, "-327.68"},     {Format::S1, 0xFFF1, "-1.5"},
      {Format::S1, 0xFFFF, "-0.1"},        {Format::S1, 5, "0.5"},
      {Format::I, 0xFFFFFFFFu, "-1"},      {Format::I, 0x80000000u, "-2147483648"},
      {Format::I, 2147483647, "2147483647"}, {Format::N, 65535, "65535"},
      {Format::N, 300, "300"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatValue(c.format, c.raw), c.expected) << c.raw;
}

TEST(StatusAll7240Model, WiringTexts) {
  const char* feeder[] = {"not used", "1P R", "1P S", "1P T", "3P3W(2CT)", "3P4W",
                          "ZCT", "3P3W(3CT)", "1P3W(2CT)", "ZCT A", "ZCT B", "ZCT C"};
  for (int code = 0; code < 12; ++code) EXPECT_STREQ(FeederWiringText7240(uint16_t(code)), feeder[code]);
  EXPECT_STREQ(FeederWiringText7240(0xFFFF), "not used");
  const char* system[] = {"3P4W", "3P3W", "1P3W", "not used"};
  for (int word = 0; word < 4; ++word) EXPECT_STREQ(SystemWiringText7240(uint16_t(word)), system[word]);
  EXPECT_STREQ(SystemWiringText7240(0x8000), "not used");
}

TEST(StatusAll7240Model, GridSizesTabsAndTimers) {
  struct {
    Page7240 page;
    const char* caption;
    int timer;
    bool tall;
    int systemColumns, feederColumns;
  } pages[] = {
      {Page7240::All, "Status All    ", 9411, true, 59, 46},
      {Page7240::Simple, "Status Simple ", 9412, true, 24, 24},
      {Page7240::Total, "Status Total  ", 9413, false, 11, 10},
      {Page7240::R, "Status R      ", 9414, false, 13, 11},
      {Page7240::S, "Status S      ", 9415, false, 13, 11},
      {Page7240::T, "Status T      ", 9416, false, 13, 11},
      {Page7240::SimpleData, "Simple Data   ", 9412, true, 44, 25},
  };
  for (const auto& p : pages) {
    const PageLayout7240& l = Layout7240(p.page);
    SCOPED_TRACE(p.caption);
    EXPECT_STREQ(l.caption, p.caption);
    EXPECT_EQ(l.timerId, p.timer);
    EXPECT_EQ(l.tallHeading, p.tall);
    EXPECT_EQ(l.system.rows, 2);
    EXPECT_EQ(l.feeder.rows, 100);
    EXPECT_EQ(l.system.Columns(), p.systemColumns);
    EXPECT_EQ(l.feeder.Columns(), p.feederColumns);
    EXPECT_EQ(int(l.system.colours.size()), p.systemColumns);
    EXPECT_EQ(int(l.feeder.colours.size()), p.feederColumns);
    EXPECT_EQ(l.system.colours[0], kNumberColour);
    EXPECT_EQ(l.system.groups.empty(), !p.tall);
    EXPECT_EQ(l.feeder.groups.empty(), !p.tall);
  }
  EXPECT_EQ(Pages7240(0).size(), 6u);
  ASSERT_EQ(Pages7240(1).size(), 7u);
  EXPECT_EQ(Pages7240(1).back(), Page7240::SimpleData);
}

TEST(StatusAll7240Model, ColoursAndGroupsWhereThePagesPutThem) {
  const PageLayout7240& all = Layout7240(Page7240::All);
  EXPECT_EQ(all.system.colours[25], kGrey);
  EXPECT_EQ(all.system.colours[26], kRColour);
  EXPECT_EQ(all.system.colours[47], kSColour);
  EXPECT_EQ(all.system.colours[58], kTColour);
  EXPECT_EQ(all.feeder.colours[18], kGrey);
  EXPECT_EQ(all.feeder.colours[19], kRColour);
  EXPECT_EQ(all.feeder.colours[45], kTColour);
  EXPECT_STREQ(all.system.headings[13], "Now      W");
  ASSERT_EQ(all.system.groups.size(), 8u);
  EXPECT_STREQ(all.system.groups[1].caption, "Demand");
  EXPECT_EQ(all.system.groups[1].first, 11);
  EXPECT_EQ(all.system.groups[1].last, 14);
  const PageLayout7240& sd = Layout7240(Page7240::SimpleData);
  EXPECT_EQ(sd.system.colours[1], kSColour);
  EXPECT_EQ(sd.system.colours[11], kGrey);
  EXPECT_EQ(sd.system.colours[22], kRColour);
  EXPECT_EQ(sd.feeder.colours[9], kSColour);
  EXPECT_EQ(sd.feeder.colours[24], kTColour);
  EXPECT_EQ(Layout7240(Page7240::S).feeder.colours[1], kGrey);
  EXPECT_EQ(Layout7240(Page7240::S).feeder.colours[2], kSColour);
}

// With every register non-zero, every cell of every row has a text (only the
// simple-data T phase THD stays empty), and the three phase pages differ.
TEST(StatusAll7240Model, EveryColumnIsFilledAndThePhasesDiffer) {
  static RegisterImage image;
  image.Clear();
  for (int reg = 0; reg < 20000; ++reg) image.Set(reg, uint16_t(reg * 7 + 1));
  for (Page7240 page : Pages7240(1)) {
    const PageLayout7240& l = Layout7240(page);
    SCOPED_TRACE(l.caption);
    RowTexts row;
    SystemRowTexts(page, ReadInput7240(image), row);
    ASSERT_EQ(int(row.size()), l.system.Columns());
    for (int c = 0; c < l.system.Columns(); ++c) EXPECT_FALSE(row[size_t(c)].empty()) << c;
    for (int k : {0, 50, 98}) {
      FeederRowTexts(page, image, k, row);
      ASSERT_EQ(int(row.size()), l.feeder.Columns());
      for (int c = 0; c < l.feeder.Columns(); ++c)
        EXPECT_EQ(row[size_t(c)].empty(), page == Page7240::SimpleData && c == 24) << k << "," << c;
    }
  }
  RowTexts r, s, t;
  FeederRowTexts(Page7240::R, image, 7, r);
  FeederRowTexts(Page7240::S, image, 7, s);
  FeederRowTexts(Page7240::T, image, 7, t);
  for (size_t c = 2; c < r.size(); ++c) {
    EXPECT_NE(r[c], s[c]) << c;
    EXPECT_NE(s[c], t[c]) << c;
  }
}

TEST(StatusAll7240Model, FeederOutsideTheMeterGivesNoTexts) {
  static RegisterImage image;
  RowTexts row;
  for (int k : {-1, 99, 1000}) {
    FeederRowTexts(Page7240::All, image, k, row);
    ASSERT_EQ(row.size(), 46u);
    for (const std::string& s : row) EXPECT_TRUE(s.empty());
  }
}

}  // namespace
