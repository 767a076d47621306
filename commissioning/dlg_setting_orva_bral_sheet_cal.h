#pragma once
// The calibration bench: the "Calibration " tab of a meter's factory sheet.
// The bench's set-up (feeder range, nominal volts and amps, two
// temperatures) goes to the meter with WRITE; twenty buttons fire the meter's
// one-register calibration commands; the grid shows the meter's live values
// once a second, each value outside its tolerance window around the nominal
// values typed on the page in orange, and "---" on orange while the link is
// down. The 7240 page adds its status fields, the 7460 page (also the
// 7472's) the MAC address and serial number with their Setting button, shown
// again whenever the main settings page has read them (reply flag 18). A
// field left as it was shown sends that copy: Setting is refused while the
// copy was taken from registers never read, or a Read has failed to get
// them since.
#include <map>
#include <string>
#include <thread>

#include <QWidget>

#include "commissioning/calibration_bench_model.h"

class CButtonQZ;
class CGridCtrl;
class QLayout;
class QLineEdit;
class QPushButton;
class QTimer;

class CCalibrationBenchPage : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kGridId = 1169;
  static constexpr int kRefreshMs = 1000;
  static constexpr int kMacSerialFlag = 18;

  // The set-up edits.
  enum class Field { StartFeeder, EndFeeder, Volt, Amps, ErrorRate, Phase, Temp1, Temp2, Mac, Serial };

  CCalibrationBenchPage(kdw::commissioning::BenchModel model, int device, QWidget* parent = nullptr);
  ~CCalibrationBenchPage() override;

  kdw::commissioning::BenchModel Model() const { return model_; }
  int DeviceIndex() const { return device_; }
  bool IsInitialised() const { return initialised_; }
  int TimerId() const { return kdw::commissioning::Traits(model_).timerId; }
  const QTimer* RefreshTimer() const { return timer_; }

  CGridCtrl* Grid() const { return grid_; }
  QLineEdit* Edit(Field field) const;   // null for a field the model lacks
  CButtonQZ* CommandButton(kdw::commissioning::BenchCommand command) const;
  CButtonQZ* WriteButton() const { return write_; }
  QPushButton* ReportButton() const { return report_; }     // null on the stand-alone bench
  QPushButton* SettingButton() const { return setting_; }   // 7460 only
  // The 7240's status fields: Temp, Freq, Ver., LeakCur, DI 1 .. DI 4.
  QLineEdit* StatusEdit(int index) const;

  // The page's timer: its own id refreshes the live values (and, on the
  // 7460, shows the MAC address and serial number when flag 18 is up).
  void OnTimer(int id);
  void UpdateLiveValues();
  void ShowMacSerial();

  // Button handlers.
  void OnCalibrationWrite();
  void OnCalibrationCommand(kdw::commissioning::BenchCommand command);
  // Asks for the report's values, then writes the report off the window's
  // thread, so the window goes on while the workbook is written; REPORT is
  // disabled until it is done, and the outcome is shown then. A page closed
  // meanwhile waits for the writing and shows nothing.
  void OnCalibrationReport();
  bool ReportRunning() const { return reportThread_.joinable(); }
  void OnWriteMacSerial();

 private:
  void BuildControls();
  // The 7240's status fields, in their rows.
  QLayout* BuildStatusFields();
  void InitCalibrationGrid();
  void FillLinkDown();
  void CheckRow(int row, const kdw::commissioning::ToleranceWindows& windows);
  void Push(const DeviceRequest& request);
  void FinishReport(int outcome, const std::string& error, const std::string& newFile);

  kdw::commissioning::BenchModel model_;
  int device_;
  bool initialised_ = false;
  CGridCtrl* grid_ = nullptr;
  std::map<Field, QLineEdit*> edits_;
  std::map<kdw::commissioning::BenchCommand, CButtonQZ*> commands_;
  CButtonQZ* write_ = nullptr;
  QPushButton* report_ = nullptr;
  QPushButton* setting_ = nullptr;
  QLineEdit* status_[8] = {};
  QTimer* timer_ = nullptr;
  std::thread reportThread_;   // the report being written, if any
  // The MAC address and serial number texts as last shown, and whether the
  // image held their registers then.
  QString macShown_, serialShown_;
  bool macHeld_ = false, serialHeld_ = false;
};

class CDlgSettingORVA7240_BRAL_Sheet_CAL : public CCalibrationBenchPage {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7240_BRAL_Sheet_CAL(int device, QWidget* parent = nullptr)
      : CCalibrationBenchPage(kdw::commissioning::BenchModel::k7240, device, parent) {}
};

class CDlgSettingORVA7460_BRAL_Sheet_CAL : public CCalibrationBenchPage {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7460_BRAL_Sheet_CAL(int device, QWidget* parent = nullptr)
      : CCalibrationBenchPage(kdw::commissioning::BenchModel::k7460, device, parent) {}
};
