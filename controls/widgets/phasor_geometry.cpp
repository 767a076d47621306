#include "controls/widgets/phasor_geometry.h"

#include <algorithm>
#include <cmath>

namespace kdw::phasor {

namespace {

// Truncates a coordinate toward zero; coordinates stay near the client
// rectangle because every length is bounded by the radius.
int Trunc(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::clamp(v, -1.0e9, 1.0e9);
    return static_cast<int>(v);
}

// Adds the arrow of one phasor to the picture when it is drawn at all.
void Add(Picture& pic, int slot, std::uint32_t colour, const std::string& label, Point to) {
    Arrow a = ArrowGeometry(Point{pic.frame.cx, pic.frame.cy}, to, slot);
    if (!a.drawn) return;
    pic.phasors.push_back(Phasor{slot, colour, label, a});
}

}  // namespace

Frame FrameOf(const Rect& client) {
    Frame f;
    f.client = client;
    f.cx = (client.left + client.right) / 2;
    f.cy = (client.top + client.bottom) / 2;
    f.R = std::max(0, (client.bottom - client.top) / 2);
    f.Rf = static_cast<float>(f.R);
    f.step = f.R / 3;
    return f;
}

Point EndPointRadians(const Frame& f, double radians, int length) {
    if (!std::isfinite(radians)) return Point{f.cx, f.cy};
    return Point{Trunc(f.cx + length * std::cos(radians)), Trunc(f.cy - length * std::sin(radians))};
}

Point EndPoint(const Frame& f, double degrees, int length) {
    return EndPointRadians(f, degrees * kPi / 180.0, length);
}

double WholeDegrees(double angle) {
    if (!std::isfinite(angle)) return 0.0;
    double d = std::trunc(angle);
    if (std::fabs(d) > 1.0e9) d = std::fmod(d, 360.0);
    return d;
}

float Magnitude(float value) {
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return value;
}

float VoltageScale(float v1, float v2, float v3) {
    const float m = std::max({Magnitude(v1), Magnitude(v2), Magnitude(v3)});
    if (m == 0.0f) return 1.0f;
    for (int s = 300; s <= 3000; s += 300) {
        if (static_cast<float>(s) >= m) return static_cast<float>(s);
    }
    return m;
}

int VoltageLength(float v, float S, const Frame& f) {
    v = Magnitude(v);
    if (!(S > 0.0f) || !std::isfinite(S)) return 0;
    // (V / S) x 100 x (Rf / 100), taken as V / S x Rf so that V = S lands
    // on the outer circle for every radius.
    const double len = static_cast<double>(v) / S * f.Rf;
    if (!(len > 0.0)) return 0;
    if (len >= f.Rf) return f.R;
    return static_cast<int>(len);
}

std::array<int, 3> CurrentLengths(float i1, float i2, float i3, const Frame& f) {
    const float in[3] = {Magnitude(i1), Magnitude(i2), Magnitude(i3)};
    float M = std::max({in[0], in[1], in[2]});
    if (M == 0.0f) M = 1.0f;
    std::array<int, 3> out{};
    bool fullDone = false;
    for (int k = 0; k < 3; ++k) {
        if (in[k] == 0.0f) {
            out[k] = -1;
        } else if (!fullDone && in[k] == M) {
            out[k] = f.R;
            fullDone = true;
        } else {
            const double len = static_cast<double>(in[k]) / M * f.Rf;
            out[k] = len >= f.Rf ? f.R : static_cast<int>(len);
        }
    }
    return out;
}

Rect LabelBox(int slot, Point tip, Point p2) {
    const int x1 = tip.x;
    const int y1 = tip.y;
    if (slot == 0) return Rect{p2.x - 20, p2.y, p2.x, p2.y + 40};
    if (slot == 1 || slot == 2) return Rect{x1, y1, x1 + 40, y1 + 40};
    Rect r{x1 - 40, y1, x1 + 10, y1 + 40};
    if (x1 < 30) r = Rect{x1, y1, x1 + 30, y1 + 40};
    if (x1 > 210) r = Rect{x1 - 50, y1, x1 - 30, y1 + 40};
    if (y1 > 230) r = Rect{x1, y1 - 40, x1 + 20, y1 - 20};
    return r;
}

Arrow ArrowGeometry(Point from, Point to, int slot) {
    Arrow a;
    a.from = from;
    a.to = to;
    if (from == to) return a;
    a.drawn = true;
    const double th = std::atan2(static_cast<double>(to.y - from.y), static_cast<double>(to.x - from.x));
    const double bx = to.x - 8.0 * std::cos(th);
    const double by = to.y - 8.0 * std::sin(th);
    a.p2 = Point{Trunc(bx - 4.5 * std::sin(th) + 0.5), Trunc(by + 4.5 * std::cos(th) + 0.5)};
    a.p3 = Point{Trunc(bx + 4.5 * std::sin(th) + 0.5), Trunc(by - 4.5 * std::cos(th) + 0.5)};
    a.label = LabelBox(slot, to, a.p2);
    return a;
}

std::string LabelText(int style, int slot) {
    static const char* const kLabels[7][6] = {
        {"Va", "Vb", "Vc", "Ia", "Ib", "Ic"},
        {"V", "", "", "I", "", ""},
        {"Vab", "Vca", "Vcb", "Ia", "Ib", "Ic"},
        {"Va", "Vb", "Vc", "Ia", "Ib", "Ic"},
        {"Vab", "Vbc", "Vca", "Ia", "Ib", "Ic"},
        {"Vab", "Vca", "Vbc", "Ia", "Ic", "Ib"},
        {"Igr", "igc", "", "Ig", "", ""},
    };
    if (style < 0 || style > 6 || slot < 0 || slot > 5) return {};
    return kLabels[style][slot];
}

Picture PhasorPicture(int style, const float voltage[3], const float current[3],
                      const float angle[3], const Rect& client) {
    Picture pic;
    pic.frame = FrameOf(client);
    if (style < 0 || style > 6) return pic;
    pic.drawn = true;
    const Frame& f = pic.frame;
    auto label = [style](int slot) { return LabelText(style, slot); };

    // Voltage directions per style; a negative direction marks a voltage
    // that the style does not draw.
    struct Ref {
        double v[3];
        double i[3];
    };
    static const Ref kRefs[7] = {
        {{0, 240, 120}, {0, 240, 120}},
        {{0, -1, -1}, {0, -1, -1}},
        {{30, 150, 90}, {30, 150, 90}},
        {{0, -1, 120}, {0, -1, 120}},
        {{30, 270, 150}, {30, 150, 90}},
        {{30, 270, 150}, {-1, -1, -1}},
        {{0, -1, -1}, {0, -1, -1}},
    };

    if (style == 1) {
        Add(pic, 0, kBlack, label(0), Point{f.client.right, f.cy});
        const int len = std::max(0, f.R - 20);
        Add(pic, 3, kRed, label(3), EndPoint(f, -WholeDegrees(angle[0]), len));
        return pic;
    }
    if (style == 6) {
        Add(pic, 0, kBlack, label(0), Point{f.client.right, f.cy});
        Add(pic, 1, kBlack, label(1), Point{f.cx, f.client.top});
        const float c = angle[0];
        if (!std::isnan(c)) {
            const double rad = std::acos(std::clamp(static_cast<double>(c), -1.0, 1.0));
            Add(pic, 3, kRed, label(3), EndPointRadians(f, rad, f.R));
        }
        return pic;
    }

    const Ref& ref = kRefs[style];
    const float S = VoltageScale(voltage[0], voltage[1], voltage[2]);
    for (int k = 0; k < 3; ++k) {
        if (ref.v[k] < 0) continue;
        Add(pic, k, kBlack, label(k), EndPoint(f, ref.v[k], VoltageLength(voltage[k], S, f)));
    }
    if (style == 5) {
        pic.reversePhase = true;
        return pic;
    }
    const std::array<int, 3> len = CurrentLengths(current[0], current[1], current[2], f);
    for (int k = 0; k < 3; ++k) {
        if (ref.i[k] < 0 || len[k] < 0) continue;
        const double dir = ref.i[k] - WholeDegrees(angle[k]);
        Add(pic, 3 + k, kRed, label(3 + k), EndPoint(f, dir, len[k]));
    }
    return pic;
}

Picture VectorPicture(const int angle[6], const Rect& client) {
    Picture pic;
    pic.frame = FrameOf(client);
    pic.drawn = true;
    const Frame& f = pic.frame;
    static const char* const kNames[6] = {"Va", "Vb", "Vc", "Ia", "Ib", "Ic"};
    const int lv = static_cast<int>(f.Rf);
    const int li = std::max(0, static_cast<int>(f.Rf - (f.Rf / 100.0f) * 20.0f));
    for (int k = 0; k < 3; ++k) {
        const double dir = k == 0 ? 0.0 : WholeDegrees(angle[k]);
        Add(pic, k, kBlue, kNames[k], EndPoint(f, dir, lv));
    }
    for (int k = 3; k < 6; ++k) {
        Add(pic, k, kRed, kNames[k], EndPoint(f, WholeDegrees(angle[k]), li));
    }
    return pic;
}

std::array<Rect, 3> GridEllipses(const Frame& f) {
    std::array<Rect, 3> out{};
    const Rect& c = f.client;
    for (int k = 1; k <= 3; ++k) {
        const int d = k * f.step;
        out[k - 1] = Rect{c.left + d, c.top + d, c.right - d, c.bottom - d};
    }
    return out;
}

std::array<Point, 12> GridSpokes(const Frame& f) {
    std::array<Point, 12> out{};
    for (int k = 0; k < 12; ++k) out[k] = EndPoint(f, 30.0 * k, f.R);
    return out;
}

}  // namespace kdw::phasor
