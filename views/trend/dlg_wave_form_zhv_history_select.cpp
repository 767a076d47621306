#include "views/trend/dlg_wave_form_zhv_history_select.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/device_page.h"
#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/page_layout.h"
#include "datafiles/history_points.h"

namespace {

using namespace kdw::history;

constexpr kdw::COLORREF kWhite = 0xFFFFFF;
constexpr kdw::COLORREF kHeaderOrange = 0x0EC9FF;

// Dialog units of "MS Shell Dlg" 8 in pixels.
QRect Dlu(int x, int y, int w, int h) {
  auto px = [](int v) { return v * 3 / 2; };
  auto py = [](int v) { return v * 13 / 8; };
  return QRect(px(x), py(y), px(w), py(h));
}

// The grids' widths at the default font size; their columns start from them.
const int kGroupGridWidth = Dlu(0, 0, 116, 0).width();
const int kPointGridWidth = Dlu(0, 0, 168, 0).width();
const int kChosenGridWidth = Dlu(0, 0, 203, 0).width();

int MeterFeeders(int deviceType) { return deviceType == 3 ? 99 : 54; }

void CommonGridSetup(CGridCtrl* grid) {
  grid->SetGridBackColour(kWhite);
  grid->SetFixedRowCount(1);
  grid->SetWholeRowSelection(true);
  grid->SetFixedBackColour(kHeaderOrange);
  grid->SetEditable(false);
}

// Every column as wide as its heading and texts in the grid's font, every
// row as tall as its lines.
void FitToFont(CGridCtrl* grid) {
  kdw::FitColumnsToTexts(*grid);
  kdw::FitRowsToFont(*grid);
  grid->InvalidateGrid();
  // Its new rows and columns ask the dialog for their room.
  grid->updateGeometry();
}

void ReadOnly(CGridCtrl* grid, int row, int col) {
  grid->SetItemState(row, col, grid->GetItemState(row, col) | kdw::GVIS_READONLY);
}

}  // namespace

