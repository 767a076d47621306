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
  bool OnCreatePage() override;
  void resizeEvent(QResizeEvent* event) override;
  // As wide as the row of tabs: the grids share out the rest.
  QSize LeastSize() const override;
  // The size at which the grids of the tab shown show every row and column.
  QSize OpeningSize() const override;

 private:
  void LayOut(int width, int height);

  int viewMode_ = 0;
  bool setUp_ = false;
  QTabWidget* tabs_ = nullptr;
  std::vector<CDlgStatusAllORVA7240_Page*> pages_;
};
