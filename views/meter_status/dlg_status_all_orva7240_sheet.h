#pragma once
// The 7240 "Status All" sheet (page kind 25): every feeder of one 7240 meter
// at once, on six tab pages, or seven when the device's view mode is Simple
// (the Simple Data page). The view mode is read once, when the sheet opens.
#include <vector>

#include "app/device_page.h"

class CDlgStatusAllORVA7240_Page;
class QTabWidget;

class CDlgStatusAllORVA7240_Sheet : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 25;

  explicit CDlgStatusAllORVA7240_Sheet(QWidget* parent = nullptr);
  ~CDlgStatusAllORVA7240_Sheet() override;

  int ViewModeCopy() const { return viewMode_; }
  QTabWidget* Tabs() const { return tabs_; }
  // The pages in tab order.
  const std::vector<CDlgStatusAllORVA7240_Page*>& Pages() const { return pages_; }

 protected:
  // The tab control is the page's one block: it takes the page's room, and
  // each tab page lays its two grids out in what it gets.
  bool OnCreatePage() override;

 private:
  int viewMode_ = 0;
  QTabWidget* tabs_ = nullptr;
  std::vector<CDlgStatusAllORVA7240_Page*> pages_;
};
