#include "controls/widgets/button_qz.h"

#include <QApplication>

#include <algorithm>
#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace {

// No picture of a button is larger than this; the mask of a larger one is
// not built.
constexpr int kMaxPictureSide = 8192;

bool IsTransparent(QRgb px, bool blackTransparent) {
    if (qAlpha(px) == 0) return true;
    return blackTransparent && (px & 0x00FFFFFFu) == 0;
}

QColor SystemFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }
QColor SystemText() { return QApplication::palette().color(QPalette::Active, QPalette::ButtonText); }

// A 3-D frame one pixel wide: top and left in one colour, bottom and right
// in the other.
void Frame3d(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    const int x = r.x();
    const int y = r.y();
    const int cx = r.width();
    const int cy = r.height();
    if (cx <= 0 || cy <= 0) return;
    p.fillRect(x, y, cx - 1, 1, topLeft);
    p.fillRect(x, y, 1, cy - 1, topLeft);
    p.fillRect(x + cx - 1, y, 1, cy, bottomRight);
    p.fillRect(x, y + cy - 1, cx, 1, bottomRight);
}

// The embossed look of a disabled picture: every drawn pixel that is not
// white appears in the highlight colour one pixel down and right, and in the
// shadow colour at its place.
QImage Embossed(const QImage& masked, const QColor& highlight, const QColor& shadow) {
    QImage out(masked.width() + 1, masked.height() + 1, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    out.fill(Qt::transparent);
    const QRgb hi = highlight.rgba();
    const QRgb sh = shadow.rgba();
    auto ink = [&](int x, int y) {
        const QRgb px = masked.pixel(x, y);
        return qAlpha(px) != 0 && (px & 0x00FFFFFFu) != 0x00FFFFFFu;
    };
    for (int y = 0; y < masked.height(); ++y)
        for (int x = 0; x < masked.width(); ++x)
            if (ink(x, y)) out.setPixel(x + 1, y + 1, hi);
    for (int y = 0; y < masked.height(); ++y)
        for (int x = 0; x < masked.width(); ++x)
            if (ink(x, y)) out.setPixel(x, y, sh);
    return out;
}

}  // namespace

CButtonQZ::CButtonQZ(QWidget* parent) : QPushButton(parent) {
    ResetColours();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click gives the button the keyboard focus before the page hears of it.
    connect(this, &QAbstractButton::clicked, this, [this] { setFocus(Qt::MouseFocusReason); });
}

CButtonQZ::~CButtonQZ() { FreeBitmaps(); }

void CButtonQZ::ResetColours() {
    m_systemPalette = QApplication::palette();
    const QColor face = SystemFace();
    const QColor text = SystemText();
    for (int k = 0; k < 6; k += 2) {
        m_crColors[k] = face;
        m_crColors[k + 1] = text;
    }
}

bool CButtonQZ::SetColour(int index, const QColor& colour, bool repaint) {
    if (index < 0 || index > 5) return false;
    m_crColors[index] = colour;
    if (repaint) update();
    return true;
}

QColor CButtonQZ::GetColour(int index) const {
    if (index < 0 || index > 5) return QColor();
    return m_crColors[index];
}

bool CButtonQZ::HasBitmap(int index) const {
    return index >= 0 && index < 2 && m_csBitmaps[index].Exists();
}

QImage CButtonQZ::Bitmap(int index) const {
    if (!HasBitmap(index)) return QImage();
    return m_csBitmaps[index].bitmap;
}

void CButtonQZ::FreeBitmaps() {
    for (Slot& s : m_csBitmaps) s = Slot();
}

bool CButtonQZ::BuildSlot(Slot& slot, const QImage& image, bool blackTransparent, const QImage* maskFrom,
                          int& error) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        error = BitmapUnreadable;
        return false;
    }
    slot.bitmap = image;
    slot.width = image.width();
    slot.height = image.height();
    slot.transparent = 0;  // black
    slot.blackTransparent = blackTransparent;
    if (slot.width > kMaxPictureSide || slot.height > kMaxPictureSide) {
        error = BitmapNoMask;
        return false;
    }
    QImage mask = image.convertToFormat(QImage::Format_ARGB32);
    if (mask.isNull()) {
        error = BitmapNoMask;
        return false;
    }
    for (int y = 0; y < mask.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
        const QRgb* from = maskFrom != nullptr ? reinterpret_cast<const QRgb*>(maskFrom->constScanLine(y)) : nullptr;
        for (int x = 0; x < mask.width(); ++x) {
            const bool clear = from != nullptr ? qAlpha(from[x]) == 0 : IsTransparent(line[x], blackTransparent);
            if (clear) line[x] = 0;
        }
    }
    slot.mask = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (slot.mask.isNull()) {
        error = BitmapNoMask;
        return false;
    }
    return true;
}

