#pragma once
// CDlgSettingZHV: the settings view of the ZHV relay variant (page kind 4):
// the relay's protection and communication pages, and three pages of its
// own: the measured diagnosis values (refreshed every second), the motor
// nameplate, bearings and alarm levels (MOTOR WRITE, ALARM WRITE), and the
// phase order of the channels (REFRESH, WRITE). What they show and write
// comes from setting_zhv_model.h; every write goes to the view's own device.
// A write sends the registers as the page was filled from them, with only the
// cells whose text the operator changed read back; entries that do not fit
// their field are refused when their edit ends. A write is refused while its
// page was filled from registers never read (opened before the relay's first
// reply: a READ, or the phase order's REFRESH after the poll, fills it
// again), or a Read has failed to get them since.
#include <array>
#include <string>

#include <QWidget>

#include "views/motor/relay_tab_view.h"
#include "views/motor_dormant/setting_zhv_model.h"

class CButtonQZ;
class CDlgSettingSheetComSetting;
class CDlgSettingSheetProtection;
class CGridCtrl;
class QTabWidget;
class QTimer;

class CDlgSettingSheetDiagnosticMeasurement : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)
 public:
  static constexpr int kTimerId = 9212;
  explicit CDlgSettingSheetDiagnosticMeasurement(int device, QWidget* parent = nullptr);
  void OnTimer(int id);
  void RefreshDiagnosisMeasurementGrid();
  CGridCtrl* Grid(int k) const { return k == 0 ? first_ : second_; }
  const QTimer* RefreshTimer() const { return timer_; }

 private:
  int device_;
  CGridCtrl* first_;
  CGridCtrl* second_;
  QTimer* timer_;
};

class CDlgSettingSheetMotorAndAlarm : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)
 public:
  explicit CDlgSettingSheetMotorAndAlarm(int device, QWidget* parent = nullptr);
  void OnMotorRead();
  void OnAlarmRead();
  void OnMotorWrite();
  void OnAlarmWrite();
  // Redraws a grid whose read has arrived.
  void OnTimer();
  CGridCtrl* MotorGrid() const { return motor_; }
  CGridCtrl* AlarmGrid() const { return alarm_; }

 private:
  int device_;
  CGridCtrl* motor_;
  CGridCtrl* alarm_;
  CButtonQZ* buttons_[4];
  QTimer* timer_;
  void FillMotorGrid();
  void FillAlarmGrid();
  // What the grids were filled with when the page opened or a read arrived.
  std::array<std::string, kdw::dormant::kMotorRows> motorShown_;
  std::array<std::string, kdw::dormant::kAlarmRows> alarmShown_;
  kdw::dormant::MotorRegisters motorRead_{};
  kdw::dormant::AlarmRegisters alarmRead_{};
  // Whether the image held what each copy was taken from: a WRITE sends its
  // copy only then.
  bool motorHeld_ = false;
  bool alarmHeld_ = false;
};

class CDlgSettingSheetPhaseOrder : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)
 public:
  explicit CDlgSettingSheetPhaseOrder(int device, QWidget* parent = nullptr);
  void RefreshPhaseOrderGrid();
  void OnPhaseOrderWrite();
  CGridCtrl* Grid() const { return grid_; }

 private:
  int device_;
  CGridCtrl* grid_;
  CButtonQZ* refresh_;
  CButtonQZ* write_;
  // Registers 146-151 and the option texts of the last refresh.
  std::array<uint16_t, 6> read_{};
  bool readHeld_ = false;   // the image held them when they were copied
  std::array<std::string, kdw::dormant::kPhaseOrderRows> shown_;
};

class CDlgSettingZHV : public CRelayTabView {
  Q_OBJECT

 public:
  static constexpr int kViewType = 4;
  static const char* const kCaptions[5];

  explicit CDlgSettingZHV(QWidget* parent = nullptr);
  ~CDlgSettingZHV() override;

  CDlgSettingSheetProtection* ProtectionPage() const { return protection_; }
  CDlgSettingSheetComSetting* ComSettingPage() const { return com_; }
  CDlgSettingSheetDiagnosticMeasurement* MeasurementPage() const { return measurement_; }
  CDlgSettingSheetMotorAndAlarm* MotorPage() const { return motor_; }
  CDlgSettingSheetPhaseOrder* PhaseOrderPage() const { return phase_; }

 protected:
  void CreatePages(int device, QTabWidget* tabs) override;

 private:
  CDlgSettingSheetProtection* protection_ = nullptr;
  CDlgSettingSheetComSetting* com_ = nullptr;
  CDlgSettingSheetDiagnosticMeasurement* measurement_ = nullptr;
  CDlgSettingSheetMotorAndAlarm* motor_ = nullptr;
  CDlgSettingSheetPhaseOrder* phase_ = nullptr;
};
