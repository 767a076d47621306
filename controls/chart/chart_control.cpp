#include "controls/chart/chart_control.h"

#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QRubberBand>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace kdw::chart;

namespace {

QColor ToQColor(Colour c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

constexpr int kLabelHeight = 18;
constexpr int kHitPixels = 8;
constexpr int kValueLabelLimit = 50;   // value texts only while at most this many points are shown

// A value range with a little room above and below; a flat range gets a
// range of its own so that the line is drawn in the middle.
void Widen(double& low, double& high) {
  if (high - low < 1e-12) {
    const double pad = std::abs(low) > 1e-12 ? std::abs(low) * 0.1 : 1.0;
    low -= pad;
    high += pad;
    return;
  }
  const double pad = (high - low) * 0.05;
  low -= pad;
  high += pad;
}

// Widens a range to round tick values for the axis's fixed five ticks
// (changing the tick count would lay the whole chart out again).
constexpr int kValueTicks = 5;
void NiceRange(double& low, double& high) {
  const int gaps = kValueTicks - 1;
  const double raw = (high - low) / gaps;
  if (!(raw > 0) || !std::isfinite(raw)) return;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0}) {
    const double step = m * magnitude;
    const double from = std::floor(low / step) * step;
    if (from + gaps * step >= high) {
      low = from;
      high = from + gaps * step;
      return;
    }
  }
}

}  // namespace

// The Qt Charts view inside the control: paints the background with the
// value bands, the x-axis labels and the annotation texts, and turns the
// operator's mouse actions into zooms and events.
class ChartControlView : public QChartView {
 public:
  ChartControlView(QChart* chart, ChartControl* owner) : QChartView(chart, owner), owner_(owner) {
    setFrameShape(QFrame::NoFrame);
    setRubberBand(QChartView::NoRubberBand);
    setMouseTracking(false);
  }

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override {
    painter->fillRect(rect, Qt::white);
    const ChartData& d = owner_->data_;
    if (d.ValueBands().empty() || d.Switch(kSwitchView) == 0) return;
    const QRectF plot = chart()->plotArea();
    const double lo = owner_->axisY_->min(), hi = owner_->axisY_->max();
    if (hi <= lo) return;
    for (const ValueBand& b : d.ValueBands()) {
      const double top = plot.bottom() - (std::min(b.to, hi) - lo) / (hi - lo) * plot.height();
      const double bottom = plot.bottom() - (std::max(b.from, lo) - lo) / (hi - lo) * plot.height();
      if (bottom <= top) continue;
      QLinearGradient g(0, bottom, 0, top);
      g.setColorAt(0, ToQColor(b.colourFrom));
      g.setColorAt(1, ToQColor(b.colourTo));
      painter->fillRect(QRectF(plot.left(), top, plot.width(), bottom - top), g);
    }
  }

