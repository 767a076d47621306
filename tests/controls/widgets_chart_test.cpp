// The phasor diagram windows painted on the offscreen platform: pixels at
// the positions that the geometry computes.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "controls/widgets/chart.h"
#include "controls/widgets/chart2.h"
#include "tests/support/qt_app.h"

using namespace kdw::phasor;

namespace {

class ChartPixels : public ::testing::Test {
protected:
    // The window as it shows on the screen, and the client origin in it.
    static QImage Shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    static void Save(const QImage& img, const char* name) {
        if (const char* dir = std::getenv("KDW_SCREENSHOT_DIR")) img.save(QString(dir) + "/" + name);
    }

    // Pixel at client coordinates.
    static QRgb At(const QImage& img, QPoint origin, int x, int y) {
        return img.pixel(origin.x() + x, origin.y() + y) & 0xFFFFFF;
    }

    // True when a pixel of the colour lies within d pixels of (x, y).
    static bool Near(const QImage& img, QPoint origin, int x, int y, QRgb colour, int d = 1) {
        for (int dy = -d; dy <= d; ++dy)
            for (int dx = -d; dx <= d; ++dx)
                if (At(img, origin, x + dx, y + dy) == colour) return true;
        return false;
    }

    // Dark pixels (text is smoothed, so not all of it is pure black).
    static int CountDark(const QImage& img, QPoint origin, const Rect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (qGray(At(img, origin, x, y)) < 100) ++n;
        return n;
    }

    static int Count(const QImage& img, QPoint origin, const Rect& r, QRgb colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (At(img, origin, x, y) == colour) ++n;
        return n;
    }

    QApplication* app = kdw::test::EnsureQApplication();
    QWidget parent;
};

constexpr QRgb kWhitePx = 0xFFFFFF;
constexpr QRgb kBlackPx = 0x000000;
constexpr QRgb kRedPx = 0xFF0000;
constexpr QRgb kBluePx = 0x0000FF;

// Points along an arrow, away from its ends and its head.
template <typename F>
void AlongArrow(const Phasor& p, F check) {
    for (int k = 3; k <= 6; ++k) {
        const double t = k / 10.0;
        check(static_cast<int>(p.arrow.from.x + t * (p.arrow.to.x - p.arrow.from.x) + 0.5),
              static_cast<int>(p.arrow.from.y + t * (p.arrow.to.y - p.arrow.from.y) + 0.5));
    }
}

}  // namespace

TEST_F(ChartPixels, CreationGivesASquareClientAndASurface) {
    CChart chart;
    EXPECT_EQ(chart.Surface(), nullptr);
    ASSERT_TRUE(chart.CreateChartWindow(&parent, Rect{0, 0, 220, 220}, 102));
    EXPECT_EQ(chart.GetDlgCtrlID(), 102);
    EXPECT_EQ(chart.m_rcClient, (Rect{0, 0, 216, 216}));
    ASSERT_NE(chart.Surface(), nullptr);
    EXPECT_EQ(chart.Surface()->size(), QSize(216, 216));
    EXPECT_EQ(chart.parentWidget(), &parent);
    EXPECT_FALSE(chart.CreateChartWindow(&parent, Rect{0, 0, 220, 220}, 103));  // only once

    CChart2 vec;
    ASSERT_TRUE(vec.CreateChart2Window(&parent, Rect{10, 10, 510, 510}));
    EXPECT_EQ(vec.GetDlgCtrlID(), 102);
    EXPECT_EQ(vec.geometry(), QRect(10, 10, 500, 500));
    EXPECT_EQ(vec.m_rcClient, (Rect{0, 0, 496, 496}));
}

// A diagram window grows and shrinks with its room: its surface and client
// rectangle follow its size, so the picture is drawn at the new size; it
// asks for the size it was made at, and half of it at least.
TEST_F(ChartPixels, TheDiagramIsDrawnAtTheSizeItsWindowGets) {
    parent.show();   // a shown window gets its resize at once
    CChart chart;
    ASSERT_TRUE(chart.CreateChartWindow(&parent, Rect{0, 0, 220, 220}, 102));
    EXPECT_EQ(chart.sizeHint(), QSize(220, 220));
    EXPECT_EQ(chart.minimumSizeHint(), QSize(110, 110));
    const int before = chart.CurrentPicture().frame.R;
    chart.resize(324, 304);
    EXPECT_EQ(chart.m_rcClient, (Rect{0, 0, 320, 300}));
    ASSERT_NE(chart.Surface(), nullptr);
    EXPECT_EQ(chart.Surface()->size(), QSize(320, 300));
    EXPECT_GT(chart.CurrentPicture().frame.R, before);

    CChart2 vec;
    ASSERT_TRUE(vec.CreateChart2Window(&parent, Rect{0, 0, 150, 150}));
    EXPECT_EQ(vec.minimumSizeHint(), QSize(100, 100));
    vec.resize(104, 104);
    EXPECT_EQ(vec.Surface()->size(), QSize(100, 100));
}

