#pragma once
// The "Status All" sheet of a 7460 or a 7472 meter: every feeder at once on
// seven tab pages (All, Simple, Total, R, S, T, Min Max). The sheet reads no
// registers and sends nothing; it builds the tabs, hands each page its device
// and lays the tab control out as the page's one block. The two
// models' sheets (CDlgStatusAllORVA7460_Sheet, CDlgStatusAllORVA7472_Sheet)
// differ only in their page kind and their pages' data.
#include <vector>

#include "app/device_page.h"
#include "views/meter_status/status_all_7460_model.h"

class CDlgStatusAllORVA74xx_Page;
class QTabWidget;

class CDlgStatusAllORVA74xx_Sheet : public CDevicePage {
  Q_OBJECT

 public:
  ~CDlgStatusAllORVA74xx_Sheet() override;

  kdw::meter_status::MeterModel Model() const { return model_; }
  QTabWidget* Tabs() const { return tabs_; }
  // The pages in tab order.
  const std::vector<CDlgStatusAllORVA74xx_Page*>& Pages() const { return pages_; }
  CDlgStatusAllORVA74xx_Page* Page(kdw::meter_status::Page7460 kind) const;

 protected:
  CDlgStatusAllORVA74xx_Sheet(kdw::meter_status::MeterModel model, int viewType, QWidget* parent);
  // The tab control is the page's one block, as on the 7240's sheet.
  bool OnCreatePage() override;

 private:
  kdw::meter_status::MeterModel model_;
  QTabWidget* tabs_ = nullptr;
  std::vector<CDlgStatusAllORVA74xx_Page*> pages_;
};
