// The relay status view, alarm view and event lists opened through the
// frame's opener, drawn from crafted register images.
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <set>

#include <gtest/gtest.h>

#include "controls/widgets/button_qz.h"
#include "controls/widgets/chart2.h"
#include "tests/support/page_fixture.h"
#include "views/motor/dlg_alarm_ltw.h"
#include "views/motor/dlg_event_list_ltw.h"
#include "views/motor/dlg_status_ltw.h"
#include "views/motor/dlg_status_sheet_main.h"
#include "views/motor/dlg_status_sheet_physical.h"
#include "views/motor/dlg_status_sheet_vector.h"

using namespace kdw::motor;

namespace {

class RelayPages : public kdw::test::PageFixture {
 protected:
  void SetFloat(int device, int reg, float value) {
    auto p = FloatToRegisterPair(value);
    Image(device).Set(reg, p[0]);
    Image(device).Set(reg + 1, p[1]);
  }
  static Colour Back(const CGridCtrl* grid, int row, int col) {
    return grid->GetCell(row, col)->GetBackColour();
  }
};

// The grid shows every row and every column inside its frame.
bool ShowsAll(const CGridCtrl* grid) {
  return grid->GetVirtualWidth() <= grid->viewport()->width() && grid->GetVirtualHeight() <= grid->viewport()->height();
}

// The sum of the grid's column widths.
int Columns(const CGridCtrl* grid) {
  int w = 0;
  for (int c = 0; c < grid->GetColumnCount(); ++c) w += grid->GetColumnWidth(c);
  return w;
}

// Where `w` lies in `ancestor`.
QRect In(const QWidget* w, const QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size()); }

// ---------------------------------------------------------------------------
// Status view.

TEST_F(RelayPages, StatusViewHasThreeTabsForBothModelsAndEntersTheTable) {
  SetDevice(0, 0);
  SetDevice(1, 1);
  auto* first = Open<CDlgStatusLTW>(0, 0);
  auto* second = Open<CDlgStatusLTW>(0, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);
  for (auto [view, device] : {std::pair{first, 0}, std::pair{second, 1}}) {
    ASSERT_EQ(view->Tabs()->count(), 3);
    EXPECT_EQ(view->Tabs()->tabText(0), "CURRENT STATUS    ");
    EXPECT_EQ(view->Tabs()->tabText(1), "PHYSICAL PARAMS   ");
    EXPECT_EQ(view->Tabs()->tabText(2), "VECTOR\t\t\t  ");
    EXPECT_EQ(view->MainPage()->DeviceIndex(), device);
    EXPECT_EQ(view->PhysicalPage()->DeviceIndex(), device);
    EXPECT_EQ(view->VectorPage()->DeviceIndex(), device);
    EXPECT_EQ(view->Document()->View(device, 0), view);
    EXPECT_EQ(view->MainPage()->RefreshTimer()->interval(), 1000);
    EXPECT_TRUE(view->MainPage()->RefreshTimer()->isActive());
    EXPECT_EQ(view->VectorPage()->RefreshTimer()->interval(), 5000);
    EXPECT_TRUE(view->VectorPage()->RefreshTimer()->isActive());
    EXPECT_FALSE(view->PhysicalPage()->RedrawTimer()->isActive());
  }
  // A second Status on the same relay activates the open view.
  EXPECT_EQ(Open<CDlgStatusLTW>(0, 0), first);
  EXPECT_EQ(OpenChildren(), 2);
  auto document = first->SharedDocument();
  Close(first);
  EXPECT_EQ(document->View(0, 0), nullptr);
  EXPECT_EQ(document->View(1, 0), second);
}