CDlgWaveFormZHV_History_Select::CDlgWaveFormZHV_History_Select(int deviceType, int device,
                                                               QWidget* parent)
    : CScreenDialog(parent), deviceType_(deviceType), device_(device) {
  setWindowTitle("Historical Trend Select");
  kdw::PaintWhite(this);
  groupGrid_ = new CGridCtrl(this);
  pointGrid_ = new CGridCtrl(this);
  chosenGrid_ = new CGridCtrl(this);
  add_ = new QPushButton(">>", this);
  remove_ = new QPushButton("<<", this);
  ok_ = new QPushButton("OK", this);
  ok_->setDefault(true);
  cancel_ = new QPushButton("CANCEL", this);
  auto* note = new QLabel(kNoteText, this);

  // The group and point grids, then ">>" and "<<" beside the chosen pairs
  // over the note, OK and CANCEL: side by side where the dialog holds them
  // whole, else one under the other. The chosen pairs are the main block:
  // they take the room left (scrolling what they do not show), and the
  // group and point grids, as tall as their rows where the dialog has the
  // room, scroll what they do not show.
  for (QPushButton* b : {add_, remove_}) b->setMinimumSize(Dlu(0, 0, 50, 37).size());
  auto* chosen = new QWidget(this);
  for (QWidget* w : {static_cast<QWidget*>(add_), static_cast<QWidget*>(remove_), static_cast<QWidget*>(chosenGrid_),
                     static_cast<QWidget*>(note), static_cast<QWidget*>(ok_), static_cast<QWidget*>(cancel_)})
    w->setParent(chosen);
  auto* arrows = new QVBoxLayout;
  arrows->addWidget(add_);
  arrows->addSpacing(Dlu(0, 0, 0, 20).height());
  arrows->addWidget(remove_);
  arrows->addStretch(1);
  auto* pairs = new QHBoxLayout;
  pairs->addLayout(arrows);
  pairs->addWidget(chosenGrid_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(note);
  bottom->addStretch(1);
  bottom->addWidget(ok_);
  bottom->addWidget(cancel_);
  auto* column = new QVBoxLayout(chosen);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(pairs, 1);
  column->addLayout(bottom);
  auto* blocks = new kdw::PageLayout(this);
  blocks->AddBlock(groupGrid_, kdw::BlockRole::Minor);
  blocks->AddBlock(pointGrid_, kdw::BlockRole::Minor);
  blocks->AddBlock(chosen, kdw::BlockRole::Main);
  for (CGridCtrl* g : {groupGrid_, pointGrid_, chosenGrid_}) CommonGridSetup(g);

  groupGrid_->SetNotifyHandler([this](const GridNotify& n) {
    if (n.hdr.code == kdw::GVN_CLICK) OnGroupClick(n.iRow);
    return 0L;
  });
  pointGrid_->SetNotifyHandler([this](const GridNotify& n) {
    if (n.hdr.code == kdw::GVN_CLICK) OnPointClick(n.iRow);
    return 0L;
  });
  chosenGrid_->SetNotifyHandler([this](const GridNotify& n) {
    if (n.hdr.code == kdw::GVN_CLICK) OnChosenClick(n.iRow);
    return 0L;
  });
  connect(add_, &QPushButton::clicked, this, [this] { AddHistoryPoint(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveHistoryPoint(); });
  connect(ok_, &QPushButton::clicked, this, [this] { AcceptHistorySelection(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  // The dialog's start: group row 1 (the input or the relay) and its points.
  groupRow_ = 1;
  labels_.clear();
  SetHistorySelectFonts();
  SetupChosenGrid();
  selection_.Clear();
  // As large as the grids need at the operator's font (the screen's area
  // bounds it as the dialog shows), with room beside the group and point
  // grids' columns for their vertical bars, which they show where the
  // screen is lower than their rows, so that the three still stand side by
  // side.
  const int bars = groupGrid_->GetScrollBarExtent() + pointGrid_->GetScrollBarExtent();
  resize(size().expandedTo(sizeHint() + QSize(bars, 0)));
}

void CDlgWaveFormZHV_History_Select::SetHistorySelectFonts() {
  const QFont f = kdw::OperatorGridFont(ok_->font(), Devices().FontSize, 2);
  for (CGridCtrl* g : {groupGrid_, pointGrid_, chosenGrid_}) g->SetFont(f);
  FillGroupGrid();
  FillPointGrid();
}

void CDlgWaveFormZHV_History_Select::FillGroupGrid() {
  CGridCtrl* g = groupGrid_;
  g->SetColumnCount(1);
  if (IsRelay()) {
    g->SetRowCount(2);
    g->SetItemText(0, 0, "Name");
    g->SetColumnWidth(0, kGroupGridWidth - 5);
    g->SetItemText(1, 0, deviceType_ == 0 ? "orva8600" : "orva8620");
  } else {
    const int n = MeterFeeders(deviceType_);
    g->SetRowCount(n + 2);
    g->SetItemText(0, 0, "Feeder");
    g->SetColumnWidth(0, kGroupGridWidth - 20);
    g->SetItemText(1, 0, "Input");
    for (int r = 2; r <= n + 1; ++r) g->SetItemText(r, 0, QString("#%1 Feeder").arg(r - 1));
  }
  g->SetItemFormat(0, 0, kdw::DT_CENTER | kdw::DT_VCENTER | kdw::DT_SINGLELINE);
  for (int r = 0; r < g->GetRowCount(); ++r) ReadOnly(g, r, 0);
  FitToFont(g);
}

void CDlgWaveFormZHV_History_Select::FillPointGrid() {
  PointTable table;
  if (!IsRelay() && groupRow_ < 1) {
    // The heading: the earlier list stays, with no point selected (and none
    // shown as selected).
    pointRow_ = 0;
    pointGrid_->ResetSelectedRange();
    pointGrid_->InvalidateGrid();
    return;
  }
  pointRow_ = 0;
  if (!TableOfGroup(deviceType_, IsRelay() ? kRelayFeeder : groupRow_ - 1, table)) return;
  const std::vector<std::string> names = ShownPointNames(table);
  CGridCtrl* g = pointGrid_;
  g->SetColumnCount(1);
  g->SetRowCount(int(names.size()) + 1);
  g->SetItemText(0, 0, "Point");
  g->SetItemFormat(0, 0, kdw::DT_CENTER | kdw::DT_VCENTER | kdw::DT_SINGLELINE);
  g->SetColumnWidth(0, kPointGridWidth - 20);
  for (size_t i = 0; i < names.size(); ++i) {
    g->SetItemText(int(i) + 1, 0, QString::fromStdString(names[i]));
    ReadOnly(g, int(i) + 1, 0);
  }
  g->ResetSelectedRange();
  // As wide as the longest point name of any group, so that choosing
  // another group keeps the grid's width.
  kdw::FitColumnToTexts(*g, 0, PointNamesOfModel());
  FitToFont(g);
}

QStringList CDlgWaveFormZHV_History_Select::PointNamesOfModel() const {
  QStringList points;
  for (int feeder : {IsRelay() ? kRelayFeeder : 0, 1}) {
    PointTable table;
    if (!TableOfGroup(deviceType_, feeder, table)) continue;
    for (const std::string& name : ShownPointNames(table)) points << QString::fromStdString(name);
  }
  return points;
}

void CDlgWaveFormZHV_History_Select::SetupChosenGrid() {
  CGridCtrl* g = chosenGrid_;
  g->SetColumnCount(2);
  g->SetRowCount(1);
  g->SetItemText(0, 0, "Group");
  g->SetItemText(0, 1, "Point");
  for (int c = 0; c < 2; ++c) g->SetItemFormat(0, c, kdw::DT_CENTER | kdw::DT_VCENTER | kdw::DT_SINGLELINE);
  g->SetColumnWidth(0, 100);
  g->SetColumnWidth(1, kChosenGridWidth - 105);
  // A chosen pair shows whole: the widest group and point names of the model.
  QStringList groups;
  for (int r = 1; r < groupGrid_->GetRowCount(); ++r) groups << groupGrid_->GetItemText(r, 0);
  kdw::FitColumnToTexts(*g, 0, groups);
  kdw::FitColumnToTexts(*g, 1, PointNamesOfModel());
  FitToFont(g);
}

void CDlgWaveFormZHV_History_Select::OnGroupClick(int row) {
  groupRow_ = row;
  FillPointGrid();
}

void CDlgWaveFormZHV_History_Select::OnPointClick(int row) { pointRow_ = row; }

void CDlgWaveFormZHV_History_Select::OnChosenClick(int row) { chosenRow_ = row; }

void CDlgWaveFormZHV_History_Select::AddHistoryPoint() {
  if (groupRow_ <= 0 || pointRow_ <= 0) return;
  if (groupRow_ >= groupGrid_->GetRowCount() || pointRow_ >= pointGrid_->GetRowCount()) return;
  const QString group = groupGrid_->GetItemText(groupRow_, 0);
  const QString point = pointGrid_->GetItemText(pointRow_, 0);
  const int n = chosenGrid_->GetRowCount() + 1;
  if (n > kMaxChosen + 1) return;
  for (int r = 0; r < n - 1; ++r)
    if (chosenGrid_->GetItemText(r, 0).compare(group, Qt::CaseInsensitive) == 0 &&
        chosenGrid_->GetItemText(r, 1).compare(point, Qt::CaseInsensitive) == 0)
      return;
  chosenGrid_->SetRowCount(n);
  chosenGrid_->SetItemText(n - 1, 1, point);
  chosenGrid_->SetItemText(n - 1, 0, group);
  ReadOnly(chosenGrid_, n - 1, 0);
  ReadOnly(chosenGrid_, n - 1, 1);
  FitToFont(chosenGrid_);
}

void CDlgWaveFormZHV_History_Select::RemoveHistoryPoint() {
  if (chosenRow_ <= 0 || chosenRow_ >= chosenGrid_->GetRowCount()) return;
  chosenGrid_->DeleteRow(chosenRow_);
  chosenGrid_->InvalidateGrid();
  chosenRow_ = 0;
}

void CDlgWaveFormZHV_History_Select::AcceptHistorySelection() {
  const int count = std::min(chosenGrid_->GetRowCount() - 1, kMaxChosen);
  selection_.Clear();
  labels_.clear();
  selection_.count = std::max(0, count);
  for (int r = 1; r <= count; ++r) {
    const QString g = chosenGrid_->GetItemText(r, 0);
    const QString p = chosenGrid_->GetItemText(r, 1);
    labels_.append(QString("%1 %2").arg(g, p));
    int feeder = -1;
    if (IsRelay()) {
      feeder = kRelayFeeder;
    } else {
      for (int row = 0; row < groupGrid_->GetRowCount(); ++row)
        if (groupGrid_->GetItemText(row, 0).compare(g, Qt::CaseInsensitive) == 0) {
          feeder = row - 1;
          break;
        }
    }
    PointTable table;
    if (feeder < 0 || !TableOfGroup(deviceType_, feeder, table)) continue;
    const int position = PositionOfPoint(table, p.toStdString());
    if (position < 0) continue;
    selection_.feeder[size_t(r - 1)] = feeder;
    selection_.column[size_t(r - 1)] = StoredPointOf(table, position);
  }
  accept();
}
