// The single status views (7460/7472 feeder, 7240 input and feeder) opened
// through the frame's opener, refreshed by hand.
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "controls/widgets/chart.h"
#include "tests/support/page_fixture.h"
#include "views/meter_status/dlg_status_orva7240.h"
#include "views/meter_status/dlg_status_orva7460.h"

using namespace kdw::meter_status;

namespace {

class StatusViewPages : public kdw::test::PageFixture {
 protected:
  CDlgStatusORVA7460* Open7460(int device, int selectedFeeder) {
    Frame().SelectedFeeder[device] = selectedFeeder;
    return Open<CDlgStatusORVA7460>(16, device);
  }
  CDlgStatusORVA7240* Open7240(int device, int selectedFeeder) {
    Frame().SelectedFeeder[device] = selectedFeeder;
    return Open<CDlgStatusORVA7240>(24, device);
  }
};

constexpr int Feeder7460(int k) { return 2420 + 64 * k; }

TEST_F(StatusViewPages, FeederViewOf7460OpensOnItsFeeder) {
  SetDevice(2, 2);
  Devices().FontSize = 11;
  Image(2).Set32(Feeder7460(2) + 2, 12345);
  Image(2).Set(Feeder7460(2), 5);
  auto* view = Open7460(2, 3);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->DeviceIndex(), 2);
  EXPECT_EQ(view->Document()->View(2, 16), view);
  EXPECT_TRUE(view->IsReady());
  EXPECT_EQ(view->RefreshTimer()->interval(), 1000);
  EXPECT_TRUE(view->RefreshTimer()->isActive());
  // Filled once at set-up.
  EXPECT_EQ(Cell(view->MainGrid(), 1, 1), "3");
  EXPECT_EQ(Cell(view->MainGrid(), 2, 1), "3P4W");
  EXPECT_EQ(Cell(view->MainGrid(), 4, 1), "123.45");

  struct GridCheck {
    CGridCtrl* grid;
    const ViewGrid& set;
  };
  for (const GridCheck& g : {GridCheck{view->MainGrid(), StatusMainGrid7460()},
                             GridCheck{view->PhaseGrid(), StatusPhaseGrid7460()},
                             GridCheck{view->LeakageGrid(), StatusLeakageGrid7460()}}) {
    const int rows = g.set.grid.rows;
    EXPECT_EQ(g.grid->GetRowCount(), rows);
    EXPECT_EQ(g.grid->GetColumnCount(), g.set.grid.Columns());
    EXPECT_FALSE(g.grid->GetWholeRowSelection());
    EXPECT_EQ(g.grid->GetFont().pointSize(), 11);
    EXPECT_EQ(g.grid->GetColumnGroupCount(), int(g.set.grid.groups.size()));
    for (int c = 0; c < g.set.grid.Columns(); ++c) {
      EXPECT_EQ(Cell(g.grid, 0, c), QString::fromLatin1(g.set.grid.headings[size_t(c)]));
      EXPECT_EQ(g.grid->GetCell(0, c)->GetBackColour(), g.set.headingColours[size_t(c)]);
      EXPECT_EQ(g.grid->GetCell(rows - 1, c)->GetBackColour(), g.set.grid.colours[size_t(c)]);
      EXPECT_TRUE(g.grid->GetItemState(rows - 1, c) & kdw::GVIS_READONLY);
    }
    EXPECT_EQ(Cell(g.grid, rows - 1, 0), QString::fromLatin1(g.set.labels.back()));
  }
  EXPECT_EQ(Cell(view->PhaseGrid(), 9, 4), "Power factor");
  EXPECT_EQ(Cell(view->LeakageGrid(), 1, 2), QString(14, QLatin1Char(' ')));   // the probe stays

  // A value changes on the next tick.
  Image(2).Set32(Feeder7460(2) + 2, 100);
  view->OnTimer(9416);
  EXPECT_EQ(Cell(view->MainGrid(), 4, 1), "123.45");
  view->OnTimer(9417);
  EXPECT_EQ(Cell(view->MainGrid(), 4, 1), "1.00");

  // The tree selecting another feeder changes nothing on the open view.
  Frame().SelectedFeeder[2] = 4;
  view->OnTimer(9417);
  EXPECT_EQ(Cell(view->MainGrid(), 1, 1), "3");

  // Closing it leaves the tree's selection as it is.
  Close(view);
  EXPECT_EQ(Frame().SelectedFeeder[2], 4);
  EXPECT_FALSE(frame->IsDeviceViewOpen(2, 16));
}