  void drawForeground(QPainter* painter, const QRectF&) override {
    const ChartData& d = owner_->data_;
    const QRectF plot = chart()->plotArea();
    const double x0 = owner_->axisX_->min(), x1 = owner_->axisX_->max();
    if (plot.width() <= 0 || x1 <= x0) return;
    auto px = [&](double x) { return plot.left() + (x - x0) / (x1 - x0) * plot.width(); };
    if (d.Switch(kSwitchView) != 0) PaintCurves(painter, plot);
    painter->setFont(font());
    const QFontMetrics fm(font());
    if (d.Switch(kSwitchHideLabelAxis) == 0) {
      for (const auto& l : owner_->labels_) {
        const double x = px(l.x);
        if (x < plot.left() - 0.5 || x > plot.right() + 0.5) continue;
        if (d.Switch(kSwitchHideGrid) == 0) {
          painter->setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 0, Qt::DotLine));
          painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        painter->setPen(Qt::black);
        const int w = fm.horizontalAdvance(l.text);
        // Centred under its point, but kept inside the chart at either end.
        const QRect legend = owner_->SideLegendRect();
        const double right = legend.isEmpty() ? viewport()->width() - 2 : legend.left() - 4;
        const double left = std::clamp(x - w / 2.0, 0.0, std::max(0.0, right - w));
        painter->drawText(QPointF(left, plot.bottom() + fm.ascent() + 4), l.text);
      }
    }
    PaintSideLegend(painter);
    if (d.Switch(kSwitchView) == 0) return;
    const int first = d.FirstShown();
    const int shown = d.ShownCount();
    auto py = [&](int series, double v) {
      const QValueAxis* a = d.Series(series).secondAxis ? owner_->axisY2_ : owner_->axisY_;
      return plot.bottom() - (v - a->min()) / (a->max() - a->min()) * plot.height();
    };
    painter->setPen(Qt::black);
    if (d.Switch(kSwitchValueLabels) != 0 && shown <= kValueLabelLimit) {
      for (int s = 0; s < d.SeriesCount(); ++s) {
        if (!d.Series(s).visible) continue;
        for (int p = 0; p < shown; ++p) {
          const double v = d.ValueAt(s, first + p);
          painter->drawText(QPointF(px(p) + 3, py(s, v) - 3), QString::number(v, 'g', 6));
        }
      }
    }
    for (const AnnotationObject& a : d.Annotations()) {
      if (!a.enabled) continue;
      for (const AnnotationText& t : a.texts) {
        const long long p = t.serial - d.PointSerial(first);
        if (p < 0 || p >= shown || t.series < 0 || t.series >= d.SeriesCount()) continue;
        const QPointF at(px(double(p)), py(t.series, d.ValueAt(t.series, first + int(p))));
        const QString text = QString::fromStdString(t.text);
        QRectF box(at + QPointF(6, -fm.height() - 6), QSizeF(fm.horizontalAdvance(text) + 8, fm.height() + 4));
        painter->fillRect(box, QColor(255, 255, 225));
        painter->drawRect(box);
        painter->drawText(box, Qt::AlignCenter, text);
      }
    }
  }

  // The names of the visible series in a column beside the plot, each after
  // a square of its colour.
  void PaintSideLegend(QPainter* painter) {
    const QRect r = owner_->SideLegendRect();
    if (r.isEmpty()) return;
    const ChartData& d = owner_->data_;
    const QFontMetrics fm(owner_->sideLegendFont_);
    const int row = owner_->SideLegendRowHeight();
    painter->save();
    painter->setFont(owner_->sideLegendFont_);
    int y = r.top();
    for (int s = 0; s < d.SeriesCount(); ++s) {
      if (!d.Series(s).visible) continue;
      const int box = fm.ascent() - 2;
      painter->fillRect(QRect(r.left(), y + (row - box) / 2, box, box), ToQColor(d.SeriesColour(s)));
      painter->setPen(QColor(0x40, 0x40, 0x40));
      painter->drawText(QPoint(r.left() + fm.ascent() + 4, y + 1 + fm.ascent()), QString::fromStdString(d.Series(s).name));
      y += row;
    }
    painter->restore();
  }

  // The curves, from the points the last draw reduced, clipped to the plot.
  void PaintCurves(QPainter* painter, const QRectF& plot) {
    const ChartData& d = owner_->data_;
    const double x0 = owner_->axisX_->min(), x1 = owner_->axisX_->max();
    painter->save();
    painter->setClipRect(plot);
    painter->setRenderHint(QPainter::Antialiasing, d.Switch(kSwitchSmooth) != 0);
    const double sx = plot.width() / (x1 - x0);
    for (int s = 0; s < d.SeriesCount() && size_t(s) < owner_->drawn_.size(); ++s) {
      const SeriesInfo& info = d.Series(s);
      const std::vector<XY>& points = owner_->drawn_[size_t(s)];
      if (!info.visible || points.empty()) continue;
      const QValueAxis* a = info.secondAxis ? owner_->axisY2_ : owner_->axisY_;
      const double y0 = a->min(), y1 = a->max();
      if (y1 <= y0) continue;
      const double sy = plot.height() / (y1 - y0);
      polygon_.resize(qsizetype(points.size()));
      for (size_t i = 0; i < points.size(); ++i)
        polygon_[qsizetype(i)] = QPointF(plot.left() + (points[i].x - x0) * sx, plot.bottom() - (points[i].y - y0) * sy);
      const QColor colour = ToQColor(d.SeriesColour(s));
      if (info.style != kStyleMarkers) {
        QPen pen(colour, info.subStyle == kSubThick ? 2.5 : 1.0);
        pen.setStyle(info.subStyle == kSubDash ? Qt::DashLine : info.subStyle == kSubDot ? Qt::DotLine : Qt::SolidLine);
        painter->setPen(pen);
        painter->drawPolyline(polygon_);
      }
      const bool markers = d.Switch(kSwitchMarkers) != 0 || info.style == kStyleLineMarkers || info.style == kStyleMarkers;
      if (markers && points.size() <= 2000) {
        painter->setPen(colour);
        painter->setBrush(colour);
        for (const QPointF& p : polygon_) painter->drawEllipse(p, 3, 3);
        painter->setBrush(Qt::NoBrush);
      }
    }
    painter->restore();
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton) {
      owner_->ResetView();
      return;
    }
    if (e->button() != Qt::LeftButton) return;
    origin_ = e->position().toPoint();
    dragging_ = false;
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton) || owner_->data_.Switch(kSwitchLockZoom) != 0) return;
    const QPoint p = e->position().toPoint();
    if (!dragging_ && (p - origin_).manhattanLength() < 5) return;
    dragging_ = true;
    if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
    band_->setGeometry(QRect(origin_, p).normalized());
    band_->show();
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    if (dragging_) {
      dragging_ = false;
      if (band_) band_->hide();
      const QRectF r = QRectF(QRect(origin_, e->position().toPoint()).normalized())
                           .intersected(chart()->plotArea());
      if (r.width() > 2 && r.height() > 2) {
        chart()->zoomIn(r);
        owner_->zoomed_ = true;
        owner_->Draw();
      }
      return;
    }
    owner_->RaiseEvents(e->position().toPoint(), false);
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) owner_->RaiseEvents(e->position().toPoint(), true);
  }

 private:
  ChartControl* owner_;
  QPoint origin_;
  bool dragging_ = false;
  QRubberBand* band_ = nullptr;
  QPolygonF polygon_;
};

