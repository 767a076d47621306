#include "app/child_frame.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionTitleBar>

#include <algorithm>
#include <cmath>

#include "app/device_page.h"
#include "controls/widgets/window_title.h"

int ChildFrameWidth = 0;
int ChildFrameHeight = 0;
QString ChildFrameTitle;

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setStyle(ChildFrameStyleOf(QApplication::style()));
  kdw::SetWindowTitleText(this, ChildFrameTitle);
}

CDevicePage* CChildFrame::Page() const {
  auto* scroller = qobject_cast<CDevicePageScroller*>(widget());
  return scroller ? scroller->Page() : nullptr;
}

void CChildFrame::SetPage(CDevicePage* page) { setWidget(new CDevicePageScroller(page)); }

QSize CChildFrame::FrameSizeFor(QSize content, QSize opening, QSize area) {
  // The frame's title bar and borders: what a frame of the opener's size
  // leaves to its page.
  const QSize opener(700, 550);
  const QSize frame = opener - CDevicePage::DefaultPageSize();
  QSize size = opening.expandedTo(content) + frame;
  // Where the area cuts the page's content, the page scrolls: its scroll
  // bar takes room across, which the frame adds where the area has it.
  const int bar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (content.width() + frame.width() > area.width()) size.rheight() += bar;
  if (content.height() + frame.height() > area.height()) size.rwidth() += bar;
  return size;
}

namespace {

int CascadeStep(const QWidget* frame) {
  const QStyle* style = frame->style();
  return style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame) +
         style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
}

}  // namespace

// The frame opens inside the visible part of the MDI area, one title bar
// below and to the right of the page opened before it, and starts again at
// the top left when it would not fit there. It opens at the opener's size,
// or larger where its page's controls need more room, as far as the area
// leaves; a small area gets as much of the size as fits.
void CChildFrame::ApplyFrameSize() {
  QSize size = ChildFrameWidth > 0 && ChildFrameHeight > 0
                   ? QSize(ChildFrameWidth, ChildFrameHeight)
                   : this->size();
  QMdiArea* area = mdiArea();
  if (!area) {
    resize(size);
    return;
  }
  // Before the main window shows, the area has no size of its own yet.
  const QRect visible = area->viewport()->rect();
  const bool bounded = area->isVisible() && !visible.isEmpty();
  if (bounded && Page()) size = size.expandedTo(FrameSizeFor(Page()->ContentSize(), Page()->OpeningSize(), visible.size()));
  if (bounded) size = size.boundedTo(visible.size());

  QMdiSubWindow* previous = nullptr;
  for (QMdiSubWindow* child : area->subWindowList(QMdiArea::CreationOrder))
    if (child != this) previous = child;
  QPoint pos = visible.topLeft();
  if (previous && !previous->isMinimized() && !previous->isMaximized()) {
    const int step = CascadeStep(this);
    pos = previous->pos() + QPoint(step, step);
    if (bounded && !visible.contains(QRect(pos, size))) pos = visible.topLeft();
  }
  setGeometry(QRect(pos, size));
}


namespace {

// Blank kept before a title and after it in the cascade.
constexpr int kTitlePad = 4;

QStyleOptionTitleBar TitleBarOption(const QMdiSubWindow* frame, int width) {
  QStyleOptionTitleBar bar;
  bar.initFrom(frame);
  bar.subControls = QStyle::SC_All;
  bar.titleBarFlags = frame->windowFlags();
  bar.titleBarState = frame->windowState();
  bar.text = kdw::WindowTitleText(frame);   // as the title bar shows it
  bar.rect = QRect(0, 0, width, frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, frame));
  return bar;
}

QFont TitleFont() { return QApplication::font("QMdiSubWindowTitleBar"); }

// The child frames' look: the application's, with the title at the left of
// the title bar, so that cascaded frames keep their titles in view.
class ChildFrameStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option);
    if (control != CC_TitleBar || !bar || bar->text.isEmpty()) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    QStyleOptionTitleBar untitled(*bar);
    untitled.text.clear();
    QProxyStyle::drawComplexControl(control, &untitled, painter, widget);
    const QRect text =
        subControlRect(CC_TitleBar, bar, SC_TitleBarLabel, widget).adjusted(kTitlePad, 0, -kTitlePad, 0);
    const bool active = bar->titleBarState & State_Active;
    painter->save();
    painter->setPen(active ? bar->palette.color(QPalette::Active, QPalette::HighlightedText)
                           : bar->palette.color(QPalette::Inactive, QPalette::WindowText));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(bar->text, Qt::ElideRight, text.width()));
    painter->restore();
  }
};

}  // namespace

QStyle* ChildFrameStyleOf(QStyle* applicationStyle) {
  static QPointer<ChildFrameStyle> style;
  const QString name = applicationStyle ? applicationStyle->name() : QString();
  if (!style || (!name.isEmpty() && style->baseStyle()->name() != name)) {
    style = new ChildFrameStyle(QStyleFactory::create(name));
    style->setParent(qApp);
  }
  return style;
}