TEST_F(RelayPages, CurrentStatusGridsAreSetUp) {
  SetDevice(2, 1);
  Devices().FontSize = 10;
  auto* view = Open<CDlgStatusLTW>(0, 2);
  ASSERT_NE(view, nullptr);
  CDlgStatusSheetMain* page = view->MainPage();
  struct Expect {
    const CGridCtrl* grid;
    int rows, cols;
  };
  for (Expect e : {Expect{page->MeasurementGrid(), 13, 3}, Expect{page->PowerGrid(), 15, 3},
                   Expect{page->ModeGrid(), 5, 2}, Expect{page->DeviceStatusGrid(), 4, 2},
                   Expect{page->MotorStatusGrid(), 5, 2}, Expect{page->LeakageGrid(), 2, 2},
                   Expect{page->InformationGrid(), 6, 1}}) {
    SCOPED_TRACE(e.grid->GetDlgCtrlID());
    EXPECT_EQ(e.grid->GetRowCount(), e.rows);
    EXPECT_EQ(e.grid->GetColumnCount(), e.cols);
    EXPECT_EQ(e.grid->GetFixedRowCount(), 1);
    EXPECT_EQ(e.grid->GetFont().pointSize(), 12);
    EXPECT_TRUE(e.grid->GetItemState(e.rows - 1, e.cols - 1) & kdw::GVIS_READONLY);
  }
  const CGridCtrl* m = page->MeasurementGrid();
  EXPECT_EQ(Cell(m, 0, 0), "Name");
  EXPECT_EQ(Cell(m, 0, 2), "Unit");
  EXPECT_EQ(Cell(m, 7, 0), "Current C Povthhase");
  EXPECT_EQ(Cell(m, 8, 0), "Current Imbalance   ");
  EXPECT_EQ(Cell(m, 9, 2), "mA");
  EXPECT_EQ(Back(m, 1, 0), kLightBlue);
  EXPECT_TRUE(m->GetItemFormat(1, 1) & kdw::DT_RIGHT);
  EXPECT_EQ(m->GetRowHeight(12), 30);
  EXPECT_EQ(Cell(page->PowerGrid(), 14, 0), "Prev Day Varh");
  EXPECT_EQ(Cell(page->PowerGrid(), 7, 2), "");
  EXPECT_EQ(Cell(page->ModeGrid(), 0, 0), "MODE");
  EXPECT_EQ(Cell(page->ModeGrid(), 4, 1), "Need Commissioning");
  EXPECT_EQ(Cell(page->MotorStatusGrid(), 4, 0), "Existing Fault");
  EXPECT_EQ(Cell(page->LeakageGrid(), 1, 1), "Alarm");
  EXPECT_EQ(Back(page->ModeGrid(), 0, 1), kOrange);
  // Both columns of the status grids as wide as the longest caption.
  EXPECT_EQ(page->ModeGrid()->GetColumnWidth(0), page->LeakageGrid()->GetColumnWidth(1));
  EXPECT_EQ(Cell(page->InformationGrid(), 0, 0), "Information");
  EXPECT_FALSE(page->ModeGrid()->IsSelectable());
  EXPECT_TRUE(page->MeasurementGrid()->IsSelectable());
}

TEST_F(RelayPages, CurrentStatusRedrawsOnItsTimer) {
  SetDevice(3, 1);
  auto* view = Open<CDlgStatusLTW>(0, 3);
  ASSERT_NE(view, nullptr);
  CDlgStatusSheetMain* page = view->MainPage();
  EXPECT_EQ(Cell(page->MeasurementGrid(), 1, 1), "0.00");   // before the first poll
  EXPECT_EQ(Cell(page->InformationGrid(), 1, 0), "orva8600 6A LV");

  SetFloat(3, 14, 380.25f);
  Image(3).Set(14 + 2 * 6, 0x7FC0);                       // leakage NaN
  Image(3).Set32(32, 7500);
  Image(3).Set(58, 0x0300);
  Image(3).Set(59, 0x0105);
  Image(3).Set(245, 2);
  Image(3).Set(121, 1);
  Image(3).Set(160, 0x0060);                              // condition 6, mode Idle
  Image(3).Set(254, 1);
  Image(3).Set(64, 1);
  page->OnTimer(9213);                                    // another id: nothing
  EXPECT_EQ(Cell(page->MeasurementGrid(), 1, 1), "0.00");
  page->OnTimer(9212);
  EXPECT_EQ(Cell(page->MeasurementGrid(), 1, 1), "380.25");
  EXPECT_EQ(Cell(page->MeasurementGrid(), 9, 1), "0.00");
  EXPECT_EQ(Cell(page->PowerGrid(), 7, 1), "2H 5M");
  EXPECT_EQ(Cell(page->InformationGrid(), 1, 0), "orva8650 60A LV");
  EXPECT_EQ(Cell(page->InformationGrid(), 2, 0), "Firmware version : 1.05");
  EXPECT_EQ(Cell(page->InformationGrid(), 4, 0), "Modbus Master Mode");
  EXPECT_EQ(Cell(page->InformationGrid(), 5, 0), "Motor Status : STOP");
  EXPECT_EQ(Back(page->MotorStatusGrid(), 2, 1), kRed);     // Electrical Fault
  EXPECT_EQ(Back(page->MotorStatusGrid(), 3, 1), kRed);     // Mechanical Fault
  EXPECT_EQ(Back(page->MotorStatusGrid(), 2, 0), kWhite);   // OK
  EXPECT_EQ(Back(page->MotorStatusGrid(), 4, 0), kYellow);  // Existing Fault
  EXPECT_EQ(Back(page->ModeGrid(), 1, 0), kGreen);          // Idle
  EXPECT_EQ(Back(page->ModeGrid(), 1, 1), kWhite);          // Monitor
  EXPECT_EQ(Back(page->LeakageGrid(), 1, 0), kWhite);
  EXPECT_EQ(Back(page->LeakageGrid(), 1, 1), kRed);
  EXPECT_EQ(Back(page->DeviceStatusGrid(), 1, 0), kWhite);

  Image(3).Set(160, 0x4014);
  Image(3).Set(64, 0);
  page->OnTimer(9212);
  EXPECT_EQ(Back(page->DeviceStatusGrid(), 1, 0), kGreen);  // Data Available
  EXPECT_EQ(Back(page->DeviceStatusGrid(), 1, 1), kWhite);  // Alarm
  EXPECT_EQ(Back(page->MotorStatusGrid(), 2, 0), kGreen);   // OK
  EXPECT_EQ(Back(page->MotorStatusGrid(), 2, 1), kWhite);
  EXPECT_EQ(Back(page->ModeGrid(), 1, 1), kGreen);          // Monitor
  EXPECT_EQ(Back(page->LeakageGrid(), 1, 0), kGreen);
}

