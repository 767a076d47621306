#include "views/motor_dormant/dlg_wave_form_zhv.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include "app/message_box.h"
#include "comm/frame_state.h"
#include "controls/chart/chart_control.h"
#include "controls/widgets/page_layout.h"
#include "views/motor_dormant/alarm_chart_model.h"
#include "views/motor_dormant/dormant_pages.h"

using namespace kdw::dormant;

namespace {
bool ValidDevice(int device) { return device >= 0 && device < kMaxDevices; }
Day ToDay(const QDate& d) { return {d.year(), d.month(), d.day()}; }
}  // namespace

CDlgWaveFormZHV::CDlgWaveFormZHV(QWidget* parent)
    : CDevicePage(kViewType, parent),
      startDate_(QDate::currentDate()),
      endDate_(QDate::currentDate()) {}

CDlgWaveFormZHV::~CDlgWaveFormZHV() = default;

bool CDlgWaveFormZHV::OnCreatePage() {
  kdw::PaintWhite(this);
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);
  // Template 314 (572 x 150): the kind, the two days and the buttons above
  // the chart's placeholder.
  kindBox_ = new QComboBox(this);
  for (const char* name : kAlarmKindNames) kindBox_->addItem(QString::fromLatin1(name));
  kindBox_->setMinimumWidth(DluRect(0, 0, 110, 0).width());
  start_ = new QDateEdit(this);
  start_->setCalendarPopup(true);
  start_->setMinimumWidth(DluRect(0, 0, 70, 0).width());
  end_ = new QDateEdit(this);
  end_->setCalendarPopup(true);
  end_->setMinimumWidth(DluRect(0, 0, 70, 0).width());
  search_ = new QPushButton(QStringLiteral("Search"), this);
  search_->setMinimumWidth(DluRect(0, 0, 50, 0).width());
  connect(search_, &QPushButton::clicked, this, [this] { QueryAlarmEvents(); });
  clear_ = new QPushButton(QStringLiteral("Clear"), this);
  clear_->setMinimumWidth(DluRect(0, 0, 50, 0).width());
  connect(clear_, &QPushButton::clicked, this, [this] { ResetAlarmChart(); });
  ShowState();

  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kTimerMs);
  chart_ = CreateTrendChart(this, DluRect(7, 26, 558, 117), kChartId);
  // The kind, the two days and the buttons in a row above the chart, which
  // takes the rest of the page.
  auto* controls = new kdw::ControlRows(this);
  for (QWidget* w : std::initializer_list<QWidget*>{kindBox_, start_, end_, search_, clear_}) controls->Add(w);
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->AddBlock(controls, kdw::BlockRole::Fixed);
  layout->AddBreak();
  layout->AddBlock(chart_, kdw::BlockRole::Chart);
  connect(chart_, &ChartControl::PointEvent, this,
          [this](ChartControl*, kdw::chart::ChartEventArgs a) { OnAlarmChartClick(a.kind, a.pointIndex); });
  QueryAlarmEvents();
  return true;
}

void CDlgWaveFormZHV::ReadControls() {
  // The list holds only the twelve kinds, so its index is always one of them.
  if (kindBox_->currentIndex() >= 0) kind_ = kindBox_->currentIndex();
  startDate_ = start_->date();
  endDate_ = end_->date();
}

void CDlgWaveFormZHV::ShowState() {
  kindBox_->setCurrentIndex(kind_);
  start_->setDate(startDate_);
  end_->setDate(endDate_);
}

void CDlgWaveFormZHV::ResetAlarmChart() {
  chart_->SetLegendFont();
  chart_->ResetChartData(1, 1);
  chart_->SetPointValue(0, 0, 0);
  chart_->RefreshChart(1);
  const int kind = kind_ >= 0 && kind_ < kAlarmKinds ? kind_ : 0;
  chart_->SetSeriesName(0, QString::fromLatin1(kAlarmKindNames[size_t(kind)]));
  chart_->SetSeriesVisible(0, 1);
  chart_->SetSeriesStyle(0, 4);
  if (chart_->AddAnnotation() == nullptr) {
    kdw::ShowMessage(QString::fromLatin1(kdw::chart::kAnnotationFailedText), this);
    return;
  }
  chart_->SetValueBand(15.0, 45.0, 0xFFD2D2, 0xFF6464);
}

void CDlgWaveFormZHV::QueryAlarmEvents() {
  ReadControls();
  ResetAlarmChart();
  const int device = DeviceIndex();
  if (!ValidDevice(device)) return;
  const AlarmSearch found = SearchAlarmRecords(QDir::currentPath().toStdString(), device, ToDay(startDate_),
                                               ToDay(endDate_));
  if (!found.ran) return;
  const int n = found.records.empty() ? 1 : int(found.records.size());
  chart_->ResetChartData(1, n);
  for (size_t r = 0; r < found.records.size(); ++r) {
    const AlarmRecord& rec = found.records[r];
    chart_->SetPointLabel(int(r), QString::fromStdString(AlarmPointLabel(rec.time)));
    chart_->SetPointValue(0, int(r), rec.values[size_t(kind_)]);
  }
  // A field that could not be read ends the search there, undrawn; so does
  // a period without records.
  if (!found.complete || found.records.empty()) return;
  chart_->RefreshChart(1);
  ShowState();
}

void CDlgWaveFormZHV::OnTimer(int id) {
  if (id != kTimerId) return;
  const int device = DeviceIndex();
  if (!ValidDevice(device)) return;
  const int selected = Frame().SelectedAlarmItem[device];
  if (selected == kind_ || selected < 0 || selected >= kAlarmKinds) return;
  ReadControls();
  kind_ = selected;
  ShowState();
  ResetAlarmChart();
  QueryAlarmEvents();
}

void CDlgWaveFormZHV::OnAlarmChartClick(int kind, int pointIndex) {
  const int device = DeviceIndex();
  if (kind == 3 && ValidDevice(device)) {
    Frame().AlarmWaveName[device] = chart_->GetPointLabel(pointIndex).toStdString();
    OpenPageForDevice(kAlarmWaveViewType, device);
  }
  ReadControls();
}
