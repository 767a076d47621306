#pragma once
// The 7460 "Status All" sheet (page kind 17).
#include "views/meter_status/dlg_status_all_orva74xx_sheet.h"

class CDlgStatusAllORVA7460_Sheet : public CDlgStatusAllORVA74xx_Sheet {
  Q_OBJECT

 public:
  static constexpr int kViewType = 17;

  explicit CDlgStatusAllORVA7460_Sheet(QWidget* parent = nullptr);
  ~CDlgStatusAllORVA7460_Sheet() override;
};
