#include "views/motor_dormant/dlg_wave_form_halvorn.h"

#include <QPushButton>

#include "app/message_box.h"
#include "controls/chart/chart_control.h"
#include "controls/widgets/page_layout.h"
#include "views/motor_dormant/dormant_pages.h"

using kdw::dormant::DluRect;

CDlgWaveFormHALVORN::CDlgWaveFormHALVORN(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgWaveFormHALVORN::~CDlgWaveFormHALVORN() = default;

bool CDlgWaveFormHALVORN::OnCreatePage() {
  kdw::PaintWhite(this);
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);
  // Template 320 (746 x 410): the buttons above the chart.
  clear_ = new QPushButton(QStringLiteral("CLEAR"), this);
  clear_->setMinimumWidth(DluRect(0, 0, 50, 0).width());
  connect(clear_, &QPushButton::clicked, this, [this] { ClearTestChart(); });
  read_ = new QPushButton(QStringLiteral("READ"), this);
  read_->setMinimumWidth(DluRect(0, 0, 50, 0).width());
  connect(read_, &QPushButton::clicked, this, [this] {
    ClearTestChart();
    PlotTestPattern();
  });
  // The chart takes the page below the buttons, growing and shrinking with
  // it; only the first six display switches are set.
  chart_ = CreateTrendChart(this, DluRect(7, 26, 732, 377), kChartId);
  auto* buttons = new kdw::ControlRows(this);
  buttons->Add(clear_);
  buttons->Add(read_);
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->AddBlock(buttons, kdw::BlockRole::Fixed);
  layout->AddBreak();
  layout->AddBlock(chart_, kdw::BlockRole::Chart);
  static constexpr int kSwitches[6] = {1, 1, 1, 1, 0, 0};
  for (int i = 0; i < 6; ++i) chart_->SetDisplaySwitch(i, kSwitches[i]);
  return true;
}

void CDlgWaveFormHALVORN::ClearTestChart() {
  chart_->SetLegendFont();
  chart_->ResetChartData(1, 1);
  // Series 1 to 9 lie beyond the reset's one series: the chart extends its
  // data for them.
  for (int s = 0; s < 10; ++s) chart_->SetPointValue(s, 0, 0);
  chart_->RefreshChart(1);
  for (int s = 0; s < 5; ++s) {
    chart_->SetSeriesName(s, QStringLiteral("#%1").arg(s));
    chart_->SetSeriesVisible(s, 1);
    chart_->SetSeriesStyle(s, 2);
  }
  if (chart_->AddAnnotation() == nullptr)
    kdw::ShowMessage(QString::fromLatin1(kdw::chart::kAnnotationFailedText), this);
}

void CDlgWaveFormHALVORN::PlotTestPattern() {
  chart_->ResetChartData(1, kPatternPoints);
  int v = 0;
  for (int i = 0; i < kPatternPoints; ++i) {
    if (i < 100) v += (i / 20) % 2 == 0 ? 1 : -1;
    chart_->SetPointValue(0, i, v);
  }
  chart_->RefreshChart(1);
}
