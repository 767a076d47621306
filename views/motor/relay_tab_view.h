#pragma once
// A relay view made of tab pages: the tab control is the view's one block
// and takes its room; each tab page lays its own blocks out in the room
// under the tab row. The view itself reads nothing and sends nothing; its
// pages do that for the view's device.
#include "app/device_page.h"

class QTabWidget;

class CRelayTabView : public CDevicePage {
  Q_OBJECT

 public:
  ~CRelayTabView() override;

  QTabWidget* Tabs() const { return tabs_; }

 protected:
  CRelayTabView(int viewType, QWidget* parent);

  bool OnCreatePage() final;

  // Makes the view's pages, children of `tabs`, and adds them as its tabs.
  virtual void CreatePages(int device, QTabWidget* tabs) = 0;

 private:
  QTabWidget* tabs_ = nullptr;
};
