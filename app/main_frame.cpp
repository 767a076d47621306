#include "app/main_frame.h"

#include <cstdio>

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app/alarm_banner.h"
#include "app/child_frame.h"
#include "app/data_file_commands.h"
#include "app/device_tree.h"
#include "app/device_list_file.h"
#include "app/device_page.h"
#include "app/doc_templates.h"
#include "app/document.h"
#include "app/link_dialogs.h"
#include "app/message_box.h"
#include "app/tree_commands.h"
#include "app/window_manager_dialog.h"
#include "comm/comm_log.h"
#include "comm/comm_state.h"
#include "comm/device_link.h"
#include "comm/device_list.h"
#include "comm/device_moves.h"
#include "comm/poll_lists.h"
#include "comm/request_queue.h"
#include "comm/stop_report.h"
#include "comm/worker_control.h"
#include "controls/widgets/screen_fit.h"
#include "controls/widgets/window_title.h"
#include "comm/frame_state.h"
#include "datafiles/decode_relay.h"
#include "datafiles/settings_csv_commands.h"
#include "datafiles/trend_folders.h"
#include "datafiles/trend_log_thread.h"
#include "platform/atomic_file_writer.h"
#include "platform/clock.h"

namespace {

CMainFrame* g_mainFrame = nullptr;

QPixmap Lamp(QColor colour) {
  QPixmap pixmap(14, 14);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 1));
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(1.5, 1.5, 11, 11));
  return pixmap;
}

QIcon AboutIcon() {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(30, 90, 180));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRectF(2, 2, 20, 20));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(15);
  painter.setFont(font);
  painter.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
  return QIcon(pixmap);
}

