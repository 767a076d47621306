// What the 7460 and 7472 Status All pages show, computed from a register image.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "views/meter_status/status_all_7460_model.h"

using namespace kdw::meter_status;

namespace {

constexpr MeterModel k60 = MeterModel::M7460;
constexpr MeterModel k72 = MeterModel::M7472;
constexpr int F0 = 2420;   // feeder k's record at 2420 + 64 k
constexpr int Feeder(int k) { return 2420 + 64 * k; }

// Registers set in a cleared image, then one cell of a feeder row: its text
// and whether the row's leakage alarm is on.
struct CellCase {
  const char* name;
  MeterModel model;
  Page7460 page;
  std::vector<std::pair<int, uint16_t>> registers;
  int feeder;
  int column;
  const char* expected;
  bool alarm = false;
};

const std::vector<CellCase> kCells = {
    // All page, 7460.
    {"label of the first row", k60, Page7460::All, {}, 0, 0, "#1"},
    {"label of the last 7460 row", k60, Page7460::All, {}, 53, 0, "#54"},
    {"label of the last 7472 row", k72, Page7460::All, {}, 11, 0, "#12"},
    {"wiring 0", k60, Page7460::All, {}, 3, 1, "not used"},
    {"wiring 7", k60, Page7460::All, {{Feeder(3), 7}}, 3, 1, "3P3W_3CT"},
    {"wiring 12", k60, Page7460::All, {{Feeder(3), 12}}, 3, 1, "not used"},
    {"wiring 0xFFFF", k72, Page7460::All, {{Feeder(3), 0xFFFF}}, 3, 1, "not used"},
    {"current 1000.00", k60, Page7460::All, {{F0 + 2, 0x0001}, {F0 + 3, 0x86A0}}, 0, 2, "1000.00"},
    {"current of all bits", k60, Page7460::All, {{F0 + 2, 0xFFFF}, {F0 + 3, 0xFFFF}}, 0, 2, "42949672.95"},
    {"power of all bits", k60, Page7460::All, {{F0 + 4, 0xFFFF}, {F0 + 5, 0xFFFF}}, 0, 3, "-1"},
    {"most negative VA", k60, Page7460::All, {{F0 + 8, 0x8000}, {F0 + 9, 0x0000}}, 0, 5, "-2147483648"},
    {"PF 0xFF9C", k60, Page7460::All, {{F0 + 10, 0xFF9C}}, 0, 6, "-1.00"},
    {"A Unbal", k60, Page7460::All, {{F0 + 12, 0xFFFF}}, 0, 7, "655.35"},
    {"THD", k60, Page7460::All, {{F0 + 13, 1234}}, 0, 8, "12.34"},
    {"7460 In with the alarm bit", k60, Page7460::All, {{F0 + 1, 0x8064}}, 0, 9, "10.0", true},
    {"7460 In without it", k60, Page7460::All, {{F0 + 1, 0x0064}}, 0, 9, "10.0", false},
    {"7460 In 0x8005", k60, Page7460::All, {{F0 + 1, 0x8005}}, 0, 9, "0.5", true},
    {"7472 In is the whole word", k72, Page7460::All, {{F0 + 1, 0x8064}}, 0, 9, "3286.8", false},
    {"7472 In 0x8005", k72, Page7460::All, {{F0 + 1, 0x8005}}, 0, 9, "3277.3", false},
    {"CB of 0x4001", k60, Page7460::All, {{9, 0x4001}}, 0, 10, "1"},
    {"DI of 0x4001", k60, Page7460::All, {{9, 0x4001}}, 0, 11, "1"},
    {"COM of 0x4001", k60, Page7460::All, {{9, 0x4001}}, 0, 12, "0"},
    {"last feeder's state word is register 62", k60, Page7460::All, {{62, 0x8000}, {63, 0xFFFF}}, 53, 12, "1"},
    {"next feeder's state word is not this one's", k60, Page7460::All, {{10, 0xC001}}, 0, 10, "0"},
    {"kWh total 123, ten wide", k60, Page7460::All, {{8000, 0}, {8001, 123}}, 0, 13, "      12.3"},
    {"7472 kWh total is column 10", k72, Page7460::All, {{8000, 0}, {8001, 123}}, 0, 10, "      12.3"},
    {"kWh this month of the last 7460 feeder", k60, Page7460::All, {{8000 + 18 * 53 + 3, 7}}, 53, 14, "       0.7"},
    {"kVAh last month of all bits is wider than ten", k60, Page7460::All,
     {{8016, 0xFFFF}, {8017, 0xFFFF}}, 0, 21, "429496729.5"},
    {"7472 kVARh last month", k72, Page7460::All, {{8010, 0x0001}, {8011, 0x0000}}, 0, 15, "    6553.6"},
    {"R voltage", k60, Page7460::All, {{F0 + 16, 0}, {F0 + 17, 23200}}, 0, 22, "232.00"},
    {"R phase angle is unsigned", k60, Page7460::All, {{F0 + 28, 0xFF9C}}, 0, 29, "654.36"},
    {"R PF is signed", k60, Page7460::All, {{F0 + 29, 0xFF9C}}, 0, 30, "-1.00"},
    {"S V Unbal", k60, Page7460::All, {{F0 + 42, 77}}, 0, 37, "0.77"},
    {"T THD, the last 7460 column", k60, Page7460::All, {{F0 + 62, 5}}, 0, 51, "0.05"},
    {"T THD, the last 7472 column", k72, Page7460::All, {{F0 + 62, 5}}, 0, 48, "0.05"},
    {"7472 T VA", k72, Page7460::All, {{Feeder(11) + 56, 0xFFFF}, {Feeder(11) + 57, 0xFFFE}}, 11, 43, "-2"},
    // Simple page.
    {"simple PF", k60, Page7460::Simple, {{F0 + 10, 0xFFCE}}, 0, 4, "-0.50"},
    {"simple kWh 0", k72, Page7460::Simple, {}, 0, 6, "       0.0"},
    {"simple kWh last month", k60, Page7460::Simple, {{8004, 0}, {8005, 10}}, 0, 8, "       1.0"},
    {"simple R PF", k60, Page7460::Simple, {{F0 + 29, 0xFF9C}}, 0, 12, "-1.00"},
    {"simple S W", k60, Page7460::Simple, {{F0 + 36, 0xFFFF}, {F0 + 37, 0xFFFF}}, 0, 16, "-1"},
    {"simple T THD", k72, Page7460::Simple, {{Feeder(5) + 62, 250}}, 5, 23, "2.50"},
    // Total page.
    {"total state 0x8001: CB", k60, Page7460::Total, {{9 + 4, 0x8001}}, 4, 10, "1"},
    {"total state 0x8001: DI", k60, Page7460::Total, {{9 + 4, 0x8001}}, 4, 11, "0"},
    {"total state 0x8001: COM", k60, Page7460::Total, {{9 + 4, 0x8001}}, 4, 12, "1"},
    {"total 7460 In alarm", k60, Page7460::Total, {{Feeder(4) + 1, 0x8005}}, 4, 9, "0.5", true},
    {"total 7472 In", k72, Page7460::Total, {{Feeder(4) + 1, 0x8005}}, 4, 9, "3277.3", false},
    {"total VAR", k72, Page7460::Total, {{F0 + 6, 0}, {F0 + 7, 1000}}, 0, 4, "1000"},
    // Phase pages.
    {"R page V", k60, Page7460::R, {{F0 + 16, 0xFFFF}, {F0 + 17, 0xFFFF}}, 0, 1, "42949672.95"},
    {"S page W", k60, Page7460::S, {{F0 + 36, 0xFFFF}, {F0 + 37, 0xFF38}}, 0, 3, "-200"},
    {"S page phase angle", k72, Page7460::S, {{F0 + 44, 0xFF9C}}, 0, 8, "654.36"},
    {"T page PF", k60, Page7460::T, {{Feeder(53) + 61, 0xFF9C}}, 53, 9, "-1.00"},
    {"T page A Unbal", k72, Page7460::T, {{Feeder(11) + 59, 12}}, 11, 7, "0.12"},
};

TEST(StatusAll7460Model, CellsOfTheFeederPages) {
  static RegisterImage image;
  RowTexts row;
  for (const CellCase& c : kCells) {
    SCOPED_TRACE(c.name);
    image.Clear();
    for (const auto& [reg, value] : c.registers) image.Set(reg, value);
    const PageLayout7460& layout = Layout7460(c.model, c.page);
    const bool alarm = FeederRowTexts(layout, image, ReadFeederStateWords(image), c.feeder, row);
    ASSERT_EQ(int(row.size()), layout.grid.Columns());
    ASSERT_LT(c.column, int(row.size()));
    EXPECT_EQ(row[size_t(c.column)], c.expected);
    EXPECT_EQ(alarm, c.alarm);
    if (alarm) {
      EXPECT_EQ(layout.alarmColumn, 9);
    }
  }
}

// Feeders outside a model's rows give nothing, and a 7472 never reads the
// registers of a 13th feeder.
TEST(StatusAll7460Model, FeederIndexBounds) {
  static RegisterImage image;
  image.Clear();
  for (int reg = 0; reg < 10000; ++reg) image.Set(reg, 0x8001);
  RowTexts row;
  for (auto [model, feeder] : {std::pair{k60, -1}, {k60, 54}, {k60, 1000}, {k72, 12}, {k72, 53}}) {
    for (Page7460 page : {Page7460::All, Page7460::Total, Page7460::T}) {
      const PageLayout7460& layout = Layout7460(model, page);
      EXPECT_FALSE(FeederRowTexts(layout, image, ReadFeederStateWords(image), feeder, row));
      ASSERT_EQ(int(row.size()), layout.grid.Columns());
      for (const std::string& s : row) EXPECT_TRUE(s.empty()) << feeder;
    }
  }
}

// Every format and every cell gives a finite number for any register value.
TEST(StatusAll7460Model, ExtremeValuesFormatWithoutNanOrInfinity) {
  struct {
    Format format;
    uint32_t raw;
    const char* expected;
  } cases[] = {
      {Format::U2, 4294967295u, "42949672.95"}, {Format::U2, 0, "0.00"},
      {Format::U1, 4294967295u, "429496729.5"}, {Format::U1, 0x7FFF, "3276.7"},
      {Format::S2, 0x8000, "-327.68"},          {Format::S2, 0x7FFF, "327.67"},
      {Format::S2, 0xFFFF8000u, "-327.68"},     {Format::S1, 0x8000, "-3276.8"},
      {Format::S1, 0xFF9C, "-10.0"},            {Format::I, 0x80000000u, "-2147483648"},
      {Format::I, 0x7FFFFFFFu, "2147483647"},   {Format::E10, 0, "       0.0"},
      {Format::E10, 123, "      12.3"},         {Format::E10, 999999999u, "99999999.9"},
      {Format::E10, 4294967295u, "429496729.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatValue(c.format, c.raw), c.expected) << c.raw;

  static RegisterImage image;
  RowTexts row;
  for (uint16_t fill : {uint16_t(0xFFFF), uint16_t(0x8000), uint16_t(0x7FFF)}) {
    image.Clear();
    for (int reg = 0; reg < 10000; ++reg) image.Set(reg, fill);
    for (MeterModel model : {k60, k72}) {
      for (Page7460 page : Pages7460()) {
        if (page == Page7460::MinMax) continue;
        const PageLayout7460& layout = Layout7460(model, page);
        for (int k : {0, layout.Feeders() - 1}) {
          FeederRowTexts(layout, image, ReadFeederStateWords(image), k, row);
          for (const std::string& s : row) {
            EXPECT_FALSE(s.empty());
            if (s != "not used") {
              EXPECT_EQ(s.find_first_not_of(" #-.0123456789"), std::string::npos) << s;
            }
          }
        }
      }
      const MinMaxRecord r = DecodeMinMaxBlock(image);
      for (int rowIndex = 1; rowIndex < kMinMaxRows; ++rowIndex) {
        MinMaxRowTexts(r, rowIndex, row);
        for (int col = 0; col < kMinMaxColumns; ++col) {
          if (IsMinMaxValueCell(rowIndex, col)) {
            EXPECT_EQ(row[size_t(col)].find_first_not_of("-.0123456789"), std::string::npos);
          }
        }
      }
    }
  }
}

TEST(StatusAll7460Model, MinMaxCells) {
  static RegisterImage image;
  image.Clear();
  image.Set32(5920, 23200);            // present V1 average
  image.Set32(5932, 4294967295u);      // present V3 average
  image.Set32(5954, 1);                // present V3-1 maximum
  image.Set(5957, 0xFF9C);             // present temperature average
  image.Set(5958, 0x8000);             // present temperature minimum
  image.Set(5959, 0x7FFF);             // present temperature maximum
  image.Set32(5940, 38000);            // present V1-2 minimum (offset 20)
  image.Set32(5964, 22050);            // last V1 maximum (offset 44)
  image.Set32(5978, 40000);            // last V1-2 average (offset 58)
  image.Set(5997, 255);                // last temperature average
  image.Set(5999, 0xFFFF);             // last temperature maximum
  const MinMaxRecord r = DecodeMinMaxBlock(image);
  struct {
    int row, col;
    const char* expected;
  } cells[] = {
      {1, 0, "V1 Average  "}, {1, 1, "232.00"},     {7, 0, "V3 Average  "}, {7, 1, "42949672.95"},
      {9, 2, "V3-1 Max"},     {9, 3, "0.01"},       {2, 2, "V1-2 Min"},     {2, 3, "380.00"},
      {1, 4, "Average    "},  {1, 5, "-10.0"},      {2, 5, "-3276.8"},      {3, 5, "3276.7"},
      {4, 4, ""},             {4, 5, ""},           {9, 5, ""},             {1, 6, ""},
      {5, 6, ""},             {3, 7, "V1 Max"},     {3, 8, "220.50"},       {1, 9, "V1-2 Average  "},
      {1, 10, "400.00"},      {1, 11, "Average   "}, {1, 12, "25.5"},       {2, 12, "0.0"},
      {3, 12, "-0.1"},        {3, 11, "Max"},       {5, 11, ""},            {8, 10, "0.00"},
  };
  RowTexts row;
  for (const auto& c : cells) {
    MinMaxRowTexts(r, c.row, row);
    ASSERT_EQ(row.size(), 13u);
    EXPECT_EQ(row[size_t(c.col)], c.expected) << c.row << "," << c.col;
  }
  // The refresh writes values only: six columns, the temperatures in rows 1-3.
  int values = 0;
  for (int rr = 0; rr <= 10; ++rr)
    for (int cc = -1; cc <= 13; ++cc) values += IsMinMaxValueCell(rr, cc);
  EXPECT_EQ(values, 4 * 9 + 2 * 3);
  EXPECT_FALSE(IsMinMaxValueCell(1, 6));
  EXPECT_TRUE(IsMinMaxValueCell(3, 12));
  EXPECT_FALSE(IsMinMaxValueCell(4, 12));
  MinMaxRowTexts(r, 10, row);
  for (const std::string& s : row) EXPECT_TRUE(s.empty());
}

TEST(StatusAll7460Model, PagesTabsTimersAndSizes) {
  struct {
    Page7460 page;
    const char* caption;
    int timer;
    int columns7460, columns7472;
    size_t groups7460, groups7472;
  } pages[] = {
      {Page7460::All, "Status All    ", 9411, 52, 49, 7, 7},
      {Page7460::Simple, "Status Simple ", 9412, 24, 24, 5, 5},
      {Page7460::Total, "Status Total  ", 9413, 13, 10, 0, 0},
      {Page7460::R, "Status R      ", 9414, 11, 11, 0, 0},
      {Page7460::S, "Status S      ", 9415, 11, 11, 0, 0},
      {Page7460::T, "Status T      ", 9416, 11, 11, 0, 0},
      {Page7460::MinMax, "Status Min Max", 9418, 13, 13, 4, 4},
  };
  ASSERT_EQ(Pages7460().size(), std::size(pages));
  for (size_t i = 0; i < std::size(pages); ++i) {
    const auto& p = pages[i];
    SCOPED_TRACE(p.caption);
    EXPECT_EQ(Pages7460()[i], p.page);
    for (MeterModel m : {k60, k72}) {
      const PageLayout7460& l = Layout7460(m, p.page);
      const bool is60 = m == k60;
      EXPECT_STREQ(l.caption, p.caption);
      EXPECT_EQ(std::string(l.caption).size(), 14u);
      EXPECT_EQ(l.timerId, p.timer);
      EXPECT_EQ(l.grid.Columns(), is60 ? p.columns7460 : p.columns7472);
      EXPECT_EQ(l.grid.groups.size(), is60 ? p.groups7460 : p.groups7472);
      EXPECT_EQ(l.grid.rows, p.page == Page7460::MinMax ? 10 : is60 ? 55 : 13);
      EXPECT_EQ(int(l.grid.colours.size()), l.grid.Columns());
      EXPECT_EQ(int(l.grid.sample.size()), l.grid.Columns());
      EXPECT_EQ(l.grid.wholeRowSelection, p.page != Page7460::MinMax);
      if (p.page != Page7460::MinMax) {
        EXPECT_EQ(int(l.columns.size()), l.grid.Columns());
        EXPECT_STREQ(l.grid.headings[0], "NUM");
        EXPECT_EQ(l.grid.colours[0], kNumberColour);
      }
      const bool stateColumns = is60 && (p.page == Page7460::All || p.page == Page7460::Total);
      EXPECT_EQ(l.readsStateWords, stateColumns);
      EXPECT_EQ(l.alarmColumn, is60 && (p.page == Page7460::All || p.page == Page7460::Total) ? 9 : -1);
      EXPECT_EQ(l.readsCounters, p.page == Page7460::All || p.page == Page7460::Simple);
    }
  }
}

std::vector<std::string> Headings(const GridLayout& g) { return {g.headings.begin(), g.headings.end()}; }

struct Group {
  int first, last;
  std::string caption;
  bool operator==(const Group&) const = default;
};
std::vector<Group> Groups(const GridLayout& g) {
  std::vector<Group> out;
  for (const ColumnGroup& c : g.groups) out.push_back({c.first, c.last, c.caption});
  return out;
}

TEST(StatusAll7460Model, HeadingsGroupsColoursAndSamplesOfTheAllPages) {
  const PageLayout7460& a60 = Layout7460(k60, Page7460::All);
  const PageLayout7460& a72 = Layout7460(k72, Page7460::All);
  const std::vector<std::string> phase = {"V", "A", "W", "VAR", "VA", "V Unbal", "A Unbal", "Phase", "PF", "THD"};
  std::vector<std::string> h60 = {"NUM", "Wire", "A", "W", "VAR", "VA", "PF", "A Unbal", "THD", "In",
                                  "CB", "DI state", "COM state"};
  std::vector<std::string> h72(h60.begin(), h60.begin() + 10);
  for (auto* h : {&h60, &h72}) {
    for (int i = 0; i < 3; ++i) h->insert(h->end(), {"Sum", "This", "Last"});
    for (int i = 0; i < 3; ++i) h->insert(h->end(), phase.begin(), phase.end());
  }
  EXPECT_EQ(Headings(a60.grid), h60);
  EXPECT_EQ(Headings(a72.grid), h72);
  EXPECT_EQ(Groups(a60.grid), (std::vector<Group>{{2, 12, "Total"}, {13, 15, "KWH"}, {16, 18, "KVARh"},
                                                 {19, 21, "KVAh"}, {22, 31, "R"}, {32, 41, "S"},
                                                 {42, 51, "T"}}));
  EXPECT_EQ(Groups(a72.grid), (std::vector<Group>{{2, 9, "Total"}, {10, 12, "KWH"}, {13, 15, "KVARh"},
                                                 {16, 18, "KVAh"}, {19, 28, "R"}, {29, 38, "S"},
                                                 {39, 48, "T"}}));
  for (int c = 1; c <= 21; ++c) EXPECT_EQ(a60.grid.colours[size_t(c)], kGrey) << c;
  for (int c = 22; c <= 31; ++c) EXPECT_EQ(a60.grid.colours[size_t(c)], kRColour) << c;
  for (int c = 32; c <= 41; ++c) EXPECT_EQ(a60.grid.colours[size_t(c)], kSColour) << c;
  for (int c = 42; c <= 51; ++c) EXPECT_EQ(a60.grid.colours[size_t(c)], kTColour) << c;
  EXPECT_EQ(a72.grid.colours[18], kGrey);
  EXPECT_EQ(a72.grid.colours[19], kRColour);
  EXPECT_EQ(a72.grid.colours[48], kTColour);
  // Sizing samples.
  EXPECT_EQ(a60.grid.sample[0], nullptr);
  EXPECT_STREQ(a60.grid.sample[1], "3P3W(3CT)");
  EXPECT_STREQ(a60.grid.sample[2], "00000.00");
  EXPECT_STREQ(a60.grid.sample[10], "OFF");
  EXPECT_STREQ(a60.grid.sample[12], "OFF");
  EXPECT_STREQ(a60.grid.sample[13], "0000000000.00");
  EXPECT_STREQ(a60.grid.sample[21], "0000000000.00");
  EXPECT_STREQ(a60.grid.sample[29], "000000.00");   // the R phase angle
  EXPECT_STREQ(a60.grid.sample[39], "00000.00");    // the S phase angle
  EXPECT_STREQ(a72.grid.sample[26], "000000.00");
  EXPECT_STREQ(Layout7460(k60, Page7460::Total).grid.sample[11], "0");
}

TEST(StatusAll7460Model, HeadingsGroupsAndColoursOfTheOtherPages) {
  for (MeterModel m : {k60, k72}) {
    const PageLayout7460& simple = Layout7460(m, Page7460::Simple);
    EXPECT_EQ(Headings(simple.grid),
              (std::vector<std::string>{"NUM", "Wire", "A", "W", "PF", "THD", "Sum", "This", "Last",
                                        "V", "A", "W", "PF", "THD", "V", "A", "W", "PF", "THD",
                                        "V", "A", "W", "PF", "THD"}));
    EXPECT_EQ(Groups(simple.grid), (std::vector<Group>{{2, 5, "Total"}, {6, 8, "KWH"}, {9, 13, "R"},
                                                      {14, 18, "S"}, {19, 23, "T"}}));
    EXPECT_EQ(simple.grid.colours[8], kGrey);
    EXPECT_EQ(simple.grid.colours[9], kRColour);
    EXPECT_EQ(simple.grid.colours[19], kTColour);
    EXPECT_STREQ(simple.grid.sample[5], "00000.00");
    EXPECT_STREQ(simple.grid.sample[6], "0000000000.00");
    EXPECT_STREQ(simple.grid.sample[23], "00000.00");

    const PageLayout7460& total = Layout7460(m, Page7460::Total);
    for (int c = 1; c < total.grid.Columns(); ++c) EXPECT_EQ(total.grid.colours[size_t(c)], kGrey);
    EXPECT_STREQ(total.grid.headings[9], "In");

    const Colour phaseColours[] = {kRColour, kSColour, kTColour};
    const Page7460 phases[] = {Page7460::R, Page7460::S, Page7460::T};
    for (int p = 0; p < 3; ++p) {
      const PageLayout7460& l = Layout7460(m, phases[p]);
      EXPECT_EQ(Headings(l.grid), (std::vector<std::string>{"NUM", "V", "A", "W", "VAR", "VA", "V Unbal",
                                                            "A Unbal", "Phase", "PF", "THD"}));
      for (int c = 1; c <= 10; ++c) {
        EXPECT_EQ(l.grid.colours[size_t(c)], phaseColours[p]);
        EXPECT_STREQ(l.grid.sample[size_t(c)], "00000.00");
      }
    }
  }
  const std::vector<std::string> total60 = Headings(Layout7460(k60, Page7460::Total).grid);
  EXPECT_EQ(std::vector<std::string>(total60.begin() + 10, total60.end()),
            (std::vector<std::string>{"CB", "DI state", "COM state"}));

  const PageLayout7460& mm = Layout7460(k72, Page7460::MinMax);
  EXPECT_EQ(Headings(mm.grid), (std::vector<std::string>{"Name", "Value", "Name", "Value", "Name", "Value",
                                                         "          ", "Name", "Value", "Name", "Value",
                                                         "Name", "Value"}));
  EXPECT_EQ(Groups(mm.grid), (std::vector<Group>{{0, 3, "Present Interval :    Voltage"}, {4, 5, " : Temp"},
                                                {7, 10, "Last Interval :    Voltage"}, {11, 12, " : Temp"}}));
  EXPECT_TRUE(mm.grid.ownFixedColour);
  EXPECT_EQ(mm.grid.fixedColour, Rgb(255, 201, 14));
  const Colour expected[] = {Rgb(184, 218, 250), Rgb(218, 236, 252), Rgb(184, 218, 250), Rgb(218, 236, 252),
                             Rgb(184, 218, 250), Rgb(218, 236, 252), kWhite, Rgb(255, 236, 170),
                             Rgb(255, 243, 202), Rgb(255, 236, 170), Rgb(255, 243, 202), Rgb(255, 236, 170),
                             Rgb(255, 243, 202)};
  for (int c = 0; c < 13; ++c) EXPECT_EQ(mm.grid.colours[size_t(c)], expected[c]) << c;
  EXPECT_STREQ(mm.grid.sample[1], "0000000.00");
  EXPECT_STREQ(mm.grid.sample[12], "0000000.00");
  EXPECT_STREQ(mm.grid.sample[6], "            ");
  EXPECT_EQ(mm.grid.sample[0], nullptr);
}

}  // namespace
