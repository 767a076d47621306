#pragma once
// The 7472 "Status All" sheet (page kind 42).
#include "views/meter_status/dlg_status_all_orva74xx_sheet.h"

class CDlgStatusAllORVA7472_Sheet : public CDlgStatusAllORVA74xx_Sheet {
  Q_OBJECT

 public:
  static constexpr int kViewType = 42;

  explicit CDlgStatusAllORVA7472_Sheet(QWidget* parent = nullptr);
  ~CDlgStatusAllORVA7472_Sheet() override;
};
