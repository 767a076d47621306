#include "controls/grid/TitleTip.h"

#include "platform/clock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QWindow>

namespace {

// The tip's window: a frameless tool window that never takes the focus and
// hands its input to its CTitleTip. It belongs to the grid (a window of its
// own, but owned by the grid's window), so that it takes input wherever the
// grid does: under an application-modal dialog that holds the grid, a window
// of no owner would be cut off from the mouse.
class TipWindow : public QWidget {
 public:
  TipWindow(CTitleTip* tip, QWidget* owner)
      : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        m_tip(tip) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
  }

 protected:
  bool event(QEvent* e) override {
    // Once the program has lost the focus the tip goes at the next event.
    if (isVisible() && e->type() != QEvent::Hide && !QApplication::focusWidget()) hide();
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    m_tip->PaintTip(p);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    m_tip->OnMouseMove(e->position().toPoint(), e->buttons(), e->modifiers());
  }
  void mousePressEvent(QMouseEvent* e) override {
    m_tip->OnButtonDown(e->position().toPoint(), e->button(), e->buttons(), e->modifiers());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    m_tip->OnButtonDown(e->position().toPoint(), e->button(), e->buttons(), e->modifiers());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    m_tip->OnButtonUp(e->position().toPoint(), e->button(), e->buttons(), e->modifiers());
  }
  void leaveEvent(QEvent*) override {
    // The pointer left the tip (and with it the cell) where the grid sees no move.
    m_tip->Hide();
  }
  void wheelEvent(QWheelEvent* e) override { m_tip->OnWheel(e); }

 private:
  CTitleTip* m_tip;
};

// Holds the mouse for the window a press was handed to until that press's
// button comes up. The window system gives the release (and the moves
// between) to the window that took the press: the tip, which is hidden by
// then and so loses them. Holding the mouse brings them to the window that
// has the press instead, so that its click ends as any other does.
class PressHolder : public QObject {
 public:
  ~PressHolder() override { Let(); }

  void Hold(QWidget* target) {
    Let();
    if (!target || !target->isVisible() || QWidget::mouseGrabber()) return;
    m_target = target;
    target->installEventFilter(this);
    target->grabMouse();
  }
  void Let() {
    QWidget* target = m_target;
    m_target = nullptr;
    if (!target) return;
    target->removeEventFilter(this);
    if (QWidget::mouseGrabber() == target) target->releaseMouse();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != m_target) return false;
    switch (e->type()) {
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
        // Once no button is held the mouse is free again; the release
        // itself still reaches the target.
        if (static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton) Let();
        break;
      case QEvent::Hide:
        Let();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QPointer<QWidget> m_target;
};

}  // namespace

CTitleTip::CTitleTip() {
  int ms = QApplication::doubleClickInterval();
  if (ms > 0) m_dwDblClickMsecs = static_cast<std::uint32_t>(ms);
}

CTitleTip::~CTitleTip() { DestroyWindow(); }

bool CTitleTip::Create(QWidget* parent) {
  if (m_pWnd) return true;
  m_pParentWnd = parent;
  m_pWnd = new TipWindow(this, parent);
  m_bCreated = m_pWnd != nullptr;
  return m_bCreated;
}

bool CTitleTip::DestroyWindow() {
  m_bCreated = false;
  if (!m_pWnd) return false;
  delete m_pWnd.data();
  m_pWnd = nullptr;
  return true;
}

bool CTitleTip::IsVisible() const { return m_pWnd && m_pWnd->isVisible(); }

void CTitleTip::Show(QRect titleRect, const QString& text, const QFont* font,
                     kdw::COLORREF textColour, kdw::COLORREF backColour, const QRect* hover) {
  if (!m_pWnd && !Create(m_pParentWnd)) return;
  if (!m_pParentWnd) return;
  if (titleRect.isEmpty()) return;
  if (m_pWnd->isVisible()) return;
  KeepWithParent();

  // Hover area: given or the title rectangle, one pixel wider and higher, in
  // the tip's own coordinates (which start at the title rectangle's corner).
  QRect h = hover ? *hover : titleRect;
  h.setRight(h.right() + 1);
  h.setBottom(h.bottom() + 1);
  const QPoint tipOrigin = m_pParentWnd->mapToGlobal(titleRect.topLeft());
  m_rectHover = h.translated(m_pParentWnd->mapToGlobal(QPoint(0, 0)) - tipOrigin);

  // Only while the program has the keyboard focus.
  if (!QApplication::focusWidget()) return;

  m_strShown = QStringLiteral(" ") + text + QStringLiteral(" ");
  m_Font = font ? *font : m_pParentWnd->font();
  const int width = QFontMetrics(m_Font).horizontalAdvance(m_strShown);

  if (titleRect.left() + width > titleRect.right()) {
    m_bOwnBack = backColour != kdw::CLR_DEFAULT;
    m_bOwnText = textColour != kdw::CLR_DEFAULT;
    m_BackColour = m_bOwnBack ? kdw::ToQColor(backColour)
                              : QApplication::palette().color(QPalette::ToolTipBase);
    m_TextColour = m_bOwnText ? kdw::ToQColor(textColour)
                              : QApplication::palette().color(QPalette::ToolTipText);
    m_pWnd->setGeometry(tipOrigin.x(), tipOrigin.y(), width, titleRect.height());
    m_pWnd->show();
    m_pWnd->update();
  }
}

