#pragma once
// Every top-level window of the program, the main window and every dialog
// alike, opens within the available area of its screen, its frame (title
// bar and borders) included, and comes back within it when the window
// system frames it later, when the area changes or when the window moves to
// another screen. A dialog whose controls need more room than the area has
// shows them in a scrolled area instead, so that every control, its OK and
// CANCEL buttons too, can be reached.
#include <QDialog>
#include <QMargins>
#include <QRect>

class QScrollArea;

namespace kdw {

// `window` made no larger than `area` and moved inside it (an empty area
// leaves it as it is).
QRect FitWithin(const QRect& window, const QRect& area);

// The frame the window system puts around a top-level window: its own once
// it is framed; before that, the widest frame of the other windows shown, as
// this window will most likely get the same; none when no window is framed.
QMargins WindowFrameMargins(const QWidget* window);

// How a window that needs more room than its screen has is made to fit.
enum class TooLarge {
  Shrink,   // made smaller (its own contents scroll or give way)
  Scroll,   // its contents go into a scrolled area
};

// Sizes and places `window` so that its frame lies within the available
// area of its screen (nothing for a maximised, full-screen or minimised
// window). With TooLarge::Scroll, a window whose controls need more than the
// area has their contents into a scrolled area first.
void FitWindowToScreen(QWidget* window, TooLarge tooLarge = TooLarge::Shrink);

// From now on `window` keeps within its screen: fitted each time it shows,
// again once the window system has framed it (or framed it otherwise), and
// when its screen's available area changes or it moves to another screen.
void KeepWindowWithinScreen(QWidget* window, TooLarge tooLarge = TooLarge::Shrink);

// The scrolled area a window's contents were put into because they did not
// fit its screen; null while they fit.
QScrollArea* ContentScroller(const QWidget* window);

}  // namespace kdw

// The base of the program's dialogs: it keeps within its screen (see
// KeepWindowWithinScreen), its contents scrolling where they cannot fit.
class CScreenDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CScreenDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  // Fits the dialog to its screen now, as after a change of its contents
  // that made it larger.
  void FitToScreen();
};
