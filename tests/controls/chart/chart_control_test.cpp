// The chart control as a widget: what a draw hands to the screen (points and
// labels), the events of the operator's mouse actions, zoom and ResetView,
// and the standard switches of CreateTrendChart.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <memory>

#include "controls/chart/chart_control.h"

using namespace kdw::chart;

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_chart";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class ChartControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    host = std::make_unique<QWidget>();
    host->resize(800, 500);
    chart = CreateTrendChart(host.get(), QRect(10, 10, 700, 450), 102);
    host->show();
    QApplication::processEvents();
  }

  QChartView* View() const { return chart->findChild<QChartView*>(); }
  QValueAxis* Axis(Qt::Alignment a) const {
    for (QAbstractAxis* axis : chart->Chart()->axes())
      if (axis->alignment() == a) return qobject_cast<QValueAxis*>(axis);
    return nullptr;
  }
  // Widget position of display position x and value y on the left axis.
  QPoint At(double x, double y) const {
    const QRectF plot = chart->Chart()->plotArea();
    QValueAxis* ax = Axis(Qt::AlignBottom);
    QValueAxis* ay = Axis(Qt::AlignLeft);
    return QPoint(int(std::lround(plot.left() + (x - ax->min()) / (ax->max() - ax->min()) * plot.width())),
                  int(std::lround(plot.bottom() - (y - ay->min()) / (ay->max() - ay->min()) * plot.height())));
  }

  std::unique_ptr<QWidget> host;
  ChartControl* chart = nullptr;
};

TEST_F(ChartControlTest, CreateTrendChartSetsTheStandardSwitches) {
  EXPECT_EQ(chart->GetDlgCtrlID(), 102);
  EXPECT_EQ(chart->geometry(), QRect(10, 10, 700, 450));
  EXPECT_TRUE(chart->isVisible());
  const int expected[8] = {1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(chart->DisplaySwitch(i), expected[i]) << i;
}

TEST_F(ChartControlTest, APlotOfEightyPointsShowsEveryPointAndItsLabels) {
  chart->ResetChartData(9, 5);
  for (int i = 0; i < 80; ++i) chart->SetPointValue(0, i, std::sin(i * 0.39));
  chart->SetLabelStep(16.0);
  for (int c = 1; c <= 80; ++c)
    chart->SetPointLabelAt(c - 1, c % 16 == 0 ? QStringLiteral("%1/60 s").arg(c / 16)
                                              : QStringLiteral("%1/%2/60 s").arg(c % 16).arg(c / 16 + 1));
  EXPECT_EQ(chart->DrawnPointCount(0), 0);   // nothing drawn before the refresh
  chart->RefreshChart(1);
  EXPECT_EQ(chart->DrawnPointCount(0), 80);
  EXPECT_EQ(chart->DrawnLabels(), QStringList({"1/60 s", "2/60 s", "3/60 s", "4/60 s", "5/60 s"}));
  EXPECT_EQ(chart->GetPointLabel(16), "1/2/60 s");
  EXPECT_EQ(Axis(Qt::AlignBottom)->max(), 79);
}

TEST_F(ChartControlTest, ALongSeriesIsReducedToThePaneWidth) {
  chart->SetPointWindow(17280);
  chart->ResetChartData(2, 0);
  for (int k = 0; k < 20000; ++k) {
    chart->AppendChartPoint();
    chart->SetPointValue(0, 0, k % 7);
    chart->SetPointValue(1, 0, k == 19990 ? 1000.0 : 1.0);   // one spike among the newest
  }
  chart->RefreshChart(49);
  chart->RecalculateChart();
  const int columns = int(chart->Chart()->plotArea().width());
  EXPECT_GT(chart->DrawnPointCount(0), columns);
  // (the plot may narrow a little once the value axis has its new labels)
  EXPECT_LE(chart->DrawnPointCount(0), 2 * (columns + 20) + 2);
  EXPECT_GE(Axis(Qt::AlignLeft)->max(), 1000.0);   // the spike still sets the scale
  EXPECT_EQ(Axis(Qt::AlignBottom)->max(), 17279);
  EXPECT_LT(chart->MemoryBytes(), 2u * 17280 * 8 + 17280 * 40 + 100000);
}

TEST_F(ChartControlTest, SecondAxisShowsWhenASeriesAsksForIt) {
  chart->ResetChartData(2, 3);
  chart->SetPointValue(0, 1, 2.0);
  chart->SetPointValue(1, 1, 300.0);
  chart->RefreshChart(1);
  EXPECT_FALSE(Axis(Qt::AlignRight)->isVisible());
  EXPECT_GE(Axis(Qt::AlignLeft)->max(), 300.0);
  chart->SetSeriesSecondAxis(1);
  chart->RefreshChart(1);
  EXPECT_TRUE(Axis(Qt::AlignRight)->isVisible());
  EXPECT_LT(Axis(Qt::AlignLeft)->max(), 10.0);
  EXPECT_GE(Axis(Qt::AlignRight)->max(), 300.0);
}

TEST_F(ChartControlTest, VisibilityAndLegendFontShowAtOnce) {
  chart->SetSeriesName(0, "Ir(Low)");
  chart->ResetChartData(2, 2);
  chart->RefreshChart(1);
  auto series = chart->Chart()->series();
  ASSERT_GE(series.size(), 2);
  EXPECT_EQ(series[0]->name(), "Ir(Low)");
  chart->SetSeriesVisible(1, 0);
  EXPECT_FALSE(series[1]->isVisible());
  chart->SetSeriesVisible(1, 1);
  EXPECT_TRUE(series[1]->isVisible());
  chart->SetLegendFont();
  const QFont f = chart->Chart()->legend()->font();
  EXPECT_EQ(f.family(), "Arial");
  EXPECT_EQ(f.pointSize(), 12);
  EXPECT_TRUE(f.bold());
  // The curve's colour is the one the view asks for.
  const QColor c = qobject_cast<QLineSeries*>(series[1])->pen().color();
  const Colour ref = chart->GetSeriesColor(1);
  EXPECT_EQ(c, QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int(ref >> 16)));
}

