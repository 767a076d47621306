#include "views/motor/dlg_wave_form_ltw.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/message_box.h"
#include "comm/comm_state.h"
#include "comm/frame_state.h"
#include "controls/chart/chart_control.h"
#include "controls/widgets/page_layout.h"
#include "views/dialog_units.h"

using namespace kdw::motor;
using kdw::DluRect;

namespace {

QColor FromColourRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

bool ValidDevice(int device) { return device >= 0 && device < kMaxDevices; }

constexpr const char* kBoxTexts[kWaveTraces] = {"Ir", "Is", "It", "Ir", "Is", "It", "Vr", "Vs", "Vt"};

}  // namespace

CWaveformSwatch::CWaveformSwatch(ChartControl* chart, int series, QWidget* parent)
    : QAbstractButton(parent), chart_(chart), series_(series) {}

void CWaveformSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor colour = FromColourRef(chart_->GetSeriesColor(series_));
  QRect r = rect();
  // The three-dimensional frame: light on the top and left, dark on the
  // bottom and right.
  const QColor light(0xC8, 0xC8, 0xC8), dark(0x14, 0x14, 0x14);
  p.fillRect(r.left(), r.top(), r.width(), 1, light);
  p.fillRect(r.left(), r.top(), 1, r.height(), light);
  p.fillRect(r.left(), r.bottom(), r.width(), 1, dark);
  p.fillRect(r.right(), r.top(), 1, r.height(), dark);
  r.adjust(1, 1, -1, -1);
  p.fillRect(r, colour);
  // The edge: sunken while pressed, raised otherwise.
  const bool sunken = isDown();
  const QColor hi = sunken ? QColor(0x40, 0x40, 0x40) : Qt::white;
  const QColor lo = sunken ? Qt::white : QColor(0x40, 0x40, 0x40);
  p.fillRect(r.left(), r.top(), r.width(), 1, hi);
  p.fillRect(r.left(), r.top(), 1, r.height(), hi);
  p.fillRect(r.left(), r.bottom(), r.width(), 1, lo);
  p.fillRect(r.right(), r.top(), 1, r.height(), lo);
}

CDlgWaveFormLTW::CDlgWaveFormLTW(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgWaveFormLTW::~CDlgWaveFormLTW() = default;

bool CDlgWaveFormLTW::OnCreatePage() {
  kdw::PaintWhite(this);
  // The form's font: 8 points, as the dialog units of its controls' sizes
  // assume.
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);

  readButton_ = new QPushButton(QStringLiteral("READ"), this);
  readButton_->setMinimumSize(DluRect(0, 0, 69, 16).size());
  connect(readButton_, &QPushButton::clicked, this, [this] { RequestWaveformBlocks(); });
  continuous_ = new QCheckBox(QStringLiteral("Continuous Read"), this);
  connect(continuous_, &QCheckBox::clicked, this, [this] { OnContinuousRead(); });

  // The chart first, so the swatches can take its colours.
  SetupWaveformChart();

  for (int t = 0; t < kWaveTraces; ++t) {
    auto* box = new QCheckBox(QString::fromLatin1(kBoxTexts[t]), this);
    box->setChecked(kWaveTraceTable[size_t(t)].shownAtStart);
    connect(box, &QCheckBox::clicked, this, [this, t] { OnWaveformTraceCheck(t); });
    traceBoxes_[size_t(t)] = box;
    auto* swatch = new CWaveformSwatch(chart_, t, this);
    swatch->setFixedSize(DluRect(0, 0, 16, 13).size());
    swatches_[size_t(t)] = swatch;
  }

  // The controls in their groups, one under the other left of the chart:
  // READ with "Continuous Read", then the low currents, the high currents
  // and the voltages, each trace's box with its colour beside it.
  auto* controls = new QVBoxLayout;
  auto* read = new QGroupBox(QStringLiteral("READ"), this);
  auto* readRows = new QVBoxLayout(read);
  readRows->addWidget(readButton_);
  readRows->addWidget(continuous_);
  controls->addWidget(read);
  const char* titles[3] = {"CURRENT(LOW)", "CURRENT(HIGH)", "VOLTAGE"};
  for (int g = 0; g < 3; ++g) {
    auto* group = new QGroupBox(QString::fromLatin1(titles[g]), this);
    auto* rows = new QGridLayout(group);
    rows->setHorizontalSpacing(DluRect(0, 0, 12, 0).width());
    for (int k = 0; k < 3; ++k) {
      rows->addWidget(traceBoxes_[size_t(3 * g + k)], k, 0, Qt::AlignLeft);
      rows->addWidget(swatches_[size_t(3 * g + k)], k, 1);
    }
    controls->addWidget(group);
  }
  controls->addStretch(1);
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(DluRect(0, 0, 7, 0).width(), DluRect(0, 7, 0, 0).y(), 10, 10);
  layout->AddBlock(controls, kdw::BlockRole::Fixed);
  layout->AddBlock(chart_, kdw::BlockRole::Chart);

  plotTimer_ = new QTimer(this);
  plotTimer_->setInterval(kPlotTimerMs);
  connect(plotTimer_, &QTimer::timeout, this, [this] { OnTimer(kPlotTimerId); });
  readTimer_ = new QTimer(this);
  readTimer_->setInterval(kReadTimerMs);
  connect(readTimer_, &QTimer::timeout, this, [this] { OnTimer(kReadTimerId); });

  // Before any read the first drawing shows what the image holds.
  for (int t = 3; t < kWaveTraces; ++t) chart_->SetSeriesVisible(t, traceBoxes_[size_t(t)]->isChecked() ? 1 : 0);
  PlotMotorWaveform();
  plotTimer_->start();
  return true;
}

