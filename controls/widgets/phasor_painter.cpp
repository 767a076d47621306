#include "controls/widgets/phasor_painter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

namespace kdw::phasor {

namespace {

QColor ColourOf(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// An ellipse inside the box (left, top, right, bottom), right and bottom excluded.
void Ellipse(QPainter& p, const Rect& r) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    p.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
}

// Text centred across the box on its top line, clipped to the box, on an
// opaque background.
void BoxText(QPainter& p, const Rect& box, const QString& text, const QColor& colour) {
    if (text.isEmpty() || box.Width() <= 0 || box.Height() <= 0) return;
    const QRect clip(box.left, box.top, box.Width(), box.Height());
    const QFontMetrics fm(p.font());
    const int tw = fm.horizontalAdvance(text);
    const QRect textRect(box.left + (box.Width() - tw) / 2, box.top, tw, fm.height());
    p.save();
    p.setClipRect(clip, Qt::IntersectClip);
    p.fillRect(textRect, Qt::white);
    p.setPen(colour);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    p.restore();
}

}  // namespace

void PaintGrid(QPainter& p, const Frame& f) {
    const Rect& c = f.client;
    const QRect client(c.left, c.top, c.Width(), c.Height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(client, Qt::white);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    Ellipse(p, c);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    for (const Rect& r : GridEllipses(f)) Ellipse(p, r);
    for (const Point& tip : GridSpokes(f)) p.drawLine(f.cx, f.cy, tip.x, tip.y);
    p.restore();
}

void PaintArrow(QPainter& p, const Phasor& ph) {
    const Arrow& a = ph.arrow;
    if (!a.drawn) return;
    const QColor colour = ColourOf(ph.colour);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(colour, 1, Qt::SolidLine));
    p.drawLine(a.from.x, a.from.y, a.to.x, a.to.y);
    p.setBrush(colour);
    const QPolygon head({QPoint(a.to.x, a.to.y), QPoint(a.p2.x, a.p2.y), QPoint(a.p3.x, a.p3.y)});
    p.drawPolygon(head);
    p.restore();
    BoxText(p, a.label, QString::fromStdString(ph.label), Qt::black);
}

void PaintPicture(QPainter& p, const Picture& pic) {
    if (!pic.drawn) return;
    PaintGrid(p, pic.frame);
    for (const Phasor& ph : pic.phasors) PaintArrow(p, ph);
    if (pic.reversePhase) {
        const Rect& c = pic.frame.client;
        const QString text = QStringLiteral("Reverse Phase");
        const QFontMetrics fm(p.font());
        const int tw = fm.horizontalAdvance(text);
        const QRect textRect(c.left + (c.Width() - tw) / 2, c.top + (c.Height() - fm.height()) / 2,
                             tw, fm.height());
        p.save();
        p.setClipRect(QRect(c.left, c.top, c.Width(), c.Height()), Qt::IntersectClip);
        p.fillRect(textRect, Qt::white);
        p.setPen(QColor(255, 0, 0));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        p.restore();
    }
}

void PaintSurface(QImage* surface, const Picture& pic) {
    if (surface == nullptr || surface->isNull() || !pic.drawn) return;
    const Rect& c = pic.frame.client;
    if (surface->width() != c.Width() || surface->height() != c.Height()) return;
    QPainter p(surface);
    PaintPicture(p, pic);
}

}  // namespace kdw::phasor
