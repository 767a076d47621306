#pragma once
// The widget side shared by the meters' single status views: a grid's set-up
// from its ViewGrid, the value cells' writer and the charts' inputs.

#include "views/meter_status/status_view_model.h"

class CChart;
class CGridCtrl;
class QFont;

namespace kdw::meter_status {

// Builds a grid afresh from its set-up: every earlier cell, size and column
// group goes; then the font, rows, columns, colours, labels, probes, groups and
// fitted sizes.
void SetUpViewGrid(CGridCtrl& grid, const ViewGrid& view, const QFont& font);

// Writes the cells that the texts mark, each marked modified.
void WriteGridTexts(CGridCtrl& grid, const GridTexts& texts);

// Hands a chart its style and inputs and asks it to repaint.
void SetChartInputs(CChart& chart, const ChartInputs& inputs);

}  // namespace kdw::meter_status