// In a page as large as the maximised 1280 x 900 frame the page
// stands in three columns, in order: the measurements with the information
// below them, the power and energy values, and the four status grids one
// below the other. Every grid shows all of its rows and columns (the MODE
// grid's "Need Commissioning" whole) and the page does not scroll.
TEST_F(RelayPages, CurrentStatusStandsInThreeColumnsAndShowsEveryGridWhole) {
  SetDevice(0, 1);
  auto* view = Open<CDlgStatusLTW>(0, 0);
  ASSERT_NE(view, nullptr);
  ResizePage(view, QSize(1270, 800));
  CDlgStatusSheetMain* page = view->MainPage();
  const CGridCtrl* m = page->MeasurementGrid();
  const CGridCtrl* info = page->InformationGrid();
  const CGridCtrl* power = page->PowerGrid();
  const CGridCtrl* status[4] = {page->ModeGrid(), page->DeviceStatusGrid(), page->MotorStatusGrid(),
                                page->LeakageGrid()};
  for (const CGridCtrl* g : {m, info, power, status[0], status[1], status[2], status[3]})
    EXPECT_TRUE(ShowsAll(g)) << g->GetDlgCtrlID();
  auto at = [page](const CGridCtrl* g) { return In(g, page); };
  EXPECT_EQ(at(info).x(), at(m).x());
  EXPECT_GE(at(info).y(), at(m).bottom());
  EXPECT_GT(at(power).x(), std::max(at(m).right(), at(info).right()));
  for (int k = 0; k < 4; ++k) {
    EXPECT_GT(at(status[k]).x(), at(power).right()) << k;
    if (k > 0) {
      EXPECT_GE(at(status[k]).y(), at(status[k - 1]).bottom()) << k;
    }
  }
  // Width beyond the information's text goes to its column.
  EXPECT_EQ(info->GetColumnWidth(0), info->GetColumnArea());
  auto* scroller = qobject_cast<QScrollArea*>(view->parentWidget()->parentWidget());
  ASSERT_NE(scroller, nullptr);
  EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
}

// ---------------------------------------------------------------------------
// Physical parameters page.