int CButtonQZ::SetBitmaps(const Picture& in, const Picture& out) { return SetPictures(in, out, true); }

int CButtonQZ::SetIcons(const Picture& in, const Picture& out) { return SetPictures(in, out, false); }

int CButtonQZ::SetPictures(const Picture& in, const Picture& out, bool blackTransparent) {
    FreeBitmaps();
    if (in.kind() == Picture::Kind::None) {
        update();
        return BitmapOk;
    }
    int error = BitmapOk;
    if (in.kind() != Picture::Kind::Image) {
        update();
        return BitmapUnreadable;
    }
    if (!BuildSlot(m_csBitmaps[0], in.image(), blackTransparent, nullptr, error)) {
        FreeBitmaps();
        update();
        return error;
    }
    switch (out.kind()) {
    case Picture::Kind::None:
        break;
    case Picture::Kind::Image:
        if (!BuildSlot(m_csBitmaps[1], out.image(), blackTransparent, nullptr, error)) {
            FreeBitmaps();
            update();
            return error;
        }
        break;
    case Picture::Kind::Grey:
    case Picture::Kind::Darker: {
        // The copy keeps the transparency of its original, so that dark
        // pixels that turn black stay visible.
        const bool grey = out.kind() == Picture::Kind::Grey;
        QImage copy = m_csBitmaps[0].bitmap.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; !copy.isNull() && y < copy.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
            for (int x = 0; x < copy.width(); ++x) {
                const QRgb px = line[x];
                if (grey) {
                    const int g = qGray(px);
                    line[x] = qRgba(g, g, g, qAlpha(px));
                } else {
                    line[x] = qRgba(qRed(px) * 3 / 4, qGreen(px) * 3 / 4, qBlue(px) * 3 / 4, qAlpha(px));
                }
            }
        }
        if (!BuildSlot(m_csBitmaps[1], copy, blackTransparent, &m_csBitmaps[0].mask, error)) {
            FreeBitmaps();
            update();
            return copy.isNull() ? BitmapNoMask : error;
        }
        break;
    }
    case Picture::Kind::Unreadable:
        FreeBitmaps();
        update();
        return BitmapUnreadable;
    }
    update();
    return BitmapOk;
}

int CButtonQZ::BackgroundSlot(bool mouseOnButton, bool pressed, bool focused) {
    if (mouseOnButton || pressed) return BackHover;
    if (focused) return BackFocus;
    return BackNormal;
}

int CButtonQZ::BitmapSlot(bool pressed) const {
    if (m_csBitmaps[1].Exists() && !pressed && !m_bMouseOnButton) return 1;
    return 0;
}

QPoint CButtonQZ::ImageOrigin(bool pressed) const {
    const Slot& s = m_csBitmaps[BitmapSlot(pressed)];
    const QRect r = rect();
    QPoint origin(r.left() + (r.width() - s.width) / 2, r.top() + (r.height() - s.height) / 2);
    if (pressed) origin += m_ptPressedOffset;
    return origin;
}

QSize CButtonQZ::sizeHint() const {
    const Slot& s = m_csBitmaps[0];
    if (!s.Exists()) return QSize(40, 20);
    return QSize(qMin(s.width, kMaxPictureSide) + 4, qMin(s.height, kMaxPictureSide) + 4);
}

QSize CButtonQZ::minimumSizeHint() const { return QSize(4, 4); }

void CButtonQZ::paintEvent(QPaintEvent*) {
    m_bIsPressed = isDown();
    m_bIsFocused = hasFocus();
    m_bIsDisabled = !isEnabled();
    m_bIsDefault = isDefault();
    QPainter p(this);
    const QRect item = rect();
    DrawBackground(p, item);
    DrawBorder(p, item);
    if (m_csBitmaps[0].Exists()) DrawBitmap(p, false, item, item, m_bIsPressed, m_bIsDisabled);
    if (m_bIsFocused) DrawFocus(p, item);
}