ChartControl::ChartControl(QWidget* parent) : QWidget(parent) {
  chart_ = new QChart;
  chart_->setBackgroundVisible(false);
  chart_->setBackgroundRoundness(0);
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->setMargins(QMargins(4, 4, 4, 4 + kLabelHeight));
  chart_->legend()->setAlignment(Qt::AlignTop);
  axisX_ = new QValueAxis;
  axisX_->setLabelsVisible(false);
  axisX_->setGridLineVisible(false);
  axisX_->setTickCount(2);
  axisX_->setRange(0, 1);
  axisY_ = new QValueAxis;
  axisY_->setLabelFormat("%g");
  axisY_->setTickCount(kValueTicks);
  axisY_->setRange(-1, 1);
  axisY2_ = new QValueAxis;
  axisY2_->setLabelFormat("%g");
  axisY2_->setTickCount(kValueTicks);
  axisY2_->setRange(-1, 1);
  axisY2_->setGridLineVisible(false);
  axisY2_->setVisible(false);
  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  chart_->addAxis(axisY2_, Qt::AlignRight);
  view_ = new ChartControlView(chart_, this);
  view_->setGeometry(rect());
  for (int i = 0; i < kSwitchCount; ++i) SetDisplaySwitch(i, data_.Switch(i));
}

ChartControl::~ChartControl() = default;

QSize ChartControl::minimumSizeHint() const {
  const QFontMetrics fm(font());
  // A value label each side, a plot area of 20 characters, the side
  // legend's names; a time label row, a plot area of 8 lines, margins.
  const int legend = sideLegendEntries_ > 0 ? QFontMetrics(sideLegendFont_).averageCharWidth() * 16 : 0;
  return QSize(fm.horizontalAdvance(QStringLiteral("-00000.0")) * 2 + fm.averageCharWidth() * 20 + legend,
               fm.lineSpacing() * 12);
}

