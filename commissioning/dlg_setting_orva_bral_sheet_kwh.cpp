#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"

#include <algorithm>

#include <QBoxLayout>
#include <QPushButton>
#include <QTimer>

#include "app/device_page.h"
#include "app/message_box.h"
#include "app/read_first.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/request_queue.h"
#include "commissioning/energy_preset_model.h"
#include "commissioning/lock_grid_cell.h"
#include "controls/grid/GridCtrl.h"
#include "datafiles/decode_meter.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/page_layout.h"

using namespace kdw::commissioning;

namespace {

constexpr kdw::COLORREF kWhite = 0xFFFFFF;

QString FeederLabel(int feeder) { return QString::asprintf("#%02d", feeder + 1); }

}  // namespace

CKwhPresetPage::CKwhPresetPage(bool is7240, int device, QWidget* parent)
    : QWidget(parent),
      is7240_(is7240),
      device_(device),
      grid_(new CGridCtrl(this)),
      refresh_(new QPushButton(QStringLiteral("Refresh"), this)),
      set_(new QPushButton(QStringLiteral("SET"), this)),
      readTimer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  grid_->SetDlgCtrlID(kGridId);
  // Refresh and SET in a row over the counters' grid, which takes the
  // page's whole width below them.
  auto* buttons = new kdw::ControlRows(this);
  for (QPushButton* b : {refresh_, set_}) {
    b->setMinimumSize(50, 45);
    buttons->Add(b);
  }
  auto* blocks = new kdw::PageLayout(this);
  blocks->AddBlock(buttons, kdw::BlockRole::Fixed);
  blocks->AddBreak();
  blocks->AddBlock(grid_, kdw::BlockRole::Main);
  connect(refresh_, &QPushButton::clicked, this, [this] { OnKwhRefresh(); });
  connect(readTimer_, &QTimer::timeout, this, [this] { OnReadTimer(); });
  readTimer_->start(500);
  connect(set_, &QPushButton::clicked, this, [this] { OnKwhPresetSet(); });
  grid_->SetNotifyHandler([this](const GridNotify& n) {
    return n.hdr.code == kdw::GVN_ENDLABELEDIT ? OnKwhCellEndEdit(n.iRow, n.iColumn) : 0L;
  });
  InitKwhGrid();
  RefreshKwhGrid();
  initialised_ = true;
}

CKwhPresetPage::~CKwhPresetPage() = default;

void CKwhPresetPage::InitKwhGrid() {
  CGridCtrl& g = *grid_;
  g.SetFont(kdw::OperatorGridFont(font(), Devices().FontSize));
  g.SetGridBackColour(kWhite);

  const int rows = is7240_ ? 2 + kKwhFeeders7240 : 1 + kKwhFeeders7460;
  const int columns = is7240_ ? int(kKwhHeadings7240.size()) : int(kKwhHeadings7460.size());
  g.SetRowCount(rows);
  g.SetColumnCount(columns);
  g.SetFixedRowCount(1);
  g.SetFixedColumnCount(is7240_ ? 1 : 0);
  for (int c = 0; c < columns; ++c) g.SetColumnWidth(c, c == 0 ? 75 : is7240_ ? 75 : 90);
  if (is7240_) {
    for (int r = 0; r < rows; ++r) g.SetRowHeight(r, 24);
  } else {
    g.SetRowHeight(0, 32);
  }

  for (int c = 0; c < columns; ++c)
    g.SetItemText(0, c, QString::fromUtf8(is7240_ ? kKwhHeadings7240[size_t(c)] : kKwhHeadings7460[size_t(c)]));
  if (is7240_) {
    g.SetItemText(1, 0, QStringLiteral("Input"));
    for (int k = 0; k < kKwhFeeders7240; ++k) g.SetItemText(k + 2, 0, FeederLabel(k));
  } else {
    for (int k = 0; k < kKwhFeeders7460; ++k) {
      g.SetItemText(k + 1, 0, FeederLabel(k));
      for (int c = 1; c < columns; ++c) g.SetItemText(k + 1, c, QStringLiteral("0"));
    }
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) g.SetItemFormat(r, c, g.GetItemFormat(r, c) | kdw::DT_CENTER);
  // The 7460's headings wrap at blanks in their row of two lines (more
  // where a larger font needs them).
  if (!is7240_)
    for (int c = 0; c < columns; ++c)
      g.SetItemFormat(0, c, (g.GetItemFormat(0, c) | kdw::DT_WORDBREAK) & ~kdw::DT_SINGLELINE);

  // Every column as wide as its heading, its row labels and the largest
  // counter (the 7240's 75 pixels would cut its first digits); the rows as
  // high as their lines.
  const QStringList counter{QString::fromStdString(CounterText(0xFFFFFFFFu))};
  for (int c = 0; c < columns; ++c) kdw::FitColumnToTexts(g, c, c == 0 ? QStringList() : counter);
  kdw::FitRowsToFont(g);

  // The feeders of a 7240 have no counters of yesterday and today.
  if (is7240_)
    for (int r = 2; r < rows; ++r) {
      LockGridCell(g, 1, r);
      LockGridCell(g, 2, r);
    }
  g.InvalidateGrid();
}