// The whole local minute, YYYYMMDDhhmm: a clock set back by a whole hour
// (or day) in the middle of a minute is a new minute too.
int64_t LocalMinuteNow() {
  kdw::LocalTime t;
  if (!kdw::ToLocalTime(kdw::CurrentTime(), t)) return -1;
  return (((int64_t(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute;
}

// What stopped a worker, as the lines say it.
QString StopWhy(StopCause cause) {
  switch (cause) {
    case StopCause::Closed: return QStringLiteral("the program closed");
    case StopCause::ListChanged: return QStringLiteral("the device list changed");
    case StopCause::Disconnected: return QStringLiteral("the device was disconnected");
    case StopCause::LinkLost: return QStringLiteral("the link was lost");
  }
  return {};
}

// The stops' reports, gathered for one message: every stop tells what it
// cut with these lines, whichever stop it was.
class StopTelling {
 public:
  // `name` is the device's; `dropped` says that the other requests queued
  // went with the stop (else they stay for the next worker and are not told).
  void Add(const QString& name, const StopReport& r, bool dropped) {
    const QString why = StopWhy(r.cause);
    if (r.commandAll > 0) {
      // A command some of whose requests went out: the device got part of it.
      cut_ << (r.commandWrites
                   ? QStringLiteral("Control Fail: %1 was left part-written, as %2: "
                                    "%3 of the %4 requests of its Write were sent, the last %5 were not sent")
                   : QStringLiteral("Control Fail: the Read of %1 was cut short, as %2: "
                                    "%3 of its %4 requests were sent, the last %5 were not sent"))
                  .arg(name, why)
                  .arg(r.commandSent)
                  .arg(r.commandAll)
                  .arg(r.commandAll - r.commandSent);
    }
    if (r.inHand == InHandFate::NotKnown)
      notKnown_ << QStringLiteral("%1: sent; the stop came before the device's reply, so whether it took it is not known")
                       .arg(name);
    if (r.inHand == InHandFate::NotSent || (dropped && r.untouched > 0)) {
      QStringList& names = notSent_[size_t(r.cause)];
      if (!names.contains(name)) names << name;
    }
  }

  // The requests sent whose outcome is not known and the commands cut short.
  QStringList Lines() const { return notKnown_ + cut_; }
  // The devices whose requests were not sent, by why.
  QStringList NotSentLines() const {
    QStringList lines;
    for (size_t c = 0; c < notSent_.size(); ++c)
      if (!notSent_[c].isEmpty())
        lines << QStringLiteral("Not sent, as %1: the requests queued for %2")
                     .arg(StopWhy(StopCause(c)), notSent_[c].join(QStringLiteral(", ")));
    return lines;
  }

 private:
  QStringList notKnown_;
  QStringList cut_;
  std::array<QStringList, 4> notSent_;
};

// Every report the device's stops filed.
void AddStopReports(StopTelling& telling, int device, const QString& name, bool listChangeDrops) {
  StopReport r;
  while (TakeStopReport(device, r))
    telling.Add(name, r, r.cause != StopCause::ListChanged || listChangeDrops);
}

}  // namespace

CMainFrame* GetMainFrame() { return g_mainFrame; }

CMainFrame::CMainFrame() : CMainFrame(Options{}) {}

CMainFrame::CMainFrame(const Options& options, QWidget* parent)
    : QMainWindow(parent), options_(options) {
  g_mainFrame = this;
  Construct();
  OnCreate();
}

// Construction: the state that needs no window.
void CMainFrame::Construct() {
  ResetCommState();   // no worker runs yet
  SetViewerDevice(-1);   // the protocol viewer shows no device until it starts
  SetViewerOpen(false);
  Frame().Reset();   // AccessLevel 0, FeederCount 54, alarm words 0, ReplyFlags 0
  for (int& f : Frame().SelectedFeeder) f = 0xFFFF;

  // The alarm banner: created once without parent, topmost, 520 x 110, hidden.
  alarmBanner_ = std::make_unique<CAlarmMessageBox>();
  alarmBanner_->resize(520, 110);
  alarmBanner_->hide();

  // The poll lists of every DeviceType and the meters' start lists.
  FillAllPollTables();

  setWindowTitle(kdw::ApplicationTitle());
  trendLogger_ = std::make_unique<kdw::TrendLogThread>();
  // Data file messages in the message box; the trend logger on the minute tick.
  InstallDataFileHooks(this);
}

// Creation, in order: bars, device list, settings preload, tree dock, timers,
// queues and rings, workers and watchdog, indicator panes, last timers.
void CMainFrame::OnCreate() {
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea_);
  // 1200 x 800, or the screen's available area where that is smaller; when
  // the screen's area changes (a monitor goes, the resolution drops) the
  // window comes back within it.
  resize(1200, 800);
  kdw::KeepWindowWithinScreen(this);

  CreateMenuBar();
  CreateToolBar();
  CreateStatusBar();

  // The device list next to the program (or in the folder the caller names).
  {
    DeviceList& list = Devices();
    const std::string folder = options_.programDirectory.isEmpty()
                                   ? GetProgramDirectory()
                                   : options_.programDirectory.toStdString();
    list.DeviceListPath = DeviceListPathIn(folder);
    LoadDeviceList(list.DeviceListPath, list);
    KeyDevices(list);
    if (!list.UnreadablePath.empty()) kdw::TellDeviceListUnreadable(list, this);
  }
  // A save that was killed while it wrote over a file, in an earlier run.
  kdw::LookForInterruptedSaves();
  for (const std::string& notice : kdw::TakeInterruptedSaveNotices())
    kdw::ShowMessage(QString::fromStdString(notice), this);
  // The meters that ask for it get their settings file before any worker starts.
  PreloadDeviceCsvFiles();

  CreateTreeDock();
  // The device tree in the dock; it follows every rebuild request.
  {
    QPointer<CORVA_TreeView> tree = new CORVA_TreeView(treeDock_);
    SetTreeWidget(tree);
    SetTreeRebuildHook([tree] {
      if (tree) tree->RebuildDeviceTree();
    });
  }

  SetTimer(kTimerMotorCondition, 1000);
  SetTimer(kTimerResultEvents, 500);
  SetTimer(kTimerReplyEvents, 500);
  SetTimer(kTimerLogOnText, 1000);
  SetTimer(kTimerFeederCounts, 3000);

  InitAllQueuesAndRings();

  // The workers of all configured devices, 100 ms apart, behind the window:
  // it shows and answers at once while they start; then the watchdog.
  if (options_.startCommunication) {
    workers_ = std::make_unique<CommWorkerControl>(Devices(), this);
    workers_->StartAllCommThreads();
    workers_->StartReconnectWatchdog();
  }

  // The tree's link commands: Connect and DisConnect through the workers,
  // Connect Setup through the link settings dialogs.
  // They reach the frame through GetMainFrame, so a copy kept elsewhere never
  // calls into a frame that is gone.
  SetLinkCommands(LinkCommands{
      [](int device) {
        CMainFrame* frame = GetMainFrame();
        if (frame && frame->Workers()) frame->Workers()->ConnectSelectedDevice(device);
      },
      [](int device) {
        CMainFrame* frame = GetMainFrame();
        if (frame && frame->Workers()) frame->Workers()->DisconnectSelectedDevice(device);
      },
      [](int device, QWidget* owner) { OnConnectSetup(device, owner); }});

  // Status-bar bitmaps and the TX and RX panes.
  TxOnBitmap = Lamp(QColor(0, 200, 0));
  TxOffBitmap = Lamp(QColor(150, 150, 150));
  RxOnBitmap = Lamp(QColor(255, 140, 0));
  RxOffBitmap = Lamp(QColor(150, 150, 150));
  ShowTxBitmap(false);
  ShowRxBitmap(false);

  SetTimer(kTimerIndicators, 300);

  LastTrendMinute = LocalMinuteNow();
  SetTimer(kTimerMinuteTick, 3000);

  BuildSimpleTree();
}

CMainFrame::~CMainFrame() {
  for (auto& [id, timer] : timers_) timer->stop();
  // The pages go while the frame is whole. Left to the base class, they would
  // be closed after this object stopped being a CMainFrame, and each closing
  // page activates the next one: the area's handlers must never see that.
  disconnect(mdiArea_, nullptr, this, nullptr);
  const QList<QMdiSubWindow*> pages = mdiArea_->subWindowList();
  for (QMdiSubWindow* page : pages) delete page;
  if (g_mainFrame == this) SetLinkCommands({});
  alarmBanner_.reset();
  // Normally done when the window closed; what is told only now goes to the
  // standard error stream.
  for (const std::string& f : StopTrendLogger()) std::fprintf(stderr, "%s\n", f.c_str());
  StopCommunication();
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

// The watchdog first, so no worker is restarted while the others stop; every
// worker is stopped and joined.
void CMainFrame::StopCommunication() {
  if (!workers_) return;
  workers_->StopReconnectWatchdog();
  workers_->StopAllCommThreads();
  workers_.reset();
}

void CMainFrame::RestartAllWorkers() {
  if (!workers_) return;
  workers_->StopAllCommThreads();
  // The pause between stop and start keeps the window answering.
  QTimer::singleShot(500, this, [this] {
    if (workers_) workers_->StartAllCommThreads();
  });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // No worker writes into the protocol viewer once the window goes.
  SetViewerDisplayRunning(false);
  // The pages go first, so each clears its slot while its document lives.
  mdiArea_->closeAllSubWindows();
  if (alarmBanner_) alarmBanner_->hide();
  // The workers stop as at any other stop, and what they had is told: the
  // request each had in hand gets its reply window and is told as it fared;
  // what was queued and not sent is told so.
  QStringList lines = StopCommunicationAndTell();
  // The logger's last word, before the window goes: the minutes it could not
  // write, per device and from when to when, and whatever it met since the
  // last box.
  for (const std::string& f : StopTrendLogger()) lines << QString::fromStdString(f);
  if (!lines.isEmpty()) {
    // In one box, and on the standard error stream, for a close by a signal
    // that no one watches (once: after a signal no box opens, the message
    // goes only there).
    const QString text = lines.join(QLatin1Char('\n'));
    if (!kdw::MessagesEnded()) {
      std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
      std::fflush(stderr);
    }
    kdw::ShowMessage(text, this);
  }
  event->accept();
}

QStringList CMainFrame::StopCommunicationAndTell() {
  if (!workers_) return {};
  workers_->StopReconnectWatchdog();
  workers_->FinishAndStopAllCommThreads();
  workers_.reset();
  QStringList told;
  StopTelling telling;
  const DeviceList& list = Devices();
  for (int d = 0; d < kMaxDevices; ++d) {
    const QString name = d < list.RowsInUse() ? QString::fromStdString(list.Rows[d].Name)
                                              : QStringLiteral("device %1").arg(d + 1);
    // The outcomes the window had not taken yet, the replies that came in
    // the close's wait among them, and what the stop cut.
    CommEvent event;
    while (PopResultEvent(d, event) >= 0) {
      if (event.code == kResultStopReport) {
        AddStopReports(telling, d, name, true);
        continue;
      }
      const QString text = ResultMessage(event.code);
      if (!text.isEmpty()) told << QStringLiteral("%1: %2").arg(name, text);
    }
    while (PopReplyEvent(d, event) >= 0) {
    }
  }
  return told + telling.Lines() + telling.NotSentLines();
}

std::vector<std::string> CMainFrame::StopTrendLogger() {
  // The minutes handed over are written, held files waited for a few seconds
  // at most, and the logger's files are closed.
  trendLogger_->Stop();
  return trendLogger_->TakeFailures();
}

// --- bars -------------------------------------------------------------------

void CMainFrame::CreateMenuBar() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("Config Write"), this, &CMainFrame::OnConfigWrite)
      ->setStatusTip(QStringLiteral("configuration File Wirte;"));
  file->addAction(QStringLiteral("Config Read"), this, &CMainFrame::OnConfigRead)
      ->setStatusTip(QStringLiteral("configuration File Read;"));
  file->addAction(QStringLiteral("Font Size Change"), this, &CMainFrame::OnFontSize)
      ->setStatusTip(QStringLiteral("Font Size Change;"));
  file->addSeparator();
  file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);

  QMenu* device = bar->addMenu(QStringLiteral("Device"));
  device->addAction(QStringLiteral("Add/Remove"), this, &CMainFrame::OnAddRemove)
      ->setStatusTip(QStringLiteral("communication Add/Remove"));
  device->addAction(QStringLiteral("Status View"), this, &CMainFrame::OnStatusView)
      ->setStatusTip(QStringLiteral("Device Status / Alarm / KDW "));
  device->addAction(QStringLiteral("IP Finder"), this, &CMainFrame::OnIpFinder)
      ->setStatusTip(QStringLiteral("orva IP Address Search"));

  QMenu* view = bar->addMenu(QStringLiteral("View"));
  view->addAction(QStringLiteral("Communication Frame"), this, &CMainFrame::OnCommunicationFrame)
      ->setStatusTip(QStringLiteral("communication Frame"));

  // The Window menu shows while a page is open.
  windowMenu_ = bar->addMenu(QStringLiteral("&Window"));
  windowMenu_->addAction(QStringLiteral("&New Window"), this, &CMainFrame::OnWindowNew);
  windowMenu_->addAction(QStringLiteral("&Cascade"), this, [this] { CascadeChildFrames(mdiArea_); });
  windowMenu_->addAction(QStringLiteral("&Tile"), this, [this] { TileChildFrames(mdiArea_); });
  windowMenu_->addAction(QStringLiteral("&Arrange Icons"), this, [this] { ArrangeIconicChildFrames(mdiArea_); });
  // The open pages and "Windows..." follow the fixed items.
  connect(windowMenu_, &QMenu::aboutToShow, this, [this] {
    kdw::UpdateWindowListMenu(windowMenu_, mdiArea_, [this] { OnWindowManager(); });
  });
  windowMenu_->menuAction()->setVisible(false);
  // Ctrl+F4 closes the active page, as Ctrl+W does (where the platform does
  // not give the pages Ctrl+F4 already).
  if (!QKeySequence::keyBindings(QKeySequence::Close).contains(QKeySequence(Qt::CTRL | Qt::Key_F4))) {
    auto* closePage = new QAction(this);
    closePage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    connect(closePage, &QAction::triggered, mdiArea_, &QMdiArea::closeActiveSubWindow);
    addAction(closePage);
  }
  // Ctrl+F6 and Ctrl+Shift+F6 switch to the next and previous page from
  // anywhere (Ctrl+Tab does too, outside the grids, which keep it to leave
  // a grid for the page's next control).
  auto* nextPage = new QAction(this);
  nextPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
  connect(nextPage, &QAction::triggered, mdiArea_, &QMdiArea::activateNextSubWindow);
  addAction(nextPage);
  auto* previousPage = new QAction(this);
  previousPage->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
  connect(previousPage, &QAction::triggered, mdiArea_, &QMdiArea::activatePreviousSubWindow);
  addAction(previousPage);
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
    windowMenu_->menuAction()->setVisible(!mdiArea_->subWindowList().isEmpty());
  });

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&About"), this, &CMainFrame::OnAbout);
}

