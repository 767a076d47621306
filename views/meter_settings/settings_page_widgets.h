#pragma once
// Pieces the meter settings pages build alike: their dialog-unit placing,
// their caption buttons, the font of their grids, the head of the main
// settings grid and the small status grid beside it.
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
// Widens the value column of a status grid so that it holds the widest text
// `texts` gives for any register value (tried at the ends of the ranges).
void FitStatusValues(CGridCtrl& grid,
                     const std::function<std::vector<std::string>(const RegisterImage&)>& texts);

// Writes a settings value into (row, col) and marks the cell modified.
void SetModifiedCellText(CGridCtrl& grid, int row, int col, const std::string& text);

// Sizes the columns of a main settings grid: each as wide as the page was
// drawn at the dialog font (`drawn` gives those widths: the grid's
// auto-sizing over the width samples that `samples` writes, and any room
// the page adds), or as its heading, captions, options and every value its
// fields can show need in the grid's own font where that is more. The
// samples stay in the cells until a refresh replaces them; the rows take
// the height of the grid's font.
void SizeMainSettingsColumns(CGridCtrl& grid, kdw::meter_settings::MeterModel model, const QWidget& page,
                             const std::function<void()>& samples, const std::function<void()>& drawn);
