#include "app/child_frame.h"

#include <QMdiArea>
#include <QStyle>

#include "app/device_page.h"

int ChildFrameWidth = 0;
int ChildFrameHeight = 0;
QString ChildFrameTitle;

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ChildFrameTitle);
}

CDevicePage* CChildFrame::Page() const {
  auto* scroller = qobject_cast<CDevicePageScroller*>(widget());
  return scroller ? scroller->Page() : nullptr;
}

void CChildFrame::SetPage(CDevicePage* page) { setWidget(new CDevicePageScroller(page)); }

namespace {

int CascadeStep(const QWidget* frame) {
  const QStyle* style = frame->style();
  return style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame) +
         style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
}

}  // namespace

// The frame opens inside the visible part of the MDI area, one title bar
// below and to the right of the page opened before it, and starts again at
// the top left when it would not fit there. A small area gets as much of the
// size as fits.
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

void CascadeChildFrames(QMdiArea* area) {
  QList<QMdiSubWindow*> frames;
  for (QMdiSubWindow* frame : area->subWindowList(QMdiArea::CreationOrder))
    if (!frame->isMinimized() && !frame->isMaximized() && !frame->isHidden()) frames << frame;
  if (frames.isEmpty()) return;
  const QRect visible = area->viewport()->rect();
  const int step = CascadeStep(frames.first());
  // The least size of a frame: the opener's, or three quarters of an area
  // too small for it (so that the title bars still step).
  QSize opening(ChildFrameWidth > 0 ? ChildFrameWidth : 700, ChildFrameHeight > 0 ? ChildFrameHeight : 550);
  if (opening.width() > visible.width()) opening.setWidth(visible.width() * 3 / 4);
  if (opening.height() > visible.height()) opening.setHeight(visible.height() * 3 / 4);
  // How many frames one run of the cascade holds, and the room they leave.
  const int room = std::min(visible.width() - opening.width(), visible.height() - opening.height());
  const int perRun = std::max(1, std::min(int(frames.size()), room / std::max(1, step) + 1));
  const QSize size = opening.expandedTo(visible.size() - QSize(step, step) * (perRun - 1));
  for (int i = 0; i < frames.size(); ++i) {
    const int offset = (i % perRun) * step;
    frames[i]->setGeometry(QRect(visible.topLeft() + QPoint(offset, offset), size));
    frames[i]->raise();
  }
  area->setActiveSubWindow(frames.last());
}