QRect ChildFrameTitleTextRect(const QMdiSubWindow* frame) {
  // From the left of the caption's label, as the child frames' look draws it.
  const QStyleOptionTitleBar bar = TitleBarOption(frame, frame->width());
  const QRect room = frame->style()
                         ->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, frame)
                         .adjusted(kTitlePad, 0, -kTitlePad, 0);
  const QString shown = QFontMetrics(TitleFont()).elidedText(bar.text, Qt::ElideRight, room.width());
  const int advance = int(std::ceil(QFontMetricsF(TitleFont()).horizontalAdvance(shown)));
  return QRect(room.topLeft(), QSize(std::clamp(advance, 0, std::max(0, room.width())), room.height()));
}

namespace {

// Where the title text of a frame ends, from its left edge, with a blank
// after it, when the frame is wide enough for the whole title.
int TitleEnd(const QMdiSubWindow* frame) {
  const QStyleOptionTitleBar bar = TitleBarOption(frame, 100000);
  const QRect label = frame->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, frame);
  return label.left() + 2 * kTitlePad + int(std::ceil(QFontMetricsF(TitleFont()).horizontalAdvance(bar.text)));
}

struct CascadeLayout {
  QSize size;
  int rows = 1;        // title bars one below the other in a column
  int columns = 1;     // columns side by side
  int dx = 0;          // the step to the right from one row to the next
  int columnStep = 0;  // from one column to the next
};

// The layout of `count` frames in an area of the size `area`: each one title
// bar (`step`) below the one before, and dx to its right; a column holds as
// many as the area's height leaves room for, the next column starts far
// enough to the right that the titles of the column before stay in view
// (`titleEnd` of each). The frames keep at least `least`; when that many
// title bars do not fit at that size, they get smaller, down to half the
// area, and beyond what that holds the cascade starts again at the top left.
CascadeLayout LayoutCascade(int count, QSize area, QSize least, int step, int titleEnd) {
  step = std::max(1, step);
  const QSize half(std::min(least.width(), area.width() / 2), std::min(least.height(), area.height() / 2));
  auto rowsFor = [&](int height) { return std::max(1, (area.height() - height) / step + 1); };
  auto titleFor = [&](int width) { return std::clamp(titleEnd, 1, std::max(1, width)); };
  auto columnsFor = [&](int width) { return std::max(1, (area.width() - width) / titleFor(width) + 1); };

  CascadeLayout layout;
  constexpr int kSizes = 16;
  for (int k = 0; k <= kSizes; ++k) {
    layout.size = QSize(least.width() - (least.width() - half.width()) * k / kSizes,
                        least.height() - (least.height() - half.height()) * k / kSizes);
    layout.rows = rowsFor(layout.size.height());
    layout.columns = columnsFor(layout.size.width());
    if (layout.rows * layout.columns >= count) break;
  }
  if (layout.rows * layout.columns >= count) {
    // As few columns as hold them, the rows shared out evenly.
    layout.rows = std::min(layout.rows, count);
    layout.columns = (count + layout.rows - 1) / layout.rows;
    layout.rows = (count + layout.columns - 1) / layout.columns;
  }
  const int title = titleFor(layout.size.width());
  const int room = area.width() - layout.size.width();
  if (layout.rows > 1)
    layout.dx = std::clamp((room - (layout.columns - 1) * title) / (layout.columns * (layout.rows - 1)), 0, step);
  if (layout.columns > 1)
    layout.columnStep = (room - (layout.rows - 1) * layout.dx) / (layout.columns - 1);
  // What the cascade leaves over goes to the frames.
  if (layout.columns == 1)
    layout.size.setWidth(std::max(layout.size.width(), area.width() - (layout.rows - 1) * layout.dx));
  layout.size.setHeight(std::max(layout.size.height(), area.height() - (layout.rows - 1) * step));
  return layout;
}

}  // namespace

namespace {

// The pages Cascade and Tile lay out, in the order they were opened: every
// shown page that is not an icon. The icons are lined up first, and a
// maximised page comes back to its own size, as on the desktop (the area
// leaves its maximised mode with it).
QList<QMdiSubWindow*> FramesToLayOut(QMdiArea* area) {
  QList<QMdiSubWindow*> frames;
  for (QMdiSubWindow* frame : area->subWindowList(QMdiArea::CreationOrder))
    if (!frame->isMinimized() && !frame->isHidden()) frames << frame;
  ArrangeIconicChildFrames(area);
  for (QMdiSubWindow* frame : frames)
    if (frame->isMaximized()) frame->showNormal();
  return frames;
}

}  // namespace

