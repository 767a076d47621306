// Every dialog and tool window of the program, and the main window with its
// pages, on a small (800 x 600) and a large (1280 x 900) screen whose
// windows are framed, at the grid font sizes 8, 16 and 24: each window lies
// within the screen's available area with its frame, every control can be
// reached (the window scrolls what it cannot show), every grid shows its
// headings and its values whole, and a grid's own scroll bars are in view
// wherever it has more rows or columns than it shows.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "app/alarm_banner.h"
#include "app/child_frame.h"
#include "app/device_dialogs.h"
#include "app/device_list_editor.h"
#include "app/file_dialog.h"
#include "app/link_dialogs.h"
#include "app/shell_dialogs.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal_report.h"
#include "controls/grid/GridCtrl.h"
#include "tests/screen/screen_app.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/finder_answers.h"
#include "tests/support/grid_fit.h"
#include "tests/support/page_fixture.h"
#include "views/meter_settings/firmware_upload.h"
#include "views/meter_settings/firmware_upload_model.h"
#include "views/trend/dlg_wave_form_zhv_history_select.h"

namespace {

const char* const kLongName = kdw::test::kLongDeviceName;

std::string Describe(const QWidget* w) {
  QString text = QString::fromLatin1(w->metaObject()->className());
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text += " \"" + b->text() + "\"";
  if (auto* l = qobject_cast<const QLabel*>(w)) text += " \"" + l->text() + "\"";
  const QRect r = w->geometry();
  return (text + QString(" at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())).toStdString();
}

std::string Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

bool IsWholeControl(const QWidget* w) {
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QTabBar*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w);
}

// Every control the window shows now, below `parent`.
void CollectControls(QWidget* window, QWidget* parent, QList<QWidget*>& out) {
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisibleTo(window)) continue;
    out << w;
    if (!IsWholeControl(w)) CollectControls(window, w, out);
  }
}

// The scrolled area a window's contents were put into, as they did not fit
// its screen; null where they fit.
QScrollArea* ContentScroller(const QWidget* window) {
  return window->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
}

// A rectangle of `w` in the coordinates of its window.
QRect InWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// What a window shows of itself: all of it, or the view of the scrolled
// area its contents were put into.
QRect ShownPart(const QWidget* window) {
  const QScrollArea* scroller = ContentScroller(window);
  return scroller ? InWindow(scroller->viewport()) : window->rect();
}

// The checks of one window shown on its screen. Columns in `tipColumns`
// keep a value longer than the column to the cell's title tip; their
// headings show whole all the same.
void ExpectWindowFits(QWidget* window, const std::vector<int>& tipColumns = {}) {
  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  ASSERT_NE(frame, window->geometry()) << "the window has no frame";
  EXPECT_TRUE(area.contains(frame)) << "frame " << Describe(frame) << " beyond the screen's area "
                                    << Describe(area);

  // Every control lies within its parent, up to the window or the scrolled
  // contents, and the scrolled range reaches all of the contents.
  QScrollArea* scroller = ContentScroller(window);
  QWidget* contents = scroller ? scroller->widget() : window;
  if (scroller) {
    const QSize view = scroller->viewport()->size();
    EXPECT_GE(contents->width(), contents->minimumSizeHint().width());
    EXPECT_GE(contents->height(), contents->minimumSizeHint().height());
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), std::max(0, contents->width() - view.width()));
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), std::max(0, contents->height() - view.height()));
  } else if (const QLayout* layout = window->layout()) {
    const QSize least = layout->totalMinimumSize();
    EXPECT_GE(window->width(), least.width()) << "squeezed";
    EXPECT_GE(window->height(), least.height()) << "squeezed";
  }
  QList<QWidget*> controls;
  CollectControls(window, contents, controls);
  for (QWidget* w : controls) {
    const QRect inParent(QPoint(0, 0), w->parentWidget()->size());
    EXPECT_TRUE(inParent.contains(w->geometry())) << Describe(w) << " outside its parent " << Describe(w->parentWidget());
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty() && !label->wordWrap()) {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
          << Describe(label) << " cuts its text";
    }
  }

  // Grids: headings and values whole, their own bars in view where they
  // hide rows or columns.
  const QRect shown = ShownPart(window);
  for (QWidget* w : controls) {
    auto* grid = qobject_cast<CGridCtrl*>(w);
    if (!grid) continue;
    for (const std::string& cut : kdw::test::GridCuts(*grid)) {
      bool tip = false;   // a value (never a heading) in a column that keeps long texts to the tips
      for (int c : tipColumns)
        tip = tip || (cut.rfind("row 0 ", 0) != 0 && cut.find(" column " + std::to_string(c) + " ") != std::string::npos);
      if (!tip) ADD_FAILURE() << Describe(grid) << " " << cut;
    }
    const int rows = std::min(grid->GetRowCount(), 2);
    int twoRows = 0;
    for (int r = 0; r < rows; ++r) twoRows += grid->GetRowHeight(r);
    EXPECT_GE(grid->viewport()->height(), std::min(twoRows, grid->GetVirtualHeight())) << Describe(grid) << " squeezed";
    struct Bar {
      QScrollBar* bar;
      int content, view;
      const char* what;
    } bars[] = {{grid->horizontalScrollBar(), grid->GetVirtualWidth(), grid->viewport()->width(), "columns"},
                {grid->verticalScrollBar(), grid->GetVirtualHeight(), grid->viewport()->height(), "rows"}};
    for (const Bar& b : bars) {
      if (b.content <= b.view) continue;
      EXPECT_TRUE(b.bar->isVisible()) << Describe(grid) << " hides " << b.content - b.view << " px of its " << b.what
                                      << " without a scroll bar";
      EXPECT_TRUE(shown.contains(InWindow(b.bar)))
          << Describe(grid) << ": its scroll bar for its " << b.what << " at " << Describe(InWindow(b.bar))
          << " is out of view " << Describe(shown);
    }
  }
}

