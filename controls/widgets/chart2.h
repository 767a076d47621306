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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nID = 0;
};
