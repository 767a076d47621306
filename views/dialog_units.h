#pragma once
// Dialog units of the page and dialog templates ("MS Shell Dlg" 8) in pixels,
// rounded to the nearest pixel.
#include <QRect>

namespace kdw {

inline int Dx(int units) { return (units * 3 + 1) / 2; }
inline int Dy(int units) { return (units * 13 + 4) / 8; }
inline QRect DluRect(int x, int y, int w, int h) { return QRect(Dx(x), Dy(y), Dx(w), Dy(h)); }

}  // namespace kdw
