#include "views/motor/dlg_wave_form_ltw.h"

#include <climits>

#include <QCheckBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include "app/message_box.h"
#include "comm/comm_state.h"
#include "comm/frame_state.h"
#include "controls/chart/chart_control.h"
#include "views/dialog_units.h"

using namespace kdw::motor;
using kdw::DluRect;

namespace {

QColor FromColourRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

bool ValidDevice(int device) { return device >= 0 && device < kMaxDevices; }

// Check box and colour button places (x, y of each, in dialog units), by
// trace: the low range, the high range, then the voltages.
struct TracePlace {
  int boxX, boxY, buttonX, buttonY;
};
constexpr TracePlace kPlaces[kWaveTraces] = {
    {15, 77, 67, 78},   {15, 97, 67, 97},   {15, 116, 67, 116},   // Ir, Is, It (low)
    {15, 157, 67, 158}, {15, 177, 67, 177}, {15, 196, 67, 196},   // Ir, Is, It (high)
    {15, 231, 67, 233}, {15, 250, 67, 252}, {15, 270, 67, 270},   // Vr, Vs, Vt
};
constexpr const char* kBoxTexts[kWaveTraces] = {"Ir", "Is", "It", "Ir", "Is", "It", "Vr", "Vs", "Vt"};

// Where a group box's controls go: inside its frame, below its title.
QRect GroupContents(const QGroupBox* group) {
  QStyleOptionGroupBox option;
  option.initFrom(group);
  option.text = group->title();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.lineWidth = 1;
  return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, group);
}

// Moves the controls that stand on a group box down as one, as far as the
// group's title and frame need, and makes the group tall enough for them.
void KeepInsideGroup(QGroupBox* group, const QList<QWidget*>& controls) {
  const QRect inside = GroupContents(group).translated(group->pos());
  QList<QWidget*> on;
  int top = INT_MAX, bottom = 0;
  for (QWidget* w : controls)
    if (group->geometry().contains(w->geometry().center())) {
      on << w;
      top = std::min(top, w->y());
      bottom = std::max(bottom, w->geometry().bottom());
    }
  if (on.isEmpty()) return;
  const int down = std::max(0, inside.top() + 1 - top);
  for (QWidget* w : on) w->move(w->x(), w->y() + down);
  const int past = bottom + down + 1 - inside.bottom();
  if (past > 0) group->resize(group->width(), group->height() + past);
}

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
  // The form's font: 8 points, as the dialog units above assume.
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);
  QList<QGroupBox*> groups;
  auto group = [this, &groups](const char* title, QRect area) {
    auto* g = new QGroupBox(QString::fromLatin1(title), this);
    g->setGeometry(area);
    groups << g;
  };
  group("READ", DluRect(7, 7, 88, 52));
  group("CURRENT(LOW)", DluRect(7, 65, 88, 68));
  group("CURRENT(HIGH)", DluRect(7, 145, 88, 68));
  group("VOLTAGE", DluRect(7, 220, 88, 68));

  readButton_ = new QPushButton(QStringLiteral("READ"), this);
  readButton_->setGeometry(DluRect(14, 19, 69, 16));
  connect(readButton_, &QPushButton::clicked, this, [this] { RequestWaveformBlocks(); });
  continuous_ = new QCheckBox(QStringLiteral("Continuous Read"), this);
  continuous_->setGeometry(DluRect(15, 39, 75, 10));
  connect(continuous_, &QCheckBox::clicked, this, [this] { OnContinuousRead(); });

  // The chart first, so the swatches can take its colours.
  const QRect chartArea = DluRect(104, 7, 451, 356);
  SetupWaveformChart(chartArea);

  for (int t = 0; t < kWaveTraces; ++t) {
    const TracePlace& at = kPlaces[t];
    auto* box = new QCheckBox(QString::fromLatin1(kBoxTexts[t]), this);
    box->setGeometry(DluRect(at.boxX, at.boxY, 40, 10));
    box->setChecked(kWaveTraceTable[size_t(t)].shownAtStart);
    connect(box, &QCheckBox::clicked, this, [this, t] { OnWaveformTraceCheck(t); });
    traceBoxes_[size_t(t)] = box;
    auto* swatch = new CWaveformSwatch(chart_, t, this);
    swatch->setGeometry(DluRect(at.buttonX, at.buttonY, 16, 13));
    swatches_[size_t(t)] = swatch;
  }

  QList<QWidget*> controls{readButton_, continuous_};
  for (int t = 0; t < kWaveTraces; ++t) controls << traceBoxes_[size_t(t)] << swatches_[size_t(t)];
  for (QGroupBox* g : groups) KeepInsideGroup(g, controls);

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
  LayoutWaveformChart(width(), height());
  return true;
}

void CDlgWaveFormLTW::SetupWaveformChart(const QRect& area) {
  chart_ = new ChartControl(this);
  chart_->SetDlgCtrlID(kChartId);
  chart_->setGeometry(area);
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

void CDlgWaveFormLTW::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayoutWaveformChart(event->size().width(), event->size().height());
}

void CDlgWaveFormLTW::LayoutWaveformChart(int width, int height) {
  if (chart_ == nullptr) return;
  const QRect g = chart_->geometry();
  chart_->setGeometry(g.left(), g.top(), std::max(0, width - 10 - g.left()), std::max(0, height - 10 - g.top()));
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