QSize ChartControl::sizeHint() const { return minimumSizeHint().expandedTo(QSize(640, 360)); }

void ChartControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(0, 0, event->size().width(), event->size().height());
  // The plot area follows the new size only after the chart's layout has
  // run; then the data is reduced again for the new number of columns.
  chart_->resize(view_->viewport()->size());
  FitSideLegend();
  chart_->layout()->activate();
  Draw();
}

bool ChartControl::SetDisplaySwitch(int index, int value) {
  if (!data_.SetSwitch(index, value)) return false;
  const bool on = data_.Switch(index) != 0;
  switch (index) {
    case kSwitchLegend: chart_->legend()->setVisible(on && sideLegendEntries_ == 0); break;
    case kSwitchMarkers:
    case kSwitchView: SyncSeriesLooks(); break;
    case kSwitchHideGrid:
      axisY_->setGridLineVisible(!on);
      break;
    case kSwitchHideValueAxis:
      axisY_->setLabelsVisible(!on);
      axisY2_->setLabelsVisible(!on);
      break;
    case kSwitchSmooth: view_->setRenderHint(QPainter::Antialiasing, on); break;
    case kSwitchMinorGrid:
      axisY_->setMinorTickCount(on ? 4 : 0);
      axisY_->setMinorGridLineVisible(on);
      break;
    default: break;
  }
  if (index == kSwitchView && !on && zoomed_) {
    chart_->zoomReset();
    zoomed_ = false;
    Draw();
  }
  view_->viewport()->update();
  return true;
}

bool ChartControl::ResetChartData(int series, int points) {
  if (!data_.Reset(series, points)) return false;
  dirty_ = true;
  return true;
}

void ChartControl::AppendChartPoint() {
  data_.Append();
  dirty_ = true;
}

bool ChartControl::SetPointWindow(int points) {
  if (!data_.SetPointWindow(points)) return false;
  dirty_ = true;
  return true;
}

bool ChartControl::SetPointValue(int series, int index, double value) {
  if (!data_.SetValue(series, index, value)) return false;
  dirty_ = true;
  return true;
}

bool ChartControl::SetPointLabel(int index, const QString& text) {
  if (!data_.SetLabel(index, text.toStdString())) return false;
  dirty_ = true;
  return true;
}

bool ChartControl::SetPointLabelAt(int index, const QString& text) { return SetPointLabel(index, text); }

QString ChartControl::GetPointLabel(int index) const { return QString::fromStdString(data_.Label(index)); }

bool ChartControl::SetLabelStep(double step) {
  if (!data_.SetLabelStep(step)) return false;
  dirty_ = true;
  return true;
}

bool ChartControl::SetSeriesName(int series, const QString& name) {
  if (!data_.SetSeriesName(series, name.toStdString())) return false;
  SyncSeriesLooks();
  FitSideLegend();
  return true;
}

bool ChartControl::SetSeriesVisible(int series, int flag) {
  if (!data_.SetSeriesVisible(series, flag != 0)) return false;
  SyncSeriesLooks();
  return true;
}

bool ChartControl::SetSeriesStyle(int series, int code) {
  if (!data_.SetSeriesStyle(series, code)) return false;
  dirty_ = true;   // sticks and steps change the drawn points
  SyncSeriesLooks();
  return true;
}

bool ChartControl::SetSeriesSubStyle(int series, int code) {
  if (!data_.SetSeriesSubStyle(series, code)) return false;
  SyncSeriesLooks();
  return true;
}

bool ChartControl::SetSeriesSecondAxis(int series) {
  if (!data_.SetSeriesSecondAxis(series, true)) return false;
  dirty_ = true;
  return true;
}

Colour ChartControl::GetSeriesColor(int series) const { return data_.SeriesColour(series); }

