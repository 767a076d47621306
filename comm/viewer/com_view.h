#pragma once
// The protocol viewer: a modeless window that shows the live traffic of one
// device. Workers hand it their lines through the traffic log's sink, which
// only queues them; the window takes them off the queue on the user-interface
// thread, so a worker never waits for the window.
#include <QDialog>
#include <QStringList>

#include <deque>
#include <mutex>
#include <string>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class CDlg_ORVA_Com_View : public QDialog {
  Q_OBJECT

 public:
  // Lines shown before the box is cleared (it is cleared when it holds 401).
  static constexpr int kMaxLineCount = 401;
  // Lines waiting for the user-interface thread beyond this are dropped,
  // oldest first; the window could not show more than a box-full anyway.
  static constexpr size_t kMaxPendingLines = 4000;

  explicit CDlg_ORVA_Com_View(QWidget* parent = nullptr);
  ~CDlg_ORVA_Com_View() override;

  // Fills the device combo with the names in device order, keeping the
  // chosen index where it still exists.
  void SetDeviceNames(const QStringList& names);

  // Appends "[name] text" (the name shown in the combo), or a blank line for
  // an empty text, while the display runs and the viewer is open. Clears the
  // box first when it holds kMaxLineCount lines or more.
  virtual void AppendViewerLine(const QString& text);

  // Takes the queued lines and shows them; runs on the user-interface thread.
  void DrainPendingLines();

  // The one-shot start 500 ms after creation: clears the box, takes the
  // combo's index as the viewer device and starts the display.
  void OnStartTimer();

  QComboBox* DeviceCombo() const { return combo_; }
  QPlainTextEdit* TextBox() const { return edit_; }
  QPushButton* ClearButton() const { return clearButton_; }
  QPushButton* StartButton() const { return startButton_; }
  QPushButton* StopButton() const { return stopButton_; }
  size_t DroppedLineCount() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void QueueLine(const std::string& text);

  QComboBox* combo_ = nullptr;
  QPlainTextEdit* edit_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QTimer* startTimer_ = nullptr;

  mutable std::mutex pendingMutex_;
  std::deque<std::string> pending_;
  bool drainPosted_ = false;  // under pendingMutex_
  size_t dropped_ = 0;        // under pendingMutex_
};

// The viewer of the program: created the first time it is asked for, then
// only shown again. Shows it, fills its combo from the device list and marks
// the viewer open.
CDlg_ORVA_Com_View* OpenProtocolViewer(QWidget* parent);
// The viewer if it was created, else nullptr.
CDlg_ORVA_Com_View* ProtocolViewer();
// Deletes the viewer (at shutdown and in tests).
void DestroyProtocolViewer();
