// One quantity of a meter reads the same on every page that shows it: the
// Status All pages, the status views, the real-time trend and the trend
// database rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/trend_rows.h"
#include "views/meter_status/status_all_7240_model.h"
#include "views/meter_status/status_all_7460_model.h"
#include "views/meter_status/status_view_model.h"
#include "views/trend/trend_sampling.h"

using namespace kdw::meter_status;

namespace {

constexpr int kDevice = 0;
constexpr int kFeeder = 2;                        // the third feeder
constexpr int kFeederBlock = 230 + 60 * kFeeder;  // its measurement block
constexpr int kSimpleFeeder = 15215 + 44 * kFeeder;
constexpr int kSimpleSystem = 15140;

// One place that shows a value: its name and how to read its text.
struct Place {
  std::string name;
  std::function<std::string(const RegisterImage&)> text;
};

Place All(Page7240 page, int column) {
  return {"system grid of page " + std::to_string(int(page)) + " column " + std::to_string(column),
          [=](const RegisterImage& image) {
            RowTexts row;
            SystemRowTexts(page, ReadInput7240(image), row);
            return row.at(size_t(column));
          }};
}
Place Feeder(Page7240 page, int column) {
  return {"feeder grid of page " + std::to_string(int(page)) + " column " + std::to_string(column),
          [=](const RegisterImage& image) {
            RowTexts row;
            FeederRowTexts(page, image, kFeeder, row);
            return row.at(size_t(column));
          }};
}
// A value cell of the status view: grid 'm' (main) or 'p' (phase).
Place View(Layout7240View layout, char grid, int row, int column) {
  return {"status view " + std::to_string(int(layout)) + " " + grid + " (" + std::to_string(row) +
              ", " + std::to_string(column) + ")",
          [=](const RegisterImage& image) {
            const int selected = layout == Layout7240View::FullTotal ||
                                         layout == Layout7240View::SimpleTotal
                                     ? 0
                                     : kFeeder + 1;
            const StatusView7240 v = ReadStatusView7240(image, layout, selected);
            return (grid == 'm' ? v.main : v.phase).At(row, column);
          }};
}
// A quantity of the real-time trend, of the input (source 0) or the feeder.
Place Trend(int quantity, int source) {
  return {"trend quantity " + std::to_string(quantity) + " source " + std::to_string(source),
          [=](const RegisterImage& image) {
            return kdw::trend::TrendQuantityText(kdw::trend::TrendModel::M7240, image, quantity,
                                                 source);
          }};
}
// A column of the trend database row of the input (feeder 0) or the feeder.
Place Logged(int feederRow, int column) {
  return {"trend row " + std::to_string(feederRow) + " Data" + std::to_string(column),
          [=](const RegisterImage&) {
            const std::vector<kdw::TrendRow> rows = kdw::BuildTrendRows(kDevice, 1000000);
            return rows.at(size_t(feederRow)).data[size_t(column - 1)];
          }};
}

struct Quantity {
  const char* name;
  std::vector<std::pair<int, uint16_t>> registers;
  const char* text;
  std::vector<Place> places;
};

class OneReading : public ::testing::Test {
 protected:
  void SetUp() override {
    Devices().Rows[kDevice].DeviceType = 3;
    Frame().FeederCount[kDevice] = kFeeder + 1;
  }
  void TearDown() override {
    Devices().Rows[kDevice].DeviceType = 0;
    Frame().FeederCount[kDevice] = 54;
    m_ORVA_Memory[kDevice].Clear();
  }
  void Check(const Quantity& q) {
    RegisterImage& image = m_ORVA_Memory[kDevice];
    image.Clear();
    for (const auto& [reg, value] : q.registers) image.Set(reg, value);
    for (const Place& p : q.places) EXPECT_EQ(p.text(image), q.text) << q.name << ": " << p.name;
  }
};

using L = Layout7240View;
using P = Page7240;
using P7460 = Page7460;
constexpr int kFeederRow = kFeeder + 1;

TEST_F(OneReading, EveryRegisterReadsTheSameOnEveryPage) {
  const std::vector<Quantity> quantities = {
      {"input R power factor 165", {{165, 0xFF9C}}, "-1.00",
       {All(P::All, 35), All(P::R, 11), All(P::Simple, 12), View(L::FullTotal, 'p', 10, 1),
        Logged(0, 30)}},
      {"input R phase angle 164", {{164, 1234}}, "12.34",
       {All(P::All, 34), All(P::R, 10), View(L::FullTotal, 'p', 9, 1), Logged(0, 29)}},
      {"input R voltage unbalance 162", {{162, 250}}, "2.50",
       {All(P::All, 32), All(P::R, 8), View(L::FullTotal, 'p', 7, 1), Logged(0, 27)}},
      {"input S power THD 184", {{184, 123}}, "1.23",
       {All(P::All, 47), All(P::S, 12), All(P::Simple, 18), View(L::FullTotal, 'p', 11, 3),
        Logged(0, 46)}},
      {"input leakage current 216", {{216, 300}}, "3.00",
       {All(P::All, 10), All(P::Total, 10), View(L::FullTotal, 'm', 11, 1), Logged(0, 74)}},
      {"feeder leakage current (offset 53)", {{kFeederBlock + 53, 300}}, "300",
       {Feeder(P::All, 9), Feeder(P::Total, 9), View(L::FullFeeder, 'm', 10, 1),
        Logged(kFeederRow, 68)}},
      {"feeder S phase angle (offset 25)", {{kFeederBlock + 25, 1234}}, "12.34",
       {Feeder(P::All, 34), Feeder(P::S, 8), View(L::FullFeeder, 'p', 7, 3),
        Logged(kFeederRow, 27)}},
      {"simple-data feeder current (offset 2)", {{kSimpleFeeder + 3, 1234}}, "12.34",
       {Feeder(P::SimpleData, 2), View(L::SimpleFeeder, 'm', 3, 1)}},
      {"full feeder current (offset 42), the same quantity", {{kFeederBlock + 43, 1234}}, "12.34",
       {Feeder(P::All, 2), Feeder(P::Total, 2), Feeder(P::Simple, 2),
        View(L::FullFeeder, 'm', 3, 1), Logged(kFeederRow, 61)}},
      {"simple-data feeder power factor (offset 11)", {{kSimpleFeeder + 11, 0xFFF1}}, "-0.15",
       {Feeder(P::SimpleData, 6), View(L::SimpleFeeder, 'm', 8, 1)}},
      {"simple-data feeder current unbalance (offset 10)", {{kSimpleFeeder + 10, 25}}, "0.25",
       {Feeder(P::SimpleData, 7), View(L::SimpleFeeder, 'm', 7, 1)}},
      {"simple-data feeder THD (offset 12)", {{kSimpleFeeder + 12, 230}}, "2.30",
       {Feeder(P::SimpleData, 8), View(L::SimpleFeeder, 'm', 9, 1)}},
      {"simple-data feeder leakage (offset 13)", {{kSimpleFeeder + 13, 300}}, "300",
       {Feeder(P::SimpleData, 9), View(L::SimpleFeeder, 'm', 10, 1)}},
      {"simple-data feeder R phase angle (offset 22)", {{kSimpleFeeder + 22, 1234}}, "12.34",
       {Feeder(P::SimpleData, 12), View(L::SimpleFeeder, 'p', 3, 1)}},
      {"simple-data feeder S THD (offset 34)", {{kSimpleFeeder + 34, 77}}, "0.77",
       {Feeder(P::SimpleData, 19), View(L::SimpleFeeder, 'p', 5, 3)}},
      {"simple-data system R power THD (offset 37)", {{kSimpleSystem + 37, 123}}, "1.23",
       {All(P::SimpleData, 21), View(L::SimpleTotal, 'p', 11, 1)}},
      {"simple-data system R phase angle (offset 35)", {{kSimpleSystem + 35, 1234}}, "12.34",
       {All(P::SimpleData, 19), View(L::SimpleTotal, 'p', 9, 1)}},
      {"simple-data system leakage (offset 12)", {{kSimpleSystem + 12, 300}}, "3.00",
       {All(P::SimpleData, 10), View(L::SimpleTotal, 'm', 11, 1)}},
      {"input kWh total 8000", {{8001, 12345}}, "1234.5",
       {All(P::All, 15), All(P::Simple, 6), View(L::FullTotal, 'm', 16, 1), Trend(19, 0),
        Logged(0, 81)}},
      {"feeder kWh this month", {{8022 + 18 * kFeeder + 3, 777}}, "77.7",
       {Feeder(P::All, 11), Feeder(P::Simple, 7), View(L::FullFeeder, 'm', 12, 1),
        Trend(20, kFeederRow), Logged(kFeederRow, 82)}},
  };
  for (const Quantity& q : quantities) Check(q);
}

// Every power factor of the 7240 is a signed number of hundredths, on every
// page, in every block.
TEST_F(OneReading, PowerFactorsAreSignedHundredthsEverywhere) {
  struct PowerFactor {
    const char* name;
    int reg;
    std::vector<Place> places;
  };
  const std::vector<PowerFactor> factors = {
      {"input average 212", 212,
       {All(P::All, 6), All(P::Simple, 4), All(P::Total, 6), View(L::FullTotal, 'm', 9, 1),
        Logged(0, 70)}},
      {"input T 201", 201,
       {All(P::All, 57), All(P::T, 11), All(P::Simple, 22), View(L::FullTotal, 'p', 10, 5),
        Logged(0, 60)}},
      {"feeder average (offset 51)", kFeederBlock + 51,
       {Feeder(P::All, 6), Feeder(P::Simple, 4), Feeder(P::Total, 6),
        View(L::FullFeeder, 'm', 8, 1), Logged(kFeederRow, 66)}},
      {"feeder R (offset 12)", kFeederBlock + 12,
       {Feeder(P::All, 26), Feeder(P::R, 9), Feeder(P::Simple, 12),
        View(L::FullFeeder, 'p', 8, 1), Logged(kFeederRow, 8)}},
      {"simple-data system (offset 8)", kSimpleSystem + 8,
       {All(P::SimpleData, 6), View(L::SimpleTotal, 'm', 9, 1)}},
      {"simple-data system S (offset 54)", kSimpleSystem + 54,
       {All(P::SimpleData, 31), View(L::SimpleTotal, 'p', 10, 3)}},
      {"simple-data feeder (offset 11)", kSimpleFeeder + 11,
       {Feeder(P::SimpleData, 6), View(L::SimpleFeeder, 'm', 8, 1)}},
      {"simple-data feeder T (offset 43)", kSimpleFeeder + 43,
       {Feeder(P::SimpleData, 23), View(L::SimpleFeeder, 'p', 4, 5)}},
  };
  const std::pair<uint16_t, const char*> values[] = {
      {0xFFA6, "-0.90"}, {0xFF9C, "-1.00"}, {0x0064, "1.00"}};
  for (const PowerFactor& f : factors)
    for (const auto& [word, text] : values) Check({f.name, {{f.reg, word}}, text, f.places});
}

// The 7460: its pages share the scales already; the Status All sheet's
// counters are right-aligned, so texts are compared without leading blanks.
TEST_F(OneReading, The7460ReadsItsFeederAlikeEverywhere) {
  Devices().Rows[kDevice].DeviceType = 2;
  constexpr int f = 2420 + 64 * kFeeder;
  auto sheet = [](Page7460 page, Field field, int index = 0) {
    const PageLayout7460& layout = Layout7460(MeterModel::M7460, page);
    int column = -1;
    for (size_t c = 0; c < layout.columns.size(); ++c)
      if (layout.columns[c].field == field && layout.columns[c].index == index)
        column = int(c);
    return Place{"7460 page " + std::to_string(int(page)) + " column " + std::to_string(column),
                 [=, &layout](const RegisterImage& image) {
                   RowTexts row;
                   FeederRowTexts(layout, image, ReadFeederStateWords(image), kFeeder, row);
                   return row.at(size_t(column));
                 }};
  };
  auto view = [](char grid, int row, int column) {
    return Place{std::string("7460 view ") + grid + " (" + std::to_string(row) + ", " +
                     std::to_string(column) + ")",
                 [=](const RegisterImage& image) {
                   const StatusView7460 v = ReadStatusView7460(image, 2, kFeeder + 1);
                   return (grid == 'm' ? v.main : v.phase).At(row, column);
                 }};
  };
  auto trend = [](int quantity) {
    return Place{"7460 trend quantity " + std::to_string(quantity), [=](const RegisterImage& image) {
                   return kdw::trend::TrendQuantityText(kdw::trend::TrendModel::M7460, image,
                                                        quantity, kFeeder + 1);
                 }};
  };
  const std::vector<Quantity> quantities = {
      {"power factor (offset 10)", {{f + 10, 0xFFA6}}, "-0.90",
       {sheet(P7460::All, Field::PowerFactor), sheet(P7460::Simple, Field::PowerFactor),
        sheet(P7460::Total, Field::PowerFactor), view('m', 8, 1), Logged(kFeederRow, 6)}},
      {"current (offset 2)", {{f + 3, 1234}}, "12.34",
       {sheet(P7460::All, Field::Current), sheet(P7460::Total, Field::Current), view('m', 4, 1),
        trend(1), Logged(kFeederRow, 2)}},
      {"leakage (offset 1)", {{f + 1, 5}}, "0.5",
       {sheet(P7460::All, Field::Leakage7460), view('m', 3, 1), trend(0), Logged(kFeederRow, 1)}},
      {"R phase angle (offset 28)", {{f + 28, 1234}}, "12.34",
       {sheet(P7460::All, Field::PhaseAngle), sheet(P7460::R, Field::PhaseAngle), view('p', 8, 1),
        Logged(kFeederRow, 28)}},
      {"T power factor (offset 61)", {{f + 61, 0xFF9C}}, "-1.00",
       {sheet(P7460::All, Field::PhasePowerFactor, 2), sheet(P7460::Simple, Field::PhasePowerFactor, 2),
        sheet(P7460::T, Field::PhasePowerFactor, 2), view('p', 9, 5), Logged(kFeederRow, 69)}},
      {"S THD (offset 46)", {{f + 46, 123}}, "1.23",
       {sheet(P7460::All, Field::PhaseThd, 1), sheet(P7460::S, Field::PhaseThd, 1), view('p', 10, 3),
        Logged(kFeederRow, 50)}},
      {"kWh total", {{8000 + 18 * kFeeder + 1, 12345}}, "1234.5",
       {sheet(P7460::All, Field::Counter), view('m', 16, 1), trend(20), Logged(kFeederRow, 81)}},
  };
  for (const Quantity& q : quantities) {
    RegisterImage& image = m_ORVA_Memory[kDevice];
    image.Clear();
    for (const auto& [reg, value] : q.registers) image.Set(reg, value);
    for (const Place& p : q.places) {
      std::string text = p.text(image);
      text.erase(0, text.find_first_not_of(' '));
      EXPECT_EQ(text, q.text) << q.name << ": " << p.name;
    }
  }
}

}  // namespace