TEST_F(StatusViewPages, ZctWiringSwapsGridsAndChartsOnTheNextRefresh) {
  SetDevice(0, 2);
  Image(0).Set(Feeder7460(4), 10);
  auto* view = Open7460(0, 5);
  ASSERT_NE(view, nullptr);
  auto shown = [](QWidget* w) { return !w->isHidden(); };
  EXPECT_FALSE(shown(view->MainGrid()));
  EXPECT_FALSE(shown(view->PhaseGrid()));
  EXPECT_FALSE(shown(view->PhasorChart()));
  EXPECT_TRUE(shown(view->LeakageGrid()));
  EXPECT_TRUE(shown(view->LeakageChart()));
  EXPECT_EQ(view->LeakageChart()->m_nStyle, 6);
  EXPECT_EQ(Cell(view->LeakageGrid(), 2, 1), "ZCT B");

  Image(0).Set(Feeder7460(4), 5);
  EXPECT_FALSE(shown(view->MainGrid()));   // not before the refresh
  view->OnTimer(9417);
  EXPECT_TRUE(shown(view->MainGrid()));
  EXPECT_TRUE(shown(view->PhaseGrid()));
  EXPECT_TRUE(shown(view->PhasorChart()));
  EXPECT_FALSE(shown(view->LeakageGrid()));
  EXPECT_FALSE(shown(view->LeakageChart()));
  EXPECT_EQ(view->PhasorChart()->m_nStyle, 0);
}

TEST_F(StatusViewPages, LeakageAlarmStaysRedAndChartsTakeTheirInputs) {
  SetDevice(1, 2);
  RegisterImage& img = Image(1);
  img.Set(Feeder7460(0), 4);
  img.Set(8, 0x8000);
  img.Set(Feeder7460(0) + 1, 0x8005);
  img.Set(Feeder7460(0) + 10, 0xFFA6);   // PF -0.90
  img.Set32(Feeder7460(0) + 16, 22000);
  img.Set32(Feeder7460(0) + 18, 500);
  img.Set(Feeder7460(0) + 28, 2307);
  auto* view = Open7460(1, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Cell(view->MainGrid(), 1, 1), "1");
  EXPECT_EQ(Cell(view->MainGrid(), 3, 1), "0.5");
  EXPECT_EQ(view->MainGrid()->GetCell(3, 1)->GetTextColour(), kAlarmText);
  img.Set(Feeder7460(0) + 1, 0x0005);
  view->OnTimer(9417);
  EXPECT_EQ(Cell(view->MainGrid(), 3, 1), "0.5");
  EXPECT_EQ(view->MainGrid()->GetCell(3, 1)->GetTextColour(), kAlarmText);

  CChart* phasor = view->PhasorChart();
  CChart* leak = view->LeakageChart();
  EXPECT_EQ(phasor->m_nStyle, 5);
  EXPECT_EQ(leak->m_nStyle, 5);
  EXPECT_FLOAT_EQ(phasor->m_fVoltage[0], 220.0f);
  EXPECT_FLOAT_EQ(phasor->m_fCurrent[0], 5.0f);
  EXPECT_FLOAT_EQ(phasor->m_fAngle[0], 23.07f);
  EXPECT_FLOAT_EQ(leak->m_fAngle[2], -0.009f);
  EXPECT_EQ(phasor->GetDlgCtrlID(), 102);
  EXPECT_EQ(leak->GetDlgCtrlID(), 109);
  img.Set(8, 0);
  view->OnTimer(9417);
  EXPECT_EQ(phasor->m_nStyle, 4);
}

TEST_F(StatusViewPages, A7472FeederOpensTheSameViewAndOutOfRangeFeedersShowFeeder1) {
  SetDevice(4, 4);
  Image(4).Set32(Feeder7460(11) + 2, 31415);
  Image(4).Set32(Feeder7460(0) + 2, 2718);
  auto* view = Open7460(4, 12);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Cell(view->MainGrid(), 1, 1), "12");
  EXPECT_EQ(Cell(view->MainGrid(), 4, 1), "314.15");
  // A feeder number beyond the 7472's twelve (or the start value 0xFFFF).
  Close(view);
  for (int selected : {13, 54, 0xFFFF}) {
    view = Open7460(4, selected);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Cell(view->MainGrid(), 1, 1), "1") << selected;
    EXPECT_EQ(Cell(view->MainGrid(), 4, 1), "27.18") << selected;
    Close(view);
  }
}

// Where `w` lies in `page` (the phase grid and its diagram stand in a part
// of their own).
QRect At(const QWidget* w, const QWidget* page) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }

