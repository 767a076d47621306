#pragma once
// The demand settings of a 7460 or 7472: the "Demand      " tab of its
// factory sheet. GET reads the block; the page's timer fills the grids when
// the reply is in (reply flag 40); every edit goes straight into the
// device's register image; SET writes the block from there.
#include <QWidget>

class CGridCtrl;
class QPushButton;
class QTimer;
struct GridNotify;

class CDlgSettingORVA7460_BRAL_Sheet_Demand : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kSettingsGridId = 1170;
  static constexpr int kFeederGridId = 1138;
  static constexpr int kTimerId = 9453;
  static constexpr int kRefreshMs = 1000;

  explicit CDlgSettingORVA7460_BRAL_Sheet_Demand(int device, QWidget* parent = nullptr);
  ~CDlgSettingORVA7460_BRAL_Sheet_Demand() override;

  int DeviceIndex() const { return device_; }
  bool IsInitialised() const { return initialised_; }
  CGridCtrl* SettingsGrid() const { return settings_; }
  CGridCtrl* FeederGrid() const { return feeders_; }
  QPushButton* GetButton() const { return get_; }
  QPushButton* SetButton() const { return set_; }
  const QTimer* PollTimer() const { return timer_; }

  void OnTimer(int id);
  void RefreshDemandPage();
  void OnDemandGet();
  void OnDemandSet();
  // End of an edit in either grid (the grids' notification); below 0 gives
  // the cell its old text back.
  long OnDemandSettingsEndEdit(int row, int column);
  long OnFeederDemandEndEdit(int row, int column);

 private:
  void InitDemandGrids();
  void MakeCombo(CGridCtrl& grid, int row, int column, const QStringList& options, const QString& text);

  int device_;
  bool initialised_ = false;
  CGridCtrl* settings_;
  CGridCtrl* feeders_;
  QPushButton* get_;
  QPushButton* set_;
  QTimer* timer_;
};
