#pragma once
// The "Feeder Setting  " tab of the 7240 settings sheet: the INPUT row (the
// meter's input block) and one row per feeder (99), one column per field.
// Rows beyond the meter's feeder count are greyed but stay editable.
//
// The page has no buttons: it shows the blocks as the register image holds
// them, redraws when ReplyFlags 36 is raised (the main page's Read or Write,
// a settings file), and stores every edit (typed or pasted) at once into the
// register image, where the main page's Write finds it. What the cells show
// and how entries are stored is feeder_settings_7240_model.h.
#include <functional>

#include <QWidget>

#include "views/meter_settings/feeder_settings_7240_model.h"

class CGridCtrl;
class QTimer;

class CDlgSettingORVA7240_Sheet_Feeder : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kGridId = 1137;
  static constexpr int kRedrawTimerId = 9132;   // ReplyFlags 36, every 1000 ms
  static constexpr int kRedrawTimerMs = 1000;

  explicit CDlgSettingORVA7240_Sheet_Feeder(int device, QWidget* parent = nullptr);
  ~CDlgSettingORVA7240_Sheet_Feeder() override;

  int DeviceIndex() const { return device_; }
  bool IsDialogInitialised() const { return initialised_; }
  CGridCtrl* Grid() const { return grid_; }
  // Run after the page has taken ReplyFlags 36 and redrawn.
  void SetRedrawHook(std::function<void()> hook) { redrawHook_ = std::move(hook); }

  void OnTimer(int id);
  // Redraws the INPUT row and every feeder row from the register image.
  void RefreshFeederPage7240();
  // The grid's end-of-edit notification (typed or pasted): stores the cell's
  // entry into its block; -1 refuses it (the old text goes back).
  long OnFeederGridEndEdit7240(int row, int col);

 private:
  void InitFeederGrid7240();
  void ApplyLock(int row, int col, kdw::meter_settings::CellLock lock);
  void SetCellText(int row, int col, const std::string& text);
  void DrawRow(int row, const kdw::meter_settings::FeederRowView7240& view, bool input);
  int Device() const;

  int device_;
  bool initialised_ = false;
  CGridCtrl* grid_;
  QTimer* redrawTimer_;
  std::function<void()> redrawHook_;
};
