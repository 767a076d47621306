#pragma once
// The settings sheet of the 7240 (page kind 27), opened from the meter's
// "Setup" item: a tab control with the main settings page and the feeder
// settings page. The sheet itself reads and sends nothing; it hands its device
// to the pages (the tab control takes the page, by its layout) and tells the main page
// when the feeder page has taken the reply of a Read's last piece.
#include "app/device_page.h"

class CDlgSettingORVA7240_Sheet_Feeder;
class CDlgSettingORVA7240_Sheet_Main;
class QTabWidget;

class CDlgSettingORVA7240_Sheet : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 27;
  explicit CDlgSettingORVA7240_Sheet(QWidget* parent = nullptr);
  ~CDlgSettingORVA7240_Sheet() override;

  QTabWidget* Tabs() const { return tabs_; }
  CDlgSettingORVA7240_Sheet_Main* MainPage() const { return mainPage_; }
  CDlgSettingORVA7240_Sheet_Feeder* FeederPage() const { return feederPage_; }

 protected:
  bool OnCreatePage() override;

 private:
  QTabWidget* tabs_ = nullptr;
  CDlgSettingORVA7240_Sheet_Main* mainPage_ = nullptr;
  CDlgSettingORVA7240_Sheet_Feeder* feederPage_ = nullptr;
};