TEST_F(RelayPages, PhysicalPageDrawsOnceThenOnlyAfterRead) {
  SetDevice(4, 1);
  SetFloat(4, 182, 1.3f);       // gain
  SetFloat(4, 224, 12.7f);      // Nruns
  auto* view = Open<CDlgStatusLTW>(0, 4);
  ASSERT_NE(view, nullptr);
  CDlgStatusSheetPhysical* page = view->PhysicalPage();
  EXPECT_EQ(page->FirstGrid()->GetRowCount(), 16);
  EXPECT_EQ(page->SecondGrid()->GetRowCount(), 17);
  EXPECT_EQ(Cell(page->FirstGrid(), 13, 0), "SignalFrequency");
  EXPECT_EQ(Cell(page->SecondGrid(), 16, 0), "testIteration");
  EXPECT_EQ(page->FirstGrid()->GetFixedRowCount(), 1);
  EXPECT_EQ(page->FirstGrid()->GetRowHeight(15), 32);
  EXPECT_EQ(Back(page->SecondGrid(), 3, 0), kLightBlue);
  // Drawn at creation from the image as it stood.
  EXPECT_EQ(Cell(page->FirstGrid(), 1, 1), "1.3");
  EXPECT_EQ(Cell(page->SecondGrid(), 7, 1), "13");
  EXPECT_EQ(Cell(page->FirstGrid(), 2, 1), "0.0");

  // Nothing redraws it by itself: not the other pages' timer, not a tab change.
  Image(4).Set(184, 0x7FC0);
  SetFloat(4, 182, 2.5f);
  view->Tabs()->setCurrentIndex(1);
  view->MainPage()->OnTimer(9212);
  EXPECT_EQ(Cell(page->FirstGrid(), 1, 1), "1.3");

  page->ReadButton()->click();
  const auto sent = TakeRequests(4);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].RequestKind, 111);
  EXPECT_EQ(sent[0].address, 17);
  EXPECT_EQ(sent[0].count, 1);
  EXPECT_EQ(sent[0].reserved, 0);
  EXPECT_EQ(sent[0].ReplyMessageCode, 11);
  EXPECT_EQ(sent[0].ReplyTag, 0);
  EXPECT_EQ(sent[0].data[0], 0);
  EXPECT_TRUE(page->RedrawTimer()->isActive());
  EXPECT_EQ(page->RedrawTimer()->interval(), 3000);
  EXPECT_EQ(Cell(page->FirstGrid(), 1, 1), "1.3");   // not before the three seconds

  page->OnTimer(9212);
  EXPECT_FALSE(page->RedrawTimer()->isActive());      // runs once
  EXPECT_EQ(Cell(page->FirstGrid(), 1, 1), "2.5");
  EXPECT_EQ(Cell(page->FirstGrid(), 2, 1), "0.0");
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(RelayPages, PhysicalReadRedrawsThreeSecondsAfterTheLastPress) {
  SetDevice(5, 1);
  auto* view = Open<CDlgStatusLTW>(0, 5);
  ASSERT_NE(view, nullptr);
  CDlgStatusSheetPhysical* page = view->PhysicalPage();
  page->OnPhysicalRefresh();
  QTest::qWait(1200);
  const int before = page->RedrawTimer()->remainingTime();
  ASSERT_GE(before, 0);
  SetFloat(5, 182, 7.0f);
  page->OnPhysicalRefresh();                          // starts the three seconds again
  EXPECT_GT(page->RedrawTimer()->remainingTime(), before);
  EXPECT_EQ(TakeRequests(5).size(), 2u);
  EXPECT_EQ(Cell(page->FirstGrid(), 1, 1), "0.0");
  // The redraw comes by itself, once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(page->FirstGrid(), 1, 1) == "7.0"; }, 15000));
  EXPECT_FALSE(page->RedrawTimer()->isActive());
}

TEST_F(RelayPages, PhysicalReadWithAFullQueueStillRedraws) {
  SetDevice(6, 1);
  auto* view = Open<CDlgStatusLTW>(0, 6);
  ASSERT_NE(view, nullptr);
  DeviceRequest filler;
  filler.RequestKind = 100;
  while (PushDeviceRequest(6, filler) == 0) {
  }
  CDlgStatusSheetPhysical* page = view->PhysicalPage();
  SetFloat(6, 242, 3.0f);
  page->OnPhysicalRefresh();
  for (const DeviceRequest& r : TakeRequests(6)) EXPECT_EQ(r.RequestKind, 100);
  EXPECT_TRUE(page->RedrawTimer()->isActive());
  page->OnTimer(9212);
  EXPECT_EQ(Cell(page->SecondGrid(), 16, 1), "3.0");
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"}) << "the READ was not sent";
}

