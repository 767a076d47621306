#pragma once
// The MDI child window around one device page.
#include <QMdiSubWindow>
#include <QString>

class CDevicePage;
class QMdiArea;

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
};

// Window > Cascade: the frames that are neither minimised nor maximised, in
// the order they were opened, one title bar below and to the right of each
// other from the top left of the visible area, each at the opener's size
// (three quarters of an area too small for it) and larger when the area
// leaves more room than the cascade needs; a cascade that would leave the
// area starts again at the top left.
void CascadeChildFrames(QMdiArea* area);
