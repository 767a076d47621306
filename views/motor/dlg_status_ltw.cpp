#include "views/motor/dlg_status_ltw.h"

#include <QTabWidget>

#include "views/motor/dlg_status_sheet_main.h"
#include "views/motor/dlg_status_sheet_physical.h"
#include "views/motor/dlg_status_sheet_vector.h"

const char* const CDlgStatusLTW::kCaptions[3] = {"CURRENT STATUS    ", "PHYSICAL PARAMS   ",
                                                 "VECTOR\t\t\t  "};

CDlgStatusLTW::CDlgStatusLTW(QWidget* parent) : CRelayTabView(kViewType, parent) {}

CDlgStatusLTW::~CDlgStatusLTW() = default;

void CDlgStatusLTW::CreatePages(int device, QTabWidget* tabs) {
  main_ = new CDlgStatusSheetMain(device, tabs);
  physical_ = new CDlgStatusSheetPhysical(device, tabs);
  vector_ = new CDlgStatusSheetVector(device, tabs);
  tabs->addTab(main_, QString::fromLatin1(kCaptions[0]));
  tabs->addTab(physical_, QString::fromLatin1(kCaptions[1]));
  tabs->addTab(vector_, QString::fromLatin1(kCaptions[2]));
}
