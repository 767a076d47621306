#include "views/motor/dlg_status_sheet_physical.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/device_page.h"
#include "app/message_box.h"
#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/caption_bitmap.h"
#include "controls/widgets/page_layout.h"
#include "views/motor/relay_page_grids.h"
#include "views/motor/relay_status_model.h"

using namespace kdw::motor;

namespace {
constexpr int kRowHeight = 32;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 32;
}  // namespace

CDlgStatusSheetPhysical::CDlgStatusSheetPhysical(int device, QWidget* parent)
    : QWidget(parent),
      device_(device),
      first_(new CRelayGrid(this)),
      second_(new CRelayGrid(this)),
      read_(new CButtonQZ(this)),
      timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  const QSize size(kButtonWidth, kButtonHeight);
  read_->SetBitmaps(kdw::CaptionBitmap(QStringLiteral("READ"), size, kdw::CaptionTone::Orange),
                    kdw::CaptionBitmap(QStringLiteral("READ"), size, kdw::CaptionTone::Dark));
  read_->setAccessibleName(QStringLiteral("READ"));
  read_->setFixedSize(size);
  connect(read_, &QPushButton::clicked, this, [this] { OnPhysicalRefresh(); });

  BuildGrid(*first_, kFirstGridId, kPhysicalNames1.data(), kPhysicalRows1);
  BuildGrid(*second_, kSecondGridId, kPhysicalNames2.data(), kPhysicalRows2);
  // The two grids side by side where they fit, READ below the second
  // grid's right end.
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(read_);
  auto* second = new QVBoxLayout;
  second->addWidget(second_, 1);
  second->addLayout(buttonRow);
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(first_, kdw::BlockRole::Main);
  layout->AddBlock(second, kdw::BlockRole::Main);
  created_ = true;
  Refresh();

  // The timer runs only between a READ and its redraw.
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
}

CDlgStatusSheetPhysical::~CDlgStatusSheetPhysical() = default;

void CDlgStatusSheetPhysical::BuildGrid(CGridCtrl& grid, int id, const char* const* names, int count) {
  SetUpHeaderedGrid(grid, *this, id, count, 2);
  SetText(grid, 0, 0, "Name");
  SetText(grid, 0, 1, "Value");
  AddFormat(grid, 0, 0, kdw::DT_CENTER);
  AddFormat(grid, 0, 1, kdw::DT_CENTER);
  SetAllRowHeights(grid, kRowHeight);
  SetAllReadOnly(grid);
  for (int r = 1; r <= count; ++r) {
    SetText(grid, r, 0, names[r - 1]);
    grid.SetItemBackColour(r, 0, kLightBlue);
    AddFormat(grid, r, 1, kdw::DT_RIGHT);
  }
  // Room for ten-digit numbers in the value column.
  SetText(grid, 1, 1, kPhysicalSizingText);
  AutoSizeColumns(grid);
  SetText(grid, 1, 1, "");
}

void CDlgStatusSheetPhysical::OnPhysicalRefresh() {
  DeviceRequest request;
  request.RequestKind = kReqCoilOn;
  request.address = kReadCoil;
  request.count = 1;
  // Shows nothing when answered, "Control Fail" when not.
  request.ReplyMessageCode = kResultQuiet;
  request.ReplyTag = 0;
  request.data[0] = 0;
  // A refused READ says so; the page redraws from the image all the same.
  if (device_ >= 0 && device_ < kMaxDevices && PushDeviceRequest(device_, request) < 0)
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
  timer_->start(kRedrawDelayMs);
}

void CDlgStatusSheetPhysical::OnTimer(int id) {
  if (id != kTimerId) return;
  timer_->stop();
  Refresh();
}

void CDlgStatusSheetPhysical::Refresh() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  status_ = DecodeMotorStatus(m_ORVA_Memory[device_]);
  const PhysicalTexts texts = PhysicalValueTexts(status_);
  for (size_t i = 0; i < texts.first.size(); ++i) SetText(*first_, int(i) + 1, 1, texts.first[i]);
  for (size_t i = 0; i < texts.second.size(); ++i) SetText(*second_, int(i) + 1, 1, texts.second[i]);
  first_->InvalidateGrid();
  second_->InvalidateGrid();
}