// Side by side where the page is wide enough for both grids, one below the
// other where it is not; READ below the grids, at the second grid's right.
TEST_F(RelayPages, PhysicalGridsStandBesideOrBelowWithReadUnderThem) {
  SetDevice(0, 0);
  auto* view = Open<CDlgStatusLTW>(0, 0);
  ASSERT_NE(view, nullptr);
  view->Tabs()->setCurrentIndex(1);
  CDlgStatusSheetPhysical* page = view->PhysicalPage();
  const CGridCtrl* first = page->FirstGrid();
  const CGridCtrl* second = page->SecondGrid();
  ResizePage(view, QSize(1100, 800));
  EXPECT_EQ(second->y(), first->y());
  EXPECT_GT(second->x(), first->geometry().right());
  EXPECT_TRUE(ShowsAll(first));
  EXPECT_TRUE(ShowsAll(second));
  EXPECT_GT(page->ReadButton()->y(), second->geometry().bottom());
  EXPECT_LE(page->ReadButton()->geometry().bottom(), page->height());
  EXPECT_LE(page->ReadButton()->geometry().right(), second->geometry().right() + 1);
  EXPECT_GT(page->ReadButton()->x(), second->x());
  // In a page narrower than both grids' columns (the other tabs keep the
  // view wider): the second below the first, each showing every column.
  const int both = first->sizeHint().width() + second->sizeHint().width();
  page->layout()->setGeometry(QRect(0, 0, both - 20, 1600));
  EXPECT_GT(second->y(), first->geometry().bottom() - 1);
  EXPECT_LE(first->GetVirtualWidth(), first->viewport()->width());
  EXPECT_LE(second->GetVirtualWidth(), second->viewport()->width());
}

// ---------------------------------------------------------------------------
// Vector page.

TEST_F(RelayPages, VectorPageGivesTheDiagramWholeDegrees) {
  SetDevice(7, 1);
  const float angles[6] = {0.0f, 240.0f, 120.0f, -30.5f, 209.9f, 90.0f};
  for (int i = 0; i < 6; ++i) SetFloat(7, 1700 + 2 * i, angles[i]);
  auto* view = Open<CDlgStatusLTW>(0, 7);
  ASSERT_NE(view, nullptr);
  CChart2* chart = view->VectorPage()->Chart();
  EXPECT_EQ(std::vector<int>(chart->m_nAngle, chart->m_nAngle + 6), (std::vector<int>{0, 240, 120, -30, 209, 90}));
  Image(7).Set(1702, 0x7FC0);   // NaN
  Image(7).Set(1706, 0x7F80);   // infinity
  Image(7).Set(1707, 0);
  view->VectorPage()->OnTimer(2848);
  EXPECT_EQ(std::vector<int>(chart->m_nAngle, chart->m_nAngle + 6), (std::vector<int>{0, 0, 120, 0, 209, 90}));
  for (int v : chart->m_nValue) EXPECT_EQ(v, 0);
}

// The diagram grows and shrinks with the page (10 pixels from its edges),
// and its picture fills the window.
TEST_F(RelayPages, VectorDiagramGrowsAndShrinksWithThePage) {
  SetDevice(7, 1);
  auto* view = Open<CDlgStatusLTW>(0, 7);
  ASSERT_NE(view, nullptr);
  view->Tabs()->setCurrentIndex(2);
  CDlgStatusSheetVector* page = view->VectorPage();
  CChart2* chart = page->Chart();
  std::set<int> sides;
  for (QSize size : {QSize(1270, 850), QSize(900, 700), QSize(1270, 1300)}) {
    SCOPED_TRACE(size.height());
    ResizePage(view, size);
    EXPECT_TRUE(page->rect().adjusted(10, 10, -10, -10).contains(chart->geometry()));
    EXPECT_EQ(chart->width(), page->width() - 20);
    const QRect inside = chart->contentsRect();
    const int side = chart->m_rcClient.Width();
    EXPECT_EQ(chart->m_rcClient, (kdw::phasor::Rect{0, 0, inside.width(), inside.height()}));
    EXPECT_EQ(chart->Surface()->size(), inside.size());
    sides.insert(side);
  }
  EXPECT_GE(sides.size(), 2u);   // wider in the wider pages
}

// ---------------------------------------------------------------------------
// Alarm view.

