#include "views/motor/dlg_event_list_ltw.h"

#include <algorithm>
#include <vector>

#include <QTimer>

#include "comm/register_image.h"
#include "controls/grid/GridCell.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/page_layout.h"
#include "views/motor/relay_page_grids.h"

using namespace kdw::motor;

namespace {
constexpr int kRowHeight = 32;

struct Heading {
  const char* text;
  int width;   // the least width, the one of the default font size
};

// Resets a list to its title, its heading row and one empty row, its
// columns and rows at the sizes measured when the page was laid out.
void ResetList(CGridCtrl& grid, const QFont& font, const char* title, const Heading* headings,
               const std::vector<int>& widths, int rowHeight) {
  const int columns = int(widths.size());
  grid.SetFont(font);
  grid.SetGridBackColour(kWhite);
  grid.SetRowCount(2);
  grid.SetColumnCount(columns);
  grid.SetFixedRowCount(2);
  grid.SetRowHeight(0, rowHeight);
  grid.SetRowHeight(1, rowHeight);
  grid.SetWholeRowSelection(true);
  for (int c = 0; c < columns; ++c) {
    grid.SetItemText(0, c, QString());
    SetText(grid, 1, c, headings[c].text);
    AddFormat(grid, 1, c, kdw::DT_CENTER);
    grid.SetColumnWidth(c, widths[size_t(c)]);
  }
  grid.SetFixedBackColour(kLightBlue);
  SetText(grid, 0, 0, title);
  for (int c = 0; c < columns; ++c) grid.SetItemBackColour(0, c, kOrange);
  grid.SetRowCount(3);
  grid.UpdateScrollBars();
}

constexpr Heading kProtectionHeadings[6] = {{"Time", 180},      {"Event", 140},      {"Current R", 100},
                                            {"Current S", 100}, {"Current T", 100}, {"Current G", 100}};
constexpr Heading kDiagnosticHeadings[2] = {{"Time", 180}, {"Event", 100}};

// The widest time an event can carry (every digit stands for any digit).
const QString kWidestTime = QStringLiteral("0000-00-00 00:00:00");
// The widest trip current the list makes room for (two decimals).
const QString kWidestCurrent = QStringLiteral("-000000.00");

QStringList Names(const auto& table) {
  QStringList names{QString::fromLatin1(ProtectionEventName(0xFFFFFFFFu))};   // "Type Error"
  for (const char* name : table) names << QString::fromLatin1(name);
  return names;
}

// A list's columns at the default widths, then each one widened to its
// heading and the widest value it can show in the list's font.
std::vector<int> MeasureColumns(CGridCtrl& grid, const Heading* headings, const std::vector<QStringList>& widest) {
  std::vector<int> widths;
  for (size_t c = 0; c < widest.size(); ++c) {
    grid.SetColumnWidth(int(c), headings[c].width);
    kdw::FitColumnToTexts(grid, int(c), widest[c]);
    widths.push_back(grid.GetColumnWidth(int(c)));
  }
  return widths;
}

}  // namespace

CDlgEventListLTW::CDlgEventListLTW(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgEventListLTW::~CDlgEventListLTW() = default;

bool CDlgEventListLTW::OnCreatePage() {
  protection_ = new CRelayGrid(this);
  diagnostic_ = new CRelayGrid(this);
  protection_->SetDlgCtrlID(kProtectionGridId);
  diagnostic_->SetDlgCtrlID(kDiagnosticGridId);
  timer_ = new QTimer(this);
  MeasureLists();
  // The protection list, the diagnostic list beside it where both fit. Width
  // beyond a list's columns goes to its Event column.
  static_cast<CRelayGrid*>(protection_)->SetSpareShares({0, 100});
  static_cast<CRelayGrid*>(diagnostic_)->SetSpareShares({0, 100});
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(protection_, kdw::BlockRole::Main);
  layout->AddBlock(diagnostic_, kdw::BlockRole::Main);
  RefreshEventLists();
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
  return true;
}

// The lists' sizes follow their font: their rows as high as a line needs,
// every column as wide as its heading and the widest value it can show.
// Measured once, when the page is made; every rebuild keeps them.
void CDlgEventListLTW::MeasureLists() {
  protectionWidths_.clear();
  for (const Heading& h : kProtectionHeadings) protectionWidths_.push_back(h.width);
  diagnosticWidths_.clear();
  for (const Heading& h : kDiagnosticHeadings) diagnosticWidths_.push_back(h.width);
  rowHeight_ = kRowHeight;
  BuildProtectionEventGrid();
  BuildDiagnosticEventGrid();
  rowHeight_ = std::max(kdw::RowHeightFor(*protection_, kRowHeight), kdw::RowHeightFor(*diagnostic_, kRowHeight));
  const QStringList current{kWidestCurrent};
  protectionWidths_ = MeasureColumns(*protection_, kProtectionHeadings,
                                     {{kWidestTime}, Names(kProtectionEventNames), current, current, current, current});
  diagnosticWidths_ = MeasureColumns(*diagnostic_, kDiagnosticHeadings, {{kWidestTime}, Names(kDiagnosticEventNames)});
  BuildProtectionEventGrid();
  BuildDiagnosticEventGrid();
}

void CDlgEventListLTW::BuildProtectionEventGrid() {
  ResetList(*protection_, RelayGridFont(*this), "Protection", kProtectionHeadings, protectionWidths_, rowHeight_);
}

void CDlgEventListLTW::BuildDiagnosticEventGrid() {
  ResetList(*diagnostic_, RelayGridFont(*this), "Diagnostic", kDiagnosticHeadings, diagnosticWidths_, rowHeight_);
}

void CDlgEventListLTW::OnTimer(int id) {
  if (id == kTimerId) RefreshEventLists();
}

void CDlgEventListLTW::RefreshEventLists() {
  const int device = DeviceIndex();
  if (device < 0 || device >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device];
  const ProtectionEventRing protection = DecodeProtectionEventRing(image);
  const DiagnosticEventRing diagnostic = DecodeDiagnosticEventRing(image);

  if (protectionMark_.Update(BoundedHead(protection.head, 8), protection.changeCounter)) {
    BuildProtectionEventGrid();
    const std::vector<ProtectionRow> rows = ProtectionRows(protection);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int row = protection_->InsertRow(QString(), 2 + int(i));
      if (row < 0) break;
      protection_->SetRowHeight(row, rowHeight_);
      for (int c = 0; c < 6; ++c) SetText(*protection_, row, c, rows[i][size_t(c)]);
    }
    // The reset gave the columns their measured widths again.
    static_cast<CRelayGrid*>(protection_)->ShareSpareWidth();
    ++protectionBuilds_;
  }
  if (diagnosticMark_.Update(BoundedHead(diagnostic.head, 30), diagnostic.changeCounter)) {
    BuildDiagnosticEventGrid();
    const std::vector<DiagnosticRow> rows = DiagnosticRows(diagnostic);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int row = diagnostic_->InsertRow(QString(), 2 + int(i));
      if (row < 0) break;
      diagnostic_->SetRowHeight(row, rowHeight_);
      for (int c = 0; c < 2; ++c) SetText(*diagnostic_, row, c, rows[i][size_t(c)]);
    }
    static_cast<CRelayGrid*>(diagnostic_)->ShareSpareWidth();
    ++diagnosticBuilds_;
  }
  protection_->InvalidateGrid();
  diagnostic_->InvalidateGrid();
}
