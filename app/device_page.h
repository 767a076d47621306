#pragma once
// The base of every device page (an MDI child's view).
//
// The page-registration rule: when a page is created it takes the device
// selected in the tree (SelectedDevice) as its device for its whole life,
// together with its own page kind (ViewType) and the device's SelectedFeeder
// of that moment (the feeder a feeder page shows, whatever the tree selects
// later); once its creation has succeeded it enters itself in its document's
// OpenViewTable at (device, ViewType); when it is destroyed it clears that
// slot again, if the slot still holds it, so the tree opens a fresh page next
// time. When the device list changes, a page follows its device to the
// device's new position (MoveToDevice). Pages are drawn on white.
//
// The parts of a page that keep their device's position of their own (tab
// pages, dialogs of the page) declare it as the property "pageDevice", so
// that they move with the page.
#include <memory>

#include <QScrollArea>
#include <QWidget>

class CORVA_DedodudDoc;
class QTabWidget;

namespace kdw {
class PageLayout;
// Paints a page, tab page or dialog and every control on it on white.
void PaintWhite(QWidget* widget);
// The area of the tab pages of `tabs` at its present geometry (a tab page
// not shown yet keeps another size of its own until it shows).
QSize TabPageArea(const QTabWidget* tabs);
// Where the tab pages of `tabs` lie in it.
QRect TabPageRect(const QTabWidget* tabs);
}  // namespace kdw

class CDevicePage : public QWidget {
  Q_OBJECT

 public:
  // viewType: the slot under which the page enters itself; -1 for the few
  // page kinds that never enter the table.
  explicit CDevicePage(int viewType, QWidget* parent = nullptr);
  ~CDevicePage() override;

  int DeviceIndex() const { return device_; }
  // The feeder the page was opened for (the device's SelectedFeeder when the
  // page was made): a feeder page shows this one for its whole life.
  int Feeder() const { return feeder_; }
  // Binds the page, and every part of it that declares "pageDevice", to the
  // position its device now has in the list (the list changed). The caller
  // moves the document's table with it.
  void MoveToDevice(int device);
  int ViewType() const { return viewType_; }
  // The ViewType of the template the page was made from (differs from
  // ViewType() for the few kinds that enter themselves under another slot).
  int TemplateIndex() const { return templateIndex_; }
  CORVA_DedodudDoc* Document() const { return document_.get(); }
  const std::shared_ptr<CORVA_DedodudDoc>& SharedDocument() const { return document_; }
  bool IsRegistered() const { return registered_; }

  // Run by the opener right after construction: the page joins the document,
  // runs its own creation step and, when that succeeds, enters itself in the
  // table. False when the page's creation failed (the page is then deleted
  // without touching any slot).
  bool Create(std::shared_ptr<CORVA_DedodudDoc> document, int templateIndex);

  // The least size the page's blocks need (its content size): their least
  // width, and their least height at the width the page opens with. A
  // window smaller than that scrolls the page (see CDevicePageScroller).
  QSize ContentSize() const;
  // The size the page opens with: as large as its blocks need, up to the
  // page area of its window's MDI area (or of the screen).
  virtual QSize OpeningSize() const;
  // The page's PageLayout, which places its blocks (every page has one once
  // it is created).
  kdw::PageLayout* Layout() const;
  // The size a page gets inside a child frame of the opener's 700 x 550.
  static QSize DefaultPageSize();

 protected:
  // The page's own creation step; false fails the creation.
  virtual bool OnCreatePage() { return true; }

 private:
  friend class CDevicePageScroller;

  int device_;
  int feeder_ = 0;
  int viewType_;
  int templateIndex_ = -1;
  bool registered_ = false;
  std::shared_ptr<CORVA_DedodudDoc> document_;
};

// The scrolling window around one page, the child frame's own widget: the
// page fills it when it is at least the page's content size, and scrolls
// inside it when it is smaller (in either direction on its own).
class CDevicePageScroller : public QScrollArea {
  Q_OBJECT

 public:
  explicit CDevicePageScroller(CDevicePage* page, QWidget* parent = nullptr);
  CDevicePage* Page() const;
  QSize sizeHint() const override;
  // Sizes a page laid out by a PageLayout to the scroller's view: the
  // view's size where it holds the blocks' least size; wider, with every
  // block at its whole width, where it is narrower than the widest block's
  // least width; taller, with every block at its whole height, where it is
  // lower than their least height. A page so never scrolls in a direction
  // in which one of its grids scrolls.
  void FitPage();

 protected:
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};
