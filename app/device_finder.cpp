#include "app/device_finder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "platform/clock.h"
#include "platform/udp_socket.h"

namespace {

constexpr int kColumnWidth = 200;
constexpr int kRowHeight = 32;

}  // namespace

CDlgIP_Finder::CDlgIP_Finder(QWidget* parent)
    : CScreenDialog(parent),
      grid_(new CGridCtrl(this)),
      scan_(new QPushButton(QStringLiteral("SCAN"), this)),
      clear_(new QPushButton(QStringLiteral("CLEAR"), this)),
      status_(new QLabel(this)),
      searchTimer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("IP Finder"));
  status_->setTextFormat(Qt::PlainText);
  grid_->SetDlgCtrlID(1005);
  searchTimer_->setSingleShot(true);
  connect(searchTimer_, &QTimer::timeout, this, [this] { OnTimer(kTimerSearchEnd); });
  connect(scan_, &QPushButton::clicked, this, &CDlgIP_Finder::OnScan);
  connect(clear_, &QPushButton::clicked, this, &CDlgIP_Finder::OnClear);
  scan_->setAutoDefault(false);
  clear_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(scan_);
  buttons->addWidget(clear_);
  buttons->addWidget(status_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(grid_, 1);
  grid_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  resize(4 * kColumnWidth + 40, 420);

  IpFinderRun = 0;
  searching_ = 0;
  ResetFinderGrid();
}

// The window widened to show every column where its screen has the room.
void CDlgIP_Finder::ShowEveryColumn() {
  const int wanted = sizeHint().width();
  if (wanted <= width()) return;
  resize(wanted, height());
  FitToScreen();
}

CDlgIP_Finder::~CDlgIP_Finder() {
  // The thread never outlives the dialog.
  IpFinderRun = 0;
  if (thread_.joinable()) thread_.join();
}

void CDlgIP_Finder::ShowStatus() {
  status_->setText(Status);
  status_->repaint();
}

void CDlgIP_Finder::ResetFinderGrid() {
  grid_->DeleteAllItems();
  grid_->SetFont(kdw::OperatorGridFont(scan_->font(), Devices().FontSize));
  grid_->SetGridBackColour(kdw::RGB(255, 255, 255));
  grid_->SetWholeRowSelection(false);
  grid_->SetEditable(false);
  grid_->SetColumnCount(4);
  grid_->SetRowCount(1);
  grid_->SetFixedRowCount(1);
  grid_->SetFixedColumnCount(0);
  static const char* const kHeaders[] = {"IP Address", "port", "Mac Address", "Host Name"};
  for (int col = 0; col < 4; ++col) {
    grid_->SetItemText(0, col, QString::fromLatin1(kHeaders[col]));
    grid_->SetItemFormat(0, col, kdw::DT_CENTER | kdw::DT_VCENTER | kdw::DT_SINGLELINE);
    grid_->SetColumnWidth(col, kColumnWidth);
  }
  // Each column as wide as its heading and the longest answer of its form
  // (a host name widens its column as it comes).
  const QFontMetrics fm(grid_->GetFont());
  QChar hex = QLatin1Char('0');
  for (QChar c : QStringLiteral("123456789ABCDEF"))
    if (fm.horizontalAdvance(c) > fm.horizontalAdvance(hex)) hex = c;
  const QString pair(2, hex);
  const QStringList widest[] = {{QStringLiteral("000. 000. 000. 000")},
                                {QStringLiteral("00000")},
                                {QStringList(6, pair).join(QLatin1Char(':'))},
                                {}};
  for (int col = 0; col < 4; ++col) kdw::FitColumnToTexts(*grid_, col, widest[col]);
  grid_->SetRowHeight(0, kdw::RowHeightFor(*grid_, kRowHeight));
  kdw::FitRowsToFont(*grid_);
  grid_->InvalidateGrid();
  ShowEveryColumn();
}

void CDlgIP_Finder::OnScan() {
  Status = QStringLiteral("Searching for ORVA");
  ShowStatus();
  ResetFinderGrid();
  StartIpSearch();
}

