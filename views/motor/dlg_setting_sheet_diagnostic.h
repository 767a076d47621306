#pragma once
// The relay settings view's "DIAGNOSIS SETUP  " tab: the relay's learning
// diagnosis parameters (registers 284-387). Basic mode shows eight of them in
// one grid, detail mode all 52 in three grids; the mode button asks an access
// code either way. A double-click on a value opens a one-value dialog whose
// WRITE sends that parameter at once; Commision writes the motor's
// commissioning values (270-283); GET SETTING asks the relay to refresh the
// block and reads it three seconds later; the other buttons switch the
// relay's diagnosis coils after a confirmation. The grids redraw on
// ReplyFlags 23 (the read's reply, or a relay setting file loaded).
#include <functional>

#include <QWidget>

#include "datafiles/decode_relay.h"
#include "views/motor/relay_settings_model.h"

class CButtonQZ;
class CGridCtrl;
class QDialog;
class QTimer;

class CDlgSettingSheetDiagnostic : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kTimerId = 9312;
  static constexpr int kReadTimerId = 9315;
  static constexpr int kRefreshMs = 2000;
  static constexpr int kReadDelayMs = 3000;
  static constexpr int kReplyTag = 23;
  enum Grid { Left, Middle, Right, Basic, kGrids };
  static constexpr int kGridIds[kGrids] = {1128, 1130, 1129, 1131};
  // The buttons from left to right.
  enum Button { Mode, ClearLearn, Reboot, ResetFactory, GetSetting, Commision, GoIdle, Check,
                Resume, Update, kButtons };

  explicit CDlgSettingSheetDiagnostic(int device, QWidget* parent = nullptr);
  ~CDlgSettingSheetDiagnostic() override;

  // Runs the page's modal dialogs (value edit, commissioning, access code)
  // and returns QDialog::Accepted or Rejected. By default exec(); tests
  // install their own to fill and end the dialog. Returns the previous one.
  using DialogRunner = std::function<int(QDialog& dialog)>;
  static DialogRunner SetDialogRunner(DialogRunner runner);

  int DeviceIndex() const { return device_; }
  bool IsCreated() const { return created_; }
  bool DetailMode() const { return detail_; }
  CGridCtrl* GridAt(Grid g) const { return grids_[g]; }
  CButtonQZ* ButtonAt(Button b) const { return buttons_[b]; }
  const QTimer* ReadTimer() const { return readTimer_; }
  const MotorSettingsRecord& Record() const { return record_; }

  void OnTimer(int id);
  void Refresh();
  // GET SETTING: coil 11, then the block read three seconds after the last press.
  void OnDiagnosisRead();
  // A coil button: its confirmation, then the coil.
  void OnDiagnosisCommand(int coil);
  void OnDiagnosisCellDblClk(Grid grid, int row, int column);
  void OnCommissioning();
  void OnToggleExpertMode();
  // The parameter a grid's row shows, or null.
  const kdw::motor::DiagnosisRow* RowOf(Grid g, int row) const;

 private:
  void BuildGrid(Grid g);
  void ShowMode();

  int device_;
  bool created_ = false;
  bool detail_ = false;
  CGridCtrl* grids_[kGrids];
  CButtonQZ* buttons_[kButtons];
  QTimer* timer_;
  QTimer* readTimer_;
  MotorSettingsRecord record_;
};
