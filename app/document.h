#pragma once
// The document that the device pages of one group of MDI windows share. It
// carries no data of its own except the table of open pages: per device slot
// and page kind (ViewType), the page that is open there, if any.
#include <array>

#include "comm/register_image.h"

class CDevicePage;

constexpr int kOpenViewSlots = 70;     // per device; only 0..49 are used
constexpr int kViewTypeCount = 50;     // ViewTypes 0..49

class CORVA_DedodudDoc {
 public:
  CORVA_DedodudDoc();
  ~CORVA_DedodudDoc();
  CORVA_DedodudDoc(const CORVA_DedodudDoc&) = delete;
  CORVA_DedodudDoc& operator=(const CORVA_DedodudDoc&) = delete;

  // The page at (device 0..99, ViewType 0..49), or null; null outside.
  CDevicePage* View(int device, int viewType) const;
  // Stores a page (or null) at the slot; a slot outside the table is ignored.
  void SetView(int device, int viewType, CDevicePage* page);

  // The list changed: the pages of the device that stood at position d
  // move to origins' position of it (see DeviceOrigins), those of a device
  // that has none are dropped from the table.
  void MoveDevices(const std::array<int, kMaxDevices>& origins);

  static bool InTable(int device, int viewType) {
    return device >= 0 && device < kMaxDevices && viewType >= 0 && viewType < kViewTypeCount;
  }

  // The document never owns an entry: each page enters itself and clears its
  // entry when it goes. Pages keep the document alive (shared ownership), so
  // it goes with the last of its pages.
  CDevicePage* OpenViewTable[kMaxDevices][kOpenViewSlots];
};
