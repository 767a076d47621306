#pragma once
// The widget side shared by the meters' single status views: the scrolled
// white form that holds their grids and charts, a grid's set-up from its
// ViewGrid, the value cells' writer and the charts' inputs.
#include <QScrollArea>

#include "views/meter_status/status_view_model.h"

class CChart;
class CGridCtrl;
class QFont;

namespace kdw::meter_status {

// The view's client area: grids and charts are placed on Form() in its own
// coordinates; the form grows to hold every shown child, and the view scrolls
// over it when it is larger than the window.
class StatusViewForm : public QScrollArea {
  Q_OBJECT

 public:
  explicit StatusViewForm(QWidget* parent);
  QWidget* Form() const { return form_; }
  // Sizes the form to the union of its shown children and the visible area.
  void FitForm();
  // The width the view's layout may use: the area's width, less a vertical
  // scroll bar when a form of the given height needs one.
  int ClientWidth(int formHeight) const;

 private:
  QWidget* form_;
};

// Builds a grid afresh from its set-up: every earlier cell, size and column
// group goes; then the font, rows, columns, colours, labels, probes, groups and
// fitted sizes.
void SetUpViewGrid(CGridCtrl& grid, const ViewGrid& view, const QFont& font);

// Writes the cells that the texts mark, each marked modified.
void WriteGridTexts(CGridCtrl& grid, const GridTexts& texts);

// Hands a chart its style and inputs and asks it to repaint.
void SetChartInputs(CChart& chart, const ChartInputs& inputs);

// A grid's height under the views' rule: its row 1's height times its row
// count + 2.
int ViewGridBottom(const CGridCtrl& grid);
// The sum of a grid's column widths.
int ViewGridWidth(const CGridCtrl& grid);

}  // namespace kdw::meter_status
