#include "app/device_list_editor.h"

#include <algorithm>

#include <QDir>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/file_dialog.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/grid/GridRoom.h"

#if __has_include("controls/grid/GridCellCombo.h")
#include "controls/grid/GridCellCombo.h"
#define KDW_GRID_HAS_COMBO 1
#endif

namespace {

constexpr int kHeaderHeight = 32;
constexpr int kRowHeight = 32;
constexpr kdw::COLORREF kWhite = kdw::RGB(255, 255, 255);
constexpr kdw::COLORREF kGrey = kdw::RGB(128, 128, 128);
// The columns' widths at the default font size; they widen to their texts.
constexpr int kWidths[CDlgOrvaComSetting::kColumns] = {50, 170, 110, 250, 70, 120, 120};
constexpr std::uint32_t kOneLineHeading =
    kdw::DT_LEFT | kdw::DT_VCENTER | kdw::DT_SINGLELINE | kdw::DT_NOPREFIX | kdw::DT_END_ELLIPSIS;
constexpr std::uint32_t kWrappedHeading = kdw::DT_LEFT | kdw::DT_VCENTER | kdw::DT_WORDBREAK | kdw::DT_NOPREFIX;

const QStringList& SwitchOptions() {
  static const QStringList options{QStringLiteral("N"), QStringLiteral("Y")};
  return options;
}

QString SwitchText(int flag) { return flag == 1 ? QStringLiteral("Y") : QStringLiteral("N"); }
int SwitchOfText(const QString& text) { return text == QLatin1String("Y") ? 1 : 0; }

}  // namespace

CDlgOrvaComSetting::CDlgOrvaComSetting(QWidget* parent, DeviceList& list)
    : CScreenDialog(parent),
      list_(list),
      grid_(new CGridCtrl(this)),
      add_(new QPushButton(QStringLiteral("ADD"), this)),
      delete_(new QPushButton(QStringLiteral("DELETE"), this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("CANCEL"), this)) {
  setWindowTitle(QStringLiteral("Device Add/Remove"));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  grid_->SetDlgCtrlID(1005);
  grid_->SetNotifyHandler([this](const GridNotify& note) { return OnGridNotify(note); });
  for (QPushButton* b : {add_, delete_, ok_, cancel_}) b->setAutoDefault(false);
  connect(add_, &QPushButton::clicked, this, &CDlgOrvaComSetting::OnAdd);
  connect(delete_, &QPushButton::clicked, this, &CDlgOrvaComSetting::OnDelete);
  connect(ok_, &QPushButton::clicked, this, &CDlgOrvaComSetting::OnOK);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_, 1);
  layout->addLayout(buttons);

  openedCount_ = list_.RowsInUse();
  count_ = openedCount_;
  for (int i = 0; i < count_; ++i) rows_.push_back(Row{list_.Rows[i], false});
  FillGrid();
  resize(WidthForColumns(), HeightForRows(WidthForColumns()));
}

// Wide enough for every column where the screen allows (the dialog keeps
// within the screen; the grid scrolls the rest).
int CDlgOrvaComSetting::WidthForColumns() const {
  const QMargins margins = layout()->contentsMargins();
  return std::max(960, kdw::WidthForColumns(*grid_) + margins.left() + margins.right());
}

// On the screen it shows on, the columns are fitted again (the headings
// take more lines only where they do not fit that screen on one).
void CDlgOrvaComSetting::showEvent(QShowEvent* event) {
  CScreenDialog::showEvent(event);
  FitColumns();
  grid_->InvalidateGrid();
  // As wide as the columns and as tall as every row where the screen
  // allows.
  if (WidthForColumns() > width()) {
    resize(WidthForColumns(), height());
    FitToScreen();
  }
  // As tall as the rows at the width the screen left (a grid that scrolls
  // sideways shows its bar under them), no taller: no blank rows below the
  // devices.
  if (HeightForRows(width()) != height()) {
    resize(width(), HeightForRows(width()));
    FitToScreen();
  }
  // A grid that scrolls sideways all the same gives the names the whole
  // view beside the numbers, up to the longest (no room for a vertical bar
  // kept where every row shows).
  layout()->activate();
  if (grid_->GetVirtualWidth() > grid_->viewport()->width()) {
    const int room = grid_->viewport()->width() - grid_->GetColumnWidth(kColNumber);
    const int wider = std::min(room, kdw::ColumnNeed(*grid_, kColName)) - grid_->GetColumnWidth(kColName);
    if (wider > 0) {
      grid_->SetColumnWidth(kColName, grid_->GetColumnWidth(kColName) + wider);
      grid_->UpdateScrollBars();
    }
  }
}

