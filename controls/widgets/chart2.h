#pragma once
// CChart2: the vector diagram window of the motor relays' status view. Six
// fixed-length arrows: the voltages in blue at full radius, the currents in
// red at four fifths of it; Va always points to 0 degrees.

#include <QFrame>
#include <memory>

#include "controls/widgets/phasor_geometry.h"

class QImage;

class CChart2 : public QFrame {
    Q_OBJECT
public:
    explicit CChart2(QWidget* parent = nullptr);
    ~CChart2() override;

    // As CChart::CreateChartWindow with the control id 102; draws the
    // vector picture once.
    bool CreateChart2Window(QWidget* parent, const kdw::phasor::Rect& rect);

    int GetDlgCtrlID() const { return m_nID; }

    void DrawVectorChart();
    const QImage* Surface() const { return m_pMemDC.get(); }
    kdw::phasor::Picture CurrentPicture() const;

    kdw::phasor::Rect m_rcClient;
    std::unique_ptr<QImage> m_pMemDC;
    // Directions of Va, Vb, Vc, Ia, Ib, Ic in whole degrees; Va is not used.
    int m_nAngle[6] = {0, 0, 0, 0, 0, 0};
    // Values the owner keeps with the diagram; they are not drawn.
    int m_nValue[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

    // The diagram grows and shrinks with its window (a page's layout gives
    // it its room): its size hint is the size it was made at, its least
    // half of that (see kdw::phasor::DiagramLeastSize); a resize draws the
    // picture at the new size.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_nID = 0;
    QSize m_made;   // the size the window was made at
};
