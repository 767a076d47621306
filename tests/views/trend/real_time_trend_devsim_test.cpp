// The real-time trend views against the device simulator as a 7460 and a
// 7240: the main frame's worker polls the meter, the views' own timers (span
// "5Min", a tick a second) plot the served values and log them to the hourly
// files.
#include <QComboBox>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls/chart/chart_control.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/trend/dlg_wave_form_orva7240.h"
#include "views/trend/dlg_wave_form_orva7460.h"
#include "views/trend/trend_select_dialog.h"

namespace {

// The last line written to pane 1's hourly files (any hour), without CR LF.
std::string LastPaneOneLine(const std::filesystem::path& trend) {
  std::string last;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(trend, ec)) {
    if (entry.path().filename().string().rfind("01_Trend_01_", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) last = line;
  }
  return last;
}

std::vector<std::string> Fields(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

struct Run {
  const char* unit;
  int deviceType;
  int viewType;
  std::vector<std::string> settings;   // control commands before the start
  bool tickInput;                      // 7240: add the input in the dialog
  std::vector<std::pair<int, double>> expectedValues;   // series, value
  std::vector<std::pair<int, std::string>> expectedTexts;   // field (1..10), text
};

void RunView(const Run& run) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({run.unit});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  for (const std::string& c : run.settings) ASSERT_EQ(sim.Command(c), "OK") << c;

  kdw::test::SimFrame frame;
  frame.EnterFolder();
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter", run.deviceType}})) << frame.Error();
  auto& messages = frame.messages;

  auto* view = frame.Open<CRealTimeTrendView>(run.viewType, 0);
  ASSERT_NE(view, nullptr);

  // Pane 1 at "5Min" (a tick a second), with the 7240's input if asked.
  kdw::trend::SetTrendSelectRunner([&run](CTrendSelectDialog& d) {
    if (run.tickInput) {
      d.InputBox()->setChecked(true);
      d.FeederBox(10)->setChecked(false);
    }
    d.SpanBox()->setCurrentIndex(0);
    d.OkButton()->click();
    return d.result();
  });
  QTest::mouseClick(view->SelectButton(1), Qt::LeftButton);
  kdw::trend::SetTrendSelectRunner(nullptr);
  ASSERT_EQ(view->PaneTimerInterval(1), 1000);

  const ChartControl* chart = view->Chart(1);
  auto plotted = [&] {
    for (const auto& [series, value] : run.expectedValues)
      if (chart->Data().Value(series, 0) != value) return false;
    return true;
  };
  EXPECT_TRUE(QTest::qWaitFor(plotted, 20000));
  for (const auto& [series, value] : run.expectedValues) EXPECT_EQ(chart->Data().Value(series, 0), value) << series;
  EXPECT_EQ(chart->GetPointLabel(0).size(), 8);   // hh:mm:ss

  // The file holds the same texts (the tick writes after it plots).
  const std::filesystem::path trend = std::filesystem::path(frame.Dir().toStdString()) / "Trend";
  auto logged = [&] {
    const auto f = Fields(LastPaneOneLine(trend));
    if (f.size() != 11) return false;
    for (const auto& [field, text] : run.expectedTexts)
      if (f[size_t(field)] != text) return false;
    return true;
  };
  EXPECT_TRUE(QTest::qWaitFor(logged, 5000)) << LastPaneOneLine(trend);
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
}

TEST(RealTimeTrendDevsim, The7460ViewPlotsAndLogsTheServedCurrents) {
  // "TOTAL:current" of feeders 1 and 10: block register 2 of 2420 + 64k.
  RunView({"1:7460",
           2,
           22,
           {"set32 1 input 2422 12345", "set32 1 input 2998 500"},
           false,
           {{0, 123.45}, {9, 5.0}},
           {{1, "123.45"}, {10, "5.00"}}});
}

TEST(RealTimeTrendDevsim, The7240ViewPlotsAndLogsTheInputAndFeeders) {
  // "Total Current": the input at 204 (two decimals), feeder 1 at 230 + 42
  // and feeder 9 at 230 + 480 + 42 (one decimal).
  RunView({"1:7240:feeders=12",
           3,
           29,
           {"set32 1 input 204 98765", "set32 1 input 272 12345", "set32 1 input 752 7"},
           true,
           {{0, 987.65}, {1, 123.5}, {9, 0.1}},
           {{1, "987.65"}, {2, "123.5"}, {10, "0.1"}}});
}

}  // namespace