void CDlgWaveFormLTW::SetupWaveformChart() {
  chart_ = new ChartControl(this);
  chart_->SetDlgCtrlID(kChartId);
  // The standard switches, with antialiased curves before them and no minor
  // grid after them; the view switch comes on once the series exist.
  chart_->SetDisplaySwitch(kdw::chart::kSwitchView, 0);
  chart_->SetDisplaySwitch(kdw::chart::kSwitchSmooth, 1);
  chart_->SetDisplaySwitch(kdw::chart::kSwitchLegend, 1);
  static constexpr int kFirstSeven[7] = {1, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 7; ++i) chart_->SetDisplaySwitch(i, kFirstSeven[i]);
  chart_->SetDisplaySwitch(kdw::chart::kSwitchMinorGrid, 0);
  chart_->show();
  for (int t = 0; t < kWaveTraces; ++t) chart_->SetSeriesName(t, QString::fromLatin1(kWaveTraceTable[size_t(t)].legend));
  chart_->SetDisplaySwitch(kdw::chart::kSwitchView, 1);
  chart_->ResetChartData(kWaveTraces, 0);
  for (int t = 0; t < kWaveTraces; ++t) {
    chart_->SetSeriesVisible(t, 1);
    chart_->SetSeriesStyle(t, 0);
    chart_->SetSeriesSubStyle(t, 0);
  }
  chart_->RefreshChart(1);
  connect(chart_, &ChartControl::PointEvent, this, [this](ChartControl*, kdw::chart::ChartEventArgs) {
    chart_->ResetView();   // OnWaveformChartEvent, any kind
  });
}

bool CDlgWaveFormLTW::ReadTimerActive() const { return readTimer_ && readTimer_->isActive(); }
bool CDlgWaveFormLTW::PlotTimerActive() const { return plotTimer_ && plotTimer_->isActive(); }

void CDlgWaveFormLTW::OnTimer(int id) {
  const int device = DeviceIndex();
  if (!ValidDevice(device)) return;
  if (id == kPlotTimerId) {
    if (GetReplyFlag(device, kWaveReplyTag) == 3) {
      SetReplyFlag(device, kWaveReplyTag, 0);
      PlotMotorWaveform();
    }
  } else if (id == kReadTimerId) {
    if (DeviceLinkState[device].load() == 1) RequestWaveformBlocks(true);
  }
}

void CDlgWaveFormLTW::RequestWaveformBlocks(bool repeated) {
  const int device = DeviceIndex();
  if (!ValidDevice(device)) return;
  const auto requests = WaveformRequests();
  const std::span<const DeviceRequest> sequence(requests);
  if (!(repeated ? PushRepeatedDeviceRequests(device, sequence) : PushDeviceRequests(device, sequence)))
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CDlgWaveFormLTW::OnContinuousRead() {
  if (continuous_->isChecked()) {
    RequestWaveformBlocks();
    readTimer_->start();
  } else {
    readTimer_->stop();
  }
}

void CDlgWaveFormLTW::OnWaveformTraceCheck(int trace) {
  if (trace < 0 || trace >= kWaveTraces) return;
  chart_->SetSeriesVisible(trace, traceBoxes_[size_t(trace)]->isChecked() ? 1 : 0);
}

void CDlgWaveFormLTW::PlotMotorWaveform() {
  const int device = DeviceIndex();
  if (!ValidDevice(device)) return;
  chart_->SetLegendFont();
  chart_->ResetChartData(kWaveTraces, 5);
  if (chart_->AddAnnotation() == nullptr)
    kdw::ShowMessage(QString::fromLatin1(kdw::chart::kAnnotationFailedText), this);
  const WaveformPlot plot = ComputeWaveformPlot(m_ORVA_Memory[device]);
  for (int i = 0; i < kWaveSamples; ++i)
    for (int t = 0; t < kWaveTraces; ++t) chart_->SetPointValue(t, i, plot.values[t][i]);
  for (int t = 0; t < kWaveTraces; ++t)
    if (kWaveTraceTable[size_t(t)].secondAxis) chart_->SetSeriesSecondAxis(t);
  chart_->SetLabelStep(16.0);
  for (int c = 1; c <= kWaveSamples; ++c)
    chart_->SetPointLabelAt(c - 1, QString::fromStdString(plot.labels[size_t(c - 1)]));
  chart_->RefreshChart(1);
  chart_->SetSeriesVisible(0, traceBoxes_[0] == nullptr || traceBoxes_[0]->isChecked() ? 1 : 0);
}
