#pragma once
// The relay settings view (page kind 3, both relay models): a row of three
// tabs, "PROTECTION SETUP ", "DIAGNOSIS SETUP  " and "COM SETUP        ". The
// view itself reads nothing and sends nothing; each tab page reads, writes
// and redraws for the view's device on its own.
#include "views/motor/relay_tab_view.h"

class CDlgSettingSheetComSetting;
class CDlgSettingSheetDiagnostic;
class CDlgSettingSheetProtection;

class CDlgSettingLTW : public CRelayTabView {
  Q_OBJECT

 public:
  static constexpr int kViewType = 3;
  // The tabs' captions, blanks included.
  static const char* const kCaptions[3];

  explicit CDlgSettingLTW(QWidget* parent = nullptr);
  ~CDlgSettingLTW() override;

  CDlgSettingSheetProtection* ProtectionPage() const { return protection_; }
  CDlgSettingSheetDiagnostic* DiagnosticPage() const { return diagnostic_; }
  CDlgSettingSheetComSetting* ComSettingPage() const { return com_; }

 protected:
  void CreatePages(int device, QTabWidget* tabs) override;

 private:
  CDlgSettingSheetProtection* protection_ = nullptr;
  CDlgSettingSheetDiagnostic* diagnostic_ = nullptr;
  CDlgSettingSheetComSetting* com_ = nullptr;
};
