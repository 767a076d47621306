// The relay waveform view against the device simulator as an 8620: READ goes
// through the main frame's worker, the simulator switches coil 7 on, and the
// view plots the waveform blocks the simulator serves.
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "comm/register_image.h"
#include "controls/chart/chart_control.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/motor/dlg_wave_form_ltw.h"

namespace {

TEST(WaveformLtwDevsim, ReadPlotsTheSimulatorsWaveform) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:8620"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_EQ(sim.Command("set 1 hold 69 1"), "OK");   // 50 Hz
  // The expected curves: the served samples less their integer mean, scaled.
  const int blocks[3] = {680, 1000, 1240};
  const double scales[3] = {0.002400000113993883, 0.01850000023841858, 0.35179999470710754};
  const int series[3] = {0, 3, 6};
  double expected[3][80];
  for (int b = 0; b < 3; ++b) {
    long samples[80], sum = 0;
    for (int i = 0; i < 80; ++i) {
      samples[i] = sim.Get(1, "hold", blocks[b] + i);
      ASSERT_GE(samples[i], 0);
      sum += samples[i];
    }
    for (int i = 0; i < 80; ++i) expected[b][i] = double(samples[i] - sum / 80) * scales[b];
  }
  ASSERT_EQ(sim.Command("coil 1 7"), "0");

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8620", 1}})) << frame.Error();
  auto& messages = frame.messages;

  auto* view = frame.Open<CDlgWaveFormLTW>(6, 0);
  ASSERT_NE(view, nullptr);
  const ChartControl* chart = view->Chart();
  EXPECT_EQ(chart->Data().Value(0, 5), 0.0);   // nothing read yet

  // The worker's start list brings the frequency setting (register 69) in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_ORVA_Memory[0].Get(69) == 1; }, 15000));
  QTest::mouseClick(view->ReadButton(), Qt::LeftButton);
  // The view's own 500 ms timer plots once the coil's reply is in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->GetPointLabel(0) == "1/1/50 s"; }, 15000));
  for (int b = 0; b < 3; ++b)
    for (int i = 0; i < 80; ++i) EXPECT_EQ(chart->Data().Value(series[b], i), expected[b][i]) << b << " " << i;
  EXPECT_EQ(sim.Command("coil 1 7"), "1");
  EXPECT_EQ(chart->DrawnPointCount(0), 80);
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
}

}  // namespace