TEST_F(RelayPages, AlarmViewLampsCurrentsAndExtendedError) {
  SetDevice(8, 0);
  auto* view = Open<CDlgAlarmLTW>(13, 8);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Document()->View(8, 13), view);
  EXPECT_EQ(view->RefreshTimer()->interval(), 1000);
  EXPECT_TRUE(view->RefreshTimer()->isActive());
  const CGridCtrl* error = view->LampGrid(kdw::motor::LampGrid::Error);
  const CGridCtrl* fault = view->LampGrid(kdw::motor::LampGrid::FaultCode);
  const CGridCtrl* alarm2 = view->LampGrid(kdw::motor::LampGrid::Alarm2);
  EXPECT_EQ(error->GetRowCount(), 15);
  EXPECT_EQ(Cell(error, 0, 1), "Error Conditon");
  EXPECT_EQ(Cell(error, 14, 1), "Voltage range Error");
  EXPECT_EQ(Cell(error, 1, 0), "");
  EXPECT_EQ(Back(error, 0, 0), kOrange);
  EXPECT_EQ(Cell(fault, 7, 1), "Voltage Reverse Phase");
  EXPECT_EQ(Cell(view->LampGrid(kdw::motor::LampGrid::Warning), 0, 1), "Warning Condition");
  EXPECT_EQ(Cell(view->CurrentsGrid(), 0, 0), "Current");
  EXPECT_EQ(Cell(view->ExtendedErrorGrid(), 0, 0), "errExtended");
  // Before the first poll: every lamp green, currents 0.00.
  for (int r = 1; r < 16; ++r) EXPECT_EQ(Back(fault, r, 0), kLampGreen) << r;
  EXPECT_EQ(Cell(view->CurrentsGrid(), 2, 1), "G : 0.00");
  EXPECT_EQ(Cell(view->ExtendedErrorGrid(), 1, 0), "0");

  Image(8).Set(161, 0x0005);
  Image(8).Set(1, 0x0040);
  Image(8).Set(13, 0x0009);
  Image(8).Set(162, 0x0002);      // alarm bit 17
  SetFloat(8, 8, 0.0125f);
  Image(8).Set(2, 0x7F80);        // R infinity
  Image(8).Set(256, 0x8001);
  view->OnTimer(9212);
  EXPECT_EQ(Back(error, 1, 0), kLampRed);
  EXPECT_EQ(Back(error, 2, 0), kLampGreen);
  EXPECT_EQ(Back(error, 3, 0), kLampRed);
  EXPECT_EQ(Back(fault, 9, 0), kLampRed);
  EXPECT_EQ(Back(fault, 10, 0), kLampRed);
  EXPECT_EQ(Back(fault, 11, 0), kLampGreen);
  EXPECT_EQ(Back(fault, 13, 0), kLampRed);
  EXPECT_EQ(Back(alarm2, 1, 0), kLampRed);
  EXPECT_EQ(Cell(view->CurrentsGrid(), 1, 0), "R : 0.00");
  EXPECT_EQ(Cell(view->CurrentsGrid(), 2, 1), "G : 12.50");
  EXPECT_EQ(Cell(view->ExtendedErrorGrid(), 1, 0), "FFFF8001");
  Close(view);
  EXPECT_FALSE(frame->IsDeviceViewOpen(8, 13));
}

// Four columns in order where the width holds them: the errors above the
// extended error code, the first alarms, the second alarms above the
// warnings, the faults above the currents; every grid shows its rows and
// captions whole, the lamps narrower than their captions.
TEST_F(RelayPages, AlarmViewStandsInFourColumns) {
  SetDevice(0, 1);
  auto* view = Open<CDlgAlarmLTW>(13, 0);
  ASSERT_NE(view, nullptr);
  ResizePage(view, QSize(1270, 800));
  using kdw::motor::LampGrid;
  const CGridCtrl* error = view->LampGrid(LampGrid::Error);
  const CGridCtrl* alarm1 = view->LampGrid(LampGrid::Alarm1);
  const CGridCtrl* alarm2 = view->LampGrid(LampGrid::Alarm2);
  const CGridCtrl* warning = view->LampGrid(LampGrid::Warning);
  const CGridCtrl* fault = view->LampGrid(LampGrid::FaultCode);
  // Where each grid lies in the page (a column's grids stand in a part of
  // their own).
  auto at = [&](const CGridCtrl* grid) { return QRect(grid->mapTo(view, QPoint(0, 0)), grid->size()); };
  EXPECT_GT(at(alarm1).x(), at(error).right());
  EXPECT_GT(at(alarm2).x(), at(alarm1).right());
  EXPECT_GT(at(fault).x(), at(alarm2).right());
  using Pair = std::pair<const CGridCtrl*, const CGridCtrl*>;
  for (auto [above, below] : {Pair{error, view->ExtendedErrorGrid()}, Pair{alarm2, warning},
                              Pair{fault, view->CurrentsGrid()}}) {
    EXPECT_EQ(at(below).x(), at(above).x());
    EXPECT_GE(at(below).y(), at(above).bottom());
    EXPECT_TRUE(ShowsAll(below));
  }
  for (int g = 0; g < kdw::motor::kLampGrids; ++g) {
    const CGridCtrl* grid = view->LampGrid(LampGrid(g));
    EXPECT_TRUE(ShowsAll(grid)) << g;
    EXPECT_EQ(Columns(grid), grid->GetColumnArea()) << g;
    EXPECT_LT(grid->GetColumnWidth(0), grid->GetColumnWidth(1)) << g;
  }
  EXPECT_EQ(Columns(view->ExtendedErrorGrid()), view->ExtendedErrorGrid()->GetColumnArea());
}

