#include "views/motor/dlg_event_list_ltw.h"

#include <algorithm>

#include <QResizeEvent>
#include <QTimer>

#include "comm/register_image.h"
#include "controls/grid/GridCell.h"
#include "controls/grid/GridCtrl.h"
#include "views/motor/relay_page_grids.h"

using namespace kdw::motor;

namespace {
constexpr int kRowHeight = 32;

struct Heading {
  const char* text;
  int width;
};

// Resets a list to its title, its heading row and one empty row.
void ResetList(CGridCtrl& grid, const QFont& font, const char* title, const Heading* headings,
               int columns) {
  grid.SetFont(font);
  grid.SetGridBackColour(kWhite);
  grid.SetRowCount(2);
  grid.SetColumnCount(columns);
  grid.SetFixedRowCount(2);
  grid.SetRowHeight(0, kdw::RowHeightFor(grid, kRowHeight));
  grid.SetRowHeight(1, kdw::RowHeightFor(grid, kRowHeight));
  grid.SetWholeRowSelection(true);
  for (int c = 0; c < columns; ++c) {
    grid.SetItemText(0, c, QString());
    SetText(grid, 1, c, headings[c].text);
    AddFormat(grid, 1, c, kdw::DT_CENTER);
    grid.SetColumnWidth(c, headings[c].width);
  }
  grid.SetFixedBackColour(kLightBlue);
  SetText(grid, 0, 0, title);
  for (int c = 0; c < columns; ++c) grid.SetItemBackColour(0, c, kOrange);
  grid.SetRowCount(3);
  grid.UpdateScrollBars();
}

}  // namespace

CDlgEventListLTW::CDlgEventListLTW(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgEventListLTW::~CDlgEventListLTW() = default;

bool CDlgEventListLTW::OnCreatePage() {
  protection_ = new CGridCtrl(this);
  diagnostic_ = new CGridCtrl(this);
  protection_->SetDlgCtrlID(kProtectionGridId);
  diagnostic_->SetDlgCtrlID(kDiagnosticGridId);
  timer_ = new QTimer(this);
  BuildProtectionEventGrid();
  BuildDiagnosticEventGrid();
  created_ = true;
  RefreshEventLists();
  LayOut(width(), height());
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
  return true;
}

void CDlgEventListLTW::BuildProtectionEventGrid() {
  static constexpr Heading kHeadings[6] = {{"Time", 180},      {"Event", 140},
                                           {"Current R", 100}, {"Current S", 100},
                                           {"Current T", 100}, {"Current G", 100}};
  ResetList(*protection_, RelayGridFont(*this), "Protection", kHeadings, 6);
}

void CDlgEventListLTW::BuildDiagnosticEventGrid() {
  static constexpr Heading kHeadings[2] = {{"Time", 180}, {"Event", 100}};
  ResetList(*diagnostic_, RelayGridFont(*this), "Diagnostic", kHeadings, 2);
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
      protection_->SetRowHeight(row, kdw::RowHeightFor(*protection_, kRowHeight));
      for (int c = 0; c < 6; ++c) SetText(*protection_, row, c, rows[i][size_t(c)]);
    }
    protection_->UpdateScrollBars();
    ++protectionBuilds_;
  }
  if (diagnosticMark_.Update(BoundedHead(diagnostic.head, 30), diagnostic.changeCounter)) {
    BuildDiagnosticEventGrid();
    const std::vector<DiagnosticRow> rows = DiagnosticRows(diagnostic);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int row = diagnostic_->InsertRow(QString(), 2 + int(i));
      if (row < 0) break;
      diagnostic_->SetRowHeight(row, kdw::RowHeightFor(*diagnostic_, kRowHeight));
      for (int c = 0; c < 2; ++c) SetText(*diagnostic_, row, c, rows[i][size_t(c)]);
    }
    diagnostic_->UpdateScrollBars();
    ++diagnosticBuilds_;
    // The reset gave the Event column its first width again: the layout's
    // width for it holds until the view is resized, not until the next event.
    LayOut(width(), height());
  }
  protection_->InvalidateGrid();
  diagnostic_->InvalidateGrid();
}

QSize CDlgEventListLTW::DesignedSize() const {
  // Wide enough for the layout that gives the diagnostic list a column of
  // its own right of the protection list (above 1021), with its Event column
  // holding every event name beside its vertical scroll bar.
  const CGridCellBase* cell = diagnostic_->GetCell(diagnostic_->GetRowCount() - 1, 1);
  if (!cell) return {};
  int names = cell->GetTextExtent(QStringLiteral("Type Error")).width();
  for (const char* name : kDiagnosticEventNames)
    names = std::max(names, cell->GetTextExtent(QString::fromLatin1(name)).width());
  const int list = diagnostic_->GetColumnWidth(0) + names + 2 * diagnostic_->frameWidth() +
                   diagnostic_->GetScrollBarExtent();
  return QSize(std::max(1022, EventListSplit(1022) + list), 0);
}

void CDlgEventListLTW::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut(event->size().width(), event->size().height());
}

void CDlgEventListLTW::LayOut(int width, int height) {
  if (!created_) return;
  const int split = EventListSplit(width);
  const int left = protection_->x();
  protection_->setGeometry(left, protection_->y(), std::max(0, split - left),
                           std::max(0, height - protection_->y()));
  diagnostic_->setGeometry(split, diagnostic_->y(), std::max(0, width - split),
                           std::max(0, height - diagnostic_->y()));
  if (width > 1021) {
    diagnostic_->SetColumnWidth(1, diagnostic_->width() - diagnostic_->GetColumnWidth(0) - 5);
    diagnostic_->UpdateScrollBars();
  }
}
