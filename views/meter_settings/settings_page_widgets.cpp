#include "views/meter_settings/settings_page_widgets.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/message_box.h"
#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/grid/GridRoom.h"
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

}  // namespace

CButtonQZ* MakeSettingsButton(QWidget* parent, const QString& caption, const QRect& place) {
  auto* b = new CButtonQZ(parent);
  b->setGeometry(place);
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

int StretchSettingsGrids(CGridCtrl& settings, CGridCtrl& status, const QRect& drawnStatus, int right, int bottom,
                         int highest) {
  const int left = settings.x();
  const int width = std::max(drawnStatus.width(), status.GetVirtualWidth() + 2 * status.frameWidth());
  const int rows = kdw::HeightForAllRows(status, width);
  const int settingsWidth = std::max(0, right - left);
  // A status grid wider than the room left of the settings grid stands
  // below it.
  const bool below = drawnStatus.x() + width >= left;
  if (below) highest = std::max(highest, kdw::HeightForFirstRow(settings, settingsWidth) + 1);
  const int top = std::max(highest, std::min(drawnStatus.y(), bottom - rows));
  status.setGeometry(drawnStatus.x(), top, width, std::max(rows, bottom - top));
  settings.setGeometry(left, 0, settingsWidth, std::max(0, below ? top - 1 : bottom));
  return top;
}

namespace {

// Room around and between the controls of a main settings tab.
constexpr int kButtonsLeft = 10;
constexpr int kButtonsTop = 3;
constexpr int kButtonGap = 8;
constexpr int kGap = 5;

// The PF sign picture at its drawn size: its most.
QSize DrawnPicture() { return SettingsDialogRect(0, 23, 143, 242).size(); }

bool PictureShown(const MainSettingsControls& c) { return c.picture && !c.picture->isHidden(); }

// The bottom right corner of the row of buttons.
QPoint ButtonsEnd(const MainSettingsControls& c) {
  int x = kButtonsLeft - kButtonGap, bottom = 0;
  for (const QWidget* b : c.buttons) {
    x += kButtonGap + b->width();
    bottom = std::max(bottom, kButtonsTop + b->height());
  }
  return {std::max(0, x), bottom};
}

// The status grid with all of its rows and columns.
QSize StatusRoom(const CGridCtrl& status) {
  const int width = status.GetVirtualWidth() + 2 * status.frameWidth();
  return {width, kdw::HeightForAllRows(status, width)};
}

// The settings grid's first name and value columns side by side, with its
// frame and vertical scroll bar.
int FirstPairWidth(const CGridCtrl& settings) {
  return 2 * settings.frameWidth() + settings.GetColumnWidth(0) + settings.GetColumnWidth(1) +
         settings.GetScrollBarExtent();
}

int PictureLeast(const MainSettingsControls& c) { return c.picture ? c.picture->minimumSizeHint().height() : 0; }

// The column of the buttons, the picture and the status grid beside the
// settings grid: its width.
int ButtonsColumnWidth(const MainSettingsControls& c, bool picture) {
  int width = std::max(ButtonsEnd(c).x(), StatusRoom(*c.status).width());
  if (picture) width = std::max(width, DrawnPicture().width());
  return width;
}

// Where the controls above the settings grid go when it takes the whole
// width: the buttons with the picture under them, the status grid beside
// them where the width holds it, else under them. Returns the height they
// take.
int PlaceAbove(const MainSettingsControls& c, int width, bool place, bool picture) {
  const QPoint buttons = ButtonsEnd(c);
  int leftWidth = buttons.x(), leftHeight = buttons.y();
  if (picture) {
    const QSize drawn(DrawnPicture().width(), PictureLeast(c));
    if (place) c.picture->setGeometry(QRect(QPoint(0, leftHeight + kGap), drawn));
    leftWidth = std::max(leftWidth, drawn.width());
    leftHeight += kGap + drawn.height();
  }
  const QSize status = StatusRoom(*c.status);
  const bool beside = leftWidth + kGap + status.width() <= width;
  const QPoint at = beside ? QPoint(leftWidth + kGap, 0) : QPoint(0, leftHeight + kGap);
  if (place) c.status->setGeometry(QRect(at, status));
  return beside ? std::max(leftHeight, status.height()) : at.y() + status.height();
}

// Whether the settings grid stands beside the buttons' column in an area
// of width x height: where its first name and value columns fit beside it,
// and it has more room there than below the buttons and the status grid.
// The picture, shown for a while, moves neither.
bool SettingsBeside(const MainSettingsControls& c, int width, int height) {
  const int column = ButtonsColumnWidth(c, false) + kGap;
  if (width < column + FirstPairWidth(*c.settings)) return false;
  const int64_t beside = int64_t(width - column) * height;
  const int64_t below = int64_t(width) * std::max(0, height - PlaceAbove(c, width, false, false) - kGap);
  return beside >= below;
}

void PlaceButtons(const MainSettingsControls& c) {
  int x = kButtonsLeft;
  for (QWidget* b : c.buttons) {
    b->move(x, kButtonsTop);
    x += b->width() + kButtonGap;
  }
}

}  // namespace

void LayOutMainSettings(const MainSettingsControls& c, QSize area) {
  if (!c.status || !c.settings) return;
  PlaceButtons(c);
  const int width = area.width(), height = area.height();
  if (SettingsBeside(c, width, height)) {
    const int column = ButtonsColumnWidth(c, PictureShown(c));
    const QSize status = StatusRoom(*c.status);
    const int statusTop = std::max(ButtonsEnd(c).y() + kGap, height - status.height());
    c.status->setGeometry(0, statusTop, status.width(), status.height());
    if (PictureShown(c)) {
      const int top = ButtonsEnd(c).y() + kGap;
      const int least = PictureLeast(c);
      const int room = std::clamp(statusTop - kGap - top, least, std::max(least, DrawnPicture().height()));
      c.picture->setGeometry(0, top, DrawnPicture().width(), room);
      if (top + room + kGap > statusTop) c.status->move(0, top + room + kGap);
    }
    c.settings->setGeometry(column + kGap, 0, std::max(0, width - column - kGap), height);
    return;
  }
  const int top = PlaceAbove(c, width, true, PictureShown(c)) + kGap;
  c.settings->setGeometry(0, top, width, std::max(kdw::HeightForFirstRow(*c.settings, width), height - top));
}

QSize MainSettingsLeastArea(const MainSettingsControls& c) {
  if (!c.status || !c.settings) return {};
  const int width = ButtonsColumnWidth(c, PictureShown(c));
  return {width, PlaceAbove(c, width, false, PictureShown(c)) + kGap + kdw::HeightForFirstRow(*c.settings, width)};
}

QSize MainSettingsFullArea(const MainSettingsControls& c) {
  if (!c.status || !c.settings) return {};
  const CGridCtrl& g = *c.settings;
  // Every row and column with both scroll bars (the page area may hold
  // less than this), beside the buttons' column or below it, whichever the
  // page takes at that size.
  const int frame = 2 * g.frameWidth() + g.GetScrollBarExtent();
  const QSize grid(g.GetVirtualWidth() + frame, g.GetVirtualHeight() + frame);
  const int column = ButtonsColumnWidth(c, false) + kGap;
  const QSize beside(column + grid.width(),
                     std::max(grid.height(), ButtonsEnd(c).y() + kGap + StatusRoom(*c.status).height()));
  const int width = std::max(grid.width(), column);
  const QSize below(width, PlaceAbove(c, width, false, false) + kGap + grid.height());
  return beside.expandedTo(below);
}

QSize FeederLeastArea(const CGridCtrl& g) {
  const int width = 2 * g.frameWidth() + g.GetColumnWidth(0) + g.GetScrollBarExtent();
  return {width, kdw::HeightForFirstRow(g, width)};
}

QSize FeederFullArea(const CGridCtrl& g) {
  // With both scroll bars: the page area may hold less than this.
  const int frame = 2 * g.frameWidth() + g.GetScrollBarExtent();
  return {g.GetVirtualWidth() + frame, g.GetVirtualHeight() + frame};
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