namespace {

// Arial, 12 points, bold.
QFont LegendFont() { return QFont(QStringLiteral("Arial"), 12, QFont::Bold); }

int LegendRowHeight(const QFont& font) { return QFontMetrics(font).height() + 2; }

// Half the width of a time label: the room the last one takes beyond the plot.
int HalfTimeLabel(const QWidget* view) {
  return QFontMetrics(view->font()).horizontalAdvance(QStringLiteral("00:00:00")) / 2;
}

}  // namespace

void ChartControl::SetLegendFont() { chart_->legend()->setFont(LegendFont()); }

void ChartControl::SetSideLegend(int entries) {
  sideLegendEntries_ = std::max(0, entries);
  chart_->legend()->setVisible(sideLegendEntries_ == 0 && data_.Switch(kSwitchLegend) != 0);
  FitSideLegend();
}

int ChartControl::SideLegendRowHeight() const { return LegendRowHeight(sideLegendFont_); }

QRect ChartControl::SideLegendRect() const {
  if (sideLegendEntries_ == 0 || data_.Switch(kSwitchLegend) == 0) return {};
  const QRectF plot = chart_->plotArea();
  const int left = int(plot.right()) + HalfTimeLabel(view_) + 4;
  return QRect(left, int(plot.top()), sideLegendWidth_, sideLegendEntries_ * SideLegendRowHeight());
}

// The font that fits the names into the chart's height and the room they
// take beside the plot.
void ChartControl::FitSideLegend() {
  if (sideLegendEntries_ == 0) return;
  QFont f = LegendFont();
  const int full = QFontInfo(f).pixelSize();
  const QMargins m = chart_->margins();
  const int room = height() - m.top() - m.bottom();
  // The largest font whose names fit the height and leave the plot at
  // least 70 % of the width.
  auto legendWidth = [this](const QFont& font) {
    const QFontMetrics fm(font);
    int widest = fm.horizontalAdvance(QStringLiteral("10 Feeder"));
    for (int s = 0; s < data_.SeriesCount(); ++s)
      widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(data_.Series(s).name)));
    return fm.ascent() + 4 + widest + 2;
  };
  int pixels = full;
  for (; pixels > kLeastLegendPixels; --pixels) {
    f.setPixelSize(pixels);
    if (LegendRowHeight(f) * sideLegendEntries_ <= room && legendWidth(f) * 10 <= width() * 3) break;
  }
  f.setPixelSize(pixels);
  sideLegendFont_ = f;
  sideLegendWidth_ = legendWidth(f);
  chart_->setMargins(QMargins(m.left(), m.top(), 4 + HalfTimeLabel(view_) + 4 + sideLegendWidth_, m.bottom()));
  chart_->layout()->activate();
  view_->viewport()->update();
}

void ChartControl::SetValueBand(double from, double to, Colour a, Colour b) {
  data_.SetValueBand(from, to, a, b);
  view_->resetCachedContent();
  view_->viewport()->update();
}

AnnotationObject* ChartControl::AddAnnotation() {
  AnnotationObject* a = data_.AddAnnotation();
  view_->viewport()->update();
  return a;
}

void ChartControl::RefreshChart(int) {
  Draw();
}

void ChartControl::RecalculateChart() {
  if (dirty_) Draw();
}

void ChartControl::ResetView() {
  SetDisplaySwitch(kSwitchView, 0);
  SetDisplaySwitch(kSwitchView, 1);
}

QLineSeries* ChartControl::SeriesObject(int series) {
  while (int(series_.size()) <= series) {
    auto* s = new QLineSeries;
    chart_->addSeries(s);
    s->attachAxis(axisX_);
    s->attachAxis(axisY_);
    series_.push_back(s);
  }
  return series_[size_t(series)];
}

int ChartControl::ColumnsAvailable() const {
  const int w = int(chart_->plotArea().width());
  return std::max(w, 16);
}