void CButtonQZ::DrawFocus(QPainter& p, const QRect& rect) {
    // A dotted frame inside the edge, over the picture, that inverts what is
    // under it (as the desktop's focus rectangle does), so that it shows on
    // light backgrounds and on dark pictures alike.
    const QRect r = FocusRect(rect);
    if (r.width() < 2 || r.height() < 2) return;
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor ink(Qt::white);
    for (int x = r.left(); x <= r.right(); x += 2) {
        p.fillRect(x, r.top(), 1, 1, ink);
        if (r.bottom() != r.top()) p.fillRect(x, r.bottom(), 1, 1, ink);
    }
    for (int y = r.top() + 2; y < r.bottom(); y += 2) {
        p.fillRect(r.left(), y, 1, 1, ink);
        p.fillRect(r.right(), y, 1, 1, ink);
    }
    p.restore();
}

QRect CButtonQZ::FocusRect(const QRect& item) {
    const int inset = std::min(3, std::min(item.width(), item.height()) / 4);
    return item.adjusted(inset, inset, -inset, -inset);
}

void CButtonQZ::DrawBackground(QPainter& p, const QRect& rect) {
    p.fillRect(rect, m_crColors[BackgroundSlot(m_bMouseOnButton, m_bIsPressed, m_bIsFocused)]);
}

void CButtonQZ::DrawBorder(QPainter& p, const QRect& rect) {
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Light);
    const QColor shadow = QApplication::palette().color(QPalette::Active, QPalette::Dark);
    if (!m_bIsFlat) {
        if (m_bIsPressed)
            Frame3d(p, rect, shadow, highlight);
        else
            Frame3d(p, rect, highlight, shadow);
        return;
    }
    if (!m_bDrawBorder) return;
    if (m_bIsPressed)
        Frame3d(p, rect, shadow, highlight);
    else if (m_bMouseOnButton)
        Frame3d(p, rect, highlight, shadow);
}

void CButtonQZ::DrawBitmap(QPainter& p, bool, const QRect&, const QRect&, bool pressed, bool disabled) {
    const Slot& s = m_csBitmaps[BitmapSlot(pressed)];
    if (!s.Exists()) return;
    const QPoint origin = ImageOrigin(pressed);
    if (disabled && m_bShowDisabledBitmap) {
        const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Light);
        const QColor shadow = QApplication::palette().color(QPalette::Active, QPalette::Dark);
        const QImage look = Embossed(s.mask, highlight, shadow);
        if (!look.isNull()) p.drawImage(origin, look);
        return;
    }
    p.drawImage(origin, s.mask);
}

void CButtonQZ::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    if ((event->buttons() & Qt::LeftButton) && !m_bMouseOnButton) return;
    if (!m_bIsFlat) return;
    if (rect().contains(event->position().toPoint())) {
        if (!m_bMouseOnButton) {
            m_bMouseOnButton = true;
            update();
        }
    } else {
        CancelHover();
    }
}

void CButtonQZ::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click is a second click, not a double click.
    mousePressEvent(event);
}

void CButtonQZ::CancelHover() {
    if (m_bIsFlat && m_bMouseOnButton) {
        m_bMouseOnButton = false;
        update();
    }
}

void CButtonQZ::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    CancelHover();
}

void CButtonQZ::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    CancelHover();
}

void CButtonQZ::hideEvent(QHideEvent* event) {
    // A hidden button gets no leave event; it shows again without the hover.
    QPushButton::hideEvent(event);
    CancelHover();
}

void CButtonQZ::MoveFocusOn() {
    QWidget* parent = parentWidget();
    if (parent == nullptr) return;
    for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain()) {
        if (!parent->isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) == 0) continue;
        if (!w->isEnabled() || !w->isVisibleTo(parent)) continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
    parent->setFocus(Qt::OtherFocusReason);
}

void CButtonQZ::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // Only when this button itself was disabled, not its page.
        if (!isEnabled() && testAttribute(Qt::WA_ForceDisabled)) {
            MoveFocusOn();
            CancelHover();
        }
        break;
    case QEvent::ActivationChange:
        if (!isActiveWindow()) CancelHover();
        break;
    default:
        break;
    }
}

bool CButtonQZ::event(QEvent* event) {
    const bool handled = QPushButton::event(event);
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
    case QEvent::ThemeChange:
        // The system colours changed (not just a page's palette): back to
        // the system button face.
        if (QApplication::palette() != m_systemPalette) {
            ResetColours();
            update();
        }
        break;
    default:
        break;
    }
    return handled;
}
