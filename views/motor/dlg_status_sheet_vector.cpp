#include "views/motor/dlg_status_sheet_vector.h"

#include <algorithm>

#include <QTimer>

#include "app/device_page.h"
#include "comm/register_image.h"
#include "controls/widgets/chart2.h"
#include "controls/widgets/page_layout.h"
#include "views/motor/relay_status_model.h"

CDlgStatusSheetVector::CDlgStatusSheetVector(int device, QWidget* parent)
    : QWidget(parent), device_(device), chart_(new CChart2(this)), timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  created_ = true;
  // 500 x 500 pixels at (10, 10) as drawn; the diagram grows and shrinks
  // with the page.
  chart_->CreateChart2Window(this, kdw::phasor::Rect{10, 10, 510, 510});
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->AddBlock(chart_, kdw::BlockRole::Chart);
  for (int& v : chart_->m_nValue) v = 0;
  Refresh();
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
}

CDlgStatusSheetVector::~CDlgStatusSheetVector() = default;

void CDlgStatusSheetVector::OnTimer(int id) {
  if (id == kTimerId) Refresh();
}

void CDlgStatusSheetVector::Refresh() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  const std::array<int, 6> angles = kdw::motor::VectorAngles(DecodeVectorBlock(m_ORVA_Memory[device_]));
  for (size_t i = 0; i < angles.size(); ++i) chart_->m_nAngle[i] = angles[i];
  chart_->update();
}
