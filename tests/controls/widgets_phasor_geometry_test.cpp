// Geometry of the phasor diagrams: scales, end points, heads, label boxes and
// the phasors each style draws.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "controls/widgets/phasor_geometry.h"

using namespace kdw::phasor;

namespace {

const Rect k216{0, 0, 216, 216};   // the status views' chart: 220 x 220 with a client edge
const Rect k496{0, 0, 496, 496};   // the relay vector page: 500 x 500 with a client edge

// Independent end point: centre plus length along the direction, truncated.
Point Expect(int cx, int cy, double deg, int len) {
    const double rad = deg * 3.1415926535 / 180.0;
    return Point{static_cast<int>(cx + len * std::cos(rad)), static_cast<int>(cy - len * std::sin(rad))};
}

std::map<std::string, Phasor> ByLabel(const Picture& pic) {
    std::map<std::string, Phasor> out;
    for (const Phasor& p : pic.phasors) out[p.label] = p;
    return out;
}

}  // namespace

TEST(PhasorGeometry, FrameFromClient) {
    const Frame f = FrameOf(k216);
    EXPECT_EQ(f.cx, 108);
    EXPECT_EQ(f.cy, 108);
    EXPECT_EQ(f.R, 108);
    EXPECT_EQ(f.step, 36);
    const Frame g = FrameOf(k496);
    EXPECT_EQ(g.R, 248);
    EXPECT_EQ(g.step, 82);
    const auto e = GridEllipses(g);
    EXPECT_EQ(e[0], (Rect{82, 82, 414, 414}));
    EXPECT_EQ(e[1], (Rect{164, 164, 332, 332}));
    EXPECT_EQ(e[2], (Rect{246, 246, 250, 250}));  // the small one at the centre
    EXPECT_EQ(FrameOf(Rect{0, 0, 0, 0}).R, 0);
    EXPECT_EQ(FrameOf(Rect{0, 10, 5, 0}).R, 0);   // an upside-down rectangle has no radius
}

TEST(PhasorGeometry, VoltageScaleTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float v1, v2, v3, scale;
    } cases[] = {
        {0, 0, 0, 1},          {300, 10, 0, 300},     {300.5f, 0, 0, 600},   {0, 0, 599, 600},
        {601, 0, 0, 900},      {2999, 1, 1, 3000},    {3000, 0, 0, 3000},    {3000.5f, 0, 0, 3000.5f},
        {4000, 220, 220, 4000}, {1, 1, 1, 300},       {-500, 200, 0, 300},   {nan, 700, 0, 900},
        {inf, 0, 0, 1},        {-inf, nan, 0, 1},     {1e30f, 0, 0, 1e30f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VoltageScale(c.v1, c.v2, c.v3), c.scale) << c.v1 << " " << c.v2 << " " << c.v3;
    }
}

TEST(PhasorGeometry, LargestVoltageReachesOuterCircleForEveryRadius) {
    for (int side = 2; side <= 2000; side += 2) {
        const Frame f = FrameOf(Rect{0, 0, side, side});
        for (float v : {300.0f, 600.0f, 2700.0f, 4000.0f, 12345.5f}) {
            const float S = VoltageScale(v, 0, 0);
            ASSERT_EQ(VoltageLength(v, S, f), f.R) << "side " << side << " v " << v;
        }
        // Two equal largest currents both reach it too.
        ASSERT_EQ(CurrentLengths(7.3f, 7.3f, 1, f)[1], f.R) << "side " << side;
    }
}

TEST(PhasorGeometry, VoltageLengths) {
    const Frame f = FrameOf(k216);
    EXPECT_EQ(VoltageLength(300.5f, 600, f), 54);   // about half the radius
    EXPECT_EQ(VoltageLength(200, 300, f), 72);      // the dotted circle of two thirds
    EXPECT_EQ(VoltageLength(0, 1, f), 0);
    EXPECT_EQ(VoltageLength(-100, 300, f), 0);
    EXPECT_EQ(VoltageLength(std::numeric_limits<float>::quiet_NaN(), 300, f), 0);
    EXPECT_EQ(VoltageLength(1e30f, 300, f), 108);   // never beyond the outer circle
}

