#pragma once
// The grids' font at the operator's size (File > Font Size Change): every
// page and dialog builds its grids' font from its own font at the device
// list's FontSize, the relay pages two points larger.
#include <algorithm>

#include <QFont>

#include "comm/device_list.h"

namespace kdw {

inline QFont OperatorGridFont(const QFont& base, int extraPoints = 0) {
  QFont f = base;
  f.setPointSize(std::max(1, Devices().FontSize + extraPoints));
  return f;
}

}  // namespace kdw
