#pragma once
// Helpers of the dormant relay pages: their templates' dialog units in
// pixels, and how one of them opens the next.
#include <QRect>

namespace kdw::dormant {

// Dialog units of the templates ("MS Shell Dlg" 8) in pixels.
inline int Dx(int units) { return (units * 3 + 1) / 2; }
inline int Dy(int units) { return (units * 13 + 4) / 8; }
inline QRect DluRect(int x, int y, int w, int h) { return QRect(Dx(x), Dy(y), Dx(w), Dy(h)); }

// Opens the page of kind viewType for `device` (0-based) in a 700 x 550
// frame, or brings it to the front when the active child's document already
// holds one. The new page belongs to `device`, whatever the tree selects.
void OpenPageForDevice(int viewType, int device);

}  // namespace kdw::dormant