// The height that shows every row of the grid in a dialog `width` wide:
// the grid, the buttons under it and the margins.
int CDlgOrvaComSetting::HeightForRows(int width) const {
  const QMargins margins = layout()->contentsMargins();
  const int grid = kdw::HeightForAllRows(*grid_, width - margins.left() - margins.right());
  const int buttons = std::max({add_->sizeHint().height(), delete_->sizeHint().height(), ok_->sizeHint().height(),
                                cancel_->sizeHint().height()});
  return margins.top() + grid + layout()->spacing() + buttons + margins.bottom();
}

int CDlgOrvaComSetting::DeviceTypeOfText(const QString& text) {
  if (text == QLatin1String("reserve1")) return 0;
  if (text == QLatin1String("reserve2")) return 1;
  if (text == QLatin1String("Vanto KDW")) return 2;
  if (text == QLatin1String("reserve3")) return 3;
  if (text == QLatin1String("reserve4")) return 4;
  return 0;
}

QStringList CDlgOrvaComSetting::TypeOptions() { return {QStringLiteral("Vanto KDW")}; }

void CDlgOrvaComSetting::FillGrid() {
  grid_->DeleteAllItems();
  // The operator's font size (File > Font Size Change), as the pages' grids.
  QFont font = ok_->font();
  font.setPointSize(std::max(1, list_.FontSize));
  grid_->SetFont(font);
  grid_->SetGridBackColour(kWhite);
  grid_->SetWholeRowSelection(false);
  grid_->SetColumnCount(kColumns);
  grid_->SetRowCount(count_ + 1);
  grid_->SetFixedRowCount(1);
  grid_->SetFixedColumnCount(1);
  static const char* const kHeaders[kColumns] = {"Num", "Device Name", "DeviceType", "Default setting File",
                                                 "File Read", "Historical Trend", "Log File Save"};
  for (int col = 0; col < kColumns; ++col) grid_->SetItemText(0, col, QString::fromLatin1(kHeaders[col]));
  for (int r = 1; r <= count_; ++r) FillRow(r);
  FitColumns();
  grid_->InvalidateGrid();
}

// Every column as wide as its heading and, where the texts come from a
// short set (numbers, types, switches), as those texts and its options, in
// the dialog's font; rows as high as a line of it. A name or a file's path
// longer than its column shows whole in the cell's title tip. Where the
// columns with one-line headings are wider than the dialog can be on its
// screen, the headings break at their blanks onto more lines; the names
// then take what room the screen has left, up to the longest; where the
// grid scrolls sideways all the same, up to the width of its view.
void CDlgOrvaComSetting::FitColumns() {
  const QScreen* s = screen();
  const QMargins frame = kdw::WindowFrameMargins(this);
  const int room = s ? s->availableGeometry().width() - frame.left() - frame.right() : 0;
  for (bool wrap : {false, true}) {
    for (int col = 0; col < kColumns; ++col) {
      grid_->SetItemFormat(0, col, wrap ? kWrappedHeading : kOneLineHeading);
      grid_->SetColumnWidth(col, kWidths[col]);
      if (col == kColName || col == kColCsvFile) {
        if (const CGridCellBase* heading = grid_->GetCell(0, col))
          grid_->SetColumnWidth(col, std::max(grid_->GetColumnWidth(col),
                                              kdw::CellTextWidth(*grid_, *heading, heading->GetText())));
      } else {
        // A choice's text beside its drop-down button.
        grid_->SetColumnWidth(col, std::max(grid_->GetColumnWidth(col),
                                            kdw::ColumnNeed(*grid_, col)));
      }
    }
    grid_->SetRowHeight(0, kHeaderHeight);
    kdw::FitRowsToFont(*grid_);
    if (room <= 0 || WidthForColumns() <= room) break;
  }
  // The names as wide as the longest where the screen has the room left;
  // where the grid scrolls sideways all the same, as wide as its view
  // beside the numbers allows.
  const QMargins margins = layout()->contentsMargins();
  int left = room - kdw::WidthForColumns(*grid_) - margins.left() - margins.right();
  if (left < 0 && room > 0)
    left = room - margins.left() - margins.right() - kdw::WidthForColumns(*grid_) + grid_->GetVirtualWidth() -
           grid_->GetColumnWidth(kColNumber) - grid_->GetColumnWidth(kColName);
  const int wider = std::min(left, kdw::ColumnNeed(*grid_, kColName) - grid_->GetColumnWidth(kColName));
  if (wider > 0) grid_->SetColumnWidth(kColName, grid_->GetColumnWidth(kColName) + wider);
  kdw::FitRowsToFont(*grid_);
}

