#pragma once
// The partner cloud page of the 7460 and 7472 settings: a reduced main
// settings page for meters that report to a partner's cloud (frequency,
// voltage type, DHCP use and the Ethernet addresses, site ID, device ID,
// serial number and sampling period), with a status grid and Read and Write.
//
// The settings sheets do not show it; whoever does must give it its device.
// Edits live in the grid and in the device's MainSettingsCache until a Write,
// which sends the grid's values; a Read's reply (ReplyFlags 32) redraws both
// from the register image.
#include <QWidget>

#include "views/meter_settings/main_settings_model.h"

class CButtonQZ;
class CGridCtrl;
class QTimer;

class CDlgSettingORVA7460_Sheet_Dovanet : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kSettingsGridId = 1221;
  static constexpr int kStatusGridId = 1222;
  static constexpr int kReadTimerId = 9121;     // ReplyFlags 32, every 1000 ms
  static constexpr int kStatusTimerId = 9091;   // status grid, every 300 ms

  explicit CDlgSettingORVA7460_Sheet_Dovanet(int device, QWidget* parent = nullptr);
  ~CDlgSettingORVA7460_Sheet_Dovanet() override;

  int DeviceIndex() const { return device_; }
  CGridCtrl* SettingsGrid() const { return grid_; }
  CGridCtrl* StatusGrid() const { return statusGrid_; }
  CButtonQZ* ReadButton() const { return readButton_; }
  CButtonQZ* WriteButton() const { return writeButton_; }

  void OnTimer(int id);
  void OnCloudPageRead();
  void OnCloudPageWrite();
  // End of an edit (typed or pasted): stores the entry in MainSettingsCache;
  // -1 refuses it (the old text goes back).
  long OnCloudGridEdit(int row, int col);
  void RefreshCloudPage();
  void PollStatusGrid();

 private:
  void InitCloudGrids();
  void SetCloudDefaults();
  void SetCloudAddressLock(int dhcp);
  void SetCellText(int row, int col, const std::string& text);
  int Device() const;

  int device_;
  CGridCtrl* grid_;
  CGridCtrl* statusGrid_;
  CButtonQZ* readButton_;
  CButtonQZ* writeButton_;
  QTimer* readTimer_;
  QTimer* statusTimer_;
  kdw::meter_settings::ShownTexts shownTexts_;   // the cells' texts of the last refresh
};
