#include "app/document.h"

CORVA_DedodudDoc::CORVA_DedodudDoc() {
  for (auto& row : OpenViewTable)
    for (auto& slot : row) slot = nullptr;
}

// Every page holds the document and clears its slot when it goes, so no entry
// is left when the document goes; an entry would only be a stale pointer, and
// it is not touched.
CORVA_DedodudDoc::~CORVA_DedodudDoc() = default;

CDevicePage* CORVA_DedodudDoc::View(int device, int viewType) const {
  return InTable(device, viewType) ? OpenViewTable[device][viewType] : nullptr;
}

void CORVA_DedodudDoc::SetView(int device, int viewType, CDevicePage* page) {
  if (InTable(device, viewType)) OpenViewTable[device][viewType] = page;
}

void CORVA_DedodudDoc::MoveDevices(const std::array<int, kMaxDevices>& origins) {
  CDevicePage* moved[kMaxDevices][kOpenViewSlots] = {};
  for (int j = 0; j < kMaxDevices; ++j) {
    const int from = origins[size_t(j)];
    if (from < 0 || from >= kMaxDevices) continue;
    for (int v = 0; v < kOpenViewSlots; ++v) moved[j][v] = OpenViewTable[from][v];
  }
  for (int d = 0; d < kMaxDevices; ++d)
    for (int v = 0; v < kOpenViewSlots; ++v) OpenViewTable[d][v] = moved[d][v];
}