// Shows a window on `screen` at `offset` from the top left of its area
// (negative: from the bottom right) and lets it settle.
void ShowOn(QWidget* window, QScreen* screen, QPoint offset, const std::function<void()>& show = {}) {
  window->setScreen(screen);
  const QRect area = screen->availableGeometry();
  window->move(QPoint(offset.x() >= 0 ? area.left() + offset.x() : area.right() + offset.x(),
                      offset.y() >= 0 ? area.top() + offset.y() : area.bottom() + offset.y()));
  if (show)
    show();
  else
    window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A port that takes connections and never says a word: an upload to it
// waits for the server's greeting until it is cancelled.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~SilentPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class DialogLayoutTest : public kdw::test::ScreenDialogFixture {
 protected:
  static std::vector<QScreen*> Screens() {
    return {kdw::test::ScreenNamed("small"), kdw::test::ScreenNamed("large")};
  }
};

// One dialog of the program: how it is made, and the columns of its grid
// that keep long texts to the cells' tips.
struct DialogKind {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
  std::vector<int> tipColumns;
};

std::vector<DialogKind> EveryDialog() {
  return {
      // The names, fixed at the left, take at most half the screen.
      {"Device Status View", [] { return std::make_unique<CDlgORVA_Device_Status>(); }, {0}},
      {"Device Add/Remove", [] { return std::make_unique<CDlgOrvaComSetting>(nullptr, Devices()); },
       {CDlgOrvaComSetting::kColName, CDlgOrvaComSetting::kColCsvFile}},
      {"IP Finder",
       [] { return kdw::test::IpFinderWithAnswers(); },
       {}},
      {"Historical Trend Select (7460)", [] { return std::make_unique<CDlgWaveFormZHV_History_Select>(2, 2); }, {}},
      {"Historical Trend Select (7240)",
       [] {
         auto select = std::make_unique<CDlgWaveFormZHV_History_Select>(3, 3);
         select->OnGroupClick(2);
         select->OnPointClick(1);
         select->AddHistoryPoint();
         return select;
       },
       {}},
      {"Connect Setup", [] { return std::make_unique<CDlgSingleComSetting_7240>(); }, {}},
      {"Font Size", [] { return std::make_unique<CDlgFontSize>(); }, {}},
      {"About", [] { return std::make_unique<CAboutHistory>(); }, {}},
      {"Commision", [] { return std::make_unique<CDlgCommision>(); }, {}},
      {"Calibration Report",
       [] {
         kdw::commissioning::ReportValues values;
         values.templateFile = "orva 시험성적서.xlsx";
         values.newFile = "orva 시험성적서 7460 00001.xlsx";
         return std::make_unique<CDlgSettingORVA7460_BRAL_Sheet_CAL_REPORT>(values);
       },
       {}},
      {"Admin Login", [] { return std::make_unique<CDlgLoginAdmin>(); }, {}},
      {"LOGIN", [] { return std::make_unique<CDlgPassword>(); }, {}},
  };
}

