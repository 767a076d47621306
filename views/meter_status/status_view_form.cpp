#include "views/meter_status/status_view_form.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "app/device_page.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/chart.h"
#include "views/meter_status/status_grid.h"

namespace kdw::meter_status {

StatusViewForm::StatusViewForm(QWidget* parent) : QScrollArea(parent), form_(new QWidget) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  kdw::PaintWhite(this);
  kdw::PaintWhite(viewport());
  kdw::PaintWhite(form_);
  setWidget(form_);
}

void StatusViewForm::FitForm() {
  QRect used;
  for (QWidget* child : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden()) used = used.united(child->geometry());
  const QSize visible = viewport()->size();
  form_->resize(std::max(used.right() + 1, visible.width()),
                std::max(used.bottom() + 1, visible.height()));
}

int StatusViewForm::ClientWidth(int formHeight) const {
  int w = width();
  if (formHeight > height()) w -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return std::max(0, w);
}

void SetUpViewGrid(CGridCtrl& grid, const ViewGrid& view, const QFont& font) {
  grid.DeleteAllItems();
  BeginStatusGrid(grid, view.grid, font);
  for (int col = 0; col < view.grid.Columns(); ++col) {
    grid.SetItemBackColour(0, col, view.headingColours[size_t(col)]);
    if (!view.IsLabelColumn(col)) continue;
    for (size_t i = 0; i < view.labels.size(); ++i)
      grid.SetItemText(int(i) + 1, col, QString::fromLatin1(view.labels[i]));
  }
  FinishStatusGrid(grid, view.grid);
}

void WriteGridTexts(CGridCtrl& grid, const GridTexts& texts) {
  for (size_t row = 0; row < texts.texts.size(); ++row) {
    for (size_t col = 0; col < texts.texts[row].size(); ++col) {
      if (!texts.write[row][col]) continue;
      if (CGridCellBase* cell = grid.GetCell(int(row), int(col))) {
        const std::string& s = texts.texts[row][col];
        cell->SetText(QString::fromLatin1(s.data(), qsizetype(s.size())));
        grid.MarkCellModified(int(row), int(col));
      }
    }
  }
}

void SetChartInputs(CChart& chart, const ChartInputs& inputs) {
  chart.m_nStyle = inputs.style;
  for (size_t k = 0; k < 3; ++k) {
    chart.m_fVoltage[k] = inputs.voltage[k];
    chart.m_fCurrent[k] = inputs.current[k];
    chart.m_fAngle[k] = inputs.angle[k];
  }
  chart.update();
}

int ViewGridBottom(const CGridCtrl& grid) {
  return std::max(0, grid.GetRowHeight(1)) * (grid.GetRowCount() + 2);
}

int ViewGridWidth(const CGridCtrl& grid) {
  int w = 0;
  for (int col = 0; col < grid.GetColumnCount(); ++col) w += std::max(0, grid.GetColumnWidth(col));
  return w;
}

}  // namespace kdw::meter_status