void CKwhPresetPage::RefreshKwhGrid() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device_];
  // Asked before the counters are copied into the cells.
  const int rows = grid_->GetRowCount(), columns = grid_->GetColumnCount();
  rowHeld_.assign(size_t(rows), 0);
  for (int r = grid_->GetFixedRowCount(); r < rows; ++r) {
    const RowBlock b = CounterRow(r);
    rowHeld_[size_t(r)] = kdw::ImageHolds(device_, {{b.first, b.count}});
  }
  auto text = [](uint32_t v) { return QString::fromStdString(CounterText(v)); };
  if (is7240_) {
    const auto input = DecodeMeter7240InputEnergy(image).Values();
    for (int c = 1; c <= 11; ++c) grid_->SetItemText(1, c, text(input[size_t(kInputCounterOfColumn7240[size_t(c)])]));
    for (int k = 0; k < kKwhFeeders7240; ++k) {
      const auto values = DecodeEnergyCounterRecord(image, EnergyCounterRegister7240(k)).Values();
      for (int i = 0; i < 9; ++i) grid_->SetItemText(k + 2, 3 + i, text(values[size_t(i)]));
    }
  } else {
    for (int k = 0; k < kKwhFeeders7460; ++k) {
      const auto values = DecodeEnergyCounterRecord(image, EnergyCounterRegister7460(k)).Values();
      for (int i = 0; i < 9; ++i) grid_->SetItemText(k + 1, 1 + i, text(values[size_t(i)]));
    }
  }
  shown_.assign(size_t(rows * columns), std::string());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (IsCounterCell(r, c)) shown_[size_t(r * columns + c)] = grid_->GetItemText(r, c).toStdString();
  grid_->InvalidateGrid();
}

CKwhPresetPage::RowBlock CKwhPresetPage::CounterRow(int row) const {
  if (is7240_) return row <= 1 ? RowBlock{8000, 22} : RowBlock{8022 + 18 * (row - 2), 18};
  return RowBlock{8000 + 18 * (row - 1), 18};
}

bool CKwhPresetPage::CopiesWereRead() {
  const int rows = grid_->GetRowCount(), columns = grid_->GetColumnCount();
  if (shown_.size() != size_t(rows * columns) || rowHeld_.size() != size_t(rows)) return kdw::CopyWasRead(false, device_, {}, this);
  for (int r = grid_->GetFixedRowCount(); r < rows; ++r) {
    bool copied = false;   // a counter cell of the row still shows the refresh's text
    for (int c = 0; c < columns && !copied; ++c)
      copied = IsCounterCell(r, c) && grid_->GetItemText(r, c).toStdString() == shown_[size_t(r * columns + c)];
    const RowBlock b = CounterRow(r);
    if (copied && !kdw::CopyWasRead(rowHeld_[size_t(r)] != 0, device_, {{b.first, b.count}}, this)) return false;
  }
  return true;
}

void CKwhPresetPage::OnKwhRefresh() {
  RefreshKwhGrid();
  if (device_ < 0 || device_ >= kMaxDevices) return;
  if (!PushDeviceRequests(device_, KwhReadRequests(is7240_))) kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CKwhPresetPage::OnReadTimer() {
  if (device_ < 0 || device_ >= kMaxDevices || GetReplyFlag(device_, kKwhReadTag) != 3) return;
  SetReplyFlag(device_, kKwhReadTag, 0);
  RefreshKwhGrid();
}

bool CKwhPresetPage::IsCounterCell(int row, int column) const {
  if (is7240_)
    return (row == 1 && column >= 1 && column <= 11) ||
           (row >= 2 && row < 2 + kKwhFeeders7240 && column >= 3 && column <= 11);
  return row >= 1 && row <= kKwhFeeders7460 && column >= 1 && column <= 9;
}

long CKwhPresetPage::OnKwhCellEndEdit(int row, int column) {
  if (!IsCounterCell(row, column)) return 0;
  return CounterFromText(grid_->GetItemText(row, column).toStdString()) ? 0 : -1;
}

void CKwhPresetPage::OnKwhPresetSet() {
  if (!CopiesWereRead()) return;
  // A text that is not a counter (one that never went through an edit) stops
  // the preset: no counter of the meter is written rather than a wrong one.
  int badRow = -1, badColumn = -1;
  auto counter = [&](int r, int c) {
    const std::optional<uint32_t> v = CounterFromText(grid_->GetItemText(r, c).toStdString());
    if (!v && badRow < 0) badRow = r, badColumn = c;
    return v.value_or(0);
  };
  std::vector<DeviceRequest> requests;
  if (is7240_) {
    Values11 input;
    for (int c = 1; c <= 11; ++c) input.value[kInputCounterOfColumn7240[size_t(c)]] = counter(1, c);
    std::array<Values9, kKwhFeeders7240> feeders{};
    for (int k = 0; k < kKwhFeeders7240; ++k)
      for (int i = 0; i < 9; ++i) feeders[size_t(k)].value[i] = counter(k + 2, 3 + i);
    requests = KwhPresetRequests7240(input, feeders);
  } else {
    std::array<Values9, kKwhFeeders7460> feeders{};
    for (int k = 0; k < kKwhFeeders7460; ++k)
      for (int i = 0; i < 9; ++i) feeders[size_t(k)].value[i] = counter(k + 1, 1 + i);
    requests = KwhPresetRequests7460(feeders);
  }
  if (badRow >= 0) {
    kdw::ShowMessage(QStringLiteral("%1 %2: not a counter from 0 to 429496729.5; nothing was written.")
                         .arg(grid_->GetItemText(badRow, 0), grid_->GetItemText(0, badColumn)),
                     this);
    return;
  }
  // A preset goes out whole or not at all.
  if (!PushDeviceRequests(device_, std::span<const DeviceRequest>(requests)))
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}
