#include "controls/widgets/chart2.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "controls/widgets/phasor_painter.h"

CChart2::CChart2(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CChart2::~CChart2() = default;

bool CChart2::CreateChart2Window(QWidget* parent, const kdw::phasor::Rect& rect) {
    if (!kdw::phasor::CreateDiagramWindow(this, parent, rect, m_rcClient, m_pMemDC)) return false;
    m_made = size();
    m_nID = 102;
    DrawVectorChart();
    return true;
}

kdw::phasor::Picture CChart2::CurrentPicture() const {
    return kdw::phasor::VectorPicture(m_nAngle, m_rcClient);
}

void CChart2::DrawVectorChart() {
    kdw::phasor::PaintSurface(m_pMemDC.get(), CurrentPicture());
}

QSize CChart2::sizeHint() const { return m_made.isValid() ? m_made : QFrame::sizeHint(); }

QSize CChart2::minimumSizeHint() const {
    return m_made.isValid() ? kdw::phasor::DiagramLeastSize(m_made) : QFrame::minimumSizeHint();
}

void CChart2::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    kdw::phasor::ResizeDiagramSurface(this, m_rcClient, m_pMemDC);
}

void CChart2::paintEvent(QPaintEvent*) {
    DrawVectorChart();
    QPainter p(this);
    kdw::phasor::BlitSurface(p, contentsRect(), m_pMemDC.get());
    drawFrame(&p);
}
