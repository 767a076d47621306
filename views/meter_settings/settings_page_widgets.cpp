#include "views/meter_settings/settings_page_widgets.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/message_box.h"
#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/caption_bitmap.h"

using namespace kdw::meter_settings;

QRect SettingsDialogRect(int x, int y, int w, int h) {
  return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

namespace {

void DrawCaption(CButtonQZ* b, int pixels) {
  const QString caption = b->accessibleName();
  b->SetBitmaps(kdw::CaptionBitmap(caption, b->size(), kdw::CaptionTone::Orange, pixels),
                kdw::CaptionBitmap(caption, b->size(), kdw::CaptionTone::Dark, pixels));
  b->setProperty(kdw::kCaptionPixelsProperty, pixels);
}

// Widens every value column of a main settings grid so that each number,
// address and code cell holds the widest text its field can show.
void FitMainSettingsValues(CGridCtrl& grid, MeterModel model) {
  std::vector<uint16_t> host(512);
  std::vector<int> widths(size_t(std::max(0, grid.GetColumnCount())), 0);
  for (uint16_t fill : {uint16_t(0), uint16_t(0x7FFF), uint16_t(0x8000), uint16_t(0xFFFF)}) {
    std::fill(host.begin(), host.end(), fill);
    for (const MainField& f : Layout(model).fields) {
      if (f.kind == FieldKind::Text || f.col < 0 || f.col >= int(widths.size())) continue;
      const CGridCellBase* cell = grid.GetCell(f.row, f.col);
      const std::string text = FieldText(f, host);
      if (!cell || text.empty()) continue;
      widths[size_t(f.col)] = std::max(widths[size_t(f.col)], cell->GetTextExtent(QString::fromStdString(text)).width());
    }
  }
  for (int c = 0; c < int(widths.size()); ++c)
    if (widths[size_t(c)] > grid.GetColumnWidth(c)) grid.SetColumnWidth(c, widths[size_t(c)]);
  grid.UpdateScrollBars();
}

}  // namespace

CButtonQZ* MakeSettingsButton(QWidget* parent, const QString& caption, const QRect& place) {
  auto* b = new CButtonQZ(parent);
  b->setGeometry(place);
  b->setFixedSize(place.size());   // its caption is drawn at this size
  b->setAccessibleName(caption);
  DrawCaption(b, kdw::CaptionPixelSize(caption, place.size()));
  for (int slot : {CButtonQZ::BackHover, CButtonQZ::BackNormal, CButtonQZ::BackFocus})
    b->SetColour(slot, Qt::white, false);
  return b;
}

void MatchCaptionSizes(std::initializer_list<CButtonQZ*> row) {
  int pixels = 0;
  for (CButtonQZ* b : row) {
    const int own = kdw::CaptionPixelSize(b->accessibleName(), b->size());
    pixels = pixels == 0 ? own : std::min(pixels, own);
  }
  for (CButtonQZ* b : row) DrawCaption(b, pixels);
}

QFont SettingsGridFont(const QWidget& page) {
  QFont f = page.font();
  f.setPointSize(std::max(1, Devices().FontSize));
  return f;
}

void ApplyCellLooks(CGridCtrl& grid, const std::vector<CellLook>& looks) {
  for (const CellLook& k : looks) {
    const uint32_t state = grid.GetItemState(k.row, k.col);
    grid.SetItemState(k.row, k.col, k.readOnly ? state | kdw::GVIS_READONLY : state & ~kdw::GVIS_READONLY);
    if (k.colour != kKeepColour) grid.SetItemBackColour(k.row, k.col, k.colour);
  }
}

void InitMainSettingsHeadings(CGridCtrl& grid, const MainGridLayout& layout, const QFont& font) {
  grid.SetFont(font);
  grid.SetGridBackColour(kWhiteColour);
  grid.SetRowCount(layout.rows);
  grid.SetColumnCount(layout.cols);
  grid.SetFixedRowCount(1);
  grid.SetFixedBackColour(kHeaderColour);
  for (int c = 0; c < layout.cols; ++c) {
    grid.SetItemFormat(0, c, grid.GetItemFormat(0, c) | kdw::DT_CENTER);
    grid.SetItemText(0, c, QString::fromLatin1(layout.headers[size_t(c)]));
  }
  for (const CellText& t : layout.captions) grid.SetItemText(t.row, t.col, QString::fromUtf8(t.text));
}

void InitStatusCaptionGrid(CGridCtrl& grid, const QFont& font, const std::vector<const char*>& captions) {
  grid.SetFont(font);
  grid.SetGridBackColour(kWhiteColour);
  const int rows = int(captions.size());
  grid.SetRowCount(rows);
  grid.SetColumnCount(2);
  grid.SetFixedRowCount(0);
  for (int r = 0; r < rows; ++r) {
    grid.SetItemText(r, 0, QString::fromLatin1(captions[size_t(r)]));
    grid.SetItemText(r, 1, QString(13, QLatin1Char(' ')));
    for (int c = 0; c < 2; ++c) grid.SetItemState(r, c, grid.GetItemState(r, c) | kdw::GVIS_READONLY);
  }
  grid.AutoSize();
}

void ShowStatusTexts(CGridCtrl& grid, const std::vector<std::string>& texts) {
  for (size_t r = 0; r < texts.size(); ++r)
    grid.SetItemText(int(r), 1, QString::fromUtf8(texts[r].data(), qsizetype(texts[r].size())));
  grid.InvalidateGrid();
}

void FitStatusValues(CGridCtrl& grid,
                     const std::function<std::vector<std::string>(const RegisterImage&)>& texts) {
  auto image = std::make_unique<RegisterImage>();
  int widest = grid.GetColumnWidth(1);
  for (uint16_t fill : {uint16_t(0), uint16_t(0x7FFF), uint16_t(0x8000), uint16_t(0xFFFF)}) {
    for (int r = 0; r < kRegisterCount; ++r) image->Set(r, fill);
    const std::vector<std::string> shown = texts(*image);
    for (size_t r = 0; r < shown.size() && int(r) < grid.GetRowCount(); ++r) {
      const CGridCellBase* cell = grid.GetCell(int(r), 1);
      if (cell) widest = std::max(widest, cell->GetTextExtent(QString::fromStdString(shown[r])).width());
    }
  }
  grid.SetColumnWidth(1, widest);
  grid.UpdateScrollBars();
}

void SetModifiedCellText(CGridCtrl& grid, int row, int col, const std::string& text) {
  grid.SetItemText(row, col, QString::fromUtf8(text.data(), qsizetype(text.size())));
  grid.MarkCellModified(row, col);
}

void SizeMainSettingsColumns(CGridCtrl& grid, MeterModel model, const QWidget& page,
                             const std::function<void()>& samples, const std::function<void()>& drawn) {
  const int columns = std::max(0, grid.GetColumnCount());
  std::vector<int> widths(size_t(columns), 0);
  auto widen = [&] {
    for (int c = 0; c < columns; ++c) widths[size_t(c)] = std::max(widths[size_t(c)], grid.GetColumnWidth(c));
  };
  // What the grid's font needs.
  grid.AutoSize();
  FitMainSettingsValues(grid, model);
  for (int c = 0; c < columns; ++c) kdw::FitColumnToTexts(grid, c);
  widen();
  // The widths the page was drawn with.
  const QFont font = grid.font();
  QFont dialogFont = page.font();
  dialogFont.setPointSize(8);
  samples();
  grid.SetFont(dialogFont);
  grid.AutoSize();
  FitMainSettingsValues(grid, model);
  drawn();
  widen();
  grid.SetFont(font);
  grid.AutoSize();
  for (int c = 0; c < columns; ++c) grid.SetColumnWidth(c, widths[size_t(c)]);
  grid.UpdateScrollBars();
}
