#include "app/device_page.h"

#include <QApplication>
#include <QMdiArea>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>

#include "app/document.h"
#include "comm/frame_state.h"
#include "controls/widgets/page_layout.h"

void kdw::PaintWhite(QWidget* widget) {
  // The palette passes on to every child control.
  QPalette white = widget->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Button, Qt::white);
  widget->setPalette(white);
  widget->setAutoFillBackground(true);
}

QRect kdw::TabPageRect(const QTabWidget* tabs) {
  const auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (tabs->isVisible() && stack) return stack->geometry();
  // A tab control not shown yet places its parts only when it shows: ask
  // the style where they will go.
  QStyleOptionTabWidgetFrame option;
  option.initFrom(tabs);
  option.lineWidth = tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
  option.shape = tabs->tabBar()->shape();
  QSize bar = tabs->tabBar()->sizeHint();
  if (tabs->usesScrollButtons()) bar.setWidth(std::min(bar.width(), tabs->width()));
  option.tabBarSize = bar;
  option.rect = tabs->rect();
  option.tabBarRect = tabs->style()->subElementRect(QStyle::SE_TabWidgetTabBar, &option, tabs);
  return tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, tabs);
}

QSize kdw::TabPageArea(const QTabWidget* tabs) { return TabPageRect(tabs).size(); }

CDevicePage::CDevicePage(int viewType, QWidget* parent)
    : QWidget(parent), device_(Frame().SelectedDevice), viewType_(viewType) {
  if (device_ >= 0 && device_ < kMaxDevices) feeder_ = Frame().SelectedFeeder[device_];
  kdw::PaintWhite(this);
}

CDevicePage::~CDevicePage() {
  // A page whose creation failed never entered the table: it clears nothing.
  // Another page of the same slot (New Window) may hold it now.
  if (registered_ && document_ && document_->View(device_, viewType_) == this)
    document_->SetView(device_, viewType_, nullptr);
}

void CDevicePage::MoveToDevice(int device) {
  device_ = device;
  for (QObject* part : findChildren<QObject*>()) {
    if (part->metaObject()->indexOfProperty("pageDevice") >= 0) part->setProperty("pageDevice", device);
  }
}

kdw::PageLayout* CDevicePage::Layout() const { return qobject_cast<kdw::PageLayout*>(layout()); }

namespace {

// The room a page may open with: the MDI area's (or the screen's) less
// the frame around a page.
QSize PageArea(const QWidget* page) {
  const QSize frame = QSize(700, 550) - CDevicePage::DefaultPageSize();
  for (const QWidget* w = page->parentWidget(); w; w = w->parentWidget())
    if (const auto* area = qobject_cast<const QMdiArea*>(w)) return area->viewport()->size() - frame;
  const QScreen* screen = page->screen() ? page->screen() : QApplication::primaryScreen();
  return (screen ? screen->availableGeometry().size() : QSize(1280, 900)) - frame;
}

}  // namespace

QSize CDevicePage::ContentSize() const {
  const kdw::PageLayout* layout = Layout();
  if (!layout) return {};
  const int least = layout->LeastWidth();
  return QSize(least, layout->LeastHeightForWidth(std::max(least, OpeningSize().width())));
}

QSize CDevicePage::OpeningSize() const {
  const kdw::PageLayout* layout = Layout();
  return layout ? layout->OpeningSize(PageArea(this)) : DefaultPageSize();
}

QSize CDevicePage::DefaultPageSize() {
  QStyle* style = QApplication::style();
  const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  const int title = style->pixelMetric(QStyle::PM_TitleBarHeight);
  return QSize(700 - 2 * frame, 550 - title - frame);
}

bool CDevicePage::Create(std::shared_ptr<CORVA_DedodudDoc> document, int templateIndex) {
  document_ = std::move(document);
  templateIndex_ = templateIndex;
  if (!OnCreatePage()) return false;
  // Every page's blocks are placed by its page layout, which gives the page
  // its sizes; the scroller fits the page to its view. A page with nothing
  // to place has an empty one.
  if (!Layout()) new kdw::PageLayout(this);
  if (viewType_ >= 0 && document_ && CORVA_DedodudDoc::InTable(device_, viewType_)) {
    document_->SetView(device_, viewType_, this);
    registered_ = true;
  }
  return true;
}

CDevicePageScroller::CDevicePageScroller(CDevicePage* page, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // The page's controls take the focus, never the scroller itself.
  setFocusPolicy(Qt::NoFocus);
  // The page is sized by FitPage.
  setWidgetResizable(false);
  kdw::PaintWhite(this);
  setWidget(page);
  FitPage();
}

void CDevicePageScroller::FitPage() {
  CDevicePage* page = Page();
  const kdw::PageLayout* layout = page ? page->Layout() : nullptr;
  if (!layout) return;
  const QSize view = maximumViewportSize();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int least = layout->LeastWidth();
  const int wide = std::max(least, layout->WideWidth());
  // Sideways only where a block alone is wider than the view: then every
  // block has its whole width.
  bool across = view.width() < least;
  int width = across ? wide : view.width();
  int height = view.height() - (across ? bar : 0);
  if (height < layout->LeastHeightForWidth(width)) {
    // Down: the vertical bar takes its width, and every block has its
    // whole height.
    if (!across) {
      width = view.width() - bar;
      if (width < least) {
        across = true;
        width = wide;
        height -= bar;
      }
    }
    height = std::max(height, layout->WholeHeightForWidth(width));
  }
  if (page->size() != QSize(width, height)) page->resize(width, height);
}

CDevicePage* CDevicePageScroller::Page() const { return qobject_cast<CDevicePage*>(widget()); }

bool CDevicePageScroller::eventFilter(QObject* watched, QEvent* event) {
  // A page whose blocks changed (a grid's rows, a picture shown or hidden)
  // is fitted again.
  if (event->type() == QEvent::LayoutRequest && watched == widget() && Page()) {
    const bool done = QScrollArea::eventFilter(watched, event);
    FitPage();
    return done;
  }
  return QScrollArea::eventFilter(watched, event);
}

bool CDevicePageScroller::focusNextPrevChild(bool next) {
  // The focus leaves a control that was just hidden or disabled (a Search
  // button giving way to its Cancel, a button disabled while its work
  // runs): the next control takes it without scrolling the page there, so
  // the operator keeps the part of the page he was working in. Tab and
  // Shift+Tab still bring the control they reach into view.
  const QWidget* before = QApplication::focusWidget();
  if (before && (!before->isVisible() || !before->isEnabled())) return QWidget::focusNextPrevChild(next);
  return QScrollArea::focusNextPrevChild(next);
}

void CDevicePageScroller::resizeEvent(QResizeEvent* event) {
  FitPage();
  QScrollArea::resizeEvent(event);
  // A page's charts keep to what the view shows at once: a view that
  // changed places them again, even where the page kept its size.
  if (CDevicePage* page = Page())
    for (QWidget* w : page->findChildren<QWidget*>())
      if (auto* layout = qobject_cast<kdw::PageLayout*>(w->layout()); layout && w->isVisible()) {
        layout->invalidate();
        layout->activate();
      }
}

QSize CDevicePageScroller::sizeHint() const {
  const CDevicePage* page = Page();
  return page ? page->OpeningSize() : QScrollArea::sizeHint();
}