void CMainFrame::CreateToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Standard"));
  bar->setObjectName(QStringLiteral("Standard"));
  bar->setMovable(true);
  QAction* about = bar->addAction(AboutIcon(), QStringLiteral("About"), this, &CMainFrame::OnAbout);
  about->setToolTip(QStringLiteral("About"));
}

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  messagePane_ = new QLabel(bar);
  // It shows device names: their text as it is, never markup.
  messagePane_->setTextFormat(Qt::PlainText);
  messagePane_->setMinimumWidth(200);
  bar->addWidget(messagePane_, 1);

  auto makePane = [bar](const QString& text, QLabel*& icon) {
    auto* pane = new QWidget(bar);
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(3);
    icon = new QLabel(pane);
    layout->addWidget(icon);
    layout->addWidget(new QLabel(text, pane));
    pane->setFixedWidth(50);
    bar->addPermanentWidget(pane);
  };
  makePane(QStringLiteral("TX"), txIcon_);
  makePane(QStringLiteral("RX"), rxIcon_);
  for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
    auto* label = new QLabel(QString::fromLatin1(indicator), bar);
    label->setFixedWidth(70);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    bar->addPermanentWidget(label);
  }
}

void CMainFrame::CreateTreeDock() {
  treeDock_ = new QDockWidget(QStringLiteral("Tree"), this);
  treeDock_->setObjectName(QStringLiteral("Tree"));
  treeDock_->setAllowedAreas(Qt::AllDockWidgetAreas);
  treeDock_->setMinimumWidth(200);
  simpleTree_ = new QTreeWidget(treeDock_);
  simpleTree_->setHeaderHidden(true);
  connect(simpleTree_, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem* item) {
    if (item) Frame().SelectedDevice = item->data(0, Qt::UserRole).toInt();
  });
  treeDock_->setWidget(simpleTree_);
  addDockWidget(Qt::LeftDockWidgetArea, treeDock_);
  resizeDocks({treeDock_}, {220}, Qt::Horizontal);
}

