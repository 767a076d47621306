#include "views/motor/dlg_setting_ltw.h"

#include <QTabWidget>

#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/motor/dlg_setting_sheet_protection.h"

const char* const CDlgSettingLTW::kCaptions[3] = {"PROTECTION SETUP ", "DIAGNOSIS SETUP  ",
                                                  "COM SETUP        "};

CDlgSettingLTW::CDlgSettingLTW(QWidget* parent) : CRelayTabView(kViewType, parent) {}

CDlgSettingLTW::~CDlgSettingLTW() = default;

void CDlgSettingLTW::CreatePages(int device, QTabWidget* tabs) {
  protection_ = new CDlgSettingSheetProtection(device, tabs);
  diagnostic_ = new CDlgSettingSheetDiagnostic(device, tabs);
  com_ = new CDlgSettingSheetComSetting(device, tabs);
  tabs->addTab(protection_, QString::fromLatin1(kCaptions[0]));
  tabs->addTab(diagnostic_, QString::fromLatin1(kCaptions[1]));
  tabs->addTab(com_, QString::fromLatin1(kCaptions[2]));
}
