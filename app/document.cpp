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