void CMainFrame::SetTreeWidget(QWidget* tree) {
  QWidget* old = treeDock_->widget();
  treeDock_->setWidget(tree);
  if (old && old != tree) {
    if (old == simpleTree_) simpleTree_ = nullptr;
    old->deleteLater();
  }
}

QWidget* CMainFrame::TreeWidget() const { return treeDock_->widget(); }

void CMainFrame::RebuildDeviceTree() {
  if (treeRebuildHook_) {
    treeRebuildHook_();
    return;
  }
  BuildSimpleTree();
}

// A plain list of the devices until the device tree is put into the dock.
void CMainFrame::BuildSimpleTree() {
  if (!simpleTree_) return;
  simpleTree_->clear();
  static const char* const kModels[] = {"8600", "8620", "7460", "7240", "7472"};
  const DeviceList& list = Devices();
  for (int i = 0; i < list.RowsInUse(); ++i) {
    const DeviceConfig& row = list.Rows[i];
    const char* model = row.DeviceType >= 0 && row.DeviceType < 5 ? kModels[row.DeviceType] : "?";
    auto* item = new QTreeWidgetItem(simpleTree_);
    item->setText(0, QStringLiteral("%1 %2 (%3)")
                         .arg(i + 1)
                         .arg(QString::fromStdString(row.Name))
                         .arg(QLatin1String(model)));
    item->setData(0, Qt::UserRole, i);
  }
}

// --- status bar --------------------------------------------------------------

void CMainFrame::SetStatusText(const QString& text) {
  if (messagePane_->text() != text) messagePane_->setText(text);
}

QString CMainFrame::StatusText() const { return messagePane_->text(); }

void CMainFrame::ShowTxBitmap(bool on) {
  txOn_ = on;
  txIcon_->setPixmap(on ? TxOnBitmap : TxOffBitmap);
}

void CMainFrame::ShowRxBitmap(bool on) {
  rxOn_ = on;
  rxIcon_->setPixmap(on ? RxOnBitmap : RxOffBitmap);
}

