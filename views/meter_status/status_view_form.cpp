#include "views/meter_status/status_view_form.h"

#include "controls/grid/GridCtrl.h"
#include "controls/widgets/chart.h"
#include "views/meter_status/status_grid.h"

namespace kdw::meter_status {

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

}  // namespace kdw::meter_status
