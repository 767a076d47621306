#include "views/meter_status/dlg_status_all_orva7472_sheet.h"

CDlgStatusAllORVA7472_Sheet::CDlgStatusAllORVA7472_Sheet(QWidget* parent)
    : CDlgStatusAllORVA74xx_Sheet(kdw::meter_status::MeterModel::M7472, kViewType, parent) {}

CDlgStatusAllORVA7472_Sheet::~CDlgStatusAllORVA7472_Sheet() = default;
