#pragma once
// A relay view made of tab pages: the tab row fills the view, and each page
// lays its grids out in the room under the tab row. The view itself reads
// nothing and sends nothing; its pages do that for the view's device.
#include "app/device_page.h"

class QTabWidget;

class CRelayTabView : public CDevicePage {
  Q_OBJECT

 public:
  ~CRelayTabView() override;

  QTabWidget* Tabs() const { return tabs_; }
  bool PagesCreated() const { return pagesCreated_; }

  // Lays the tabs and the pages out for a view of width x height; nothing
  // before the pages exist.
  void LayOut(int width, int height);

 protected:
  // The pages end this far above the view's bottom (the tab row).
  static constexpr int kTabRowHeight = 25;

  CRelayTabView(int viewType, QWidget* parent);

  bool OnCreatePage() final;
  void resizeEvent(QResizeEvent* event) override;

  // Makes the view's pages, children of `tabs`, and adds them as its tabs.
  virtual void CreatePages(int device, QTabWidget* tabs) = 0;
  // Lays the pages out in a view of width x height.
  virtual void LayOutPages(int width, int height) = 0;

 private:
  bool pagesCreated_ = false;
  QTabWidget* tabs_ = nullptr;
};
