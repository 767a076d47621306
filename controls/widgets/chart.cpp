#include "controls/widgets/chart.h"

#include <QImage>
#include <algorithm>
#include <QPaintEvent>
#include <QPainter>

#include "controls/widgets/phasor_painter.h"

namespace kdw::phasor {

// Shared by both diagram windows: place the frame, build the surface.
bool CreateDiagramWindow(QFrame* w, QWidget* parent, const Rect& rect, Rect& client,
                         std::unique_ptr<QImage>& surface) {
    if (surface) return false;  // a surface exists already
    if (rect.Width() < 0 || rect.Height() < 0) return false;
    if (parent != nullptr && w->parentWidget() != parent) w->setParent(parent);
    w->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    w->setLineWidth(2);
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    const QRect cr = w->contentsRect();
    client = Rect{0, 0, std::max(0, cr.width()), std::max(0, cr.height())};
    auto image = std::make_unique<QImage>(std::max(1, client.Width()), std::max(1, client.Height()),
                                          QImage::Format_RGB32);
    if (image->isNull()) return false;
    image->fill(Qt::white);
    surface = std::move(image);
    w->show();
    w->update();
    return true;
}

void ResizeDiagramSurface(const QFrame* w, Rect& client, std::unique_ptr<QImage>& surface) {
    if (!surface) return;
    const QRect cr = w->contentsRect();
    const QSize size(std::max(1, cr.width()), std::max(1, cr.height()));
    if (surface->size() == size) return;
    auto image = std::make_unique<QImage>(size, QImage::Format_RGB32);
    if (image->isNull()) return;
    image->fill(Qt::white);
    surface = std::move(image);
    client = Rect{0, 0, std::max(0, cr.width()), std::max(0, cr.height())};
}

QSize DiagramLeastSize(const QSize& made) {
    return (made / 2).expandedTo(QSize(100, 100)).boundedTo(made);
}

void BlitSurface(QPainter& p, const QRect& cr, const QImage* surface) {
    if (surface != nullptr && !surface->isNull()) {
        // A window grown beyond its surface shows white around the picture.
        if (cr.width() > surface->width() || cr.height() > surface->height()) p.fillRect(cr, Qt::white);
        p.drawImage(cr.topLeft(), *surface, QRect(0, 0, cr.width(), cr.height()));
    }
}

}  // namespace kdw::phasor

CChart::CChart(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CChart::~CChart() = default;

bool CChart::CreateChartWindow(QWidget* parent, const kdw::phasor::Rect& rect, int id) {
    if (!kdw::phasor::CreateDiagramWindow(this, parent, rect, m_rcClient, m_pMemDC)) return false;
    m_made = size();
    m_nID = id;
    DrawChart();
    return true;
}

kdw::phasor::Picture CChart::CurrentPicture() const {
    return kdw::phasor::PhasorPicture(m_nStyle, m_fVoltage, m_fCurrent, m_fAngle, m_rcClient);
}

void CChart::DrawChart() {
    kdw::phasor::PaintSurface(m_pMemDC.get(), CurrentPicture());
}

QSize CChart::sizeHint() const { return m_made.isValid() ? m_made : QFrame::sizeHint(); }

QSize CChart::minimumSizeHint() const {
    return m_made.isValid() ? kdw::phasor::DiagramLeastSize(m_made) : QFrame::minimumSizeHint();
}

void CChart::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    kdw::phasor::ResizeDiagramSurface(this, m_rcClient, m_pMemDC);
}

void CChart::paintEvent(QPaintEvent*) {
    DrawChart();
    QPainter p(this);
    kdw::phasor::BlitSurface(p, contentsRect(), m_pMemDC.get());
    drawFrame(&p);
}
