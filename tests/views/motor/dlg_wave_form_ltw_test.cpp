// The relay waveform view opened through the frame's opener: its READ and
// continuous read on the request queue, the plot from the register image, the
// trace check boxes and the colour swatches.
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "comm/comm_state.h"
#include "controls/chart/chart_control.h"
#include "tests/support/page_fixture.h"
#include "views/motor/dlg_wave_form_ltw.h"

namespace {

class WaveformViewTest : public kdw::test::PageFixture {
 protected:
  void TearDown() override {
    ResetCommState();
    PageFixture::TearDown();
  }

  CDlgWaveFormLTW* OpenView(int device) {
    SetDevice(device, 1);   // an 8620
    return Open<CDlgWaveFormLTW>(6, device);
  }

  static void ExpectWaveformRead(const std::vector<DeviceRequest>& sent, size_t from = 0) {
    ASSERT_GE(sent.size(), from + 10);
    const int addresses[9] = {680, 760, 840, 1000, 1080, 1160, 1240, 1320, 1400};
    for (int k = 0; k < 9; ++k) {
      EXPECT_EQ(sent[from + size_t(k)].RequestKind, 100);
      EXPECT_EQ(sent[from + size_t(k)].address, addresses[k]);
      EXPECT_EQ(sent[from + size_t(k)].count, 80);
    }
    EXPECT_EQ(sent[from + 9].RequestKind, 111);
    EXPECT_EQ(sent[from + 9].address, 7);
    EXPECT_EQ(sent[from + 9].ReplyTag, 6);
  }
};

TEST_F(WaveformViewTest, ANewViewShowsTheLowRangeCurrentsAndWhatTheImageHolds) {
  auto* view = OpenView(1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ViewType(), 6);
  EXPECT_EQ(view->Document()->OpenViewTable[1][6], view);
  const bool start[9] = {true, true, true, false, false, false, false, false, false};
  for (int t = 0; t < 9; ++t) {
    EXPECT_EQ(view->TraceBox(t)->isChecked(), start[t]) << t;
    EXPECT_EQ(view->Chart()->Data().Series(t).visible, start[t]) << t;
  }
  EXPECT_FALSE(view->ContinuousReadBox()->isChecked());
  EXPECT_TRUE(view->PlotTimerActive());
  EXPECT_FALSE(view->ReadTimerActive());
  // Before any read: nine flat lines at 0 over 80 points.
  const auto& data = view->Chart()->Data();
  EXPECT_EQ(data.SeriesCount(), 9);
  EXPECT_EQ(data.PointCount(), 80);
  for (int t = 0; t < 9; ++t)
    for (int i = 0; i < 80; ++i) ASSERT_EQ(data.Value(t, i), 0.0);
  EXPECT_EQ(view->Chart()->GetPointLabel(0), "1/1/60 s");
  EXPECT_TRUE(TakeRequests(1).empty());   // nothing is read until READ
}

TEST_F(WaveformViewTest, ReadQueuesTenRequestsOnTheViewsOwnDevice) {
  auto* view = OpenView(2);
  SetDevice(5, 1);
  Frame().SelectedDevice = 5;   // the tree has moved on
  QTest::mouseClick(view->ReadButton(), Qt::LeftButton);
  ExpectWaveformRead(TakeRequests(2));
  EXPECT_TRUE(TakeRequests(5).empty());
  EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(WaveformViewTest, AQueueThatCannotTakeTheReadGetsNoneOfIt) {
  auto* view = OpenView(0);
  DeviceRequest filler{};
  filler.RequestKind = 100;
  for (int k = 0; k < kQueueMaxPending - 5; ++k) ASSERT_EQ(PushDeviceRequest(0, filler), 0);
  view->RequestWaveformBlocks();
  EXPECT_EQ(PendingRequestCount(0), kQueueMaxPending - 5);
  EXPECT_EQ(messages.Count("Control Fail"), 1);
}

TEST_F(WaveformViewTest, TheCoilsReplyPlotsTheImage) {
  auto* view = OpenView(3);
  // A page wide enough for the chart to draw every second label.
  ResizePage(view, QSize(1100, 700));
  RegisterImage& image = Image(3);
  for (int i = 0; i < 80; ++i) {
    image.Set(680 + i, uint16_t(i % 2));          // Ir(Low): 0 and 0.0024
    image.Set(1240 + i, uint16_t(1000 + i));      // Vr: mean 1039
  }
  image.Set(69, 1);   // 50 Hz
  const ChartControl* chart = view->Chart();
  view->OnTimer(CDlgWaveFormLTW::kPlotTimerId);   // no reply yet: nothing changes
  EXPECT_EQ(chart->Data().Value(0, 1), 0.0);

  SetReplyFlag(3, 6, 3);
  view->OnTimer(CDlgWaveFormLTW::kPlotTimerId);
  EXPECT_EQ(GetReplyFlag(3, 6), 0);
  const auto& d = chart->Data();
  EXPECT_EQ(d.PointCount(), 80);
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(d.Value(0, i), i % 2 ? 0.002400000113993883 : 0.0);
    EXPECT_EQ(d.Value(6, i), (i - 39) * 0.35179999470710754);
  }
  EXPECT_EQ(chart->GetPointLabel(0), "1/1/50 s");
  EXPECT_EQ(chart->GetPointLabel(15), "1/50 s");
  EXPECT_EQ(chart->GetPointLabel(79), "5/50 s");
  EXPECT_EQ(chart->DrawnLabels(), QStringList({"1/50 s", "2/50 s", "3/50 s", "4/50 s", "5/50 s"}));
  EXPECT_EQ(chart->DrawnPointCount(0), 80);
  for (int t = 0; t < 9; ++t) EXPECT_EQ(d.Series(t).secondAxis, t >= 6) << t;
  EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(WaveformViewTest, ContinuousReadReadsAtOnceAndEverySixSecondsWhileTheLinkIsUp) {
  auto* view = OpenView(4);
  DeviceLinkState[4] = 2;
  QTest::mouseClick(view->ContinuousReadBox(), Qt::LeftButton);
  EXPECT_TRUE(view->ContinuousReadBox()->isChecked());
  ExpectWaveformRead(TakeRequests(4));   // at once, whatever the link
  EXPECT_TRUE(view->ReadTimerActive());

  view->OnTimer(CDlgWaveFormLTW::kReadTimerId);   // link down: nothing sent
  EXPECT_TRUE(TakeRequests(4).empty());
  DeviceLinkState[4] = 0;                          // never connected yet
  view->OnTimer(CDlgWaveFormLTW::kReadTimerId);
  EXPECT_TRUE(TakeRequests(4).empty());
  EXPECT_TRUE(view->ReadTimerActive());            // skipping does not stop it

  DeviceLinkState[4] = 1;
  view->OnTimer(CDlgWaveFormLTW::kReadTimerId);
  ExpectWaveformRead(TakeRequests(4));

  QTest::mouseClick(view->ContinuousReadBox(), Qt::LeftButton);
  EXPECT_FALSE(view->ReadTimerActive());
  EXPECT_TRUE(TakeRequests(4).empty());
}

TEST_F(WaveformViewTest, CheckBoxesHideAndShowTracesAndAPlotKeepsThemSo) {
  auto* view = OpenView(1);
  QTest::mouseClick(view->TraceBox(0), Qt::LeftButton);   // untick Ir(Low)
  EXPECT_FALSE(view->Chart()->Data().Series(0).visible);
  QTest::mouseClick(view->TraceBox(6), Qt::LeftButton);   // tick Vr
  EXPECT_TRUE(view->Chart()->Data().Series(6).visible);
  SetReplyFlag(1, 6, 3);
  view->OnTimer(CDlgWaveFormLTW::kPlotTimerId);
  EXPECT_FALSE(view->Chart()->Data().Series(0).visible);
  EXPECT_TRUE(view->Chart()->Data().Series(6).visible);
}

TEST_F(WaveformViewTest, SwatchesShowTheirCurvesColoursSunkenWhilePressed) {
  auto* view = OpenView(1);
  for (int t = 0; t < 9; ++t) {
    CWaveformSwatch* s = view->Swatch(t);
    const uint32_t c = view->Chart()->GetSeriesColor(t);
    const QImage up = s->grab().toImage();
    EXPECT_EQ(up.pixelColor(up.width() / 2, up.height() / 2), QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16)))
        << t;
    EXPECT_EQ(up.pixelColor(0, 0), QColor(0xC8, 0xC8, 0xC8));
    EXPECT_EQ(up.pixelColor(up.width() - 1, up.height() - 1), QColor(0x14, 0x14, 0x14));
    s->setDown(true);
    const QImage down = s->grab().toImage();
    s->setDown(false);
    EXPECT_NE(up.pixelColor(1, 1), down.pixelColor(1, 1)) << "edge not sunken while pressed";
  }
}

// The chart takes the page right of the controls, 10 pixels from its
// right and bottom edges, growing and shrinking with it; the controls keep
// their size.
TEST_F(WaveformViewTest, TheChartFollowsTheViewsSize) {
  auto* view = OpenView(1);
  const QSize boxes = view->TraceBox(8)->size();
  for (QSize size : {QSize(900, 600), QSize(1270, 850), QSize(700, 500)}) {
    SCOPED_TRACE(size.width());
    ResizePage(view, size);
    const QRect g = view->Chart()->geometry();
    EXPECT_EQ(g.right() + 1, view->width() - 10);
    EXPECT_EQ(g.bottom() + 1, view->height() - 10);
    const QRect box(view->TraceBox(8)->mapTo(view, QPoint(0, 0)), view->TraceBox(8)->size());
    EXPECT_TRUE(g.left() > box.right() || g.top() > box.bottom());   // beside the controls or below them
    EXPECT_EQ(view->TraceBox(8)->size(), boxes);
  }
}

}  // namespace
