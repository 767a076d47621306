#pragma once
// The settings sheets of the 7460 (page kind 31) and the 7472 (page kind 41),
// opened from a meter's "Setup" item: a tab control with the main settings
// page and the feeder settings page, taking the page (its layout). The
// sheet itself reads and sends nothing; it hands its device to the pages.
#include "app/device_page.h"
#include "views/meter_settings/main_settings_model.h"

class CFeederSettingsPage;
class CMainSettingsPage;
class QTabWidget;

class CSettingsSheet7460Base : public CDevicePage {
  Q_OBJECT

 public:
  CSettingsSheet7460Base(kdw::meter_settings::MeterModel model, int viewType, QWidget* parent);
  ~CSettingsSheet7460Base() override;

  QTabWidget* Tabs() const { return tabs_; }
  CMainSettingsPage* MainPage() const { return mainPage_; }
  CFeederSettingsPage* FeederPage() const { return feederPage_; }

 protected:
  bool OnCreatePage() override;

 private:
  kdw::meter_settings::MeterModel model_;
  QTabWidget* tabs_ = nullptr;
  CMainSettingsPage* mainPage_ = nullptr;
  CFeederSettingsPage* feederPage_ = nullptr;
};

class CDlgSettingORVA7460_Sheet : public CSettingsSheet7460Base {
  Q_OBJECT
 public:
  static constexpr int kViewType = 31;
  explicit CDlgSettingORVA7460_Sheet(QWidget* parent = nullptr)
      : CSettingsSheet7460Base(kdw::meter_settings::MeterModel::M7460, kViewType, parent) {}
};

class CDlgSettingORVA7472_Sheet : public CSettingsSheet7460Base {
  Q_OBJECT
 public:
  static constexpr int kViewType = 41;
  explicit CDlgSettingORVA7472_Sheet(QWidget* parent = nullptr)
      : CSettingsSheet7460Base(kdw::meter_settings::MeterModel::M7472, kViewType, parent) {}
};