// ---------------------------------------------------------------------------
// Event lists.

void SetProtectionRecord(RegisterImage& img, int k, uint32_t time, uint32_t type) {
  img.Set32(462 + 12 * k, time);
  img.Set32(464 + 12 * k, type);
}

TEST_F(RelayPages, EventListsStartWithTitleHeaderAndOneEmptyRow) {
  SetDevice(9, 1);
  auto* view = Open<CDlgEventListLTW>(10, 9);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Document()->View(9, 10), view);
  EXPECT_EQ(view->RefreshTimer()->interval(), 1000);
  const CGridCtrl* p = view->ProtectionGrid();
  const CGridCtrl* d = view->DiagnosticGrid();
  EXPECT_EQ(p->GetRowCount(), 3);
  EXPECT_EQ(p->GetColumnCount(), 6);
  EXPECT_EQ(p->GetFixedRowCount(), 2);
  EXPECT_EQ(Cell(p, 0, 0), "Protection");
  EXPECT_EQ(Cell(p, 1, 5), "Current G");
  EXPECT_EQ(p->GetColumnWidth(0), 180);
  EXPECT_EQ(p->GetColumnWidth(1), 140);
  EXPECT_EQ(p->GetRowHeight(1), 32);
  EXPECT_EQ(Back(p, 0, 5), kOrange);
  EXPECT_EQ(Cell(p, 2, 0), "");
  EXPECT_EQ(d->GetRowCount(), 3);
  EXPECT_EQ(Cell(d, 0, 0), "Diagnostic");
  EXPECT_EQ(Cell(d, 1, 1), "Event");
  // The Event column takes the rest of the list.
  EXPECT_EQ(d->GetColumnWidth(0) + d->GetColumnWidth(1), d->GetColumnArea());
}

TEST_F(RelayPages, EventListsRebuildOnlyWhenHeadOrCounterMoves) {
  SetDevice(10, 1);
  RegisterImage& img = Image(10);
  img.Set(460, 3);
  img.Set(461, 7);
  for (int k = 0; k < 8; ++k) SetProtectionRecord(img, k, 86400u * uint32_t(k + 1), uint32_t(k));
  SetProtectionRecord(img, 6, 86400u * 7, 99);   // a type without a name
  img.Set(558, 40);                               // above 30: counts as 0
  img.Set32(560 + 4 * 29, 86400);
  img.Set32(562 + 4 * 29, 64);
  auto* view = Open<CDlgEventListLTW>(10, 10);
  ASSERT_NE(view, nullptr);
  const CGridCtrl* p = view->ProtectionGrid();
  const CGridCtrl* d = view->DiagnosticGrid();
  ASSERT_EQ(p->GetRowCount(), 3 + 8);
  // Oldest first: records 3, 4, 5, 6, 7, 0, 1, 2; then the empty row.
  EXPECT_EQ(Cell(p, 2, 1), "Jam");
  EXPECT_EQ(Cell(p, 2, 0), "1970-01-05 00:00:00");
  EXPECT_EQ(Cell(p, 5, 1), "Type Error");
  EXPECT_EQ(Cell(p, 7, 1), "Over Current");
  EXPECT_EQ(Cell(p, 9, 1), "Under Current");
  EXPECT_EQ(Cell(p, 10, 1), "");
  EXPECT_EQ(p->GetRowHeight(9), 32);
  ASSERT_EQ(d->GetRowCount(), 4);
  EXPECT_EQ(Cell(d, 2, 1), "Type Error");
  EXPECT_EQ(view->ProtectionBuilds(), 1);
  EXPECT_EQ(view->DiagnosticBuilds(), 1);

  // A record written without moving head or counter: the lists stay.
  SetProtectionRecord(img, 3, 86400u * 4, 1);
  img.Set32(560, 5);
  view->OnTimer(23001);
  EXPECT_EQ(Cell(p, 2, 1), "Jam");
  EXPECT_EQ(d->GetRowCount(), 4);
  EXPECT_EQ(view->ProtectionBuilds(), 1);
  EXPECT_EQ(view->DiagnosticBuilds(), 1);

  // The counter moved, the head stayed: rebuilt.
  img.Set(461, 8);
  view->OnTimer(23001);
  EXPECT_EQ(Cell(p, 2, 1), "Stall");
  EXPECT_EQ(p->GetRowCount(), 11);
  EXPECT_EQ(view->ProtectionBuilds(), 2);
  EXPECT_EQ(view->DiagnosticBuilds(), 1);

  // Another head above 30 is still head 0: the diagnostic list stays.
  img.Set(558, 31);
  view->OnTimer(23001);
  EXPECT_EQ(view->DiagnosticBuilds(), 1);
  // A real head move rebuilds it.
  img.Set(558, 1);
  view->OnTimer(23001);
  EXPECT_EQ(view->DiagnosticBuilds(), 2);
  ASSERT_EQ(d->GetRowCount(), 5);
  EXPECT_EQ(Cell(d, 2, 0), "1970-01-02 00:00:00");   // record 29, then record 0
  EXPECT_EQ(Cell(d, 3, 1), "STS_Busy");

  // Emptied ring with a new counter: title, header and one empty row.
  img.Set(461, 9);
  for (int k = 0; k < 8; ++k) SetProtectionRecord(img, k, 0, 0);
  view->OnTimer(23001);
  EXPECT_EQ(p->GetRowCount(), 3);
  EXPECT_EQ(Cell(p, 0, 0), "Protection");
  EXPECT_EQ(Cell(p, 1, 0), "Time");
}

