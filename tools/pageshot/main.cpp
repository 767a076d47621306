// pageshot: starts the program's main frame on a device list, opens one page
// the way the tree does, lets it run, and saves a picture of the main window.
// Used by scripts/page-shot.sh to look at a page against the simulator.
//
//   pageshot DIR VIEWTYPE DEVICE OUT.png [WAIT_MS [TAB]]
//
// DIR holds KDW_Config.ini; DEVICE is the 1-based device number of the tree;
// the picture is taken WAIT_MS (default 4000) after the page opened, with the
// page's tab TAB (from 0) shown when the page has tabs. The page keeps the
// size it opens with (700 x 550) unless KDW_SHOT_MAX=1 maximises it. With KDW_SHOT_CLICK
// set, the page's push button of that caption is clicked 1500 ms after the
// page opened (e.g. KDW_SHOT_CLICK=READ; a picture button by its accessible
// name). KDW_SHOT_CELL=ID,ROW,COL clicks that cell of the page's grid of
// that id 1500 ms after the page opened (e.g. KDW_SHOT_CELL=1221,7,0 shows
// the 7460's PF sign picture). KDW_SHOT_ACCESS in the environment
// sets the AccessLevel (0, 1 or 2) before the page opens, for the factory
// sheets. KDW_SHOT_FEEDER, when set, is stored as the device's SelectedFeeder
// first, as a feeder item of the tree does (0 the 7240's "Input Status").
// KDW_SHOT_HISTORY="YYYY-MM-DD hh:mm;YYYY-MM-DD hh:mm;F:P,F:P..." sets the
// Historical Trend view's period and points (feeder F, point P) and presses
// Search 500 ms after the page opened; the Trend folder is the one under DIR.
// KDW_SHOT_SIZE=WxH sizes the main window (default 1280x880; "open" keeps
// the size it opens with on the screen); KDW_SHOT_PAGE=WxH sizes the page's
// frame after it opened; KDW_SHOT_SCREEN=1 pictures the
// whole screen instead of the main window. KDW_SHOT_FOCUS=N
// moves the keyboard focus N places along the page's Tab chain 1 s after it
// opened. KDW_SHOT_CASCADE=N opens N - 1 other pages first and chooses
// Window > Cascade 1 s after the page opened (after KDW_SHOT_MAX's maximising).
// KDW_SHOT_FONT=N sets the grids' font size (File > Font Size Change) before
// the pages open. KDW_SHOT_TABS="2,0,1" shows those tabs in turn, one every
// 500 ms from 1 s after the page opened (after KDW_SHOT_TAB). KDW_SHOT_ICONS=N
// opens N other pages first and minimises them, and chooses Window > Arrange
// Icons 1 s after the page opened (after KDW_SHOT_MAX's maximising).
// KDW_SHOT_DIALOG=NAME opens a dialog over the window 1 s after the page
// opened and pictures the whole screen: status (Device Status View),
// addremove (Device Add/Remove), ipfinder (IP Finder, with KDW_SHOT_ANSWERS
// answers, default 20),
// trendselect (Historical Trend Select of DEVICE), banner (the alarm banner
// naming DEVICE), connect (Connect Setup), about, font. KDW_SHOT_NAME=TEXT
// renames DEVICE before the pages open (the name the titles and the banner
// show).
#include <QApplication>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/alarm_banner.h"
#include "app/application.h"
#include "app/device_finder.h"
#include "app/device_list_editor.h"
#include "app/link_dialogs.h"
#include "app/shell_dialogs.h"
#include "app/child_frame.h"
#include "app/doc_templates.h"
#include "app/main_frame.h"
#include "app/menu_commands.h"
#include "app/message_box.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "datafiles/history_points.h"
#include "views/trend/dlg_wave_form_zhv_history.h"
#include "views/trend/dlg_wave_form_zhv_history_select.h"

