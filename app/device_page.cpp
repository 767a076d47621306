#include "app/device_page.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "app/document.h"
#include "comm/frame_state.h"
#include "controls/grid/GridRoom.h"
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

namespace {

// Room left beyond the outermost control, as the forms keep to their edge.
constexpr int kContentMargin = 8;

// `size`, wider or taller wherever `extent` reaches beyond it.
QSize ReachingControls(QSize size, const QRect& extent) {
  if (extent.right() >= size.width()) size.setWidth(extent.right() + 1 + kContentMargin);
  if (extent.bottom() >= size.height()) size.setHeight(extent.bottom() + 1 + kContentMargin);
  return size;
}

// Controls whose children are their own parts (scroll bars, editors, arrows),
// never controls of the page.
bool IsWholeControl(const QWidget* w) {
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QTabBar*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QLineEdit*>(w);
}

// A grid and where it lies in the page.
using GridPlaces = std::vector<std::pair<const CGridCtrl*, QRect>>;

// `origin`: where `parent` lies in the page. A tab page lies where its tab
// control will put it (a tab control not shown yet has not placed it).
// `grids`, when given, gets every grid counted and its place.
void UniteControls(const QWidget* parent, QPoint origin, QRect& extent, GridPlaces* grids = nullptr) {
  // A tab page hides while another tab shows; any other control hidden by
  // a call is hidden on purpose (before the page first shows every control
  // counts as hidden).
  const auto* stack = qobject_cast<const QStackedWidget*>(parent);
  const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !stack) continue;
    // Every tab page takes the tab control's page area; one that is not
    // shown keeps the size it had when it last showed.
    const QRect page = tabs ? kdw::TabPageRect(tabs) : QRect();
    const QPoint at = tabs ? origin - stack->pos() + page.topLeft() : origin + w->pos();
    extent |= QRect(at, tabs ? page.size() : w->size());
    if (auto* grid = qobject_cast<const CGridCtrl*>(w); grid && grids) grids->push_back({grid, QRect(at, w->size())});
    // A tab page that is not shown and is larger than the area was laid out
    // for a larger window (maximised): its controls stand where that put
    // them, and are measured again when it shows.
    if (tabs && w != stack->currentWidget() && (w->width() > page.width() || w->height() > page.height()))
      continue;
    // A tab control needs the width of all its tabs, none behind arrows.
    if (auto* t = qobject_cast<const QTabWidget*>(w))
      extent |= QRect(at, QSize(t->tabBar()->sizeHint().width(), 1));
    if (!IsWholeControl(w)) UniteControls(w, at, extent, grids);
  }
}

}  // namespace

int CDevicePage::RowsOfWideGrids() const {
  // A grid's vertical scroll bar stands at its right edge: a grid wider
  // than the page's view at the size a page opens with never shows that bar
  // together with its first columns (the page scrolls sideways to it), so
  // such a grid shows every row, and the page scrolls down to them: one bar
  // each way, both in view. A narrower grid comes into view whole, its bar
  // with it, when the page scrolls to it. A page opens as wide as its
  // content where the screen has the room, and at least at the default
  // size.
  QRect extent;
  GridPlaces grids;
  UniteControls(this, QPoint(0, 0), extent, &grids);
  int view = DefaultPageSize().width();
  if (const QScreen* s = screen()) {
    const int room = s->availableGeometry().width() - (700 - view);
    view = std::max(view, std::min(room, contentSize_.width()));
  }
  int missing = 0;
  for (const auto& [grid, place] : grids)
    if (place.width() > view && grid->GetRowCount() > 0)
      missing = std::max(missing, kdw::HeightForAllRows(*grid, place.width()) - place.height());
  return missing;
}

void CDevicePage::GrowForGridRows() {
  // The pages stretch their grids with their height: a taller page gives
  // them the room; a grid that does not grow with the page is left as it is.
  for (int round = 0; round < 3; ++round) {
    const int missing = RowsOfWideGrids();
    if (missing <= 0) return;
    contentSize_.rheight() += missing;
    LayOutAt(contentSize_);
    if (RowsOfWideGrids() >= missing) {
      contentSize_.rheight() -= missing;
      LayOutAt(contentSize_);
      return;
    }
  }
}

kdw::PageLayout* CDevicePage::Layout() const { return qobject_cast<kdw::PageLayout*>(layout()); }

namespace {

// The scroller around `page`, once it has one.
CDevicePageScroller* ScrollerOf(const QWidget* page) {
  const QWidget* view = page->parentWidget();
  return view ? qobject_cast<CDevicePageScroller*>(view->parentWidget()) : nullptr;
}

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
  if (!layout) return contentSize_;
  const int least = layout->LeastWidth();
  return QSize(least, layout->LeastHeightForWidth(std::max(least, OpeningSize().width())));
}

QSize CDevicePage::OpeningSize() const {
  const kdw::PageLayout* layout = Layout();
  return layout ? layout->OpeningSize(PageArea(this)) : contentSize_;
}

void CDevicePage::GrowToControls() {
  if (Layout()) {
    // The layout measures its blocks whenever they change.
    if (CDevicePageScroller* scroller = ScrollerOf(this)) scroller->FitPage();
    return;
  }
  // Measured with the controls at the content size: a page stretched by a
  // larger window (maximised) has stretched its controls with it, and
  // their extent there says nothing about the room they need.
  const QSize shown = size();
  measuring_ = true;   // the scroller leaves the page at that size meanwhile
  if (shown != contentSize_) LayOutAt(contentSize_);
  const QSize before = contentSize_;
  contentSize_ = ReachingControls(contentSize_, ControlsExtent());
  if (contentSize_ != before) LayOutAt(contentSize_);
  GrowForGridRows();
  measuring_ = false;
  if (contentSize_ != before) setMinimumSize(contentSize_);
  if (size() != shown.expandedTo(contentSize_)) LayOutAt(shown.expandedTo(contentSize_));
}

