#pragma once
// Pieces the meter settings pages build alike: their dialog-unit placing,
// their caption buttons, the font of their grids, the head of the main
// settings grid, the small status grid beside it, and the stretching of both
// grids with the page.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <QFont>
#include <QRect>
#include <QString>

#include "comm/register_image.h"

#include "views/meter_settings/main_settings_model.h"

class CButtonQZ;
class CGridCtrl;
class QWidget;

// Dialog units of the pages' templates in pixels (8-point dialog font).
QRect SettingsDialogRect(int x, int y, int w, int h);

// A page button at `place` showing `caption` orange, dark while pressed, on
// white in every state.
CButtonQZ* MakeSettingsButton(QWidget* parent, const QString& caption, const QRect& place);
// Draws the captions of a row of such buttons at one size: the largest at
// which every caption of the row fits its button.
void MatchCaptionSizes(std::initializer_list<CButtonQZ*> row);

// The page's font at the point size chosen for the device list's grids.
QFont SettingsGridFont(const QWidget& page);

// Sets each cell's read-only bit as `looks` says and its background unless
// the look keeps the colour. Does not repaint.
void ApplyCellLooks(CGridCtrl& grid, const std::vector<kdw::meter_settings::CellLook>& looks);

// Sizes the main settings grid to `layout` in `font`, white under a header
// row of centred headings, and writes the captions. Looks, column groups and
// values are the page's to add.
void InitMainSettingsHeadings(CGridCtrl& grid, const kdw::meter_settings::MainGridLayout& layout,
                              const QFont& font);

// Makes `grid` the status grid: white, a read-only caption column and a
// read-only value column (13 blanks until the first poll), sized to fit.
void InitStatusCaptionGrid(CGridCtrl& grid, const QFont& font, const std::vector<const char*>& captions);

// Puts `texts` into the value column of a status grid, top down, and repaints.
void ShowStatusTexts(CGridCtrl& grid, const std::vector<std::string>& texts);
// Widens every value column of a main settings grid so that each number,
// address and code cell holds the widest text its field can show.
void FitMainSettingsValues(CGridCtrl& grid, kdw::meter_settings::MeterModel model);
// Widens the value column of a status grid so that it holds the widest text
// `texts` gives for any register value (tried at the ends of the ranges).
void FitStatusValues(CGridCtrl& grid,
                     const std::function<std::vector<std::string>(const RegisterImage&)>& texts);

// Writes a settings value into (row, col) and marks the cell modified.
void SetModifiedCellText(CGridCtrl& grid, int row, int col, const std::string& text);

// Lays out the two grids of a settings page whose area ends at `right` and
// `bottom`. The status grid shows all of its rows and columns: at the left,
// where it was drawn (`drawnStatus`) or higher up where the area is too low
// for it (but no higher than `highest`), down to `bottom`; beyond `bottom`
// where even that does not hold it (the page then grows to it). The
// settings grid stands at the top from its left edge to `right`, down to
// `bottom`, or down to the status grid where that is wider than the room
// left of the settings grid (then it keeps at least its heading and a row
// of values). Returns the status grid's top.
int StretchSettingsGrids(CGridCtrl& settings, CGridCtrl& status, const QRect& drawnStatus, int right, int bottom,
                         int highest);

// The controls of a main settings tab in their order on the page: the row
// of buttons, the PF sign picture (none on the 7240), the status grid
// (Temp, DI...) and the settings grid.
struct MainSettingsControls {
  std::vector<QWidget*> buttons;
  QWidget* picture = nullptr;
  CGridCtrl* status = nullptr;
  CGridCtrl* settings = nullptr;
};

// Lays a main settings tab of `area` out by what its controls need and
// what the tab has. The buttons stand in a row at the top left. Where the
// tab is wide enough for their column beside the settings grid's first
// name and value columns, and the grid has more room there than below
// them, that column holds the buttons, the picture while it shows, and the
// status grid at its foot, and the settings grid takes the rest of the tab
// from top to bottom. Otherwise the settings grid takes the tab's whole
// width below the buttons, the picture and the status grid (beside the
// buttons where the width holds it). The status
// grid shows all of its rows and columns; the picture holds room only
// while it shows. Whatever the settings grid does not show it scrolls
// within itself, its scroll bars at its edges inside the tab.
void LayOutMainSettings(const MainSettingsControls& controls, QSize area);

// The least tab area such a tab takes before its page scrolls: the
// buttons, the status grid and the settings grid's headings and first row
// of values, as narrow as the buttons and the status grid allow.
QSize MainSettingsLeastArea(const MainSettingsControls& controls);

// A tab area in which the settings grid shows every row and column, beside
// the buttons' column or below it.
QSize MainSettingsFullArea(const MainSettingsControls& controls);

// The least tab area of a feeder settings page, its grid showing its
// headings, a row and its fixed column beside its scroll bar; and the area
// in which the grid shows every row and column.
QSize FeederLeastArea(const CGridCtrl& feeders);
QSize FeederFullArea(const CGridCtrl& feeders);

// Sizes the columns of a main settings grid: each as wide as the page was
// drawn at the dialog font (`drawn` gives those widths: the grid's
// auto-sizing over the width samples that `samples` writes, and any room
// the page adds), or as its heading, captions, options and every value its
// fields can show need in the grid's own font where that is more. The
// samples stay in the cells until a refresh replaces them; the rows take
// the height of the grid's font.
void SizeMainSettingsColumns(CGridCtrl& grid, kdw::meter_settings::MeterModel model, const QWidget& page,
                             const std::function<void()>& samples, const std::function<void()>& drawn);