void CMainFrame::ToggleTxIcon() {
  ShowTxBitmap(TxIconPhase != 1);
  TxIconPhase = 1 - TxIconPhase;
}

void CMainFrame::ToggleRxIcon() {
  ShowRxBitmap(RxIconPhase != 1);
  RxIconPhase = 1 - RxIconPhase;
}

// --- pages -------------------------------------------------------------------

CChildFrame* CMainFrame::ActiveChild() const {
  return qobject_cast<CChildFrame*>(mdiArea_->currentSubWindow());
}

CChildFrame* CMainFrame::CreateChildFrame(const DocTemplate& t,
                                          std::shared_ptr<CORVA_DedodudDoc> doc) {
  CDevicePage* page = t.create(t);
  if (!page) return nullptr;
  if (!page->Create(std::move(doc), t.viewType)) {
    delete page;
    return nullptr;
  }
  auto* frame = new CChildFrame;
  frame->SetPage(page);
  mdiArea_->addSubWindow(frame);
  frame->ApplyFrameSize();
  frame->show();
  mdiArea_->setActiveSubWindow(frame);
  return frame;
}

CChildFrame* CMainFrame::OpenPageFromTemplate(int viewType) {
  const DocTemplate* t = GetDocTemplate(viewType);
  if (!t) return nullptr;
  CChildFrame* active = ActiveChild();
  std::shared_ptr<CORVA_DedodudDoc> doc;
  if (active && active->Page()) doc = active->Page()->SharedDocument();
  if (!doc) doc = std::make_shared<CORVA_DedodudDoc>();
  return CreateChildFrame(*t, std::move(doc));
}

void CMainFrame::OpenDeviceView(int viewType, int deviceNumber) {
  if ((viewType == kViewCalibration7460 || viewType == kViewCalibration7240) &&
      Frame().AccessLevel != 1 && Frame().AccessLevel != 2) {
    kdw::ShowMessage(QStringLiteral("Please Admin Login"), this);
    return;
  }
  ChildFrameWidth = 700;
  ChildFrameHeight = 550;
  const DocTemplate* t = GetDocTemplate(viewType);
  if (!t) return;   // a reserved page kind: nothing opens it

  CChildFrame* active = ActiveChild();
  if (!active || !active->Page() || !active->Page()->Document()) {
    CreateChildFrame(*t, std::make_shared<CORVA_DedodudDoc>());
    return;
  }
  const int device = deviceNumber - 1;
  CDevicePage* open = active->Page()->Document()->View(device, viewType);
  // A feeder page shows the feeder it was opened for: another feeder of the
  // device gets a page of its own.
  const bool feederPage = viewType == kViewFeeder7460 || viewType == kViewFeeder7240;
  if (feederPage && device >= 0 && device < kMaxDevices) {
    const int feeder = Frame().SelectedFeeder[device];
    if (open && open->Feeder() != feeder) open = nullptr;
    for (QMdiSubWindow* w : mdiArea_->subWindowList()) {
      auto* child = qobject_cast<CChildFrame*>(w);
      CDevicePage* page = child ? child->Page() : nullptr;
      if (open || !page || page->Document() != active->Page()->Document()) continue;
      if (page->DeviceIndex() == device && page->ViewType() == viewType && page->Feeder() == feeder)
        open = page;
    }
  }
  if (open) {
    for (QWidget* w = open->parentWidget(); w; w = w->parentWidget()) {
      if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
        if (frame->isMinimized()) frame->showNormal();
        mdiArea_->setActiveSubWindow(frame);
        break;
      }
    }
    return;
  }
  CreateChildFrame(*t, active->Page()->SharedDocument());
}

bool CMainFrame::IsDeviceViewOpen(int device, int viewType) const {
  CChildFrame* active = ActiveChild();
  if (!active || !active->Page() || !active->Page()->Document()) return false;
  return active->Page()->Document()->View(device, viewType) != nullptr;
}

// Window > New Window: a second page of the active page's own device, kind
// and feeder in the same document, whatever the tree selects, with the size
// the opener set last.
void CMainFrame::OnWindowNew() {
  CChildFrame* active = ActiveChild();
  CDevicePage* original = active ? active->Page() : nullptr;
  if (!original) return;
  const DocTemplate* t = GetDocTemplate(original->TemplateIndex());
  if (!t) return;
  const int device = original->DeviceIndex();
  if (device < 0 || device >= kMaxDevices) return;
  // The new page takes its device and feeder where every page takes them:
  // the tree's selection is set to the original's for its making only.
  FrameState& state = Frame();
  const int selected = state.SelectedDevice;
  const int selectedFeeder = state.SelectedFeeder[device];
  state.SelectedDevice = device;
  state.SelectedFeeder[device] = original->Feeder();
  CChildFrame* frame = CreateChildFrame(*t, original->SharedDocument());
  state.SelectedDevice = selected;
  state.SelectedFeeder[device] = selectedFeeder;
  if (!frame || !frame->Page()) return;
  // Titled as the tree titles a page of its own device, kind and feeder.
  const QString title = kdw::TreePageTitle(device, original->ViewType(), original->Feeder());
  if (title.isEmpty())
    frame->setWindowTitle(active->windowTitle());
  else
    kdw::SetWindowTitleText(frame, title);
}