// In a page large enough for them the main grid, and beside it the phase
// grid over the phasor diagram (or, with `phase` null, the leakage grid
// with its diagram beside it): none over another, each wholly inside the
// page, every grid showing every row and column.
void ExpectBesideMain(QWidget* page, QWidget* main, QWidget* chart, QWidget* phase) {
  const QRect inside = page->rect();
  for (QWidget* w : {main, chart, phase}) {
    if (!w) continue;
    EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    EXPECT_TRUE(inside.contains(At(w, page))) << w->metaObject()->className();
    if (auto* grid = qobject_cast<CGridCtrl*>(w)) {
      EXPECT_GE(grid->viewport()->width(), grid->GetVirtualWidth());
      EXPECT_GE(grid->viewport()->height(), grid->GetVirtualHeight());
    }
  }
  const QWidget* beside = phase ? phase : chart;
  EXPECT_LT(At(main, page).right(), At(beside, page).left());
  EXPECT_EQ(At(main, page).top(), At(beside, page).top());
  if (phase) {
    // The diagram 2 px below the phase grid, at its left edge.
    EXPECT_EQ(At(chart, page).left(), At(phase, page).left());
    EXPECT_EQ(At(chart, page).top(), At(phase, page).bottom() + 1 + 2);
  }
}

// In a page too narrow and low for them the phase grid and its diagram
// stand below the main grid, the phase grid scrolling itself sideways with
// its bar in the page; the page does not scroll sideways for it.
void ExpectPhaseGridScrollsItself(QWidget* page, CGridCtrl* main, QWidget* chart, CGridCtrl* phase) {
  EXPECT_GT(At(phase, page).top(), At(main, page).bottom());
  EXPECT_GT(At(chart, page).top(), At(phase, page).bottom());
  for (const QWidget* w : {static_cast<QWidget*>(main), chart, static_cast<QWidget*>(phase)})
    EXPECT_TRUE(page->rect().contains(At(w, page))) << w->metaObject()->className();
  EXPECT_LT(phase->viewport()->width(), phase->GetVirtualWidth());
  EXPECT_TRUE(phase->horizontalScrollBar()->isVisible());
  auto* scroller = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
  ASSERT_NE(scroller, nullptr);
  EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
}

TEST_F(StatusViewPages, FeederViewLayout) {
  SetDevice(0, 2);
  auto* view = Open7460(0, 1);
  ASSERT_NE(view, nullptr);
  ResizePage(view, QSize(1200, 900));
  ExpectBesideMain(view, view->MainGrid(), view->PhasorChart(), view->PhaseGrid());
  EXPECT_EQ(view->PhasorChart()->size(), QSize(220, 220));
  ResizePage(view, QSize(500, 400));
  ExpectPhaseGridScrollsItself(view, view->MainGrid(), view->PhasorChart(), view->PhaseGrid());
  // A feeder on a zero-sequence transformer: the leakage grid and its chart
  // take the place of the others, the chart clear of the grid's columns.
  Image(0).Set(Feeder7460(0), 10);
  view->OnTimer(9417);
  QCoreApplication::processEvents();
  ResizePage(view, QSize(1200, 900));
  ExpectBesideMain(view, view->LeakageGrid(), view->LeakageChart(), nullptr);
  EXPECT_EQ(view->LeakageChart()->size(), QSize(220, 220));
}

// ---- 7240 --------------------------------------------------------------------

TEST_F(StatusViewPages, InputViewInSimpleModeShowsTheSimpleTotalFromTheFirstFill) {
  SetDevice(3, 3, 1);
  Image(3).Set(15140 + 8, 65446);
  Image(3).Set(10000, 2);
  auto* view = Open7240(3, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Document()->View(3, 24), view);
  EXPECT_EQ(view->BuiltLayout(), Layout7240View::SimpleTotal);
  EXPECT_EQ(view->MainGrid()->GetRowCount(), 23);
  EXPECT_EQ(view->PhaseGrid()->GetRowCount(), 12);
  EXPECT_EQ(Cell(view->MainGrid(), 1, 1), "Input");
  EXPECT_EQ(Cell(view->MainGrid(), 2, 1), "1P3W");
  EXPECT_EQ(Cell(view->MainGrid(), 9, 1), "-0.90");
  EXPECT_EQ(view->Chart()->m_nStyle, 0);
  EXPECT_EQ(view->RefreshTimer()->interval(), 1000);
  Close(view);
  EXPECT_EQ(Frame().SelectedFeeder[3], 0);
}