void CDlgIP_Finder::OnClear() { ResetFinderGrid(); }

void CDlgIP_Finder::StartIpSearch() {
  if (searching_.load() == 1) return;
  // A thread that ended on its own is joined before the next one starts.
  if (thread_.joinable()) thread_.join();
  searching_ = 1;
  IpFinderRun = 1;
  thread_ = std::thread(&CDlgIP_Finder::IpFinderThread, this);
  searchTimer_->start(kSearchMs);
}

void CDlgIP_Finder::StopIpSearch() {
  searchTimer_->stop();
  Status = QStringLiteral("End of Search");
  ShowStatus();
  IpFinderRun = 0;
  // Every step of the thread is bounded and watches the run flag, so the
  // join returns within a few tens of milliseconds (3 s at most).
  if (thread_.joinable()) thread_.join();
  searching_ = 0;
}

void CDlgIP_Finder::OnTimer(int id) {
  if (id != kTimerSearchEnd) return;
  searchTimer_->stop();
  StopIpSearch();
}

void CDlgIP_Finder::done(int result) {
  if (searching_.load() == 1 || thread_.joinable()) StopIpSearch();
  QDialog::done(result);
}

void CDlgIP_Finder::AddAnswerRow(const DeviceFinderRow& answer) {
  const QString address = QString::fromLatin1(answer.address);
  const int row = grid_->InsertRow(address);
  if (row < 0) return;
  grid_->SetItemText(row, 0, address);
  grid_->SetItemText(row, 1, QString::fromLatin1(answer.port));
  grid_->SetItemText(row, 2, QString::fromLatin1(answer.mac));
  grid_->SetItemText(row, 3, QString::fromLatin1(answer.hostName));
  grid_->SetRowHeight(row, kdw::RowHeightFor(*grid_, kRowHeight));
  // A column widens to a longer text (a host name takes up to 32 characters).
  for (int col = 0; col < 4; ++col)
    if (const CGridCellBase* cell = grid_->GetCell(row, col))
      grid_->SetColumnWidth(col, std::max(grid_->GetColumnWidth(col), kdw::CellTextWidth(*grid_, *cell, cell->GetText())));
  grid_->UpdateScrollBars();
  grid_->InvalidateGrid();
  ShowEveryColumn();
}

bool CDlgIP_Finder::Pause(int ms) {
  const uint32_t start = kdw::TickCount();
  while (IpFinderRun.load() == 1) {
    const int left = ms - static_cast<int>(kdw::TickDiff(kdw::TickCount(), start));
    if (left <= 0) return true;
    kdw::SleepMs(std::min(left, 10));
  }
  return false;
}

// The search: one query, then every answer until told to end. Each answer is
// decoded here and handed to the dialog's thread as a copy.
void CDlgIP_Finder::IpFinderThread() {
  if (!Pause(1000)) {
    searching_ = 0;
    return;
  }
  kdw::UdpSocket socket;
  if (!socket.Open()) {
    searching_ = 0;
    return;
  }
  if (!socket.AllowAddressReuse()) return;  // the search ends at its time-out
  socket.SetNonBlocking();
  if (!socket.JoinGroup(kGroup)) {
    searching_ = 0;
    return;
  }
  socket.SendTo(kGroup, kPort, reinterpret_cast<const uint8_t*>(kQuery), static_cast<int>(sizeof kQuery - 1));
  Pause(10);
  while (IpFinderRun.load() == 1) {
    uint8_t buffer[kMaxAnswerBytes] = {};
    const int n = socket.Receive(buffer, sizeof buffer);
    if (n >= 0) {
      const DeviceFinderRow row = DecodeDeviceFinderAnswer(buffer, n);
      QMetaObject::invokeMethod(this, [this, row] { AddAnswerRow(row); }, Qt::QueuedConnection);
      continue;  // take every waiting answer before the next pause
    }
    Pause(10);
  }
  socket.Close();
  searching_ = 0;
}