TEST_F(ChartPixels, StarStyleDrawsBlackVoltagesRedCurrentsAndLabels) {
    CChart chart;
    ASSERT_TRUE(chart.CreateChartWindow(&parent, Rect{0, 0, 220, 220}, 102));
    chart.m_nStyle = 0;
    chart.m_fVoltage[0] = chart.m_fVoltage[1] = chart.m_fVoltage[2] = 230;
    chart.m_fCurrent[0] = 5;
    chart.m_fCurrent[1] = 4;
    chart.m_fCurrent[2] = 2.5f;
    chart.m_fAngle[0] = 45;
    chart.m_fAngle[1] = 10;
    chart.m_fAngle[2] = -20;
    chart.update();
    const QImage img = Shot(chart);
    Save(img, "phasor_style0.png");
    const QPoint o = chart.contentsRect().topLeft();
    EXPECT_EQ(o, QPoint(2, 2));

    const Picture pic = chart.CurrentPicture();
    ASSERT_EQ(pic.phasors.size(), 6u);
    for (const Phasor& p : pic.phasors) {
        SCOPED_TRACE(p.label);
        const QRgb colour = p.slot < 3 ? kBlackPx : kRedPx;
        AlongArrow(p, [&](int x, int y) { EXPECT_TRUE(Near(img, o, x, y, colour)) << x << "," << y; });
        // The head is filled: the pixel between the tip and the middle of the base.
        const int hx = (2 * p.arrow.to.x + (p.arrow.p2.x + p.arrow.p3.x) / 2) / 3;
        const int hy = (2 * p.arrow.to.y + (p.arrow.p2.y + p.arrow.p3.y) / 2) / 3;
        EXPECT_TRUE(Near(img, o, hx, hy, colour)) << "head " << hx << "," << hy;
    }
    // A 230 V phasor under the 300 V scale ends inside the outer circle.
    EXPECT_EQ(pic.phasors[0].arrow.to, (Point{108 + 82, 108}));
    // Labels: black text inside the label box of "Va" and of "Ia".
    const Rect va = pic.phasors[0].arrow.label;
    EXPECT_GT(CountDark(img, o, Rect{va.left, va.top, va.right, va.top + 16}), 5);
    const Rect ia = pic.phasors[3].arrow.label;
    EXPECT_GT(CountDark(img, o, Rect{ia.left, ia.top, ia.right, ia.top + 16}), 5);
    // Beside the label boxes, between the arrows, the diagram is white.
    EXPECT_EQ(At(img, o, 150, 70), kWhitePx);
    // Outside the outer circle the client stays white; no "Reverse Phase".
    EXPECT_EQ(At(img, o, 3, 3), kWhitePx);
    EXPECT_EQ(At(img, o, 212, 212), kWhitePx);
    EXPECT_LT(Count(img, o, Rect{60, 100, 160, 116}, kRedPx), 40);
}

TEST_F(ChartPixels, EveryStyleDrawsItsArrowsInTheirColours) {
    CChart chart;
    ASSERT_TRUE(chart.CreateChartWindow(&parent, Rect{0, 0, 220, 220}, 102));
    const float v[3] = {230, 220, 240};
    const float i[3] = {5, 3, 4};
    const float a[3] = {20, -10, 35};
    const std::size_t counts[7] = {6, 2, 6, 4, 6, 3, 3};
    for (int style = 0; style <= 6; ++style) {
        chart.m_nStyle = style;
        for (int k = 0; k < 3; ++k) {
            chart.m_fVoltage[k] = v[k];
            chart.m_fCurrent[k] = i[k];
            chart.m_fAngle[k] = style == 6 ? 0.8f : a[k];
        }
        const QImage img = Shot(chart);
        Save(img, ("phasor_all_style" + std::to_string(style) + ".png").c_str());
        const QPoint o = chart.contentsRect().topLeft();
        const Picture pic = chart.CurrentPicture();
        ASSERT_EQ(pic.phasors.size(), counts[style]) << style;
        for (const Phasor& p : pic.phasors) {
            SCOPED_TRACE("style " + std::to_string(style) + " " + p.label);
            const QRgb colour = p.colour == kRed ? kRedPx : kBlackPx;
            AlongArrow(p, [&](int x, int y) {
                // Labels sit on an opaque background and may cover a line.
                for (const Phasor& q : pic.phasors) {
                    const Rect& b = q.arrow.label;
                    if (x >= b.left - 1 && x <= b.right && y >= b.top - 1 && y <= b.bottom) return;
                }
                EXPECT_TRUE(Near(img, o, x, y, colour)) << x << "," << y;
            });
        }
    }
}

