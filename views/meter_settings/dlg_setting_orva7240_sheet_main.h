#pragma once
// The "Main Setting" tab of the 7240 settings sheet: the meter's main settings
// block in one editable grid (CONFIG, TEMP, CT/PT, ETC, COMMUNICATION), a
// status grid of seven live values, and the Read and Write buttons.
//
// Edits live in the grid and in the device's MainSettingsCache7240 until a
// Write; the Write takes its values from the grid's texts. The grid redraws
// from the register image on a Read's reply (ReplyFlags 35, then once more
// when the Read's last piece has arrived) and on a settings file. What the
// grid shows and how entries are stored is main_settings_model.h.
#include <QWidget>

#include "views/meter_settings/main_settings_model.h"
#include "views/meter_settings/settings_page_widgets.h"

class CButtonQZ;
class CGridCtrl;
class QTimer;

class CDlgSettingORVA7240_Sheet_Main : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kMainGridId = 1221;
  static constexpr int kStatusGridId = 1222;
  static constexpr int kReadTimerId = 9131;     // ReplyFlags 35, every 1000 ms
  static constexpr int kStatusTimerId = 9091;   // status grid, every 300 ms
  static constexpr int kReadTimerMs = 1000;
  static constexpr int kStatusTimerMs = 300;

  explicit CDlgSettingORVA7240_Sheet_Main(int device, QWidget* parent = nullptr);
  ~CDlgSettingORVA7240_Sheet_Main() override;

  int DeviceIndex() const { return device_; }
  bool IsDialogInitialised() const { return initialised_; }
  CGridCtrl* MainGrid() const { return mainGrid_; }
  CGridCtrl* StatusGrid() const { return statusGrid_; }
  CButtonQZ* ReadButton() const { return readButton_; }
  CButtonQZ* WriteButton() const { return writeButton_; }

  void OnTimer(int id);
  // Read button: queues the Read of the feeder, input and main blocks.
  void OnMainSettingsGet7240();
  // Write button: the grid's block, the image's input and feeder blocks, all
  // or none.
  void OnMainSettingsSet7240();
  // The grid's begin-edit and end-edit notifications (and each pasted cell):
  // the end of an edit stores the cell's entry in MainSettingsCache7240; -1
  // refuses an entry. The begin of an edit changes nothing.
  long OnMainGridEdit7240(int row, int col, int code);
  // The feeder page took ReplyFlags 36: after a Read the grid redraws once
  // more, now with the main block's last words in the image.
  void OnLastReadArrived();
  // Fills the grid and MainSettingsCache7240 from the register image.
  // (Nothing read yet: the value cells stay empty until the read timer finds
  // the main block read.)
  void RefreshMainSettingsGrid7240();
  bool ShowsReadSettings() const { return shownRead_; }
  void UpdateMeterStatusGrid7240();

 private:
  void InitMainSettingsGrid7240();
  void FillMainSettingsSamples7240();
  void InitStatusGrid();
  void SetCellText(int row, int col, const std::string& text);
  int Device() const;

  int device_;
  bool initialised_ = false;
  bool readPending_ = false;
  CGridCtrl* mainGrid_;
  CGridCtrl* statusGrid_;
  CButtonQZ* readButton_;
  CButtonQZ* writeButton_;
  QTimer* readTimer_;
  QTimer* statusTimer_;
  // What the last refresh showed: the block (host form) and the cells' texts.
  Meter7240MainSettingsRecord shownBlock_{};
  bool shownRead_ = false;
  bool shownFilled_ = false;   // shows values, read or not
  kdw::meter_settings::ShownTexts shownTexts_;
};
