#pragma once
// Records, constants and colour helpers shared by the grid control, its cells
// and the pages that use them.
#include <QFont>
#include <QString>

#include <cstdint>

class QWidget;
class QColor;

namespace kdw {

// A colour as the pages store it: 0x00BBGGRR. CLR_DEFAULT means "take the
// default" (the default cell's colour, or the title tip's own colour).
using COLORREF = std::uint32_t;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000u;
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);

// Text format flags of a cell (the DrawText flags).
enum : std::uint32_t {
  DT_TOP = 0x0000,
  DT_LEFT = 0x0000,
  DT_CENTER = 0x0001,
  DT_RIGHT = 0x0002,
  DT_VCENTER = 0x0004,
  DT_BOTTOM = 0x0008,
  DT_WORDBREAK = 0x0010,
  DT_SINGLELINE = 0x0020,
  DT_NOCLIP = 0x0100,
  DT_CALCRECT = 0x0400,
  DT_NOPREFIX = 0x0800,
  DT_END_ELLIPSIS = 0x8000,
};

// GridCellState bits.
enum : std::uint32_t {
  GVIS_FOCUSED = 0x01,
  GVIS_SELECTED = 0x02,
  GVIS_DROPHILITED = 0x04,
  GVIS_READONLY = 0x08,
  GVIS_FIXED = 0x10,
  GVIS_FIXEDROW = 0x20,
  GVIS_FIXEDCOL = 0x40,
  GVIS_MODIFIED = 0x80,
};

// GridItem mask bits.
enum : std::uint32_t {
  GVIF_TEXT = 0x01,
  GVIF_IMAGE = 0x02,
  GVIF_PARAM = 0x04,
  GVIF_STATE = 0x08,
  GVIF_BKCLR = 0x10,
  GVIF_FGCLR = 0x20,
  GVIF_FORMAT = 0x40,
  GVIF_FONT = 0x80,
  GVIF_MARGIN = 0x100,
};

// Notification codes the grid sends to its owner.
enum : int {
  GVN_SELCHANGING = -100,    // selection about to change
  GVN_SELCHANGED = -101,     // selection changed
  GVN_BEGINLABELEDIT = -105, // an edit is about to start; a reply < 0 vetoes it
  GVN_ENDLABELEDIT = -106,   // an edit ended; a reply < 0 restores the old text
  GVN_CLICK = -2,
  GVN_DBLCLK = -3,
  GVN_RCLICK = -5,           // row = column = -1 outside the cells
};

// Virtual-key codes the editing flow passes around (key that started or ended
// an edit).
enum : unsigned {
  VK_LBUTTON = 1,
  VK_BACK = 8,
  VK_TAB = 9,
  VK_RETURN = 13,
  VK_ESCAPE = 27,
  VK_SPACE = 32,
  VK_PRIOR = 33,
  VK_NEXT = 34,
  VK_END = 35,
  VK_HOME = 36,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
};

}  // namespace kdw

// A cell address; (-1, -1) means none.
struct CellId {
  int row = -1;
  int col = -1;
  CellId() = default;
  CellId(int r, int c) : row(r), col(c) {}
  bool IsValid() const { return row >= 0 && col >= 0; }
  bool operator==(const CellId& o) const { return row == o.row && col == o.col; }
  bool operator!=(const CellId& o) const { return !(*this == o); }
};

// A rectangular range of cells; (-1, -1, -1, -1) means none.
struct CellRange {
  int minRow = -1;
  int minCol = -1;
  int maxRow = -1;
  int maxCol = -1;
  CellRange() = default;
  CellRange(int r0, int c0, int r1, int c1) : minRow(r0), minCol(c0), maxRow(r1), maxCol(c1) {}
  bool IsValid() const {
    return minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0 && maxRow >= minRow &&
           maxCol >= minCol;
  }
  bool InRange(int row, int col) const {
    return minRow <= row && row <= maxRow && minCol <= col && col <= maxCol;
  }
  bool InRange(const CellId& c) const { return InRange(c.row, c.col); }
  bool operator==(const CellRange& o) const {
    return minRow == o.minRow && minCol == o.minCol && maxRow == o.maxRow && maxCol == o.maxCol;
  }
};

// Argument of CGridCtrl::SetGridItem; the mask says which fields apply.
struct GridItem {
  int row = -1;
  int col = -1;
  std::uint32_t mask = 0;
  std::uint32_t state = 0;
  std::uint32_t nFormat = 0;
  int iImage = -1;
  kdw::COLORREF crBkClr = kdw::CLR_DEFAULT;
  kdw::COLORREF crFgClr = kdw::CLR_DEFAULT;
  std::intptr_t lParam = 0;
  QFont lfFont;
  std::uint32_t nMargin = 0;
  QString strText;
};

// Header of every notification: who sent it, its control id and the code.
struct GridNotifyHeader {
  QWidget* hwndFrom = nullptr;
  int idFrom = 0;
  int code = 0;
};

// What the grid's owner receives.
struct GridNotify {
  GridNotifyHeader hdr;
  int iRow = -1;
  int iColumn = -1;
};

// An in-place editor's end-of-edit report: row, column, the text (mask 5:
// text and data) and in lParam the key that ended the edit.
struct GridDispInfo {
  GridNotifyHeader hdr;
  GridItem item;
};