TEST(PhasorGeometry, CurrentLengthsTable) {
    const Frame f = FrameOf(k216);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float i1, i2, i3;
        std::array<int, 3> len;
    } cases[] = {
        {0, 0, 0, {-1, -1, -1}},            // all currents 0: none drawn
        {5, 5, 2, {108, 108, 43}},          // two equal largest both reach the circle
        {2, 4, 1, {54, 108, 27}},           // I2 the largest
        {1, 0, 0, {108, -1, -1}},
        {-3, 6, nan, {-1, 108, -1}},        // negative and NaN count as 0
        {1e30f, 1, 0, {108, 0, -1}},        // a tiny ratio gives length 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurrentLengths(c.i1, c.i2, c.i3, f), c.len) << c.i1 << " " << c.i2 << " " << c.i3;
    }
}

TEST(PhasorGeometry, FullLengthVaArrowHeadAndLabel) {
    const Frame f = FrameOf(k216);
    const Point tip = EndPoint(f, 0, f.R);
    EXPECT_EQ(tip, (Point{216, 108}));
    const Arrow a = ArrowGeometry(Point{108, 108}, tip, 0);
    ASSERT_TRUE(a.drawn);
    EXPECT_EQ(a.p2, (Point{208, 113}));
    EXPECT_EQ(a.p3, (Point{208, 104}));
    EXPECT_EQ(a.label, (Rect{188, 113, 208, 153}));
    EXPECT_FALSE(ArrowGeometry(Point{108, 108}, Point{108, 108}, 3).drawn);
}

TEST(PhasorGeometry, ArrowHeadIsEightLongAndNineWide) {
    const Frame f = FrameOf(k496);
    for (int deg = 0; deg < 360; deg += 15) {
        const Arrow a = ArrowGeometry(Point{f.cx, f.cy}, EndPoint(f, deg, 200), 1);
        const double base = std::hypot((a.p2.x + a.p3.x) / 2.0 - a.to.x, (a.p2.y + a.p3.y) / 2.0 - a.to.y);
        const double width = std::hypot(a.p2.x - a.p3.x, a.p2.y - a.p3.y);
        EXPECT_NEAR(base, 8.0, 1.0) << deg;
        EXPECT_NEAR(width, 9.0, 1.5) << deg;
    }
}

TEST(PhasorGeometry, LabelBoxesBySlotAndTip) {
    struct Case {
        int slot;
        Point tip;
        Point p2;
        Rect box;
    } cases[] = {
        {0, {216, 108}, {208, 113}, {188, 113, 208, 153}},
        {1, {54, 201}, {0, 0}, {54, 201, 94, 241}},
        {2, {54, 15}, {0, 0}, {54, 15, 94, 55}},
        {3, {120, 50}, {0, 0}, {80, 50, 130, 90}},       // default: left of the tip
        {4, {29, 50}, {0, 0}, {29, 50, 59, 90}},          // left of x = 30: right of the tip
        {5, {211, 50}, {0, 0}, {161, 50, 181, 90}},       // right of x = 210: 30 to 50 px left
        {3, {100, 231}, {0, 0}, {100, 191, 120, 211}},    // below y = 230: above the tip
        {4, {248, 446}, {0, 0}, {248, 406, 268, 426}},    // the later test wins
        {5, {30, 230}, {0, 0}, {-10, 230, 40, 270}},      // on the thresholds: default
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LabelBox(c.slot, c.tip, c.p2), c.box) << "slot " << c.slot << " tip " << c.tip.x << "," << c.tip.y;
    }
}