// One device's row: number, name, type, file columns by type, switches.
void CDlgOrvaComSetting::FillRow(int r) {
  const DeviceConfig& config = rows_[static_cast<size_t>(r - 1)].config;
  grid_->SetRowHeight(r, kRowHeight);
  grid_->SetItemText(r, kColNumber, QString::number(r));
  rows_[static_cast<size_t>(r - 1)].shownName = QString::fromStdString(config.Name);
  grid_->SetItemText(r, kColName, rows_[static_cast<size_t>(r - 1)].shownName);
#ifdef KDW_GRID_HAS_COMBO
  for (int col : {static_cast<int>(kColType), static_cast<int>(kColFileRead), static_cast<int>(kColTrend),
                  static_cast<int>(kColLogFile)}) {
    grid_->SetCellClass(GridCellClassOf<CGridCellCombo>(), r, col);
    if (auto* combo = dynamic_cast<CGridCellCombo*>(grid_->GetCell(r, col))) {
      combo->SetOptions(col == kColType ? TypeOptions() : SwitchOptions());
      combo->SetStyle(CBS_DROPDOWNLIST);
    }
  }
#endif
  // Every DeviceType shows the one type the list offers.
  const QStringList types = TypeOptions();
  const int shown = config.DeviceType >= 0 && config.DeviceType < types.size() ? config.DeviceType : 0;
  grid_->SetItemText(r, kColType, types[shown]);
  rows_[static_cast<size_t>(r - 1)].shownType = types[shown];
  grid_->SetItemState(r, kColCsvFile, grid_->GetItemState(r, kColCsvFile) | kdw::GVIS_READONLY);
  ShowFileColumns(r);
  grid_->SetItemText(r, kColTrend, SwitchText(config.TrendFlag));
  grid_->SetItemText(r, kColLogFile, SwitchText(config.LogFileFlag));
}

int CDlgOrvaComSetting::EffectiveType(int r) const {
  const Row& row = rows_[static_cast<size_t>(r - 1)];
  return row.typeEdited ? DeviceTypeOfText(grid_->GetItemText(r, kColType)) : row.config.DeviceType;
}

// The settings file and its read switch: grey and read-only for the relays,
// white with the row's values for the meters.
void CDlgOrvaComSetting::ShowFileColumns(int r) {
  const DeviceConfig& config = rows_[static_cast<size_t>(r - 1)].config;
  const bool meter = IsMeterType(EffectiveType(r));
  grid_->SetItemBackColour(r, kColCsvFile, meter ? kWhite : kGrey);
  grid_->SetItemBackColour(r, kColFileRead, meter ? kWhite : kGrey);
  const uint32_t state = grid_->GetItemState(r, kColFileRead);
  grid_->SetItemState(r, kColFileRead, meter ? (state & ~kdw::GVIS_READONLY) : (state | kdw::GVIS_READONLY));
  if (meter) {
    grid_->SetItemText(r, kColCsvFile, QString::fromStdString(config.CsvFileName));
    grid_->SetItemText(r, kColFileRead, SwitchText(config.ReadAtStart));
  }
  grid_->InvalidateCell(r, kColCsvFile);
  grid_->InvalidateCell(r, kColFileRead);
}

long CDlgOrvaComSetting::OnGridNotify(const GridNotify& note) {
  switch (note.hdr.code) {
    case kdw::GVN_CLICK: OnCellClick(note.iRow, note.iColumn); break;
    case kdw::GVN_ENDLABELEDIT: OnEndEdit(note.iRow, note.iColumn); break;
    default: break;
  }
  return 0;
}