void ChartControl::SyncSeriesLooks() {
  const bool view = data_.Switch(kSwitchView) != 0;
  const int n = data_.SeriesCount();
  for (int s = 0; s < int(series_.size()); ++s) {
    QLineSeries* q = series_[size_t(s)];
    const SeriesInfo& info = data_.Series(s);
    q->setName(QString::fromStdString(info.name));
    QPen pen(ToQColor(data_.SeriesColour(s)));
    pen.setWidthF(info.subStyle == kSubThick ? 2.5 : 1.0);
    pen.setStyle(info.subStyle == kSubDash ? Qt::DashLine : info.subStyle == kSubDot ? Qt::DotLine : Qt::SolidLine);
    if (info.style == kStyleMarkers) pen.setStyle(Qt::NoPen);
    pen.setCosmetic(true);
    q->setPen(pen);
    q->setColor(ToQColor(data_.SeriesColour(s)));
    q->setVisible(view && s < n && info.visible);
  }
  view_->viewport()->update();
}

void ChartControl::Draw() {
  dirty_ = false;
  const int n = data_.SeriesCount();
  // Series objects for every data series; those beyond the data are emptied.
  if (n > 0) SeriesObject(n - 1);
  const int columns = ColumnsAvailable();
  const int shown = data_.ShownCount();
  // A zoom draws only its part of the points, reduced for the whole width.
  int begin = 0, end = -1;
  if (zoomed_) {
    begin = std::max(0, int(std::floor(axisX_->min())));
    end = std::min(shown, int(std::ceil(axisX_->max())) + 1);
  }
  if (drawn_.size() < series_.size()) drawn_.resize(series_.size());
  // Value ranges from the reduced points: a column keeps its extremes, so
  // they are the ranges of the shown data.
  bool any[2] = {false, false};
  double low[2] = {0, 0}, high[2] = {0, 0};
  for (int s = 0; s < int(series_.size()); ++s) {
    std::vector<XY>& points = drawn_[size_t(s)];
    points.clear();
    if (s >= n) continue;
    ReduceSeries(data_, s, columns, scratch_, begin, end);
    const SeriesInfo& info = data_.Series(s);
    if (info.visible) {
      const int a = info.secondAxis ? 1 : 0;
      for (const XY& p : scratch_) {
        if (!any[a]) {
          low[a] = high[a] = p.y;
          any[a] = true;
        }
        low[a] = std::min(low[a], p.y);
        high[a] = std::max(high[a], p.y);
      }
    }
    if (info.style == kStyleSticks) {
      points.reserve(scratch_.size() * 3);
      for (const XY& p : scratch_) {
        points.push_back({p.x, 0});
        points.push_back(p);
        points.push_back({p.x, 0});
      }
    } else if (info.style == kStyleStep) {
      points.reserve(scratch_.size() * 2);
      for (size_t i = 0; i < scratch_.size(); ++i) {
        if (i > 0) points.push_back({scratch_[i].x, scratch_[i - 1].y});
        points.push_back(scratch_[i]);
      }
    } else {
      points.assign(scratch_.begin(), scratch_.end());
    }
    // The series object carries the curve's legend entry and value axis.
    QLineSeries* q = series_[size_t(s)];
    const bool onSecond = q->attachedAxes().contains(axisY2_);
    if (info.secondAxis != onSecond) {
      q->detachAxis(onSecond ? axisY2_ : axisY_);
      q->attachAxis(info.secondAxis ? axisY2_ : axisY_);
    }
  }
  SyncSeriesLooks();

  const bool second = data_.AnySecondAxis();
  axisY2_->setVisible(second);
  if (!zoomed_) {
    for (int a = 0; a < 2; ++a) Widen(low[a], high[a]);
    NiceRange(low[0], high[0]);
    axisY_->setRange(low[0], high[0]);
    if (second) {
      NiceRange(low[1], high[1]);
      axisY2_->setRange(low[1], high[1]);
    }
    axisX_->setRange(0, std::max(1, shown - 1));
  }
  UpdateLabels();
  view_->resetCachedContent();
  view_->viewport()->update();
}