// For every style: which phasors, in which colour and slot, at which
// direction and length. Voltages 300 (full radius), currents 5 (full radius),
// angles 30 / 20 / 10 degrees.
TEST(PhasorGeometry, StylesTable) {
    const float v[3] = {300, 300, 300};
    const float i[3] = {5, 5, 5};
    const float a[3] = {30.7f, 20.2f, -10.9f};  // cut toward zero: 30, 20, -10
    const int R = 108;
    struct Expected {
        const char* label;
        int slot;
        std::uint32_t colour;
        double deg;
        int len;
    };
    struct Style {
        int style;
        std::vector<Expected> phasors;
        bool reverse;
    };
    const std::vector<Style> styles = {
        {0, {{"Va", 0, kBlack, 0, R}, {"Vb", 1, kBlack, 240, R}, {"Vc", 2, kBlack, 120, R},
             {"Ia", 3, kRed, -30, R}, {"Ib", 4, kRed, 220, R}, {"Ic", 5, kRed, 130, R}}, false},
        {1, {{"V", 0, kBlack, 0, R}, {"I", 3, kRed, -30, R - 20}}, false},
        {2, {{"Vab", 0, kBlack, 30, R}, {"Vca", 1, kBlack, 150, R}, {"Vcb", 2, kBlack, 90, R},
             {"Ia", 3, kRed, 0, R}, {"Ib", 4, kRed, 130, R}, {"Ic", 5, kRed, 100, R}}, false},
        {3, {{"Va", 0, kBlack, 0, R}, {"Vc", 2, kBlack, 120, R}, {"Ia", 3, kRed, -30, R},
             {"Ic", 5, kRed, 130, R}}, false},
        {4, {{"Vab", 0, kBlack, 30, R}, {"Vbc", 1, kBlack, 270, R}, {"Vca", 2, kBlack, 150, R},
             {"Ia", 3, kRed, 0, R}, {"Ib", 4, kRed, 130, R}, {"Ic", 5, kRed, 100, R}}, false},
        {5, {{"Vab", 0, kBlack, 30, R}, {"Vca", 1, kBlack, 270, R}, {"Vbc", 2, kBlack, 150, R}}, true},
    };
    for (const Style& s : styles) {
        const Picture pic = PhasorPicture(s.style, v, i, a, k216);
        ASSERT_TRUE(pic.drawn);
        EXPECT_EQ(pic.reversePhase, s.reverse) << s.style;
        ASSERT_EQ(pic.phasors.size(), s.phasors.size()) << "style " << s.style;
        for (std::size_t k = 0; k < s.phasors.size(); ++k) {
            const Expected& e = s.phasors[k];
            const Phasor& p = pic.phasors[k];
            SCOPED_TRACE("style " + std::to_string(s.style) + " " + e.label);
            EXPECT_EQ(p.label, e.label);
            EXPECT_EQ(p.slot, e.slot);
            EXPECT_EQ(p.colour, e.colour);
            EXPECT_EQ(p.arrow.from, (Point{108, 108}));
            EXPECT_EQ(p.arrow.to, Expect(108, 108, e.deg, e.len));
            EXPECT_EQ(LabelText(s.style, e.slot), e.label);
        }
    }
    // Style 1 "V" runs to the right edge itself, whatever the magnitudes.
    const float zero[3] = {0, 0, 0};
    const Picture single = PhasorPicture(1, zero, zero, a, k216);
    ASSERT_EQ(single.phasors.size(), 2u);
    EXPECT_EQ(single.phasors[0].arrow.to, (Point{216, 108}));
    EXPECT_EQ(single.phasors[1].arrow.to, Expect(108, 108, -30, 88));
}

TEST(PhasorGeometry, CurrentAngleTurnsClockwise) {
    const float v[3] = {0, 0, 0};
    const float i[3] = {5, 0, 0};
    const float a[3] = {30, 0, 0};
    const Point star = PhasorPicture(0, v, i, a, k216).phasors.at(0).arrow.to;
    EXPECT_EQ(star, Expect(108, 108, -30, 108));
    EXPECT_GT(star.y, 108);  // below the 3 o'clock axis
    EXPECT_EQ(PhasorPicture(2, v, i, a, k216).phasors.at(0).arrow.to, (Point{216, 108}));
}

TEST(PhasorGeometry, LeakageStyle) {
    const float zero[3] = {0, 0, 0};
    struct Case {
        float cosine;
        bool drawn;
        double deg;
    } cases[] = {{1.0f, true, 0}, {0.5f, true, 60}, {-1.0f, true, 180}, {7.0f, true, 0},
                 {-3.0f, true, 180}, {std::numeric_limits<float>::quiet_NaN(), false, 0}};
    for (const Case& c : cases) {
        const float a[3] = {c.cosine, 0, 0};
        const auto m = ByLabel(PhasorPicture(6, zero, zero, a, k216));
        EXPECT_EQ(m.at("Igr").arrow.to, (Point{216, 108}));
        EXPECT_EQ(m.at("igc").arrow.to, (Point{108, 0}));
        EXPECT_EQ(m.at("Igr").colour, kBlack);
        EXPECT_EQ(m.at("igc").colour, kBlack);
        ASSERT_EQ(m.count("Ig") == 1, c.drawn) << c.cosine;
        if (c.drawn) {
            const Point tip = m.at("Ig").arrow.to;
            const Point want = Expect(108, 108, c.deg, 108);
            EXPECT_NEAR(tip.x, want.x, 1) << c.cosine;
            EXPECT_NEAR(tip.y, want.y, 1) << c.cosine;
            EXPECT_EQ(m.at("Ig").colour, kRed);
        }
    }
}

TEST(PhasorGeometry, StyleOutsideRangeDrawsNothing) {
    const float x[3] = {300, 300, 300};
    for (int style : {-1, 7, 100, std::numeric_limits<int>::min()}) {
        const Picture pic = PhasorPicture(style, x, x, x, k216);
        EXPECT_FALSE(pic.drawn);
        EXPECT_TRUE(pic.phasors.empty());
    }
}