TEST_F(ChartControlTest, MouseActionsRaiseBothEvents) {
  chart->ResetChartData(1, 10);
  for (int i = 0; i < 10; ++i) chart->SetPointValue(0, i, i % 2 ? 10.0 : 0.0);
  chart->RefreshChart(1);
  QSignalSpy pane(chart, &ChartControl::PaneEvent);
  QSignalSpy point(chart, &ChartControl::PointEvent);
  QWidget* vp = View()->viewport();

  QTest::mouseClick(vp, Qt::LeftButton, {}, vp->mapFrom(chart, At(3, 10.0)));
  ASSERT_EQ(point.size(), 1);
  ASSERT_EQ(pane.size(), 1);
  auto args = point.takeFirst().at(1).value<ChartEventArgs>();
  EXPECT_EQ(args.kind, 3);        // on a point
  EXPECT_EQ(args.pointIndex, 3);

  QTest::mouseClick(vp, Qt::LeftButton, {}, vp->mapFrom(chart, At(3, 5.0) + QPoint(0, 0)));
  args = point.takeFirst().at(1).value<ChartEventArgs>();
  EXPECT_EQ(args.kind, 2);        // away from the points
  EXPECT_EQ(args.pointIndex, 3);

  QTest::mouseDClick(vp, Qt::LeftButton, {}, vp->mapFrom(chart, At(7, 5.0)));
  args = pane.takeLast().at(1).value<ChartEventArgs>();
  EXPECT_EQ(args.kind, 1);
  EXPECT_EQ(args.pointIndex, 7);

  // After appends, the index names points from the newest.
  chart->AppendChartPoint();
  chart->RefreshChart(49);
  EXPECT_EQ(chart->HitTest(At(10, 5.0), false).pointIndex, 0);
  EXPECT_EQ(chart->HitTest(At(8, 5.0), false).pointIndex, 2);
}

TEST_F(ChartControlTest, DragZoomsAndResetViewShowsEverything) {
  chart->ResetChartData(1, 100);
  for (int i = 0; i < 100; ++i) chart->SetPointValue(0, i, i);
  chart->RefreshChart(1);
  QSignalSpy point(chart, &ChartControl::PointEvent);
  QWidget* vp = View()->viewport();
  const QPoint a = vp->mapFrom(chart, At(20, 80)), b = vp->mapFrom(chart, At(40, 20));
  QTest::mousePress(vp, Qt::LeftButton, {}, a);
  QTest::mouseMove(vp, a + QPoint(10, 10));
  QTest::mouseMove(vp, b);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
  EXPECT_EQ(point.size(), 0);   // a drag raises no event
  EXPECT_GT(Axis(Qt::AlignBottom)->min(), 15);
  EXPECT_LT(Axis(Qt::AlignBottom)->max(), 45);
  chart->ResetView();
  EXPECT_EQ(Axis(Qt::AlignBottom)->min(), 0);
  EXPECT_EQ(Axis(Qt::AlignBottom)->max(), 99);
  EXPECT_EQ(chart->DisplaySwitch(kSwitchView), 1);
}

TEST_F(ChartControlTest, AnnotationFailureIsReportedNotFatal) {
  chart->ResetChartData(1, 1);
  for (int k = 0; k < ChartData::kMaxAnnotations; ++k) ASSERT_NE(chart->AddAnnotation(), nullptr);
  EXPECT_EQ(chart->AddAnnotation(), nullptr);
  chart->RefreshChart(1);   // still draws
  chart->ResetChartData(1, 1);
  kdw::chart::AnnotationObject* a = chart->AddAnnotation();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->enabled);
}

// Laid out at its least size, the chart still has a plot area inside it;
// a larger font asks for more room.
TEST_F(ChartControlTest, AtItsLeastSizeTheChartKeepsAPlotArea) {
  const QSize least = chart->minimumSizeHint();
  EXPECT_LE(least.width(), chart->sizeHint().width());
  EXPECT_LE(least.height(), chart->sizeHint().height());
  chart->resize(least);
  QApplication::processEvents();
  const QRectF plot = chart->Chart()->plotArea();
  EXPECT_GT(plot.width(), least.width() / 4.0);
  EXPECT_GT(plot.height(), least.height() / 4.0);
  EXPECT_TRUE(QRectF(chart->rect()).contains(plot));
  QFont larger = chart->font();
  larger.setPointSize(larger.pointSize() * 2);
  chart->setFont(larger);
  EXPECT_GT(chart->minimumSizeHint().width(), least.width());
  EXPECT_GT(chart->minimumSizeHint().height(), least.height());
}

}  // namespace
