#pragma once
// The network device finder: sends the discovery query to the finder's
// multicast group and lists every answer for 30 seconds. It only lists; the
// operator copies an address from the grid into a device's link settings.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "comm/device_finder_answer.h"
#include "controls/widgets/screen_fit.h"
#include <QString>

class CGridCtrl;
class QLabel;
class QPushButton;
class QTimer;

class CDlgIP_Finder : public CScreenDialog {
  Q_OBJECT

 public:
  static constexpr int kTimerSearchEnd = 2848;
  static constexpr int kSearchMs = 30000;
  static constexpr char kQuery[] = "*get_network_info*";
  static constexpr char kGroup[] = "238.0.100.1";
  static constexpr int kPort = 5050;
  // A datagram is read with at most this many bytes.
  static constexpr int kMaxAnswerBytes = 128;

  explicit CDlgIP_Finder(QWidget* parent = nullptr);
  ~CDlgIP_Finder() override;

  CGridCtrl* Grid() const { return grid_; }
  QPushButton* ScanButton() const { return scan_; }
  QPushButton* ClearButton() const { return clear_; }
  QString Status;  // shown in the status line
  int Searching() const { return searching_.load(); }
  // True while the search thread has not been joined.
  bool SearchThreadActive() const { return thread_.joinable(); }

  // SCAN: "Searching for ORVA", empty grid, a new search unless one runs.
  void OnScan();
  // CLEAR: empty grid (a running search goes on).
  void OnClear();
  void ResetFinderGrid();
  void StartIpSearch();
  // "End of Search"; tells the thread to end and joins it.
  void StopIpSearch();
  void OnTimer(int id);
  // Adds the row of one decoded answer (user-interface thread).
  void AddAnswerRow(const DeviceFinderRow& row);

 public slots:
  void done(int result) override;

 private:
  void IpFinderThread();
  void ShowStatus();
  void ShowEveryColumn();
  // Sleeps up to ms in short steps; false once the search is told to end.
  bool Pause(int ms);

  CGridCtrl* grid_;
  QPushButton* scan_;
  QPushButton* clear_;
  QLabel* status_;
  QTimer* searchTimer_;
  std::atomic<int> searching_{0};
  std::atomic<int> IpFinderRun{0};
  std::thread thread_;
};
