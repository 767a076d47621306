#include "commissioning/demand_grids.h"

#include "commissioning/demand_model.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"

using namespace kdw::commissioning;

namespace {

void CentreAll(CGridCtrl& g) {
  for (int r = 0; r < g.GetRowCount(); ++r)
    for (int c = 0; c < g.GetColumnCount(); ++c) g.SetItemFormat(r, c, g.GetItemFormat(r, c) | kdw::DT_CENTER);
}

}  // namespace

void InitDemandGrids(CGridCtrl& settings, CGridCtrl& feeders, const QFont& font,
                     const DemandComboMaker& makeCombo) {
  for (CGridCtrl* g : {&settings, &feeders}) {
    g->SetFont(font);
    g->SetGridBackColour(kdw::RGB(255, 255, 255));
  }

  CGridCtrl& s = settings;
  s.SetRowCount(2);
  s.SetColumnCount(5);
  s.SetFixedRowCount(1);
  s.SetFixedColumnCount(0);
  s.SetRowHeight(0, 32);
  const char* initial[4] = {"15", "80", "90", "100"};
  for (int c = 0; c < 5; ++c) {
    s.SetColumnWidth(c, 120);
    s.SetItemText(0, c, QString::fromLatin1(kDemandSettingsHeadings[size_t(c)]));
    if (c < 4) s.SetItemText(1, c, QString::fromLatin1(initial[c]));
  }
  makeCombo(s, 1, 4);

  CGridCtrl& g = feeders;
  g.SetRowCount(kDemandFeeders + 1);
  g.SetColumnCount(3);
  g.SetFixedRowCount(1);
  g.SetFixedColumnCount(1);
  const int widths[3] = {120, 200, 200};
  for (int c = 0; c < 3; ++c) {
    g.SetColumnWidth(c, widths[c]);
    g.SetItemText(0, c, QString::fromLatin1(kDemandFeederHeadings[size_t(c)]));
  }
  for (int r = 0; r <= kDemandFeeders; ++r) g.SetRowHeight(r, 32);
  for (int r = 1; r <= kDemandFeeders; ++r) {
    g.SetItemText(r, 0, QString::asprintf("#%02d", r));
    makeCombo(g, r, 1);
    g.SetItemText(r, 2, QStringLiteral("100"));
  }
  CentreAll(s);
  CentreAll(g);
  // Every column as wide as its heading, its options and the largest word
  // a value cell shows.
  const QStringList word{QStringLiteral("00000")};
  for (int c = 0; c < 5; ++c) kdw::FitColumnToTexts(s, c, c < 4 ? word : QStringList());
  for (int c = 0; c < 3; ++c) kdw::FitColumnToTexts(g, c, c == 2 ? word : QStringList());
  kdw::FitRowsToFont(s);
  kdw::FitRowsToFont(g);
  s.UpdateScrollBars();
  g.UpdateScrollBars();
}
