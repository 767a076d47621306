#pragma once
// The "Feeder Setting  " tab of the 7460 and 7472 settings sheets: one grid
// row per feeder (54 on the 7460, 12 on the 7472) and one column per field of
// the feeder's settings record, with the CT channels chosen from lists that
// mark the channels already taken.
//
// The page has no buttons: it shows the records as the register image holds
// them, redraws when ReplyFlags 33 is raised (the main page's Read, a settings
// file, the main grid's Feeder Count and "3P3w" rules), and stores every edit
// (typed or pasted) at once into the register image, where the main page's
// Write finds it. What the cells show and how entries are stored is
// feeder_settings_model.h.
#include <QWidget>

#include "views/meter_settings/feeder_settings_model.h"

class CGridCtrl;
class QTimer;

class CFeederSettingsPage : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kGridId = 1137;
  static constexpr int kRedrawTimerId = 9122;   // ReplyFlags 33, every 1000 ms
  static constexpr int kRedrawTimerMs = 1000;

  CFeederSettingsPage(kdw::meter_settings::MeterModel model, int device, QWidget* parent = nullptr);
  ~CFeederSettingsPage() override;

  kdw::meter_settings::MeterModel Model() const { return model_; }
  int DeviceIndex() const { return device_; }
  // Set once the grid is built; the sheet sizes the grid only from then on.
  bool IsDialogInitialised() const { return initialised_; }
  CGridCtrl* Grid() const { return grid_; }

  void OnTimer(int id);
  // Redraws every feeder row from the register image, channel lists included.
  void RefreshFeederPage();
  // Rebuilds the channel cells of every feeder row over the marked lists.
  void RefreshChannelChoices();
  // The grid's end-of-edit notification (typed or pasted): stores the cell's
  // entry into the feeder's record; -1 refuses it (the old text goes back).
  long OnFeederPageEdit(int row, int col);

 private:
  void InitFeederGrid();
  void DrawRow(int row, const FeederSettingsRecord& host, uint16_t voltageType);
  void ApplyLock(int row, int col, kdw::meter_settings::CellLock lock);
  void SetCellText(int row, int col, const std::string& text);
  void SetChannelCell(int row, int col, int channel);
  int Device() const;
  uint16_t VoltageType() const;

  kdw::meter_settings::MeterModel model_;
  int device_;
  bool initialised_ = false;
  CGridCtrl* grid_;
  QTimer* redrawTimer_;
};

class CDlgSettingORVA7460_Sheet_Feeder : public CFeederSettingsPage {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7460_Sheet_Feeder(int device, QWidget* parent = nullptr)
      : CFeederSettingsPage(kdw::meter_settings::MeterModel::M7460, device, parent) {}
};

class CDlgSettingORVA7472_Sheet_Feeder : public CFeederSettingsPage {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7472_Sheet_Feeder(int device, QWidget* parent = nullptr)
      : CFeederSettingsPage(kdw::meter_settings::MeterModel::M7472, device, parent) {}
};