void CMainFrame::FollowDevices(const DeviceList& before) {
  // No worker touches a slot while its device moves.
  if (workers_) workers_->StopAllCommThreads();
  const DeviceList& list = Devices();
  const std::array<int, kMaxDevices> origins = DeviceOrigins(before, list);
  std::array<int, kMaxDevices> moves;   // old position -> new, -1 gone
  moves.fill(-1);
  for (int j = 0; j < kMaxDevices; ++j)
    if (origins[size_t(j)] >= 0) moves[size_t(origins[size_t(j)])] = j;
  const int oldRows = before.RowsInUse();

  // What the old devices' workers left in the rings is taken now, while it
  // still names their positions, with what each worker's stop cut (the
  // stop's report: a command cut short, a request sent whose reply the stop
  // cut, one not sent). Requests still queued for a device that does not
  // keep its position are dropped below, and said not sent; a device that
  // keeps its position keeps them.
  StopTelling telling;
  for (int d = 0; d < oldRows; ++d) {
    const bool kept = SlotKept(origins, d);
    const QString name = QString::fromStdString(before.Rows[d].Name);
    CommEvent event;
    while (PopResultEvent(d, event) >= 0) {
      if (event.code == kResultStopReport)
        AddStopReports(telling, d, name, !kept);
      else
        HandleResultEvent(event);
    }
    if (!kept)
      while (PopReplyEvent(d, event) >= 0) SetReplyFlag(d, event.code, 3);
  }

  // Pages of a device that went, or changed, are closed; the others move.
  QStringList closed;
  std::vector<std::pair<CChildFrame*, int>> moving;
  std::vector<CChildFrame*> closing;
  for (QMdiSubWindow* w : mdiArea_->subWindowList()) {
    auto* child = qobject_cast<CChildFrame*>(w);
    CDevicePage* page = child ? child->Page() : nullptr;
    if (!page) continue;
    const int d = page->DeviceIndex();
    if (d < 0 || d >= kMaxDevices) continue;
    const int to = d < oldRows ? moves[size_t(d)] : -1;
    if (to < 0) {
      closing.push_back(child);
      closed << kdw::WindowTitleText(child);
    } else {
      // Kept pages are retitled too: a rename keeps the device's row.
      moving.emplace_back(child, to);
    }
  }
  for (CChildFrame* child : closing) delete child;   // each clears its own slot
  std::vector<CORVA_DedodudDoc*> documents;
  for (QMdiSubWindow* w : mdiArea_->subWindowList()) {
    auto* child = qobject_cast<CChildFrame*>(w);
    CORVA_DedodudDoc* doc = child && child->Page() ? child->Page()->Document() : nullptr;
    if (doc && std::find(documents.begin(), documents.end(), doc) == documents.end()) documents.push_back(doc);
  }
  for (CORVA_DedodudDoc* doc : documents) doc->MoveDevices(origins);
  for (auto [child, to] : moving) {
    CDevicePage* page = child->Page();
    if (page->DeviceIndex() != to) page->MoveToDevice(to);
    const QString title = kdw::TreePageTitle(to, page->ViewType(), page->Feeder());
    if (!title.isEmpty()) kdw::SetWindowTitleText(child, title);
  }

  MoveDeviceSlots(origins);
  FrameState& state = Frame();
  if (state.SelectedDevice >= 0 && state.SelectedDevice < kMaxDevices)
    state.SelectedDevice = std::max(0, moves[size_t(state.SelectedDevice)]);

  // The trend folders follow their devices.
  kdw::DeviceListChange folders;
  folders.time = kdw::CurrentTime();
  folders.folder = kdw::TrendTickAt(folders.time).folder;
  folders.moves = moves;
  for (int d = 0; d < oldRows; ++d) folders.names.push_back(before.Rows[d].Name);
  folders.newRows = list.RowsInUse();
  // The hourly text files of the trend pages, which append on this thread,
  // follow at once.
  std::vector<std::string> fileFailures = kdw::MoveTrendLogFiles(folders);
  // So do the traffic log's files.
  for (std::string& failure : MoveCommLogFiles(folders)) fileFailures.push_back(std::move(failure));
  trendLogger_->MoveDevices(std::move(folders));

  QStringList lines = telling.Lines();
  for (const std::string& failure : fileFailures) lines << QString::fromStdString(failure);
  if (!closed.isEmpty())
    lines << QStringLiteral("Closed, as its device was removed or changed: %1").arg(closed.join(QStringLiteral(", ")));
  lines << telling.NotSentLines();
  if (!lines.isEmpty()) {
    const QString text = lines.join(QLatin1Char('\n'));
    QMetaObject::invokeMethod(this, [this, text] { kdw::ShowMessage(text, this); }, Qt::QueuedConnection);
  }
}

void CMainFrame::FollowLinkChange(int device, const DeviceList& before) {
  DeviceList& list = Devices();
  if (device < 0 || device >= list.RowsInUse()) return;
  list.Rows[device].Key = DeviceKey{};   // a key of its own: another device
  KeyDevices(list);
  FollowDevices(before);
  RestartAllWorkers();
}

// The menu commands (Config Write ... About) are in app/menu_commands.cpp.

// --- timers ------------------------------------------------------------------