void CDlgOrvaComSetting::OnCellClick(int row, int col) {
  if (row < 0 || row > count_) return;
  clickedRow_ = row;  // the heading row too: DELETE then does nothing
  if (row < 1 || col != kColCsvFile || !IsMeterType(EffectiveType(row))) return;
  kdw::FileDialogRequest request;
  request.caption = QStringLiteral("DB Open");
  request.directory = QDir::currentPath();
  request.filter = QStringLiteral("csv Files (*.csv);;All Files (*)");
  request.defaultSuffix = QStringLiteral("csv");
  request.parent = this;
  const QString path = kdw::ChooseFile(request);
  if (path.isEmpty()) return;
  const QString full = QDir::cleanPath(QDir::current().absoluteFilePath(path));
  grid_->SetItemText(row, kColCsvFile, full);
  rows_[static_cast<size_t>(row - 1)].config.CsvFileName = full.toStdString();
  grid_->InvalidateCell(row, kColCsvFile);
}

void CDlgOrvaComSetting::OnEndEdit(int row, int col) {
  if (row < 1 || row > count_) return;
  Row& entry = rows_[static_cast<size_t>(row - 1)];
  if (col == kColType) {
    // Only a text other than the one the row opened with changes the type.
    entry.typeEdited = grid_->GetItemText(row, kColType) != entry.shownType;
    ShowFileColumns(row);
  }
  if (col != kColType && col != kColFileRead && col != kColTrend && col != kColLogFile) return;
  // The switches from the edited column on are read back into the row.
  if (col <= kColFileRead && IsMeterType(EffectiveType(row)))
    entry.config.ReadAtStart = SwitchOfText(grid_->GetItemText(row, kColFileRead));
  if (col <= kColTrend) entry.config.TrendFlag = SwitchOfText(grid_->GetItemText(row, kColTrend));
  entry.config.LogFileFlag = SwitchOfText(grid_->GetItemText(row, kColLogFile));
}

void CDlgOrvaComSetting::OnAdd() {
  if (count_ >= kDeviceRows) return;
  const int slot = count_;
  // A slot beyond the list as it was opened still holds the settings of the
  // device that was there before; a slot inside it gets the row defaults.
  Row row{slot >= openedCount_ ? list_.Rows[slot] : DeviceConfig::DefaultRow(slot), false};
  if (row.config.Name.empty()) row.config.Name = "Device_" + std::to_string(slot + 1);
  row.config.DeviceType = 2;
  // A new device, whatever row its settings came from.
  row.config.Key = DeviceKey{};
  row.config.CsvFileName.clear();
  row.config.ReadAtStart = 0;
  if (row.config.TrendFlag < 0) row.config.TrendFlag = 0;
  if (row.config.LogFileFlag < 0) row.config.LogFileFlag = 0;
  rows_.push_back(row);
  ++count_;
  grid_->InsertRow(QString::number(count_));
  FillRow(count_);
  FitColumns();
  grid_->InvalidateGrid();
}

void CDlgOrvaComSetting::OnDelete() {
  if (clickedRow_ < 1 || clickedRow_ > count_) return;
  grid_->DeleteRow(clickedRow_);
  rows_.erase(rows_.begin() + (clickedRow_ - 1));
  --count_;
  // The clicked device is gone: another DELETE (a double click on the
  // button) waits for the next click instead of taking the device that
  // moved up into its row.
  clickedRow_ = 0;
  for (int r = 1; r <= count_; ++r) grid_->SetItemText(r, kColNumber, QString::number(r));
  grid_->InvalidateGrid();
}

void CDlgOrvaComSetting::OnOK() {
  for (int r = 1; r <= count_; ++r) {
    Row& row = rows_[static_cast<size_t>(r - 1)];
    DeviceConfig config = row.config;
    // A name keeps its bytes as read (they need not be UTF-8) unless the
    // operator changed it; an edited name is one line of the list file.
    QString name = grid_->GetItemText(r, kColName);
    if (name != row.shownName) {
      name.remove(QLatin1Char('\r'));
      name.remove(QLatin1Char('\n'));
      config.Name = name.toStdString();
    }
    if (row.typeEdited) {
      const QString text = grid_->GetItemText(r, kColType);
      config.DeviceType = DeviceTypeOfText(text);
      if (text == QLatin1String("reserve1") || text == QLatin1String("reserve2")) {
        config.CsvFileName.clear();
        config.ReadAtStart = 0;
      }
    }
    list_.Rows[r - 1] = config;
  }
  // A row a delete vacated holds no device's settings: its last device moved
  // up, and a later ADD starts from a new row's defaults, not from a copy
  // of that device.
  for (int r = count_; r < openedCount_; ++r) list_.Rows[r] = DeviceConfig::DefaultRow(r);
  list_.DeviceCount = count_;
  accept();
}