namespace {

// Moves the keyboard focus `steps` places along the page's Tab chain from
// its start, as that many Tab presses would (grids keep Tab for their cells,
// so the chain is walked here).
void TabInto(QWidget* page, int steps) {
  QWidget* at = page;
  for (int i = 0; i < steps; ++i) {
    QWidget* next = at->nextInFocusChain();
    while (next && next != at &&
           !(page->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisible() &&
             next->isEnabled()))
      next = next->nextInFocusChain();
    if (!next || next == at) break;
    at = next;
  }
  if (at != page) at->setFocus(Qt::TabFocusReason);
  const QWidget* focus = QApplication::focusWidget();
  std::fprintf(stderr, "pageshot: focus on %s\n", focus ? focus->metaObject()->className() : "nothing");
}

// Opens the dialog of that name (see KDW_SHOT_DIALOG) over `frame`.
void OpenDialog(CMainFrame* frame, const QString& name, int device) {
  const int d = std::clamp(device - 1, 0, kMaxDevices - 1);
  QDialog* dialog = nullptr;
  if (name == QLatin1String("status")) {
    dialog = new CDlgORVA_Device_Status(frame);
  } else if (name == QLatin1String("addremove")) {
    dialog = new CDlgOrvaComSetting(frame, Devices());
  } else if (name == QLatin1String("ipfinder")) {
    auto* finder = new CDlgIP_Finder(frame);
    const int answers = qEnvironmentVariableIsSet("KDW_SHOT_ANSWERS")
                            ? std::clamp(qEnvironmentVariableIntValue("KDW_SHOT_ANSWERS"), 0, 200)
                            : 20;
    for (int i = 0; i < answers; ++i) {
      DeviceFinderRow row;
      row.address = QStringLiteral("192. 168. 100. %1").arg(10 + i, 3).toStdString();
      row.port = "502";
      row.mac = QStringLiteral("00:1A:2B:3C:4D:%1").arg(i, 2, 16, QLatin1Char('0')).toUpper().toStdString();
      row.hostName = QStringLiteral("KDW7460-METER-ROOM-NORTH-%1").arg(i, 6, 10, QLatin1Char('0')).toStdString();
      finder->AddAnswerRow(row);
    }
    dialog = finder;
  } else if (name == QLatin1String("trendselect")) {
    dialog = new CDlgWaveFormZHV_History_Select(Devices().Rows[d].DeviceType, d, frame);
  } else if (name == QLatin1String("connect")) {
    dialog = new CDlgSingleComSetting_7240(frame);
  } else if (name == QLatin1String("about")) {
    dialog = new CAboutHistory(frame);
  } else if (name == QLatin1String("font")) {
    dialog = new CDlgFontSize(frame);
  } else if (name == QLatin1String("banner")) {
    CAlarmMessageBox* banner = frame->AlarmBanner();
    banner->Name = QString::fromStdString(Devices().Rows[d].Name);
    banner->Text = banner->Name + QStringLiteral(" Elec / Mech Fault ");
    banner->ShowBanner();
    return;
  }
  if (!dialog) {
    std::fprintf(stderr, "pageshot: no dialog %s\n", qPrintable(name));
    return;
  }
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "use: pageshot DIR VIEWTYPE DEVICE OUT.png [WAIT_MS [TAB]]\n");
    return 2;
  }
  const int viewType = std::atoi(argv[2]);
  const int device = std::atoi(argv[3]);
  const QString out = QString::fromLocal8Bit(argv[4]);
  const int waitMs = argc > 5 ? std::atoi(argv[5]) : 4000;
  const int tab = argc > 6 ? std::atoi(argv[6]) : 0;

  CORVA_DedodudApp app(argc, argv);
  CMainFrame::Options options;
  options.programDirectory = QString::fromLocal8Bit(argv[1]);
  // Another picture taken in the same folder meanwhile: told on the
  // standard error stream only, no box to wait for under the virtual display.
  {
    auto previous = kdw::SetMessageFunction([](const kdw::MessageRequest&) { return kdw::MessageAnswer::Ok; });
    const bool locked = app.LockFolders(options.programDirectory.toStdString());
    kdw::SetMessageFunction(std::move(previous));
    if (!locked) return 1;
  }
  if (!app.InitInstance(options)) return 1;
  CMainFrame* frame = app.MainFrame();
  kdw::OnApplicationLook(frame, app.ApplicationLook);
  QSize size(1280, 880);
  if (const QStringList wh = qEnvironmentVariable("KDW_SHOT_SIZE").split('x'); wh.size() == 2)
    size = QSize(wh[0].toInt(), wh[1].toInt()).expandedTo(QSize(300, 200));
  if (qEnvironmentVariable("KDW_SHOT_SIZE") != QLatin1String("open")) frame->resize(size);

  int exitCode = 0;
  QTimer::singleShot(1500, frame, [&] {
    if (const char* access = std::getenv("KDW_SHOT_ACCESS")) Frame().AccessLevel = std::atoi(access);
    Frame().SelectedDevice = device - 1;
    if (const char* feeder = std::getenv("KDW_SHOT_FEEDER"); feeder && *feeder &&
        device >= 1 && device <= kMaxDevices)
      Frame().SelectedFeeder[device - 1] = std::atoi(feeder);
    // The caption the tree would give: the device's name and the page.
    auto open = [frame](int kind, int dev) {
      Frame().SelectedDevice = dev - 1;
      if (dev >= 1 && dev <= kMaxDevices)
        if (const DocTemplate* t = GetDocTemplate(kind))
          ChildFrameTitle = QString::fromStdString(Devices().Rows[dev - 1].Name) + "_" + t->pageClass;
      frame->OpenDeviceView(kind, dev);
    };
    // KDW_SHOT_CASCADE=N: N - 1 other pages the tree opens come first.
    static const int kOthers[][2] = {{0, 1},  {3, 2},  {10, 1}, {13, 2}, {17, 3}, {31, 3}, {22, 3},
                                     {25, 4}, {27, 4}, {29, 4}, {42, 5}, {41, 5}, {49, 1}, {6, 1},
                                     {0, 2},  {3, 1},  {10, 2}, {13, 1}, {22, 5}, {6, 2}};
    if (qEnvironmentVariableIsSet("KDW_SHOT_FONT")) Devices().FontSize = qEnvironmentVariableIntValue("KDW_SHOT_FONT");
    if (qEnvironmentVariableIsSet("KDW_SHOT_NAME") && device >= 1 && device <= kMaxDevices)
      Devices().Rows[device - 1].Name = qEnvironmentVariable("KDW_SHOT_NAME").toStdString();
    const int icons = std::min(qEnvironmentVariableIntValue("KDW_SHOT_ICONS"), 20);
    for (int i = 0, opened = 0; opened < icons && i < 20; ++i)
      if (kOthers[i][0] != viewType || kOthers[i][1] != device) {
        open(kOthers[i][0], kOthers[i][1]);
        if (CChildFrame* other = frame->ActiveChild()) other->showMinimized();
        ++opened;
      }
    const int cascade = std::min(qEnvironmentVariableIntValue("KDW_SHOT_CASCADE"), 21);
    for (int i = 0, opened = 1; opened < cascade && i < 20; ++i)
      if (kOthers[i][0] != viewType || kOthers[i][1] != device) {
        open(kOthers[i][0], kOthers[i][1]);
        ++opened;
      }
    open(viewType, device);
    if (CChildFrame* child = frame->ActiveChild()) {
      if (qEnvironmentVariableIntValue("KDW_SHOT_MAX") == 1) child->showMaximized();
      if (const QStringList page = qEnvironmentVariable("KDW_SHOT_PAGE").split('x'); page.size() == 2)
        child->resize(page[0].toInt(), page[1].toInt());
      if (cascade > 0) QTimer::singleShot(1000, frame, [frame] { CascadeChildFrames(frame->MdiArea()); });
      if (const int steps = qEnvironmentVariableIntValue("KDW_SHOT_FOCUS"); steps > 0)
        QTimer::singleShot(1000, child, [frame, child, steps] {
          frame->activateWindow();
          QApplication::setActiveWindow(frame);
          TabInto(child, steps);
        });
      if (icons > 0) QTimer::singleShot(1000, frame, [frame] { ArrangeIconicChildFrames(frame->MdiArea()); });
      if (auto* tabs = child->findChild<QTabWidget*>()) {
        tabs->setCurrentIndex(tab);
        const QStringList turns = qEnvironmentVariable("KDW_SHOT_TABS").split(',', Qt::SkipEmptyParts);
        for (int i = 0; i < turns.size(); ++i)
          QTimer::singleShot(1000 + 500 * i, tabs, [tabs, t = turns[i].toInt()] { tabs->setCurrentIndex(t); });
      }
      const QString history = qEnvironmentVariable("KDW_SHOT_HISTORY");
      if (auto* view = child->findChild<CDlgWaveFormZHV_History*>(); view && !history.isEmpty())
        QTimer::singleShot(500, view, [view, history, device] {
          const QStringList parts = history.split(';');
          if (parts.size() < 3) return;
          const QDateTime from = QDateTime::fromString(parts[0], "yyyy-MM-dd HH:mm");
          const QDateTime to = QDateTime::fromString(parts[1], "yyyy-MM-dd HH:mm");
          kdw::history::HistoryPeriod p;
          p.startYear = from.date().year(), p.startMonth = from.date().month(), p.startDay = from.date().day();
          p.startHour = from.time().hour(), p.startMinute = from.time().minute();
          p.endYear = to.date().year(), p.endMonth = to.date().month(), p.endDay = to.date().day();
          p.endHour = to.time().hour(), p.endMinute = to.time().minute();
          view->SetPeriod(p);
          kdw::history::HistoryPointSelection s;
          QStringList labels;
          const int type = Devices().Rows[device - 1].DeviceType;
          for (const QString& pair : parts[2].split(',')) {
            const QStringList fp = pair.split(':');
            if (fp.size() != 2 || s.count >= kdw::history::kSlots) continue;
            const int feeder = fp[0].toInt(), point = fp[1].toInt();
            kdw::history::PointTable table;
            if (!kdw::history::TableOfGroup(type, feeder, table) || point < 0 || point > 99) continue;
            s.feeder[size_t(s.count)] = feeder;
            s.column[size_t(s.count)] = kdw::history::StoredPointOf(table, point);
            ++s.count;
            labels << QString("%1 %2").arg(feeder == 0 ? QString("Input") : QString("#%1 Feeder").arg(feeder),
                                           kdw::history::PointNames(table)[size_t(point)]);
          }
          view->SetHistoryPoints(s, labels);
          view->LoadHistoricalTrend();
        });
      const QString click = qEnvironmentVariable("KDW_SHOT_CLICK");
      if (!click.isEmpty())
        QTimer::singleShot(1500, child, [child, click] {
          for (QPushButton* b : child->findChildren<QPushButton*>())
            if (b->text() == click || b->accessibleName() == click) b->click();
        });
      const QStringList cell = qEnvironmentVariable("KDW_SHOT_CELL").split(QLatin1Char(','));
      if (cell.size() == 3)
        QTimer::singleShot(1500, child, [child, cell] {
          for (CGridCtrl* grid : child->findChildren<CGridCtrl*>()) {
            QRect r;
            if (grid->GetDlgCtrlID() != cell[0].toInt() || !grid->isVisible() ||
                !grid->GetCellRect(cell[1].toInt(), cell[2].toInt(), &r))
              continue;
            const QPointF at = r.center();
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
              QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
              QApplication::sendEvent(grid->viewport(), &event);
            }
          }
        });
    }
    const QString dialog = qEnvironmentVariable("KDW_SHOT_DIALOG");
    if (!dialog.isEmpty()) QTimer::singleShot(1000, frame, [frame, dialog, device] { OpenDialog(frame, dialog, device); });
    QTimer::singleShot(waitMs, frame, [&] {
      const bool screen = !dialog.isEmpty() || qEnvironmentVariable("KDW_SHOT_SCREEN") == QLatin1String("1");
      const QPixmap picture = screen ? frame->screen()->grabWindow(0) : frame->grab();
      if (!picture.save(out)) {
        std::fprintf(stderr, "pageshot: could not save %s\n", argv[4]);
        exitCode = 1;
      }
      QApplication::quit();
    });
  });
  QApplication::exec();
  return exitCode;
}