void CMainFrame::SetTimer(int id, int milliseconds) {
  QTimer*& timer = timers_[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  timer->start(milliseconds);
}

void CMainFrame::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second->stop();
}

bool CMainFrame::IsTimerActive(int id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second->isActive();
}

int CMainFrame::TimerInterval(int id) const {
  auto it = timers_.find(id);
  return it == timers_.end() ? -1 : it->second->interval();
}

void CMainFrame::OnTimer(int id) {
  switch (id) {
    case kTimerIndicators: OnIndicatorTimer(); break;
    case kTimerResultEvents: OnResultEventTimer(); break;
    case kTimerReplyEvents: OnReplyEventTimer(); break;
    case kTimerMotorCondition: OnMotorConditionTimer(); break;
    case kTimerLogOnText: OnLogOnTextTimer(); break;
    case kTimerFeederCounts: OnFeederCountTimer(); break;
    case kTimerMinuteTick: OnMinuteTimer(); break;
    case kTimerRestartWorkers: OnRestartWorkersTimer(); break;
    default: break;
  }
}

// TX, RX, idle and link state of the selected device.
void CMainFrame::OnIndicatorTimer() {
  const int d = Frame().SelectedDevice;
  if (d < 0 || d >= kMaxDevices) return;
  if (DeviceLinkState[d].load() == 2) {
    ShowTxBitmap(false);
    ShowRxBitmap(false);
  } else {
    // The flags stay set while the link is down, so the first tick after it
    // came back still blinks.
    if (TakeTxFlag(d) == 1) ToggleTxIcon();
    if (TakeRxFlag(d) == 1) ToggleRxIcon();
  }
  if (DeviceIdleFlag[d].load() == 1) {
    ShowTxBitmap(false);
    ShowRxBitmap(false);
  }
}

// The message of a result code; empty for the codes that show nothing.
QString CMainFrame::ResultMessage(int code) {
  switch (code) {
    case kResultControlSuccess: return QStringLiteral("Control Success");
    case kResultPasswordChangeSuccess: return QStringLiteral("Password Change Success");
    case kResultLoginOk: return QStringLiteral("Login OK!");
    case kResultLogoutOk: return QStringLiteral("LogOut OK!");
    case kResultControlFail:    // a failed command, a lost link, a failed sequence
    case kResultQuietFailed:    // a request that shows nothing when answered failed
    case kResultReadFailed:     // a Read of its own ("Read Ok") failed
      return QStringLiteral("Control Fail");
    case kResultPasswordChangeFail: return QStringLiteral("Password Change Fail");
    case kResultLoginFail: return QStringLiteral("Login Fail");
    case kResultLogoutFail: return QStringLiteral("LogOut Fail");
    case kResultReadOk: return QStringLiteral("Read Ok");
    default: return {};
  }
}

// At most one result per device and tick, so a burst shows one per tick and a
// busy device never starves the others. A message box is modal, but this
// timer keeps firing under it: later outcomes open further boxes on top, and
// the rings never fill up while the operator has not answered a box.
void CMainFrame::OnResultEventTimer() {
  for (int i = 0; i < kMaxDevices; ++i) {
    CommEvent event;
    if (PopResultEvent(i, event) < 0) continue;
    HandleResultEvent(event);
  }
  // A traffic log that could not be written is reported once (the workers
  // never wait for the window: they leave the report to be taken here).
  std::string logFailure;
  if (TakeCommLogFailure(logFailure)) {
    const QString text = QString::fromStdString(logFailure);
    QMetaObject::invokeMethod(this, [this, text] { kdw::ShowMessage(text, this); }, Qt::QueuedConnection);
  }
  // A save killed while it wrote over a file, found by a later save.
  for (const std::string& notice : kdw::TakeInterruptedSaveNotices()) {
    const QString text = QString::fromStdString(notice);
    QMetaObject::invokeMethod(this, [this, text] { kdw::ShowMessage(text, this); }, Qt::QueuedConnection);
  }
}

void CMainFrame::HandleResultEvent(const CommEvent& event) {
  if (event.code == kResultReplyFlag) {
    SetReplyFlag(event.device, event.tag, 1);   // only inside the table
    return;
  }
  if (event.code == kResultStopReport) {
    // What a stop of the device's worker cut (DisConnect, a lost link, a
    // device list change on a device that keeps its position).
    const int d = event.device;
    const DeviceList& list = Devices();
    const QString name = d < list.RowsInUse() ? QString::fromStdString(list.Rows[d].Name)
                                              : QStringLiteral("device %1").arg(d + 1);
    StopTelling telling;
    AddStopReports(telling, d, name, false);
    const QString text = (telling.Lines() + telling.NotSentLines()).join(QLatin1Char('\n'));
    if (!text.isEmpty())
      QMetaObject::invokeMethod(this, [this, text] { kdw::ShowMessage(text, this); }, Qt::QueuedConnection);
    return;
  }
  // A request sequence has already been reduced to its one report by the
  // device's worker (comm/request_sequence.h); a failed request that only
  // sets a flag (kResultReplyFlagFailed) shows nothing.
  const QString text = ResultMessage(event.code);
  // The box opens once this tick is over: a timer does not fire again while
  // its own handler runs, and the next tick must be able to open the next
  // box on top of this one.
  if (!text.isEmpty())
    QMetaObject::invokeMethod(this, [this, text] { kdw::ShowMessage(text, this); },
                              Qt::QueuedConnection);
}