void CTitleTip::Hide() {
  if (!m_pWnd) return;
  m_pWnd->hide();
}

void CTitleTip::PaintTip(QPainter& p) {
  const QRect r = m_pWnd->rect();
  p.fillRect(r, m_BackColour);
  p.setPen(m_TextColour);
  p.setFont(m_Font);
  const QFontMetrics fm(m_Font);
  // The text from the tip's corner, as DrawText with no format draws it.
  p.drawText(QRect(0, 0, r.width(), r.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             m_strShown);
  // Thin border.
  p.setPen(QApplication::palette().color(QPalette::WindowText));
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

// The hidden tip follows its grid: a child of the grid (also after the grid
// was given another parent) whose native window is owned by the grid's
// window, so a modal dialog that holds the grid does not block it.
void CTitleTip::KeepWithParent() {
  if (m_pWnd->parentWidget() != m_pParentWnd) m_pWnd->setParent(m_pParentWnd, m_pWnd->windowFlags());
  QWindow* tip = m_pWnd->windowHandle();
  QWindow* owner = m_pParentWnd->window()->windowHandle();
  if (tip && owner && tip->transientParent() != owner) tip->setTransientParent(owner);
}

QWidget* CTitleTip::WindowUnder(QPoint global) const {
  QWidget* w = QApplication::widgetAt(global);
  if (!w || w == m_pWnd) w = m_pParentWnd;
  return w;
}

void CTitleTip::OnMouseMove(QPoint tipPoint, Qt::MouseButtons buttons,
                            Qt::KeyboardModifiers mods) {
  if (m_rectHover.contains(tipPoint)) return;
  const QPoint global = m_pWnd->mapToGlobal(tipPoint);
  Hide();
  QWidget* target = WindowUnder(global);
  if (!target) return;
  const QPoint local = target->mapFromGlobal(global);
  QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseMove, local, local, global,
                                                      Qt::NoButton, buttons, mods));
}

void CTitleTip::OnButtonDown(QPoint tipPoint, Qt::MouseButton button, Qt::MouseButtons buttons,
                             Qt::KeyboardModifiers mods) {
  bool dbl = false;
  if (button == Qt::LeftButton) {
    const std::uint32_t now = kdw::TickCount();
    dbl = kdw::TickDiff(now, m_dwLastLButtonDown) <= m_dwDblClickMsecs;
    m_dwLastLButtonDown = now;
  }
  const QPoint global = m_pWnd->mapToGlobal(tipPoint);
  Hide();
  QWidget* target = WindowUnder(global);
  if (!target) return;
  m_pPressTarget = target;
  const QPoint local = target->mapFromGlobal(global);
  const QEvent::Type type = dbl ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress;
  // Handed on at once, not posted: the tip is gone now, so the release may
  // reach the window underneath straight from the window system, and it must
  // not arrive before its press (the grid would stay in its selecting mode
  // and take no typing).
  QPointer<QWidget> pressed = target;
  QMouseEvent press(type, local, local, global, button, buttons, mods);
  QCoreApplication::sendEvent(target, &press);
  // The window that has the press gets its release too.
  if (type == QEvent::MouseButtonPress && pressed) {
    if (!m_pHolder) m_pHolder = std::make_unique<PressHolder>();
    static_cast<PressHolder*>(m_pHolder.get())->Hold(pressed);
  }
}

void CTitleTip::OnWheel(QWheelEvent* e) {
  const QPoint global = e->globalPosition().toPoint();
  Hide();
  QWidget* target = WindowUnder(global);
  if (!target) return;
  const QPointF local = target->mapFromGlobal(global);
  QWheelEvent copy(local, e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(),
                   e->modifiers(), e->phase(), e->inverted());
  QCoreApplication::sendEvent(target, &copy);
}

void CTitleTip::OnButtonUp(QPoint tipPoint, Qt::MouseButton button, Qt::MouseButtons buttons,
                           Qt::KeyboardModifiers mods) {
  const QPoint global = m_pWnd->mapToGlobal(tipPoint);
  QWidget* target = m_pPressTarget ? m_pPressTarget.data() : WindowUnder(global);
  m_pPressTarget = nullptr;
  if (!target) return;
  const QPoint local = target->mapFromGlobal(global);
  QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, local, local,
                                                      global, button, buttons, mods));
}

CMemDCA::CMemDCA(QPainter* target, const QRect& clipBox, const QColor& background)
    : m_pTarget(target), m_rect(clipBox) {
  const qreal dpr = target && target->device() ? target->device()->devicePixelRatioF() : 1.0;
  m_bitmap = QPixmap(m_rect.size() * dpr);
  m_bitmap.setDevicePixelRatio(dpr);
  m_bitmap.fill(background);
  m_pPainter = std::make_unique<QPainter>(&m_bitmap);
  m_pPainter->translate(-m_rect.topLeft());
}

CMemDCA::~CMemDCA() {
  m_pPainter->end();
  m_pPainter.reset();
  if (m_pTarget) m_pTarget->drawPixmap(m_rect.topLeft(), m_bitmap);
}