void ChartControl::UpdateLabels() {
  labels_.clear();
  const QRectF plot = chart_->plotArea();
  const int shown = data_.ShownCount();
  if (shown == 0 || plot.width() <= 0) return;
  // Room per label: the widest of a few of the shown labels.
  const QFontMetrics fm(view_->font());
  int widest = fm.horizontalAdvance(QStringLiteral("00:00:00"));
  const int first = data_.FirstShown();
  for (int k = 0; k < 16; ++k) {
    const int p = first + int(static_cast<long long>(shown - 1) * k / 15);
    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(data_.LabelAt(p))));
  }
  const double x0 = axisX_->min(), x1 = axisX_->max();
  const double span = std::max(1.0, x1 - x0 + 1);
  const double visibleShare = std::min(1.0, span / shown);
  const int maxLabels = std::max(1, int(plot.width() / (widest + 12) / visibleShare));
  for (int p : data_.LabelPositions(maxLabels)) {
    const std::string& text = data_.LabelAt(p);
    if (text.empty()) continue;
    const double x = double(p - first);
    if (x < x0 - 0.5 || x > x1 + 0.5) continue;
    labels_.push_back({x, QString::fromStdString(text)});
  }
}

int ChartControl::DrawnPointCount(int series) const {
  return series >= 0 && series < data_.SeriesCount() && size_t(series) < drawn_.size()
             ? int(drawn_[size_t(series)].size())
             : 0;
}

QStringList ChartControl::DrawnLabels() const {
  QStringList out;
  for (const auto& l : labels_) out << l.text;
  return out;
}

size_t ChartControl::MemoryBytes() const {
  size_t bytes = data_.MemoryBytes() + scratch_.capacity() * sizeof(XY);
  for (const auto& d : drawn_) bytes += d.capacity() * sizeof(XY);
  return bytes;
}

ChartEventArgs ChartControl::HitTest(const QPoint& pos, bool doubleClick) const {
  ChartEventArgs args;
  args.kind = doubleClick ? 1 : 2;
  const QRectF plot = chart_->plotArea();
  const int shown = data_.ShownCount();
  const double x0 = axisX_->min(), x1 = axisX_->max();
  if (shown == 0 || plot.width() <= 0 || x1 <= x0) return args;
  const QPointF at = view_->mapToScene(view_->mapFrom(this, pos));
  const double x = x0 + (at.x() - plot.left()) / plot.width() * (x1 - x0);
  const int p = std::clamp(int(std::lround(x)), 0, shown - 1);
  const int position = data_.FirstShown() + p;
  args.pointIndex = data_.CurrentAddressing() == Addressing::FromOldest ? position
                                                                        : data_.PointCount() - 1 - position;
  if (doubleClick || data_.Switch(kSwitchView) == 0) return args;
  const double px = plot.left() + (p - x0) / (x1 - x0) * plot.width();
  for (int s = 0; s < data_.SeriesCount(); ++s) {
    if (!data_.Series(s).visible) continue;
    const QValueAxis* a = data_.Series(s).secondAxis ? axisY2_ : axisY_;
    const double py = plot.bottom() - (data_.ValueAt(s, position) - a->min()) / (a->max() - a->min()) * plot.height();
    if (std::hypot(px - at.x(), py - at.y()) <= kHitPixels) {
      args.kind = 3;
      break;
    }
  }
  return args;
}

void ChartControl::RaiseEvents(const QPoint& viewPos, bool doubleClick) {
  const ChartEventArgs args = HitTest(view_->mapTo(this, viewPos), doubleClick);
  emit PaneEvent(this, args);
  emit PointEvent(this, args);
}

ChartControl* CreateTrendChart(QWidget* parent, const QRect& area, int id) {
  auto* chart = new ChartControl(parent);
  chart->SetDlgCtrlID(id);
  chart->setGeometry(area);
  static constexpr int kStandard[8] = {1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 8; ++i) chart->SetDisplaySwitch(i, kStandard[i]);
  chart->show();
  return chart;
}
