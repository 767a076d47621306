#include "controls/widgets/caption_bitmap.h"

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kdw {

namespace {

struct Colours {
    QColor plate;
    QColor edge;
    QColor text;
};

Colours ColoursOf(CaptionTone tone) {
    switch (tone) {
    case CaptionTone::Dark: return {QColor(38, 38, 42), QColor(90, 90, 96), QColor(255, 255, 255)};
    case CaptionTone::Orange: return {QColor(255, 150, 30), QColor(200, 100, 10), QColor(30, 20, 10)};
    case CaptionTone::LightBlue: return {QColor(170, 210, 245), QColor(90, 140, 200), QColor(10, 30, 60)};
    case CaptionTone::DarkBlue: return {QColor(60, 110, 180), QColor(30, 60, 120), QColor(255, 255, 255)};
    case CaptionTone::Light: return {QColor(235, 235, 235), QColor(150, 150, 150), QColor(20, 20, 20)};
    }
    return {QColor(38, 38, 42), QColor(90, 90, 96), QColor(255, 255, 255)};
}

constexpr int kCaptionFlags = Qt::AlignCenter | Qt::TextWordWrap;

QRect CaptionArea(QSize size) { return QRect(3, 2, size.width() - 6, size.height() - 4); }

QFont CaptionFont(int pixels) {
    QFont font = QApplication::font();
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);  // no dark fringe pixels turning transparent
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

int CaptionPixelSize(const QString& caption, QSize size) {
    const QRect area = CaptionArea(size);
    int px = std::max(kLeastCaptionPixels, QFontInfo(QApplication::font()).pixelSize());
    for (; px > kLeastCaptionPixels; --px) {
        const QRect need = QFontMetrics(CaptionFont(px)).boundingRect(area, kCaptionFlags, caption);
        if (need.width() <= area.width() && need.height() <= area.height()) break;
    }
    return px;
}

QImage CaptionBitmap(const QString& caption, QSize size, CaptionTone tone) {
    return CaptionBitmap(caption, size, tone, 0);
}

QImage CaptionBitmap(const QString& caption, QSize size, CaptionTone tone, int pixels) {
    if (size.width() < 4 || size.height() < 4 || size.width() > 4096 || size.height() > 4096) return QImage();
    QImage img(size, QImage::Format_RGB32);
    if (img.isNull()) return img;
    img.fill(Qt::black);
    // Only the corners outside the plate stay pure black (transparent on a
    // button); plate, edge and text colours are never pure black.
    const Colours c = ColoursOf(tone);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRectF plate(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const qreal radius = qMin(size.width(), size.height()) / 5.0;
    QPainterPath path;
    path.addRoundedRect(plate, radius, radius);
    p.setPen(QPen(c.edge, 1));
    p.setBrush(c.plate);
    p.drawPath(path);

    p.setFont(CaptionFont(pixels > 0 ? pixels : CaptionPixelSize(caption, size)));
    p.setPen(c.text);
    p.drawText(CaptionArea(size), kCaptionFlags, caption);
    p.end();
    return img;
}

}  // namespace kdw
