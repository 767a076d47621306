#pragma once
// Geometry of the phasor diagrams: the polar grid, the scales of voltages and
// currents, the end points of the arrows, their heads and their label boxes.
// Plain functions without any drawing, so that every number can be checked;
// the diagram windows only paint what these functions compute.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kdw::phasor {

// pi as the diagrams have always taken it.
inline constexpr double kPi = 3.1415926535;

// A rectangle as left, top, right, bottom (right and bottom exclusive).
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Centre, radius and grid step derived from a client rectangle.
struct Frame {
    Rect client;
    int cx = 0;
    int cy = 0;
    int R = 0;      // (bottom - top) / 2
    float Rf = 0;   // R as a float
    int step = 0;   // grid step, R / 3
};

Frame FrameOf(const Rect& client);

// End point of a phasor of the given direction (degrees counter-clockwise
// from 3 o'clock) and length; each coordinate truncated toward zero.
Point EndPoint(const Frame& f, double degrees, int length);
Point EndPointRadians(const Frame& f, double radians, int length);

// An angle input cut toward zero to whole degrees. NaN counts as 0; values far
// beyond one turn are reduced modulo 360 (same direction) so nothing overflows.
double WholeDegrees(double angle);

// A magnitude input as the scales use it: NaN, infinities and negative
// values count as 0.
float Magnitude(float value);

// Voltage scale S: the volts that the outer circle stands for.
float VoltageScale(float v1, float v2, float v3);
// Length in pixels of a voltage under the scale S, 0..R.
int VoltageLength(float v, float S, const Frame& f);

// Lengths in pixels of the three currents; -1 marks a current that is not
// drawn (magnitude 0).
std::array<int, 3> CurrentLengths(float i1, float i2, float i3, const Frame& f);

// The arrow from `from` to `to`: its head triangle and its label box.
struct Arrow {
    bool drawn = false;   // false when the end point equals the start point
    Point from;
    Point to;
    Point p2;             // the two base corners of the head
    Point p3;
    Rect label;           // label box for the slot
};

Arrow ArrowGeometry(Point from, Point to, int slot);

// Label box of a slot (0..2 voltages, 3..5 currents) for a tip and head corner.
Rect LabelBox(int slot, Point tip, Point p2);

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kRed = 0xFF0000;
inline constexpr std::uint32_t kBlue = 0x0000FF;

struct Phasor {
    int slot = 0;
    std::uint32_t colour = kBlack;
    std::string label;
    Arrow arrow;
};

// Everything one picture draws on top of the grid.
struct Picture {
    bool drawn = false;          // false: nothing is drawn (style out of range)
    Frame frame;
    std::vector<Phasor> phasors; // in drawing order; only arrows that are drawn
    bool reversePhase = false;   // the red "Reverse Phase" text in the middle
};

// Label text of a slot in a phasor diagram style ("" when none).
std::string LabelText(int style, int slot);

// The phasor diagram of a style 0..6 from three voltages, three currents and
// three angles (style 6: the first angle is a cosine).
Picture PhasorPicture(int style, const float voltage[3], const float current[3],
                      const float angle[3], const Rect& client);

// The motor vector diagram from six directions in whole degrees
// (Va, Vb, Vc, Ia, Ib, Ic); Va is always drawn at 0 degrees.
Picture VectorPicture(const int angle[6], const Rect& client);

// The three dotted grid ellipses (inset by one, two and three steps).
std::array<Rect, 3> GridEllipses(const Frame& f);
// Tips of the twelve spokes, every 30 degrees from 0.
std::array<Point, 12> GridSpokes(const Frame& f);

}  // namespace kdw::phasor
