#pragma once
// The MDI main window: owner of the device list, the device workers, the
// status-bar indicators, the alarm banner and the timers that turn the
// workers' events into messages and flags.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "comm/register_image.h"

namespace kdw {
class TrendLogThread;
}
struct CommEvent;

struct DeviceList;
class CAlarmMessageBox;
class CommWorkerControl;
class CChildFrame;
class CDevicePage;
class CORVA_DedodudDoc;
struct DocTemplate;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QTreeWidget;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    // The folder whose KDW_Config.ini is loaded; empty: the program's own.
    QString programDirectory;
    // Start the device workers and the watchdog (tests of pages alone say no).
    bool startCommunication = true;
  };

  // Timer ids.
  static constexpr int kTimerIndicators = 9312;         // 300 ms
  static constexpr int kTimerRestartWorkers = 21005;    // once, after Config Read
  static constexpr int kTimerMotorCondition = 21101;    // 1000 ms
  static constexpr int kTimerLogOnText = 21201;         // 1000 ms
  static constexpr int kTimerFeederCounts = 21301;      // 3000 ms
  static constexpr int kTimerMinuteTick = 21401;        // 3000 ms once, then 2000 ms
  static constexpr int kTimerResultEvents = 22001;      // 500 ms
  static constexpr int kTimerReplyEvents = 22002;       // 500 ms

  CMainFrame();
  explicit CMainFrame(const Options& options, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // --- pages -------------------------------------------------------------
  // Opens or activates the page of kind viewType for the device numbered
  // deviceNumber (1-based, as in the tree). "Please Admin Login" for the
  // factory sheets below AccessLevel 1.
  void OpenDeviceView(int viewType, int deviceNumber);
  // Whether the document of the active child holds a page at (device 0..99,
  // viewType); false when no child is active.
  bool IsDeviceViewOpen(int device, int viewType) const;
  // A page that opens another page: a new frame for the active child's
  // document, or a new document when no child is active.
  CChildFrame* OpenPageFromTemplate(int viewType);
  CChildFrame* ActiveChild() const;
  QMdiArea* MdiArea() const { return mdiArea_; }

  // --- timers ------------------------------------------------------------
  void OnTimer(int id);
  void SetTimer(int id, int milliseconds);
  void KillTimer(int id);
  bool IsTimerActive(int id) const;
  int TimerInterval(int id) const;   // -1 when the timer does not exist
  // The message a result event's code shows; empty when it shows none.
  static QString ResultMessage(int code);

  // --- device tree -------------------------------------------------------
  QDockWidget* TreeDock() const { return treeDock_; }
  // Puts the device tree into the dock (the dock owns it afterwards).
  void SetTreeWidget(QWidget* tree);
  QWidget* TreeWidget() const;
  // Rebuilds the device tree from the device list and FeederCount.
  void RebuildDeviceTree();
  // Runs instead of the built-in simple tree when set.
  void SetTreeRebuildHook(std::function<void()> hook) { treeRebuildHook_ = std::move(hook); }

  // --- trend logger ------------------------------------------------------
  // Run on the user-interface thread once per new minute; by default it hands
  // the minute's snapshot to the logger's thread and returns at once.
  void SetTrendLoggerHook(std::function<void()> hook) { trendLoggerHook_ = std::move(hook); }
  // The logger's thread, which writes the minutes into the trend files; its
  // failures are shown on the minute timer, one message box at a time.
  kdw::TrendLogThread& TrendLogger() { return *trendLogger_; }
  // Whether a message box of the trend logger is open.
  bool TrendMessageOpen() const { return trendMessageOpen_; }

  // --- status bar --------------------------------------------------------
  void SetStatusText(const QString& text);
  QString StatusText() const;
  void ToggleTxIcon();
  void ToggleRxIcon();
  bool TxPaneShowsOn() const { return txOn_; }
  bool RxPaneShowsOn() const { return rxOn_; }

  CAlarmMessageBox* AlarmBanner() const { return alarmBanner_.get(); }

  // --- device workers ----------------------------------------------------
  // The workers of the device list (null when communication is off).
  CommWorkerControl* Workers() const { return workers_.get(); }
  // Stops every worker, waits 500 ms without blocking the window, and starts
  // the workers of the current device list (Add/Remove, Config Read).
  void RestartAllWorkers();
  // The device list changed from `before` to Devices() (whose rows carry
  // the keys of the devices they kept; see DeviceKey): the workers stop,
  // and everything held for a device follows it to its new position: its
  // open pages (moved; every open page is retitled as the tree names it, so
  // a rename shows at once), the documents' page tables, its
  // register image and frame words, and its trend folder. The pages of a
  // device that was removed, or whose model changed, are closed; requests
  // still queued for a device that moved, changed or went are dropped. One
  // message names the pages closed and tells what each worker's stop cut,
  // as every stop tells it (comm/stop_report.h): a command some of whose
  // requests went out as part-written with its counts, a request whose
  // reply the stop cut as sent with its outcome not known, and the devices
  // whose requests were not sent (the request in hand that had not gone
  // out, and the queued requests dropped). The caller restarts the workers.
  void FollowDevices(const DeviceList& before);
  // Device `device` was pointed at another link (Connect Setup; `before` is
  // the list as it stood): what was read over the old link belongs to
  // another device, so it is followed as Config Read follows a device whose
  // link changed. Its pages (and their copies, edits included) are closed,
  // its queued requests dropped, its register image and frame words start
  // afresh (nothing counts as read: a Write needs a new Read), and its trend
  // history is set aside. The workers restart, the device's on its new link.
  void FollowLinkChange(int device, const DeviceList& before);

  // The local minute (YYYYMMDDhhmm) of the last trend run (the start
  // minute at first).
  int64_t LastTrendMinute = -1;
  int TxIconPhase = 0;
  int RxIconPhase = 0;

 public slots:
  // Menu commands (File, Device, View, Window, Help).
  void OnConfigWrite();
  void OnConfigRead();
  void OnFontSize();
  void OnAddRemove();
  void OnStatusView();
  void OnIpFinder();
  void OnCommunicationFrame();
  void OnAbout();
  void OnWindowNew();
  // Window > Windows...: the list of every open page.
  void OnWindowManager();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Construct();
  void OnCreate();
  void CreateMenuBar();
  void CreateToolBar();
  void CreateStatusBar();
  void CreateTreeDock();
  void BuildSimpleTree();
  void ShowTxBitmap(bool on);
  void ShowRxBitmap(bool on);
  CChildFrame* CreateChildFrame(const DocTemplate& t, std::shared_ptr<CORVA_DedodudDoc> doc);
  void StopCommunication();
  // The stop at the close: the workers stop as StopCommunication stops
  // them, the request each had in hand first getting its reply window from
  // its own send; the lines that tell what they had (outcomes not shown yet,
  // then what the stop cut, as every stop tells it).
  QStringList StopCommunicationAndTell();

  void OnIndicatorTimer();
  void OnResultEventTimer();
  void HandleResultEvent(const CommEvent& event);
  void OnReplyEventTimer();
  void OnMotorConditionTimer();
  void OnLogOnTextTimer();
  void OnFeederCountTimer();
  void OnMinuteTimer();
  void OnRestartWorkersTimer();
  void ShowTrendLoggerFailures();
  // Stops the logger (idempotent) and takes what it still has to tell.
  std::vector<std::string> StopTrendLogger();

  Options options_;
  std::unique_ptr<CAlarmMessageBox> alarmBanner_;
  QMdiArea* mdiArea_ = nullptr;
  QDockWidget* treeDock_ = nullptr;
  QTreeWidget* simpleTree_ = nullptr;
  QLabel* messagePane_ = nullptr;
  QLabel* txIcon_ = nullptr;
  QLabel* rxIcon_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QPixmap TxOnBitmap, TxOffBitmap, RxOnBitmap, RxOffBitmap;
  bool txOn_ = false;
  bool rxOn_ = false;
  std::map<int, QTimer*> timers_;
  std::function<void()> treeRebuildHook_;
  std::function<void()> trendLoggerHook_;
  std::unique_ptr<kdw::TrendLogThread> trendLogger_;
  bool trendMessageOpen_ = false;
  std::unique_ptr<CommWorkerControl> workers_;
};

// The one main frame while it exists, else null.
CMainFrame* GetMainFrame();