TEST_F(StatusViewPages, ViewModeAndSelectionSwitchTheLayoutWithinOneTick) {
  SetDevice(1, 3, 0);
  RegisterImage& img = Image(1);
  img.Set32(230 + 60 * 2 + 42, 300);       // feeder 3's current (full)
  img.Set32(15215 + 44 * 2 + 2, 310);      // feeder 3's current (simple)
  img.Set32(230 + 60 * 6 + 42, 700);       // feeder 7's current (full)
  auto* view = Open7240(1, 3);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->BuiltLayout(), Layout7240View::FullFeeder);
  EXPECT_EQ(view->MainGrid()->GetRowCount(), 20);
  EXPECT_EQ(view->PhaseGrid()->GetRowCount(), 10);
  EXPECT_EQ(Cell(view->MainGrid(), 3, 1), "3.00");
  EXPECT_EQ(view->BuildCount(), 1);

  // ViewMode 0 -> 1 on feeder 3: the Simple feeder layout, still feeder 3.
  Devices().Rows[1].ViewMode = 1;
  view->OnTimer(9417);
  EXPECT_EQ(view->BuiltLayout(), Layout7240View::SimpleFeeder);
  EXPECT_EQ(view->MainGrid()->GetRowCount(), 20);
  EXPECT_EQ(view->PhaseGrid()->GetRowCount(), 6);
  EXPECT_EQ(Cell(view->MainGrid(), 1, 1), "3");
  EXPECT_EQ(Cell(view->MainGrid(), 3, 1), "3.10");
  EXPECT_EQ(Cell(view->PhaseGrid(), 5, 4), "Power THD");
  EXPECT_EQ(Cell(view->PhaseGrid(), 5, 5), "");
  EXPECT_EQ(view->ViewModeCopy(), 1);
  EXPECT_EQ(view->BuildCount(), 2);
  EXPECT_EQ(view->PhaseGrid()->GetColumnGroupCount(), 3);   // a rebuild adds no groups

  // Back to Full: one rebuild for the mode. The tree selecting feeder 7
  // changes nothing here; feeder 7 opens a view of its own.
  Devices().Rows[1].ViewMode = 0;
  view->OnTimer(9417);
  EXPECT_EQ(view->BuildCount(), 3);
  Frame().SelectedFeeder[1] = 7;
  view->OnTimer(9417);
  EXPECT_EQ(view->BuildCount(), 3);
  EXPECT_EQ(view->ShownFeeder(), 3);
  auto* seventh = Open7240(1, 7);
  ASSERT_NE(seventh, nullptr);
  EXPECT_NE(seventh, view);
  EXPECT_EQ(seventh->ShownFeeder(), 7);
  EXPECT_EQ(Cell(seventh->MainGrid(), 1, 1), "7");
  EXPECT_EQ(Cell(seventh->MainGrid(), 3, 1), "7.00");

  // "Input Status": the total layout.
  view = Open7240(1, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->BuiltLayout(), Layout7240View::FullTotal);
  EXPECT_EQ(view->MainGrid()->GetRowCount(), 27);
  EXPECT_EQ(view->PhaseGrid()->GetRowCount(), 12);
  EXPECT_EQ(Cell(view->MainGrid(), 1, 1), "Input");
  EXPECT_EQ(Cell(view->MainGrid(), 14, 0), "Now        W");
  EXPECT_EQ(Cell(view->PhaseGrid(), 11, 0), "Power THD");
  EXPECT_EQ(view->BuildCount(), 1);
  EXPECT_EQ(view->MainGrid()->GetColumnGroupCount(), 1);
}

TEST_F(StatusViewPages, FeederChartStyleFollowsTheWiringOnTheNextTick) {
  SetDevice(0, 3, 0);
  RegisterImage& img = Image(0);
  img.Set(10120 + 40 * 4, 7);
  img.Set(16, 0x8000);
  auto* view = Open7240(0, 5);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Chart()->m_nStyle, 5);
  EXPECT_EQ(view->Chart()->GetDlgCtrlID(), 102);
  img.Set(10120 + 40 * 4, 5);
  view->OnTimer(9417);
  EXPECT_EQ(view->Chart()->m_nStyle, 0);
  img.Set(10120 + 40 * 4, 11);
  view->OnTimer(9417);
  EXPECT_EQ(view->Chart()->m_nStyle, 1);
  EXPECT_EQ(Cell(view->MainGrid(), 2, 1), "ZCT C");
}

TEST_F(StatusViewPages, InputViewLayout) {
  SetDevice(0, 3, 0);
  auto* view = Open7240(0, 0);
  ASSERT_NE(view, nullptr);
  ResizePage(view, QSize(1200, 900));
  ExpectBesideMain(view, view->MainGrid(), view->Chart(), view->PhaseGrid());
  EXPECT_EQ(view->Chart()->size(), QSize(220, 220));
  // The Simple layout's grids, built afresh, get their room too.
  Devices().Rows[0].ViewMode = 1;
  view->OnTimer(9417);
  QCoreApplication::processEvents();
  ExpectBesideMain(view, view->MainGrid(), view->Chart(), view->PhaseGrid());
}

}  // namespace
