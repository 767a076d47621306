#pragma once
// CGridCellCombo: a cell edited through a drop-down combo box over its option
// strings. Pages give the options with SetComboOptions and set the style to 2
// (CBS_DROPDOWN: an edit field with a drop-down list).
#include "controls/grid/GridCell.h"

#include <QStringList>

#include <cstdint>

inline constexpr std::uint32_t CBS_SIMPLE = 1;
inline constexpr std::uint32_t CBS_DROPDOWN = 2;
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 3;

class CGridCellCombo : public CGridCell {
 public:
  CGridCellCombo() = default;

  void SetOptions(const QStringList& options) { m_Strings = options; }
  const QStringList& GetOptions() const { return m_Strings; }
  void SetStyle(std::uint32_t style) { m_dwStyle = style; }
  std::uint32_t GetStyle() const { return m_dwStyle; }
  // The width of the drop-down button the cell draws at its right edge
  // while its grid lets it be edited (0 otherwise): the room its column
  // needs beside the text.
  int ButtonWidth() const;

  QWidget* GetEditWnd() const override;
  bool Draw(QPainter* dc, int row, int col, QRect rect, bool eraseBkgnd = true) override;
  QSize GetCellExtent(QPainter* dc = nullptr) const override;
  bool StartEdit(int row, int col, QRect rect, QPoint point, int id, unsigned key) override;
  void EndEdit() override;

 protected:
  QStringList m_Strings;
  std::uint32_t m_dwStyle = CBS_SIMPLE;
};

// Gives a combo cell a copy of the options, in order (any other cell: nothing).
void SetComboOptions(const QStringList& options, CGridCellBase* cell);