TEST_F(DialogLayoutTest, EveryDialogFitsTheScreenAndShowsItsGridsWhole) {
  for (int fontSize : {8, 16, 24}) {
    Devices().FontSize = fontSize;
    for (QScreen* screen : Screens()) {
      ASSERT_NE(screen, nullptr);
      for (const DialogKind& kind : EveryDialog()) {
        for (QPoint at : {QPoint(20, 20), QPoint(-200, -120)}) {
          SCOPED_TRACE(testing::Message() << kind.name << " at font size " << fontSize << " on the "
                                          << screen->name().toStdString() << " screen, placed at " << at.x() << ","
                                          << at.y());
          std::unique_ptr<QWidget> dialog = kind.make();
          ShowOn(dialog.get(), screen, at);
          ExpectWindowFits(dialog.get(), kind.tipColumns);
        }
      }
    }
  }
}

// The alarm banner with a long device name: the name gives way, the
// condition and the close box stay on the screen.
TEST_F(DialogLayoutTest, TheAlarmBannerKeepsItsConditionOnTheScreen) {
  CAlarmMessageBox* banner = frame->AlarmBanner();
  ASSERT_NE(banner, nullptr);
  for (QScreen* screen : Screens()) {
    for (QPoint at : {QPoint(20, 20), QPoint(-300, -100)}) {
      SCOPED_TRACE(testing::Message() << screen->name().toStdString() << " screen at " << at.x() << "," << at.y());
      banner->hide();
      Frame().ShownAlarmState[1] = 0;
      Image(1).Set(160, uint16_t(4 << 4));   // Electrical Fault
      ShowOn(banner, screen, at, [&] { frame->OnTimer(CMainFrame::kTimerMotorCondition); });
      ASSERT_TRUE(banner->isVisible());
      EXPECT_EQ(banner->Text, QString(kLongName) + " Electrical Fault ");
      EXPECT_TRUE(banner->LabelText().endsWith(" Electrical Fault ")) << banner->LabelText().toStdString();
      EXPECT_TRUE(banner->LabelText().startsWith("Main Feeder")) << banner->LabelText().toStdString();
      ExpectWindowFits(banner);
    }
  }
}

// The firmware upload's progress window, while the meter's server has not
// answered yet.
TEST_F(DialogLayoutTest, TheFirmwareProgressWindowFitsTheScreen) {
  SilentPort server;
  ASSERT_NE(server.Port(), 0);
  const std::string file = (dir.path() / "usrApp firmware image for the 7460 meter.bin").string();
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string bytes(200'000, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  auto ports = kdw::SetFirmwarePortRunner([&](CDlgFirmwareUpdatePort& d) {
    d.Port = server.Port();
    return int(QDialog::Accepted);
  });
  auto files = kdw::SetFileDialogFunction([&](const kdw::FileDialogRequest&) { return QString::fromStdString(file); });
  for (QScreen* screen : Screens()) {
    for (QPoint at : {QPoint(20, 20), QPoint(-100, -60)}) {
      SCOPED_TRACE(testing::Message() << screen->name().toStdString() << " screen at " << at.x() << "," << at.y());
      auto owner = std::make_unique<QWidget>();
      auto* upload = new CFirmwareUpload(owner.get());
      upload->Run(2, QStringLiteral("1.22"));
      ASSERT_TRUE(upload->IsRunning());
      QProgressDialog* progress = upload->Progress();
      ASSERT_NE(progress, nullptr);
      progress->hide();
      ShowOn(progress, screen, at);
      ExpectWindowFits(progress);
      owner.reset();   // ends the upload
    }
  }
  kdw::SetFileDialogFunction(std::move(files));
  kdw::SetFirmwarePortRunner(std::move(ports));
}

// The main window opens within either screen with its frame, its status
// bar on the screen, and a page opened at the tree's size lies within the
// window's page area, its button rows and scroll bars in view.
TEST_F(DialogLayoutTest, TheMainWindowAndItsPagesFitTheScreen) {
  for (QScreen* screen : Screens()) {
    SCOPED_TRACE(screen->name().toStdString());
    const QRect area = screen->availableGeometry();
    frame->hide();
    frame->resize(1200, 800);
    ShowOn(frame.get(), screen, QPoint(0, 0));
    EXPECT_TRUE(area.contains(frame->frameGeometry())) << Describe(frame->frameGeometry());
    QStatusBar* bar = frame->statusBar();
    EXPECT_TRUE(area.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
    for (int viewType : {6, 31, 49}) {
      SCOPED_TRACE(viewType);
      ASSERT_NE(Open<CDevicePage>(viewType, viewType == 31 ? 2 : 0), nullptr);
      CChildFrame* child = frame->ActiveChild();
      QCoreApplication::processEvents();
      const QRect pages = frame->MdiArea()->viewport()->rect();
      EXPECT_TRUE(pages.contains(child->geometry())) << Describe(child->geometry()) << " beyond " << Describe(pages);
      const QRect global(child->mapToGlobal(QPoint(0, 0)), child->size());
      EXPECT_TRUE(area.contains(global)) << Describe(global);
      Close(child->Page());
    }
  }
}

}  // namespace

