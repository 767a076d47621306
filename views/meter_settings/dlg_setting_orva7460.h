#pragma once
// The older single-page main settings view of the 7460 (page kind 19): thirty
// settings of the main settings block in one grid of three label and value
// column pairs (CONFIG, ETC, COMMUNICATION), a status grid, and the Get
// Settings, Set and Default buttons. No tree item opens it.
//
// Edits go into the device's MainSettingsCache only; Get Settings reads the
// first 60 words of the block and the view redraws on ReplyFlags 19. The
// main settings page's Write is the way the block goes to the meter: Set
// sends nothing.
#include "app/device_page.h"

class CButtonQZ;
class CGridCtrl;
class QLabel;
class QTimer;

class CDlgSettingORVA7460 : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 19;
  static constexpr int kSettingsGridId = 1221;
  static constexpr int kStatusGridId = 1222;
  static constexpr int kReadTimerId = 9050;     // ReplyFlags 19, every 1000 ms
  static constexpr int kStatusTimerId = 9091;   // status grid, every 300 ms

  explicit CDlgSettingORVA7460(QWidget* parent = nullptr);
  ~CDlgSettingORVA7460() override;

  CGridCtrl* SettingsGrid() const { return grid_; }
  CGridCtrl* StatusGrid() const { return statusGrid_; }
  CButtonQZ* GetButton() const { return getButton_; }
  CButtonQZ* SetButton() const { return setButton_; }
  CButtonQZ* DefaultButton() const { return defaultButton_; }
  bool IsPfPictureShown() const;

  void OnTimer(int id);
  void OnViewSettingsGet7460();
  void OnViewSettingsSet7460();
  void LoadDefaultSettings7460();
  void RefreshViewSettings7460();
  void PollViewStatusGrid7460();
  // Begin and end of an edit: stores the cell's entry in MainSettingsCache;
  // -1 refuses an entry at its end (the old text goes back).
  long OnViewSettingsEdit7460(int row, int col, int code);
  void OnViewSettingsClick7460(int row, int col);

 protected:
  bool OnCreatePage() override;

 private:
  void InitGrids();
  void SetCellText(int row, int col, const std::string& text);
  int Device() const;

  CGridCtrl* grid_ = nullptr;
  CGridCtrl* statusGrid_ = nullptr;
  CButtonQZ* getButton_ = nullptr;
  CButtonQZ* setButton_ = nullptr;
  CButtonQZ* defaultButton_ = nullptr;
  QLabel* pfPicture_ = nullptr;
  QTimer* readTimer_ = nullptr;
  QTimer* statusTimer_ = nullptr;
};
