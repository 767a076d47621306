#pragma once
// The two grids of a demand page, laid out alike wherever the page is shown:
// the demand settings row under its headings and one row per feeder.
#include <functional>

#include <QFont>

class CGridCtrl;

// Turns (row, column) of a demand grid into a drop-down cell; each page makes
// its drop-downs its own way.
using DemandComboMaker = std::function<void(CGridCtrl& grid, int row, int column)>;

// Sizes `settings` (headings and one row of 15, 80, 90, 100 and the max
// reset choice) and `feeders` (headings, then "#01".. with the DO use choice
// and a 100 target), white in `font`, every cell centred. `makeCombo` makes
// the max reset cell and each feeder's DO use cell, before the centring.
// Does not repaint.
void InitDemandGrids(CGridCtrl& settings, CGridCtrl& feeders, const QFont& font,
                     const DemandComboMaker& makeCombo);
