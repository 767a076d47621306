#include "views/motor_dormant/dlg_wave_form_zhv_alarm_wave.h"

#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/chart/chart_control.h"
#include "controls/widgets/page_layout.h"
#include "views/motor_dormant/alarm_wave_model.h"

using namespace kdw::dormant;

CDlgWaveFormZHV_AlarmWave::CDlgWaveFormZHV_AlarmWave(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgWaveFormZHV_AlarmWave::~CDlgWaveFormZHV_AlarmWave() = default;

bool CDlgWaveFormZHV_AlarmWave::OnCreatePage() {
  kdw::PaintWhite(this);
  for (int p = 1; p <= kPanes; ++p) {
    auto* combo = new QComboBox(this);
    for (const AlarmWaveKind& k : kAlarmWaveKindTable) combo->addItem(QString::fromLatin1(k.text));
    combo->setCurrentIndex(-1);   // no kind chosen until the operator picks one
    connect(combo, &QComboBox::activated, this, [this, p] { OnWaveKindChange(p); });
    combos_[size_t(p - 1)] = combo;
  }
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(500);
  for (int p = 1; p <= kPanes; ++p) {
    ChartControl* chart = CreateTrendChart(this, QRect(0, 0, 10, 10), kChartIds[size_t(p - 1)]);
    charts_[size_t(p - 1)] = chart;
    connect(chart, &ChartControl::PaneEvent, this, [this, p](ChartControl*, kdw::chart::ChartEventArgs a) {
      if (a.kind == 1) MaximizeWavePane(p);   // OnWavePaneEvent
    });
    SetupWavePane(p);
  }
  // Four panes, two beside two where the width holds them, each its kind
  // above its chart.
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(30, 10, 30, 10);
  for (int p = 1; p <= kPanes; ++p) {
    auto* pane = new QVBoxLayout;
    pane->addWidget(KindBox(p));
    pane->addWidget(Chart(p), 1);
    if (p == 3) layout->AddBreak();
    layout->AddBlock(pane, kdw::BlockRole::Chart);
  }
  return true;
}

void CDlgWaveFormZHV_AlarmWave::SetupWavePane(int pane) {
  ChartControl* c = Chart(pane);
  c->SetLegendFont();
  c->ResetChartData(1, 1);
  c->RefreshChart(1);
  c->SetSeriesName(0, QStringLiteral("Drive Bearing"));
  c->SetSeriesVisible(0, 1);
  c->SetSeriesStyle(0, 0);
}

void CDlgWaveFormZHV_AlarmWave::OnWaveKindChange(int pane) {
  if (pane < 1 || pane > kPanes) return;
  LoadAlarmWavePane(pane, KindBox(pane)->currentIndex());
}

void CDlgWaveFormZHV_AlarmWave::LoadAlarmWavePane(int pane, int kind) {
  const int device = DeviceIndex();
  if (pane < 1 || pane > kPanes || device < 0 || device >= kMaxDevices) return;
  const std::string& record = Frame().AlarmWaveName[device];
  if (record.empty()) return;
  const std::string path = BuildAlarmWaveFilePath(QDir::currentPath().toStdString(),
                                                  Devices().Rows[device].Name, record, kind);
  if (path.empty()) return;
  const int count = kAlarmWaveKindTable[size_t(kind)].samples;
  const auto samples = ReadAlarmWaveSamples(path, count);
  if (!samples) return;
  ChartControl* c = Chart(pane);
  c->ResetChartData(1, count);
  for (int i = 0; i < count; ++i) c->SetPointValue(0, i, (*samples)[size_t(i)]);
  c->RefreshChart(1);
}

void CDlgWaveFormZHV_AlarmWave::MaximizeWavePane(int pane) {
  if (pane < 1 || pane > kPanes) return;
  // The other panes leave the page to this one.
  for (int p = 1; p <= kPanes; ++p) {
    KindBox(p)->setVisible(p == pane);
    Chart(p)->setVisible(p == pane);
  }
}

void CDlgWaveFormZHV_AlarmWave::RestoreWavePanes() {
  for (int p = 1; p <= kPanes; ++p) {
    KindBox(p)->show();
    Chart(p)->show();
  }
}

void CDlgWaveFormZHV_AlarmWave::mouseDoubleClickEvent(QMouseEvent* event) {
  RestoreWavePanes();
  CDevicePage::mouseDoubleClickEvent(event);
}