namespace {

// The grid of `page` with that control id.
CGridCtrl* GridWithId(QWidget* page, int id) {
  for (CGridCtrl* g : page->findChildren<CGridCtrl*>())
    if (g->GetDlgCtrlID() == id) return g;
  return nullptr;
}

// Where column `col` of `grid` lies in the viewport of the scroller around
// the page.
QRect ColumnInScroller(CGridCtrl* grid, int col, const QScrollArea* scroller) {
  QRect cell;
  if (!grid->GetCellRect(grid->GetFixedRowCount(), col, &cell)) return {};
  return QRect(grid->viewport()->mapTo(scroller->viewport(), cell.topLeft()), cell.size());
}

}  // namespace

// The meters' Setup pages open on the Main Setting tab inside the main
// window on the large screen at their opening size: at every font size the
// status grid (Temp, DI...) shows all of its columns, and all of its rows
// unless the main grid would fall below its headings and four rows, every heading
// and the widest value of every grid fit their columns, and the main grid's
// first name and value columns stand side by side in view, without
// scrolling the page or the grid.
TEST_F(DialogLayoutTest, TheSetupPagesShowTheirStatusRowsAndAValueColumnAtTheirOpeningSize) {
  QScreen* large = kdw::test::ScreenNamed("large");
  ASSERT_NE(large, nullptr);
  frame->hide();
  frame->resize(1200, 800);
  ShowOn(frame.get(), large, QPoint(0, 0));
  const struct {
    int viewType, device;
    const char* model;
  } kPages[] = {{31, 2, "7460"}, {27, 3, "7240"}, {41, 4, "7472"}};
  for (int fontSize : {8, 16, 24}) {
    Devices().FontSize = fontSize;
    for (const auto& p : kPages) {
      SCOPED_TRACE(testing::Message() << "the " << p.model << "'s Setup page at font size " << fontSize);
      RegisterImage& image = Image(p.device);
      for (int r = 0; r < kRegisterCount; ++r) image.Set(r, 0xFFFF);
      for (int tag = 0; tag < kReplyFlagCount; ++tag) SetReplyFlag(p.device, tag, 3);
      auto* page = Open<CDevicePage>(p.viewType, p.device);
      ASSERT_NE(page, nullptr);
      for (QTimer* t : page->findChildren<QTimer*>()) QMetaObject::invokeMethod(t, "timeout");
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      CChildFrame* child = frame->ActiveChild();
      auto* scroller = qobject_cast<QScrollArea*>(child->widget());
      ASSERT_NE(scroller, nullptr);
      const QRect pages = frame->MdiArea()->viewport()->rect();
      EXPECT_TRUE(pages.contains(child->geometry())) << Describe(child->geometry()) << " beyond " << Describe(pages);
      CGridCtrl* main = GridWithId(page, 1221);
      CGridCtrl* status = GridWithId(page, 1222);
      ASSERT_TRUE(main && status);
      for (CGridCtrl* grid : {main, status})
        for (const std::string& cut : kdw::test::GridCuts(*grid, true)) ADD_FAILURE() << Describe(grid) << " " << cut;
      // The status grid gives way (scrolls its rows) only where the main
      // grid would show fewer than its headings and four rows.
      int headingsAndFour = 0;
      for (int r = 0; r < std::min(main->GetRowCount(), main->GetFixedRowCount() + 4); ++r)
        headingsAndFour += main->GetRowHeight(r);
      if (status->viewport()->height() < status->GetVirtualHeight()) {
        EXPECT_LE(main->viewport()->height(), headingsAndFour + main->GetScrollBarExtent())
            << Describe(status) << " shows " << status->viewport()->height() << " px of its "
            << status->GetVirtualHeight() << " px of rows beside " << Describe(main);
      }
      EXPECT_GE(status->viewport()->width(), status->GetVirtualWidth())
          << Describe(status) << " shows " << status->viewport()->width() << " px of its "
          << status->GetVirtualWidth() << " px of columns";
      const QRect view = scroller->viewport()->rect();
      EXPECT_TRUE(view.contains(QRect(status->mapTo(scroller->viewport(), QPoint(0, 0)), status->size())))
          << Describe(status) << " out of view " << Describe(view);
      for (int col : {0, 1}) {
        const QRect column = ColumnInScroller(main, col, scroller);
        EXPECT_TRUE(view.contains(column)) << "column " << col << " of " << Describe(main) << " at "
                                           << Describe(column) << ", the page shows " << Describe(view);
      }
      Close(page);
    }
  }
}
