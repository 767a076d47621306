#include "views/motor_dormant/dlg_wave_form_zhv_alarm_wave.h"

#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/chart/chart_control.h"
#include "views/motor_dormant/alarm_wave_model.h"

using namespace kdw::dormant;

namespace {
int Edge(int v) { return v < 0 ? 10 : v; }
}  // namespace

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
  LayoutWavePanes(width(), height());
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
  for (int p = 1; p <= kPanes; ++p) {
    KindBox(p)->setVisible(p == pane);
    if (p != pane) Chart(p)->setGeometry(0, 0, 0, 0);
  }
  const int w = width(), b = height();
  KindBox(pane)->setGeometry(30, 10, std::max(0, w - 60), KindBox(pane)->sizeHint().height());
  Chart(pane)->setGeometry(30, 40, std::max(0, w - 60), std::max(0, b - 50));
}

void CDlgWaveFormZHV_AlarmWave::RestoreWavePanes() {
  for (QComboBox* c : combos_) c->show();
  LayoutWavePanes(width(), height());
}

void CDlgWaveFormZHV_AlarmWave::LayoutWavePanes(int w, int h) {
  if (charts_[0] == nullptr) return;
  const int hw = w / 2, hh = h / 2;
  const int comboLeft[kPanes] = {30, hw + 30, 30, hw + 30};
  const int comboTop[kPanes] = {10, 10, hh + 10, hh + 10};
  const int comboRight[kPanes] = {hw - 30, w - 30, hw - 30, w - 30};
  // PlaceChartInQuadrant, as the real-time trend view places its panes.
  const int top[kPanes] = {40, 40, hh + 40, hh + 40};
  const int bottom[kPanes] = {hh - 10, hh - 10, h - 10, h - 10};
  for (size_t k = 0; k < size_t(kPanes); ++k) {
    const int l = Edge(comboLeft[k]), t = Edge(comboTop[k]), r = Edge(comboRight[k]);
    combos_[k]->setGeometry(l, t, std::max(0, r - l), combos_[k]->sizeHint().height());
    const int ct = Edge(top[k]), cb = Edge(bottom[k]);
    charts_[k]->setGeometry(l, ct, std::max(0, r - l), std::max(0, cb - ct));
  }
}

void CDlgWaveFormZHV_AlarmWave::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayoutWavePanes(event->size().width(), event->size().height());
}

void CDlgWaveFormZHV_AlarmWave::mouseDoubleClickEvent(QMouseEvent* event) {
  RestoreWavePanes();
  CDevicePage::mouseDoubleClickEvent(event);
}
