#pragma once
// CChart: the phasor diagram window of the meters' single-meter status views.
// The owner writes the style and the nine inputs straight into the public
// members and calls update(); every paint draws the whole picture into the
// off-screen surface and copies it to the screen.

#include <QFrame>
#include <memory>

#include "controls/widgets/phasor_geometry.h"

class QImage;

// Drawing styles of the phasor diagram, one per kind of wiring.
enum PhasorChartStyle {
    PhasorStyleStar = 0,          // "Va" "Vb" "Vc", "Ia" "Ib" "Ic"
    PhasorStyleSingle = 1,        // "V" to the right edge, "I" at R - 20
    PhasorStyleLineVcb = 2,       // "Vab" "Vca" "Vcb" at 30, 150, 90 degrees
    PhasorStyleTwoPhase = 3,      // "Va" "Vc", "Ia" "Ic"
    PhasorStyleLine = 4,          // "Vab" "Vbc" "Vca" at 30, 270, 150 degrees
    PhasorStyleReversePhase = 5,  // line voltages and the red "Reverse Phase"
    PhasorStyleLeakage = 6,       // "Igr", "igc" and "Ig" at acos of the first angle input
};

class CChart : public QFrame {
    Q_OBJECT
public:
    explicit CChart(QWidget* parent = nullptr);
    ~CChart() override;

    // Places the window over rect (left, top, right, bottom in the parent's
    // client coordinates) with the control id and a sunken client edge,
    // builds the off-screen surface of the client size and draws the current
    // style once. False when the window already exists or the surface
    // cannot be made.
    bool CreateChartWindow(QWidget* parent, const kdw::phasor::Rect& rect, int id);

    int GetDlgCtrlID() const { return m_nID; }

    // Draws the picture of m_nStyle into the surface (nothing for a style
    // outside 0..6: the surface keeps its last picture).
    void DrawChart();

    // The surface, null before CreateChartWindow.
    const QImage* Surface() const { return m_pMemDC.get(); }
    // The picture that the current members give.
    kdw::phasor::Picture CurrentPicture() const;

    kdw::phasor::Rect m_rcClient;   // client rectangle, from (0, 0)
    std::unique_ptr<QImage> m_pMemDC;
    int m_nStyle = 0;
    float m_fVoltage[3] = {0, 0, 0};
    float m_fCurrent[3] = {0, 0, 0};
    float m_fAngle[3] = {0, 0, 0};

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
