#pragma once
// Helpers of the dormant relay pages: their templates' dialog units in
// pixels, and how one of them opens the next.
#include "views/dialog_units.h"

namespace kdw::dormant {

using kdw::DluRect;

// Opens the page of kind viewType for `device` (0-based) in a 700 x 550
// frame, or brings it to the front when the active child's document already
// holds one. The new page belongs to `device`, whatever the tree selects.
void OpenPageForDevice(int viewType, int device);

}  // namespace kdw::dormant