void CDevicePage::MeasureContentAgain() {
  if (Layout()) {
    if (CDevicePageScroller* scroller = ScrollerOf(this)) scroller->FitPage();
    return;
  }
  measuring_ = true;   // the scroller leaves the page at that size meanwhile
  const QSize designed = StartingSize();
  setMinimumSize(0, 0);   // the page may need less than before
  LayOutAt(designed);
  contentSize_ = ReachingControls(designed, ControlsExtent());
  if (contentSize_ != designed) LayOutAt(contentSize_);
  GrowForGridRows();
  measuring_ = false;
  setMinimumSize(contentSize_);
  const QWidget* view = parentWidget();
  const bool scrolled = view && qobject_cast<const QAbstractScrollArea*>(view->parentWidget());
  LayOutAt((scrolled ? view->size() : size()).expandedTo(contentSize_));
}

QSize CDevicePage::DefaultPageSize() {
  QStyle* style = QApplication::style();
  const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  const int title = style->pixelMetric(QStyle::PM_TitleBarHeight);
  return QSize(700 - 2 * frame, 550 - title - frame);
}

QSize CDevicePage::ShownSize() const {
  // A page in its scroller lies in the scroller's viewport.
  const QWidget* view = parentWidget();
  if (!view || !qobject_cast<const QAbstractScrollArea*>(view->parentWidget()) || measuring_) return size();
  return size().boundedTo(view->size());
}

QSize CDevicePage::StartingSize() const {
  const QSize least = LeastSize();
  return DesignedSize().expandedTo(least.isEmpty() ? DefaultPageSize() : least);
}

QRect CDevicePage::ControlsExtent() const {
  QRect extent;
  UniteControls(this, QPoint(0, 0), extent);
  return extent;
}

void CDevicePage::LayOutAt(QSize size) {
  const QSize old = this->size();
  resize(size);
  // A page not shown yet gets its resize event only when it shows.
  if (!isVisible()) {
    QResizeEvent event(size, old);
    QApplication::sendEvent(this, &event);
  }
}

bool CDevicePage::Create(std::shared_ptr<CORVA_DedodudDoc> document, int templateIndex) {
  document_ = std::move(document);
  templateIndex_ = templateIndex;
  if (!OnCreatePage()) return false;
  if (Layout()) {
    // The layout gives the page its sizes; the scroller fits it to its view.
    contentSize_ = Layout()->minimumSize();
    if (viewType_ >= 0 && document_ && CORVA_DedodudDoc::InTable(device_, viewType_)) {
      document_->SetView(device_, viewType_, this);
      registered_ = true;
    }
    return true;
  }
  // The content size: the designed size (at least the default size, or the
  // least size of a page that shares out its room), wider or taller where
  // controls lie beyond it when the page is laid out at that size.
  const QSize least = LeastSize();
  QSize designed = StartingSize();
  LayOutAt(designed);
  QRect extent = ControlsExtent();
  if (least.isEmpty() && (extent.right() >= designed.width() || designed.width() > DefaultPageSize().width()) &&
      DesignedSize().height() <= 0) {
    // A page wider than its frame shows a horizontal scroll bar there: it
    // keeps to the height left above the bar, so that only one bar shows.
    designed.setHeight(designed.height() - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    LayOutAt(designed);
    extent = ControlsExtent();
  }
  contentSize_ = ReachingControls(designed, extent);
  if (contentSize_ != designed) LayOutAt(contentSize_);
  GrowForGridRows();
  setMinimumSize(contentSize_);
  // A tab page may add or place controls when it first shows.
  for (QTabWidget* tabs : findChildren<QTabWidget*>())
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
      QTimer::singleShot(0, this, [this] { GrowToControls(); });
    });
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
  // A page laid out by a PageLayout is sized by FitPage; any other fills
  // the view down to its content size (its minimum size).
  setWidgetResizable(!page->Layout());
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
  // A page laid out by a PageLayout whose blocks changed (a grid's rows, a
  // picture shown or hidden) is fitted again.
  if (event->type() == QEvent::LayoutRequest && watched == widget() && Page() && Page()->Layout()) {
    const bool done = QScrollArea::eventFilter(watched, event);
    FitPage();
    return done;
  }
  // While the page measures its controls at its content size the scroller
  // does not stretch it back to the window.
  if (event->type() == QEvent::Resize && watched == widget() && Page() && Page()->measuring_) return false;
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
  if (CDevicePage* page = Page(); page && page->Layout())
    for (QWidget* w : page->findChildren<QWidget*>())
      if (auto* layout = qobject_cast<kdw::PageLayout*>(w->layout()); layout && w->isVisible()) {
        layout->invalidate();
        layout->activate();
      }
  if (CDevicePage* page = Page()) page->OnShownSizeChanged();
}

QSize CDevicePageScroller::sizeHint() const {
  const CDevicePage* page = Page();
  if (page && page->Layout()) return page->OpeningSize();
  return page ? page->ContentSize() : QScrollArea::sizeHint();
}
