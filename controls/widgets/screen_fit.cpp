#include "controls/widgets/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace kdw {

namespace {

const char kScrollerName[] = "kdwContentScroller";
const char kKeeperName[] = "kdwScreenKeeper";

// The frame around a framed window, none around one not framed (yet).
QMargins OwnFrameMargins(const QWidget* w) {
  const QRect inner = w->geometry();
  const QRect outer = w->frameGeometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

bool Framed(const QWidget* w) { return w->frameGeometry() != w->geometry(); }

bool Frameless(const QWidget* w) {
  return (w->windowFlags() & Qt::FramelessWindowHint) || w->windowType() == Qt::Popup ||
         w->windowType() == Qt::ToolTip || w->windowType() == Qt::SplashScreen;
}

// The room a window's own area may take on its screen.
QSize Room(const QRect& area, const QMargins& frame) {
  return QSize(std::max(1, area.width() - frame.left() - frame.right()),
               std::max(1, area.height() - frame.top() - frame.bottom()));
}

// The least size a window's controls need: what its layout needs, or for a
// window laid out by hand the size it was fixed to.
QSize LeastSize(const QWidget* w) {
  if (const QLayout* layout = w->layout()) return layout->totalMinimumSize();
  return w->minimumSize();
}

// Puts the window's contents into a scrolled area that fills the window:
// its layout with every control in it, or the controls a window laid out by
// hand places itself, at the size the window had.
QScrollArea* ScrollContents(QWidget* window) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("kdwScrolledContents"));
  if (QLayout* layout = window->layout()) {
    body->setLayout(layout);   // takes the layout and the controls in it
  } else {
    const QSize size = window->size();
    for (QObject* child : window->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (!w || w->isWindow()) continue;
      const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
      const QRect at = w->geometry();
      w->setParent(body);
      w->setGeometry(at);
      if (!hidden) w->show();
    }
    body->setMinimumSize(size);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  auto* scroller = new QScrollArea(window);
  scroller->setObjectName(QLatin1String(kScrollerName));
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setWidget(body);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroller);
  if (window->isVisible()) {
    body->show();
    scroller->show();
  }
  return scroller;
}

// Keeps one window within its screen; a child of the window, watching it.
class ScreenKeeper : public QObject {
 public:
  ScreenKeeper(QWidget* window, TooLarge tooLarge) : QObject(window), window_(window), tooLarge_(tooLarge) {
    setObjectName(QLatin1String(kKeeperName));
    window->installEventFilter(this);
  }

  void Fit() {
    if (fitting_ || !window_) return;
    fitting_ = true;
    used_ = WindowFrameMargins(window_);
    framed_ = Framed(window_);
    FitWindowToScreen(window_, tooLarge_);
    fitting_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::Show:
        Follow();
        Fit();
        // A dialog places itself over its owner as it shows, after this.
        if (qobject_cast<QDialog*>(window_)) QTimer::singleShot(0, this, [this] { Fit(); });
        break;
      case QEvent::Move:
      case QEvent::Resize:
        // Framed now, or framed otherwise than the fit assumed.
        if (!fitting_ && window_->isVisible() && Framed(window_) &&
            (!framed_ || OwnFrameMargins(window_) != used_))
          QTimer::singleShot(0, this, [this] { Fit(); });
        break;
      default: break;
    }
    return false;
  }

 private:
  // Follows the window to another screen and the screen's area as it changes.
  void Follow() {
    QWindow* handle = window_->windowHandle();
    if (!handle) return;
    if (handle_ != handle) {
      handle_ = handle;
      connect(handle, &QWindow::screenChanged, this, [this](QScreen* s) { FollowScreen(s); });
    }
    FollowScreen(handle->screen());
  }
  void FollowScreen(QScreen* s) {
    if (screen_ == s) return;
    if (screen_) disconnect(screen_, nullptr, this, nullptr);
    screen_ = s;
    if (s) {
      connect(s, &QScreen::availableGeometryChanged, this, [this] { Fit(); });
      if (window_->isVisible()) Fit();
    }
  }

  QPointer<QWidget> window_;
  QPointer<QWindow> handle_;
  QPointer<QScreen> screen_;
  TooLarge tooLarge_;
  QMargins used_;
  bool framed_ = false;
  bool fitting_ = false;
};

}  // namespace

QRect FitWithin(const QRect& window, const QRect& area) {
  if (area.isEmpty()) return window;
  QRect fitted(window.topLeft(), window.size().boundedTo(area.size()));
  fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
  fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
  return fitted;
}

QMargins WindowFrameMargins(const QWidget* window) {
  if (Framed(window) || Frameless(window)) return OwnFrameMargins(window);
  QMargins widest;
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other == window || !other->isVisible() || Frameless(other) || !Framed(other)) continue;
    const QMargins m = OwnFrameMargins(other);
    widest = QMargins(std::max(widest.left(), m.left()), std::max(widest.top(), m.top()),
                      std::max(widest.right(), m.right()), std::max(widest.bottom(), m.bottom()));
  }
  return widest;
}

QScrollArea* ContentScroller(const QWidget* window) {
  return window->findChild<QScrollArea*>(QLatin1String(kScrollerName), Qt::FindDirectChildrenOnly);
}

void FitWindowToScreen(QWidget* window, TooLarge tooLarge) {
  if (!window || !window->isWindow()) return;
  if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  const QScreen* s = window->screen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  if (area.isEmpty()) return;
  const QMargins frame = WindowFrameMargins(window);
  const QSize room = Room(area, frame);
  if (tooLarge == TooLarge::Scroll && !ContentScroller(window)) {
    const QSize least = LeastSize(window);
    if (least.width() > room.width() || least.height() > room.height()) {
      const QSize before = window->size();
      ScrollContents(window);
      window->resize(before);
    }
  }
  const QSize size = window->size().boundedTo(room);
  if (size != window->size()) window->resize(size);
  // A window's position is its frame's top left, framed or not.
  const QRect outer(window->pos(), window->size().grownBy(frame));
  const QRect fitted = FitWithin(outer, area);
  if (fitted.topLeft() != outer.topLeft()) window->move(fitted.topLeft());
}

void KeepWindowWithinScreen(QWidget* window, TooLarge tooLarge) {
  if (!window || window->findChild<QObject*>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly)) return;
  auto* keeper = new ScreenKeeper(window, tooLarge);
  if (window->isVisible()) keeper->Fit();
}

}  // namespace kdw

CScreenDialog::CScreenDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  kdw::KeepWindowWithinScreen(this, kdw::TooLarge::Scroll);
}

void CScreenDialog::FitToScreen() {
  if (isVisible()) kdw::FitWindowToScreen(this, kdw::TooLarge::Scroll);
}