// Both lists show every column whole, at the size the tree opens the page
// with and in a maximised page, as opened and after the relay wrote more
// events (the list is rebuilt): the diagnostic list its Time column and
// every event name beside its vertical scroll bar, its Event column taking
// the rest of its width. Where the width holds both they stand side by
// side; where it does not, the diagnostic list goes below the protection
// list, never cut at the page's right.
TEST_F(RelayPages, EventListsShowTheirColumnsBesideOrBelow) {
  for (int type : {0, 1}) {
    SetDevice(0, type);
    RegisterImage& img = Image(0);
    img.Set(558, 0);
    img.Set(559, 1);
    for (int k = 0; k < 30; ++k) {
      img.Set32(560 + 4 * k, 86400u * uint32_t(k + 1));
      img.Set32(562 + 4 * k, uint32_t(k * 2 + 1));   // the odd codes, then the even ones
    }
    auto* view = Open<CDlgEventListLTW>(10, 0);
    ASSERT_NE(view, nullptr);
    const CGridCtrl* d = view->DiagnosticGrid();
    const CGridCtrl* p = view->ProtectionGrid();
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(pass);
      if (pass == 1) {
        for (int k = 0; k < 30; ++k) img.Set32(562 + 4 * k, uint32_t(k * 2));
        img.Set(558, 5);
        view->OnTimer(CDlgEventListLTW::kTimerId);
        ASSERT_EQ(view->DiagnosticBuilds(), 2);
      }
      if (pass == 2) ResizePage(view, QSize(1270, 800));
      ASSERT_EQ(d->GetRowCount(), 3 + 30);
      EXPECT_LE(d->GetVirtualWidth(), d->viewport()->width());
      // The protection list is wider than the page the tree opens: it
      // shows every column once the page has the room.
      if (pass == 2) {
        EXPECT_LE(p->GetVirtualWidth(), p->viewport()->width());
      }
      for (int r = 2; r < d->GetRowCount() - 1; ++r)
        EXPECT_LE(d->GetCell(r, 1)->GetTextExtent(Cell(d, r, 1)).width(), d->GetColumnWidth(1)) << Cell(d, r, 1).toStdString();
      EXPECT_EQ(d->GetColumnWidth(0) + d->GetColumnWidth(1), d->GetColumnArea());
      const bool beside = p->geometry().right() < d->x();
      EXPECT_TRUE(beside || p->geometry().bottom() < d->y());
      EXPECT_LE(In(d, view).right(), view->width());
    }
    Close(view);
  }
}

// A page narrower than both lists side by side holds the diagnostic list
// below the protection list, each as wide as the page.
TEST_F(RelayPages, EventListsGoOneBelowTheOtherInANarrowPage) {
  SetDevice(0, 1);
  auto* view = Open<CDlgEventListLTW>(10, 0);
  ASSERT_NE(view, nullptr);
  const CGridCtrl* p = view->ProtectionGrid();
  const CGridCtrl* d = view->DiagnosticGrid();
  ResizePage(view, QSize(p->sizeHint().width() + d->sizeHint().width() - 20, 700));
  EXPECT_GT(d->y(), p->geometry().bottom() - 1);
  EXPECT_EQ(d->x(), p->x());
  EXPECT_LE(p->GetVirtualWidth(), p->viewport()->width());
}

}  // namespace
