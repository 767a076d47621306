#pragma once
// The relay settings view (page kind 3, both relay models): a row of three
// tabs, "PROTECTION SETUP ", "DIAGNOSIS SETUP  " and "COM SETUP        ". The
// view itself reads nothing and sends nothing; each tab page reads, writes
// and redraws for the view's device on its own.
#include "app/device_page.h"

class CDlgSettingSheetComSetting;
class CDlgSettingSheetDiagnostic;
class CDlgSettingSheetProtection;
class QTabWidget;

class CDlgSettingLTW : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 3;
  // The tabs' captions, blanks included.
  static const char* const kCaptions[3];

  explicit CDlgSettingLTW(QWidget* parent = nullptr);
  ~CDlgSettingLTW() override;

  QTabWidget* Tabs() const { return tabs_; }
  CDlgSettingSheetProtection* ProtectionPage() const { return protection_; }
  CDlgSettingSheetDiagnostic* DiagnosticPage() const { return diagnostic_; }
  CDlgSettingSheetComSetting* ComSettingPage() const { return com_; }
  bool PagesCreated() const { return pagesCreated_; }

  // Lays the tabs and the pages out for a view of width x height; nothing
  // before the pages exist.
  void LayOut(int width, int height);

 protected:
  bool OnCreatePage() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool pagesCreated_ = false;
  QTabWidget* tabs_ = nullptr;
  CDlgSettingSheetProtection* protection_ = nullptr;
  CDlgSettingSheetDiagnostic* diagnostic_ = nullptr;
  CDlgSettingSheetComSetting* com_ = nullptr;
};