// A tagged reply has been stored: the pages of that device and tag redraw.
void CMainFrame::OnReplyEventTimer() {
  for (int i = 0; i < kMaxDevices; ++i) {
    CommEvent event;
    if (PopReplyEvent(i, event) < 0) continue;
    // A reply event carries the ReplyTag in its first word; the device is the
    // ring's slot. Tags of 70 or more have no entry and are dropped.
    SetReplyFlag(i, event.code, 3);
  }
}
// The 8620 relays: alarm, diagnosis and log-on words, and the alarm banner
// once per change of motor condition.
void CMainFrame::OnMotorConditionTimer() {
  static const char* const kBannerTexts[] = {
      "%1 Watch Line  ", "%1 Watch Load  ", "%1 Electrical Fault ",
      "%1 Mechanical Fault ", "%1 Elec / Mech Fault "};
  FrameState& state = Frame();
  const DeviceList& list = Devices();
  for (int i = 0; i < kDeviceRows; ++i) {
    if (list.Rows[i].DeviceType != 1) continue;
    const RegisterImage& image = m_ORVA_Memory[i];
    const MotorMeasurementRecord measurement = DecodeMotorMeasurement(image);
    const MotorStatusRecord status = DecodeMotorStatus(image);
    state.MotorAlarmFlag[i] = (status.errorBits != 0 || status.alarmBits != 0 ||
                               status.warningBits != 0 || measurement.faultBits != 0)
                                  ? 1 : 0;
    state.MotorDiagnosisFlag[i] = status.status244 != 0 ? 1 : 0;
    const uint16_t login = image.Get(140);
    state.MotorLoginFlag[i] = (login == 1 || login == 2) ? 1 : 0;
    const int condition = status.MotorCondition();
    if (condition >= 2 && condition <= 6) {
      if (state.ShownAlarmState[i] != condition) {
        state.ShownAlarmState[i] = condition;
        alarmBanner_->Name = QString::fromStdString(list.Rows[i].Name);
        alarmBanner_->Text = QString::fromLatin1(kBannerTexts[condition - 2]).arg(alarmBanner_->Name);
        alarmBanner_->ShowBanner();
      }
    } else {
      state.ShownAlarmState[i] = 0;
    }
  }
}

// "<name> Log ON" / "<name> Log OFF" of the selected device.
void CMainFrame::OnLogOnTextTimer() {
  const int d = Frame().SelectedDevice;
  QString text;
  if (d >= 0 && d < kDeviceRows) {
    const uint16_t login = m_ORVA_Memory[d].Get(140);
    const QString name = QString::fromStdString(Devices().Rows[d].Name);
    text = (login == 1 || login == 2) ? QStringLiteral("%1 Log ON").arg(name)
                                      : QStringLiteral("%1 Log OFF").arg(name);
  }
  SetStatusText(text);
}

// Each meter's feeder count as the meter reports it; the tree follows.
void CMainFrame::OnFeederCountTimer() {
  FrameState& state = Frame();
  const DeviceList& list = Devices();
  bool changed = false;
  for (int i = 0; i < kDeviceRows; ++i) {
    int value;
    switch (list.Rows[i].DeviceType) {
      case 2:
      case 4: value = m_ORVA_Memory[i].Get(20122); break;
      case 3: value = m_ORVA_Memory[i].Get(10001); break;
      default: continue;
    }
    if (value != 0 && value != state.FeederCount[i]) {
      state.FeederCount[i] = value;
      changed = true;
    }
  }
  if (changed) RebuildDeviceTree();
}

// Once per new local minute (date, hour and minute: any other than the last
// one, the clock set back too), never in the minute the program started. The
// hook only hands the minute to the logger's thread, so the timer is armed
// again at once and nothing the logger meets (a locked or full disk, its
// message on the screen) holds up the next minute.
void CMainFrame::OnMinuteTimer() {
  KillTimer(kTimerMinuteTick);
  const int64_t minute = LocalMinuteNow();
  if (minute != LastTrendMinute) {
    LastTrendMinute = minute;
    if (trendLoggerHook_) trendLoggerHook_();
  }
  SetTimer(kTimerMinuteTick, 2000);
  ShowTrendLoggerFailures();
}

// The logger's failures since the last look, all in one box. One box at a
// time: while one is open the failures stay with the logger, and the next
// box, once this one is answered, shows every one of them.
void CMainFrame::ShowTrendLoggerFailures() {
  if (trendMessageOpen_) return;
  const std::vector<std::string> failures = trendLogger_->TakeFailures();
  if (failures.empty()) return;
  trendMessageOpen_ = true;
  QStringList lines;
  for (const std::string& f : failures) lines << QString::fromStdString(f);
  const QString text = lines.join(QLatin1Char('\n'));
  // Opened once this timer's handler is over, as the result messages are.
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        kdw::ShowMessage(text, this);
        trendMessageOpen_ = false;
      },
      Qt::QueuedConnection);
}

// 500 ms after Config Read: the workers of the new list replace the old ones.
void CMainFrame::OnRestartWorkersTimer() {
  KillTimer(kTimerRestartWorkers);
  RestartAllWorkers();
}