void CascadeChildFrames(QMdiArea* area) {
  const QList<QMdiSubWindow*> frames = FramesToLayOut(area);
  if (frames.isEmpty()) return;

  // The pages step down above the minimised pages' icons.
  const QRect visible = ChildFrameArrangeArea(area);
  const int step = CascadeStep(frames.first());
  // The least size of a frame: the opener's, or three quarters of an area
  // too small for it (so that the title bars still step).
  QSize least(ChildFrameWidth > 0 ? ChildFrameWidth : 700, ChildFrameHeight > 0 ? ChildFrameHeight : 550);
  if (least.width() > visible.width()) least.setWidth(visible.width() * 3 / 4);
  if (least.height() > visible.height()) least.setHeight(visible.height() * 3 / 4);
  int titleEnd = 0;
  for (QMdiSubWindow* frame : frames) titleEnd = std::max(titleEnd, TitleEnd(frame));

  const CascadeLayout layout = LayoutCascade(int(frames.size()), visible.size(), least, step, titleEnd);
  const int places = layout.rows * layout.columns;
  for (int i = 0; i < frames.size(); ++i) {
    const int slot = i % places;
    const int column = slot / layout.rows, row = slot % layout.rows;
    const QPoint at(column * layout.columnStep + row * layout.dx, row * step);
    frames[i]->setGeometry(QRect(visible.topLeft() + at, layout.size));
  }
  // The area keeps its active frame on top: the last one becomes active
  // first, then each is raised in turn.
  area->setActiveSubWindow(frames.last());
  for (QMdiSubWindow* frame : frames) frame->raise();
}

// --- the minimised frames' icons ----------------------------------------------

namespace {

QList<QMdiSubWindow*> IconicFrames(const QMdiArea* area) {
  QList<QMdiSubWindow*> icons;
  for (QMdiSubWindow* frame : area->subWindowList(QMdiArea::CreationOrder))
    if (frame->isMinimized() && !frame->isHidden()) icons << frame;
  return icons;
}

// How the icons line up: as many side by side as the area's width holds
// (at least one), in rows from the bottom up.
struct IconRows {
  int perRow = 1;
  int rows = 0;
  QSize step;
};

IconRows LayoutIcons(const QList<QMdiSubWindow*>& icons, const QRect& visible) {
  IconRows layout;
  if (icons.isEmpty()) return layout;
  for (const QMdiSubWindow* icon : icons) layout.step = layout.step.expandedTo(icon->size());
  layout.step = layout.step.expandedTo(QSize(1, 1));
  layout.perRow = std::max(1, visible.width() / layout.step.width());
  layout.rows = (int(icons.size()) + layout.perRow - 1) / layout.perRow;
  return layout;
}

}  // namespace

void ArrangeIconicChildFrames(QMdiArea* area) {
  const QList<QMdiSubWindow*> icons = IconicFrames(area);
  if (icons.isEmpty()) return;
  const QRect visible = area->viewport()->rect();
  const IconRows layout = LayoutIcons(icons, visible);
  for (int i = 0; i < icons.size(); ++i) {
    const int row = i / layout.perRow, column = i % layout.perRow;
    const QPoint at(visible.left() + column * layout.step.width(),
                    visible.bottom() + 1 - (row + 1) * layout.step.height());
    icons[i]->move(at);
    icons[i]->raise();
  }
  // A maximised page keeps the whole area: the icons wait under it, in
  // line, for when it is restored.
  for (QMdiSubWindow* frame : area->subWindowList(QMdiArea::StackingOrder))
    if (frame->isMaximized() && !frame->isHidden()) frame->raise();
}

QRect ChildFrameArrangeArea(const QMdiArea* area) {
  QRect visible = area->viewport()->rect();
  const IconRows layout = LayoutIcons(IconicFrames(area), visible);
  const int iconsHeight = layout.rows * layout.step.height();
  // The icons' rows stay free, unless they would leave the pages no room.
  if (iconsHeight > 0 && iconsHeight < visible.height()) visible.setBottom(visible.bottom() - iconsHeight);
  return visible;
}

void TileChildFrames(QMdiArea* area) {
  const QList<QMdiSubWindow*> frames = FramesToLayOut(area);
  if (frames.isEmpty()) return;
  const QRect free = ChildFrameArrangeArea(area);
  // As near a square of columns and rows as the count allows; the last
  // row's frames share its whole width.
  const int n = int(frames.size());
  const int columns = std::max(1, int(std::ceil(std::sqrt(double(n)))));
  const int rows = (n + columns - 1) / columns;
  for (int i = 0; i < n; ++i) {
    const int row = i / columns, column = i % columns;
    const int inRow = row == rows - 1 ? n - row * columns : columns;
    const int left = free.left() + free.width() * column / inRow;
    const int right = free.left() + free.width() * (column + 1) / inRow;
    const int top = free.top() + free.height() * row / rows;
    const int bottom = free.top() + free.height() * (row + 1) / rows;
    frames[i]->setGeometry(left, top, std::max(1, right - left), std::max(1, bottom - top));
  }
}
