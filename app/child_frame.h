#pragma once
// The MDI child window around one device page.
#include <QMdiSubWindow>
#include <QString>

class CDevicePage;
class QMdiArea;
class QStyle;

// Size and caption of the next child frame; the opener sets them just before
// a page is created and they persist between openings.
extern int ChildFrameWidth;    // 700 whenever the opener runs (0 before)
extern int ChildFrameHeight;   // 550 whenever the opener runs (0 before)
extern QString ChildFrameTitle;

class CChildFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  // Takes its size and caption from ChildFrameWidth, ChildFrameHeight and
  // ChildFrameTitle; the document's name never goes into the caption.
  explicit CChildFrame(QWidget* parent = nullptr);

  CDevicePage* Page() const;
  // Puts the page into the frame, inside the scroller that lets a page
  // larger than the frame scroll.
  void SetPage(CDevicePage* page);
  // Sets the size of the next frame and places it inside the visible area,
  // cascaded from the page opened before it; called after the frame joined
  // the MDI area.
  void ApplyFrameSize();
  // The size of a frame showing a page of `content` size at its `opening`
  // size in an area of `area` size: the page, the frame's title bar and
  // borders, and the page's scroll bars where the area cuts its content.
  static QSize FrameSizeFor(QSize content, QSize opening, QSize area);
};

// Window > Cascade: a maximised frame is restored first; then the frames
// that are not minimised, in the order they were opened, step one title bar
// below each other (and to the right as far as the area leaves room), in
// columns side by side when the area's height does not hold them all, each
// column far enough right that every title of the column before stays in
// view. Each frame keeps at least the opener's size (three quarters of an
// area too small for it) and gets larger when the area leaves more room;
// when that many title bars do not fit at that size the frames get smaller,
// down to half the area, and beyond what that holds the cascade starts again
// at the top left. The last frame ends active, on top.
void CascadeChildFrames(QMdiArea* area);

// Window > Tile: the frames that are not minimised (a maximised one restored
// first), in the order they were opened, in as many columns as the square
// root of their count rounded up, row by row, sharing out the room above the
// icons; the frames of a last row that is not full share its whole width.
void TileChildFrames(QMdiArea* area);

// Window > Arrange Icons: the minimised frames, in the order they were
// opened, side by side along the bottom of the area from the left, in further
// rows above when one row does not hold them. Nothing else moves.
void ArrangeIconicChildFrames(QMdiArea* area);

// The part of the area that Cascade and Tile share out: the visible area
// above the rows of the minimised frames' icons, so that the icons stay in
// view (the whole visible area when no frame is minimised).
QRect ChildFrameArrangeArea(const QMdiArea* area);

// Where a frame's title text stands in its title bar (frame coordinates):
// the child frames show their titles from the left, as a desktop does.
QRect ChildFrameTitleTextRect(const QMdiSubWindow* frame);

// The look of the child frames: the application style `applicationStyle`
// with the title at the left of the title bar (one shared object).
QStyle* ChildFrameStyleOf(QStyle* applicationStyle);