TEST_F(ChartPixels, LineStyleAndReversePhase) {
    CChart chart;
    ASSERT_TRUE(chart.CreateChartWindow(&parent, Rect{0, 0, 220, 220}, 109));
    chart.m_nStyle = 4;
    chart.m_fVoltage[0] = chart.m_fVoltage[1] = chart.m_fVoltage[2] = 380;
    chart.m_fCurrent[0] = chart.m_fCurrent[1] = chart.m_fCurrent[2] = 10;
    chart.m_fAngle[0] = -15;  // Ia at 45 degrees
    chart.update();
    QImage img = Shot(chart);
    Save(img, "phasor_style4.png");
    const QPoint o = chart.contentsRect().topLeft();
    // "Vbc" straight down at 380 / 600 of the radius: a solid line over the dotted spoke.
    const auto pic = chart.CurrentPicture();
    const Phasor& vbc = pic.phasors.at(1);
    ASSERT_EQ(vbc.label, "Vbc");
    const int len = static_cast<int>(380.0 / 600.0 * 108);
    EXPECT_EQ(vbc.arrow.to.y, 108 + len);
    const int vx = vbc.arrow.to.x;
    EXPECT_NEAR(vx, 108, 1);
    for (int y = 112; y < 108 + len - 10; ++y) EXPECT_EQ(At(img, o, vx, y), kBlackPx) << y;
    EXPECT_EQ(At(img, o, vx, 108 + len + 3), kWhitePx);
    const Phasor& ia = pic.phasors.at(3);
    ASSERT_EQ(ia.label, "Ia");
    AlongArrow(ia, [&](int x, int y) { EXPECT_TRUE(Near(img, o, x, y, kRedPx)) << x << "," << y; });

    // Reverse phase: the same voltages, no currents, red text in the middle.
    chart.m_nStyle = 5;
    chart.update();
    img = Shot(chart);
    Save(img, "phasor_style5.png");
    int reddish = 0;
    for (int y = 96; y < 122; ++y)
        for (int x = 40; x < 176; ++x) {
            const QRgb px = At(img, o, x, y);
            if (qRed(px) > 200 && qGreen(px) < 150 && qBlue(px) < 150) ++reddish;
        }
    EXPECT_GT(reddish, 40);
    EXPECT_EQ(chart.CurrentPicture().phasors.size(), 3u);
}

TEST_F(ChartPixels, StyleOutsideRangeKeepsThePicture) {
    CChart chart;
    ASSERT_TRUE(chart.CreateChartWindow(&parent, Rect{0, 0, 220, 220}, 102));
    chart.m_fVoltage[0] = 300;
    chart.m_fCurrent[0] = 1;
    chart.update();
    const QImage before = Shot(chart);
    chart.m_nStyle = 9;
    chart.m_fVoltage[0] = 0;
    chart.m_fCurrent[0] = 0;
    chart.update();
    EXPECT_EQ(Shot(chart), before);
    chart.m_nStyle = 0;
    EXPECT_NE(Shot(chart), before);  // back in range: redrawn without the arrows
}

TEST_F(ChartPixels, HostileValuesPaintWithoutCrashing) {
    CChart chart;
    ASSERT_TRUE(chart.CreateChartWindow(&parent, Rect{0, 0, 220, 220}, 102));
    const float values[] = {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 3e38f};
    for (int style = -1; style <= 7; ++style) {
        for (float v : values) {
            chart.m_nStyle = style;
            for (int k = 0; k < 3; ++k) {
                chart.m_fVoltage[k] = v;
                chart.m_fCurrent[k] = -v;
                chart.m_fAngle[k] = v;
            }
            const QImage img = Shot(chart);
            ASSERT_EQ(img.size(), QSize(220, 220));
        }
    }
    // A window with an empty client area has nothing to draw.
    CChart tiny;
    ASSERT_TRUE(tiny.CreateChartWindow(&parent, Rect{0, 0, 3, 3}, 1));
    tiny.m_fVoltage[0] = 300;
    EXPECT_EQ(Shot(tiny).size(), QSize(3, 3));
}

TEST_F(ChartPixels, VectorDiagramBlueVoltagesRedCurrents) {
    CChart2 vec;
    ASSERT_TRUE(vec.CreateChart2Window(&parent, Rect{10, 10, 510, 510}));
    const int angles[6] = {90, 240, 120, 90, 210, 100};
    for (int k = 0; k < 6; ++k) vec.m_nAngle[k] = angles[k];
    vec.update();
    const QImage img = Shot(vec);
    Save(img, "vector.png");
    const QPoint o = vec.contentsRect().topLeft();
    // Va at 0 degrees whatever its angle, full radius, blue over the spoke.
    for (int x = 260; x < 480; ++x) ASSERT_EQ(At(img, o, x, 248), kBluePx) << x;
    // Ia straight up, four fifths of the radius: red from y = 248 up to 50.
    for (int y = 70; y < 236; ++y) ASSERT_EQ(At(img, o, 248, y), kRedPx) << y;
    EXPECT_NE(At(img, o, 248, 40), kRedPx);
    for (const Phasor& p : vec.CurrentPicture().phasors) {
        const QRgb colour = p.slot < 3 ? kBluePx : kRedPx;
        AlongArrow(p, [&](int x, int y) { EXPECT_TRUE(Near(img, o, x, y, colour)) << p.label; });
    }
    EXPECT_EQ(vec.m_nValue[0], 0);
}