TEST(PhasorGeometry, ZeroVoltagesAndCurrentsDrawNoArrows) {
    const float zero[3] = {0, 0, 0};
    for (int style : {0, 2, 3, 4, 5}) {
        EXPECT_TRUE(PhasorPicture(style, zero, zero, zero, k216).phasors.empty()) << style;
    }
}

// Any mix of zero, negative, NaN, infinite and huge inputs keeps every
// arrow inside the client rectangle.
TEST(PhasorGeometry, HostileInputsStayInsideTheWindow) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -1.0f, -1e30f, nan, inf, -inf, 1e30f,
                            std::numeric_limits<float>::max(), 1e-30f, 230.0f, 3e9f};
    int checked = 0;
    for (int style = 0; style <= 6; ++style) {
        for (float x : values) {
            for (float y : values) {
                const float v[3] = {x, y, 100};
                const float i[3] = {y, x, 2};
                const float a[3] = {x, y, x};
                for (const Rect& client : {k216, k496, Rect{0, 0, 10, 10}, Rect{0, 0, 0, 0}}) {
                    const Picture pic = PhasorPicture(style, v, i, a, client);
                    for (const Phasor& p : pic.phasors) {
                        const Point t = p.arrow.to;
                        ASSERT_GE(t.x, client.left);
                        ASSERT_LE(t.x, client.right);
                        ASSERT_GE(t.y, client.top);
                        ASSERT_LE(t.y, client.bottom);
                        ASSERT_LE(std::abs(p.arrow.p2.x - t.x), 10);
                        ASSERT_LE(std::abs(p.arrow.p3.y - t.y), 10);
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(VectorGeometry, FixedLengthsAndVaAlwaysAtZero) {
    const int zero[6] = {0, 0, 0, 0, 0, 0};
    const Picture pic = VectorPicture(zero, k496);
    ASSERT_EQ(pic.phasors.size(), 6u);
    const char* names[6] = {"Va", "Vb", "Vc", "Ia", "Ib", "Ic"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(pic.phasors[k].label, names[k]);
        EXPECT_EQ(pic.phasors[k].colour, k < 3 ? kBlue : kRed);
        EXPECT_EQ(pic.phasors[k].arrow.to, k < 3 ? (Point{496, 248}) : (Point{446, 248})) << k;
    }
    const int angles[6] = {90, 240, 120, 90, 270, -30};
    const auto m = ByLabel(VectorPicture(angles, k496));
    EXPECT_EQ(m.at("Va").arrow.to, (Point{496, 248}));              // 90 is ignored for Va
    EXPECT_EQ(m.at("Vb").arrow.to, Expect(248, 248, 240, 248));
    EXPECT_EQ(m.at("Ia").arrow.to, Expect(248, 248, 90, 198));
    EXPECT_EQ(m.at("Ia").arrow.to.x, 248);
    EXPECT_EQ(m.at("Ia").arrow.label, (Rect{198, 50, 218, 90}));   // x > 210: left of the tip
    const Point down = m.at("Ib").arrow.to;
    EXPECT_EQ(down.y, 446);
    EXPECT_EQ(m.at("Ib").arrow.label, (Rect{down.x, 406, down.x + 20, 426}));  // y > 230: above
}

TEST(VectorGeometry, EquivalentAnglesPointTheSameWay) {
    for (auto [a, b] : {std::pair{240, -120}, {90, 450}, {-30, 330}, {0, 360}}) {
        const int x[6] = {0, a, 0, a, 0, 0};
        const int y[6] = {0, b, 0, b, 0, 0};
        const Picture pa = VectorPicture(x, k496);
        const Picture pb = VectorPicture(y, k496);
        for (int k : {1, 3}) {
            EXPECT_NEAR(pa.phasors[k].arrow.to.x, pb.phasors[k].arrow.to.x, 1) << a << " " << b;
            EXPECT_NEAR(pa.phasors[k].arrow.to.y, pb.phasors[k].arrow.to.y, 1) << a << " " << b;
        }
    }
    const int wild[6] = {0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), -1, 1 << 30, 12345678};
    for (const Phasor& p : VectorPicture(wild, k496).phasors) {
        EXPECT_GE(p.arrow.to.x, 0);
        EXPECT_LE(p.arrow.to.x, 496);
        EXPECT_GE(p.arrow.to.y, 0);
        EXPECT_LE(p.arrow.to.y, 496);
    }
}
