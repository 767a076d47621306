#pragma once
// The factory sheets: the meter's "Calibration" item of the tree, opened only
// after the administrator login. Tabs, in order: "Calibration " (the
// calibration bench; left out at AccessLevel 2, where the page still runs
// unseen), "KWH         " (energy-counter presets) and, on the 7460 sheet,
// "Demand      ". The set of tabs is fixed when the sheet opens. The sheet
// itself sends nothing and reads nothing.
#include <QString>

#include "app/device_page.h"

class CCalibrationBenchPage;
class CDlgSettingORVA7460_BRAL_Sheet_Demand;
class CKwhPresetPage;
class QTabWidget;

class CFactorySheet : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kTabsId = 1;

  ~CFactorySheet() override;

  bool IsInitialised() const { return initialised_; }
  QTabWidget* Tabs() const { return tabs_; }
  CCalibrationBenchPage* CalibrationPage() const { return calibration_; }
  CKwhPresetPage* KwhPage() const { return kwh_; }
  CDlgSettingORVA7460_BRAL_Sheet_Demand* DemandPage() const { return demand_; }   // 7460 sheet only
  // The tab captions in order.
  QStringList TabCaptions() const;

 protected:
  CFactorySheet(int viewType, bool is7240, QWidget* parent);
  // The tab control is the page's one block; each tab lays its own
  // controls out in what it gets.
  bool OnCreatePage() override;

 private:
  bool is7240_;
  bool initialised_ = false;
  QTabWidget* tabs_ = nullptr;
  CCalibrationBenchPage* calibration_ = nullptr;
  CKwhPresetPage* kwh_ = nullptr;
  CDlgSettingORVA7460_BRAL_Sheet_Demand* demand_ = nullptr;
};

// The 7240's sheet (page kinds 26 and 43; it always enters under 43).
class CDlgSettingORVA7240_BRAL_Sheet : public CFactorySheet {
  Q_OBJECT
 public:
  static constexpr int kViewType = 43;
  explicit CDlgSettingORVA7240_BRAL_Sheet(QWidget* parent = nullptr)
      : CFactorySheet(kViewType, true, parent) {}
};

// The sheet of the 7460 and the 7472.
class CDlgSettingORVA7460_BRAL_Sheet : public CFactorySheet {
  Q_OBJECT
 public:
  static constexpr int kViewType = 37;
  explicit CDlgSettingORVA7460_BRAL_Sheet(QWidget* parent = nullptr)
      : CFactorySheet(kViewType, false, parent) {}
};
