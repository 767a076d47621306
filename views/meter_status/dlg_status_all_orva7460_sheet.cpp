#include "views/meter_status/dlg_status_all_orva7460_sheet.h"

CDlgStatusAllORVA7460_Sheet::CDlgStatusAllORVA7460_Sheet(QWidget* parent)
    : CDlgStatusAllORVA74xx_Sheet(kdw::meter_status::MeterModel::M7460, kViewType, parent) {}

CDlgStatusAllORVA7460_Sheet::~CDlgStatusAllORVA7460_Sheet() = default;
