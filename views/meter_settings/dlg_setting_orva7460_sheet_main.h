#pragma once
// The "Main Setting" tab of the 7460 and 7472 settings sheets: the meter's
// main settings block in one editable grid (CONFIG, ETC, COMMUNICATION and,
// on the 7472, CLOUD and WIFI), a status grid of four (7472: three) live
// values, the Read, Write and Firmware Update buttons and the PF sign picture.
//
// Edits live in the grid and in the device's MainSettingsCache until a Write;
// a Read's reply (ReplyFlags 32) refreshes both from the register image. What
// the grid shows and how entries are stored is main_settings_model.h.
#include <QWidget>

#include "views/meter_settings/main_settings_model.h"
#include "views/meter_settings/settings_page_widgets.h"

class CButtonQZ;
class CFirmwareUpload;
class CGridCtrl;
class QTimer;

class CMainSettingsPage : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kMainGridId = 1221;
  static constexpr int kStatusGridId = 1222;
  static constexpr int kReadTimerId = 9121;     // ReplyFlags 32, every 1000 ms
  static constexpr int kStatusTimerId = 9091;   // status grid, every 300 ms
  static constexpr int kReadTimerMs = 1000;
  static constexpr int kStatusTimerMs = 300;

  CMainSettingsPage(kdw::meter_settings::MeterModel model, int device, QWidget* parent = nullptr);
  ~CMainSettingsPage() override;

  kdw::meter_settings::MeterModel Model() const { return model_; }
  int DeviceIndex() const { return device_; }
  bool IsDialogInitialised() const { return initialised_; }
  CGridCtrl* MainGrid() const { return mainGrid_; }
  CGridCtrl* StatusGrid() const { return statusGrid_; }
  CButtonQZ* ReadButton() const { return readButton_; }
  CButtonQZ* WriteButton() const { return writeButton_; }
  CButtonQZ* FirmwareButton() const { return firmwareButton_; }
  CFirmwareUpload* FirmwareUpload() const { return firmwareUpload_; }
  bool IsPfPictureShown() const;

  void OnTimer(int id);
  // Read button: queues the Read of the main block and the feeder records.
  void OnMeterSettingsRead();
  // Write button: the grid's block and the image's feeder records, all or none.
  void OnMainSettingsWrite();
  // The grid's begin-edit and end-edit notifications (and each pasted cell):
  // the end of an edit stores the cell's entry in MainSettingsCache and runs
  // the cell's rule; -1 refuses an entry. The begin of an edit changes
  // nothing.
  long OnMainGridEdit(int row, int col, int code);
  void OnMainGridClick(int row, int col);
  // Firmware Update button: sends a firmware file to the meter over FTP; the
  // button waits while a transfer runs.
  void OnFirmwareUpload();
  // Fills the grid and MainSettingsCache from the register image. While the
  // image does not hold the whole main block (nothing read yet), the value
  // cells are left empty, not filled with the zeros of registers never
  // read; the read timer fills them once the block has been read.
  void RefreshMainSettingsGrid();
  // Whether the grid shows a main block that was read.
  bool ShowsReadSettings() const { return shownRead_; }
  void PollStatusGrid();

 private:
  void InitMainGrid();
  void SetSamples();
  void InitStatusGrid();
  void SetCellText(int row, int col, const std::string& text);
  void SetField(const kdw::meter_settings::MainField& field, const MainSettingsBlock& host);
  void ApplyRule(kdw::meter_settings::Rule rule, int code);
  void ApplyLooks(const std::vector<kdw::meter_settings::CellLook>& looks);
  int CodeOfCell(int row, int col, kdw::meter_settings::OptionList list) const;
  int Device() const;

  kdw::meter_settings::MeterModel model_;
  int device_;
  bool initialised_ = false;
  CGridCtrl* mainGrid_;
  CGridCtrl* statusGrid_;
  CButtonQZ* readButton_;
  CButtonQZ* writeButton_;
  CButtonQZ* firmwareButton_;
  CFirmwareUpload* firmwareUpload_;
  QWidget* pfPicture_;
  QTimer* readTimer_;
  QTimer* statusTimer_;
  // What the last refresh showed: the block (host form) and the cells' texts.
  MainSettingsBlock shownBlock_{};
  kdw::meter_settings::ShownTexts shownTexts_;
  bool shownRead_ = false;
  bool shownFilled_ = false;   // shows values, read or not
};

class CDlgSettingORVA7460_Sheet_Main : public CMainSettingsPage {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7460_Sheet_Main(int device, QWidget* parent = nullptr)
      : CMainSettingsPage(kdw::meter_settings::MeterModel::M7460, device, parent) {}
};

class CDlgSettingORVA7460_Sheet_Main_7472 : public CMainSettingsPage {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7460_Sheet_Main_7472(int device, QWidget* parent = nullptr)
      : CMainSettingsPage(kdw::meter_settings::MeterModel::M7472, device, parent) {}
};
