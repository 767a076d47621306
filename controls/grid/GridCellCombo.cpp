#include "controls/grid/GridCellCombo.h"

#include "controls/grid/GridCtrl.h"
#include "controls/grid/InPlaceEdit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

int ArrowExtent(const QWidget* w) {
  return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
}

}  // namespace

void SetComboOptions(const QStringList& options, CGridCellBase* cell) {
  if (auto* combo = dynamic_cast<CGridCellCombo*>(cell)) combo->SetOptions(options);
}

QWidget* CGridCellCombo::GetEditWnd() const {
  auto* list = qobject_cast<QComboBox*>(m_pEditWnd.data());
  if (auto* l = dynamic_cast<CInPlaceList*>(list)) return l->Edit();
  return nullptr;
}

int CGridCellCombo::ButtonWidth() const {
  const CGridCtrl* grid = GetGrid();
  if (!grid || !grid->IsEditable() || IsReadOnly()) return 0;
  return ArrowExtent(grid);
}

QSize CGridCellCombo::GetCellExtent(QPainter* dc) const {
  QSize s = CGridCell::GetCellExtent(dc);
  if (const CGridCtrl* grid = GetGrid()) {
    const int e = ArrowExtent(grid);
    s.setWidth(s.width() + e);
    s.setHeight(std::max(s.height(), e));
  }
  return s;
}

bool CGridCellCombo::Draw(QPainter* dc, int row, int col, QRect rect, bool erase) {
  CGridCtrl* grid = GetGrid();
  if (const int e = ButtonWidth(); dc && e > 0 && !IsEditing()) {
    if (e < rect.right() - rect.left() && e < rect.bottom() - rect.top()) {
      // The drop-down button at the right edge.
      const QRect button(QPoint(rect.right() - e, rect.top()), rect.bottomRight());
      QStyleOptionButton opt;
      opt.initFrom(grid);
      opt.rect = button;
      opt.state = QStyle::State_Enabled | QStyle::State_Raised;
      grid->style()->drawControl(QStyle::CE_PushButtonBevel, &opt, dc, grid);
      QStyleOption arrow;
      arrow.initFrom(grid);
      arrow.rect = button.adjusted(3, 3, -3, -3);
      arrow.state = QStyle::State_Enabled;
      grid->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, dc, grid);
      rect.setRight(button.left());
    }
  }
  if (IsEditing()) {
    // Only the open list shows the value while it edits.
    const QString saved = m_strText;
    m_strText.clear();
    const bool drawn = CGridCell::Draw(dc, row, col, rect, erase);
    m_strText = saved;
    return drawn;
  }
  return CGridCell::Draw(dc, row, col, rect, erase);
}

bool CGridCellCombo::StartEdit(int row, int col, QRect rect, QPoint, int id, unsigned key) {
  CGridCtrl* grid = GetGrid();
  if (!grid) return false;
  m_bEditing = true;
  m_pEditWnd = new CInPlaceList(grid, rect, m_dwStyle, id, row, col, m_Strings, GetText(), key);
  return true;
}

void CGridCellCombo::EndEdit() {
  if (auto* list = dynamic_cast<CInPlaceList*>(m_pEditWnd.data())) list->EndEdit();
}
