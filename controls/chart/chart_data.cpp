#include "controls/chart/chart_data.h"

#include <algorithm>
#include <cmath>

namespace kdw::chart {

namespace {
const std::string kEmpty;
const SeriesInfo kDefaultInfo;
}  // namespace

Colour ChartData::DefaultColour(int series) {
  // Distinct, strong colours first; then the same again, darker.
  static constexpr Colour kPalette[] = {
      0x0000FF, 0x00A000, 0xFF0000, 0x00A0FF, 0xA000A0, 0x808000,
      0x0060C0, 0x606060, 0xC08000, 0x4080FF, 0x008080, 0xFF00FF,
  };
  constexpr int n = int(std::size(kPalette));
  Colour c = kPalette[series % n];
  if ((series / n) % 2 == 1) c = (c >> 1) & 0x7F7F7F;
  return c;
}

ChartData::ChartData() { Rebuild(0, 0); }

void ChartData::Rebuild(size_t capacity, size_t keep) {
  keep = std::min(keep, size_);
  const size_t skip = size_ - keep;
  std::vector<std::vector<double>> values{size_t(seriesCount_)};
  for (int s = 0; s < seriesCount_; ++s) {
    std::vector<double>& v = values[size_t(s)];
    v.assign(capacity, 0.0);
    for (size_t p = 0; p < keep; ++p) v[p] = values_[size_t(s)][Physical(skip + p)];
  }
  std::vector<std::string> labels(capacity);
  for (size_t p = 0; p < keep; ++p) labels[p] = std::move(labels_[Physical(skip + p)]);
  values_ = std::move(values);
  labels_ = std::move(labels);
  firstSerial_ += static_cast<long long>(skip);
  capacity_ = capacity;
  head_ = 0;
  size_ = keep;
}

bool ChartData::Reset(int series, int points) {
  if (series < 0 || series > kMaxSeries || points < 0 || points > kMaxPoints) return false;
  seriesCount_ = series;
  size_ = 0;
  values_.clear();
  labels_.clear();
  capacity_ = 0;
  Rebuild(size_t(points), 0);
  size_ = size_t(points);
  firstSerial_ = 0;
  addressing_ = Addressing::FromOldest;
  annotations_.clear();
  bands_.clear();
  if (int(series_.size()) < series) series_.resize(size_t(series));
  return true;
}

void ChartData::Append() {
  const size_t limit = window_ > 0 ? size_t(window_) : size_t(kMaxPoints);
  if (size_ >= limit) {
    if (capacity_ == limit && size_ == limit) {
      // The strip is full: the new point takes the oldest one's place.
      const size_t slot = head_;
      for (auto& v : values_) v[slot] = 0.0;
      labels_[slot].clear();
      head_ = (head_ + 1) % capacity_;
      ++firstSerial_;
      addressing_ = Addressing::FromNewest;
      return;
    }
    Rebuild(limit, limit - 1);
  } else if (size_ == capacity_) {
    Rebuild(std::min(limit, std::max<size_t>(16, capacity_ * 2)), size_);
  }
  const size_t slot = Physical(size_);
  for (auto& v : values_) v[slot] = 0.0;
  labels_[slot].clear();
  ++size_;
  addressing_ = Addressing::FromNewest;
}

int ChartData::PositionOf(int index) const {
  if (index < 0 || size_t(index) >= size_) return -1;
  return addressing_ == Addressing::FromOldest ? index : int(size_) - 1 - index;
}

bool ChartData::EnsureSeries(int series) {
  if (series < 0 || series >= kMaxSeries) return false;
  if (series < seriesCount_) return true;
  values_.resize(size_t(series) + 1, std::vector<double>(capacity_, 0.0));
  seriesCount_ = series + 1;
  if (int(series_.size()) < seriesCount_) series_.resize(size_t(seriesCount_));
  return true;
}

bool ChartData::EnsurePoints(size_t points) {
  if (points <= size_) return true;
  if (points > size_t(kMaxPoints)) return false;
  if (points > capacity_) Rebuild(std::max(points, std::min<size_t>(kMaxPoints, capacity_ * 2)), size_);
  for (size_t p = size_; p < points; ++p) {
    const size_t slot = Physical(p);
    for (auto& v : values_) v[slot] = 0.0;
    labels_[slot].clear();
  }
  size_ = points;
  return true;
}

bool ChartData::SetValue(int series, int index, double value) {
  if (series < 0 || series >= kMaxSeries || index < 0) return false;
  int position = PositionOf(index);
  if (position < 0) {
    if (addressing_ == Addressing::FromNewest || index >= kMaxPoints) return false;
    if (!EnsurePoints(size_t(index) + 1)) return false;
    position = index;
  }
  if (!EnsureSeries(series)) return false;
  values_[size_t(series)][Physical(size_t(position))] = value;
  return true;
}

bool ChartData::SetLabel(int index, const std::string& text) {
  if (index < 0) return false;
  int position = PositionOf(index);
  if (position < 0) {
    if (addressing_ == Addressing::FromNewest || index >= kMaxPoints) return false;
    if (!EnsurePoints(size_t(index) + 1)) return false;
    position = index;
  }
  labels_[Physical(size_t(position))] = text;
  return true;
}

double ChartData::Value(int series, int index) const {
  const int position = PositionOf(index);
  return position < 0 ? 0.0 : ValueAt(series, position);
}

std::string ChartData::Label(int index) const {
  const int position = PositionOf(index);
  return position < 0 ? std::string() : LabelAt(position);
}

double ChartData::ValueAt(int series, int position) const {
  if (series < 0 || series >= seriesCount_ || position < 0 || size_t(position) >= size_) return 0.0;
  return values_[size_t(series)][Physical(size_t(position))];
}

const std::string& ChartData::LabelAt(int position) const {
  if (position < 0 || size_t(position) >= size_) return kEmpty;
  return labels_[Physical(size_t(position))];
}

bool ChartData::SetPointWindow(int points) {
  if (points < 0 || points > kMaxPoints) return false;
  window_ = points;
  return true;
}

int ChartData::ShownCount() const {
  return window_ > 0 ? std::min(window_, int(size_)) : int(size_);
}

bool ChartData::SetLabelStep(double step) {
  if (!(step >= 0) || step > kMaxPoints) return false;   // also refuses NaN
  labelStep_ = step;
  return true;
}

SeriesInfo* ChartData::Info(int series) {
  if (series < 0 || series >= kMaxSeries) return nullptr;
  if (int(series_.size()) <= series) series_.resize(size_t(series) + 1);
  return &series_[size_t(series)];
}

bool ChartData::SetSeriesName(int series, const std::string& name) {
  SeriesInfo* i = Info(series);
  if (i) i->name = name;
  return i != nullptr;
}

bool ChartData::SetSeriesVisible(int series, bool visible) {
  SeriesInfo* i = Info(series);
  if (i) i->visible = visible;
  return i != nullptr;
}

bool ChartData::SetSeriesStyle(int series, int code) {
  SeriesInfo* i = Info(series);
  if (i == nullptr || code < kStyleLine || code > kStyleSticks) return false;
  i->style = code;
  return true;
}

bool ChartData::SetSeriesSubStyle(int series, int code) {
  SeriesInfo* i = Info(series);
  if (i == nullptr || code < kSubSolid || code > kSubThick) return false;
  i->subStyle = code;
  return true;
}

bool ChartData::SetSeriesSecondAxis(int series, bool on) {
  SeriesInfo* i = Info(series);
  if (i) i->secondAxis = on;
  return i != nullptr;
}

const SeriesInfo& ChartData::Series(int series) const {
  if (series < 0 || size_t(series) >= series_.size()) return kDefaultInfo;
  return series_[size_t(series)];
}

Colour ChartData::SeriesColour(int series) const { return DefaultColour(std::max(series, 0)); }

bool ChartData::AnySecondAxis() const {
  for (int s = 0; s < seriesCount_ && size_t(s) < series_.size(); ++s)
    if (series_[size_t(s)].secondAxis) return true;
  return false;
}

void ChartData::SetValueBand(double from, double to, Colour a, Colour b) {
  if (from > to) std::swap(from, to);
  bands_.push_back({from, to, a, b});
}

AnnotationObject* ChartData::AddAnnotation() {
  if (annotations_.size() >= size_t(kMaxAnnotations)) return nullptr;
  annotations_.push_back(AnnotationObject{true, {}});
  return &annotations_.back();
}

bool ChartData::SetSwitch(int index, int value) {
  if (index < 0 || index >= kSwitchCount) return false;
  switches_[index] = value != 0 ? 1 : 0;
  return true;
}

int ChartData::Switch(int index) const {
  return index >= 0 && index < kSwitchCount ? switches_[index] : 0;
}

bool ChartData::ShownRange(bool second, double& low, double& high) const {
  bool any = false;
  const int first = FirstShown();
  const int count = ShownCount();
  for (int s = 0; s < seriesCount_; ++s) {
    const SeriesInfo& info = Series(s);
    if (!info.visible || info.secondAxis != second) continue;
    const std::vector<double>& v = values_[size_t(s)];
    for (int p = 0; p < count; ++p) {
      const double x = v[Physical(size_t(first + p))];
      if (!std::isfinite(x)) continue;
      if (!any) {
        low = high = x;
        any = true;
      } else {
        low = std::min(low, x);
        high = std::max(high, x);
      }
    }
  }
  return any;
}

std::vector<int> ChartData::LabelPositions(int maxLabels) const {
  std::vector<int> out;
  const int shown = ShownCount();
  if (shown == 0 || maxLabels <= 0) return out;
  long long step = labelStep_ >= 1 ? std::llround(labelStep_) : (shown + maxLabels - 1) / maxLabels;
  step = std::max(1LL, step);
  if ((shown + step - 1) / step > maxLabels) step *= (shown / step + maxLabels - 1) / maxLabels;
  step = std::max(1LL, step);
  const int first = FirstShown();
  const long long s0 = PointSerial(first);
  // The first shown point whose serial is one before a multiple of the step.
  long long r = (step - 1 - s0 % step + step) % step;
  for (long long p = r; p < shown; p += step) out.push_back(first + int(p));
  return out;
}

void ReduceSeries(const ChartData& data, int series, int columns, std::vector<XY>& out, int begin, int end) {
  out.clear();
  const int shown = data.ShownCount();
  begin = std::clamp(begin, 0, shown);
  end = end < 0 ? shown : std::clamp(end, begin, shown);
  const int n = end - begin;
  if (series < 0 || series >= data.SeriesCount() || n == 0) return;
  const double* ring = data.RingValues(series);
  const size_t capacity = data.Capacity();
  size_t at = data.RingIndex(data.FirstShown() + begin);
  if (columns <= 0 || n <= 2 * columns) {
    out.reserve(size_t(n));
    for (int p = 0; p < n; ++p) {
      const double y = ring[at];
      if (std::isfinite(y)) out.push_back({double(begin + p), y});
      if (++at == capacity) at = 0;
    }
    return;
  }
  out.reserve(size_t(columns) * 2 + 2);
  int p = 0;
  for (int c = 0; c < columns; ++c) {
    const int b = int(static_cast<long long>(n) * (c + 1) / columns);
    if (p >= b) continue;
    int lo = -1, hi = -1, firstOk = -1, lastOk = -1;
    double loY = 0, hiY = 0, firstY = 0, lastY = 0;
    for (; p < b; ++p) {
      const double y = ring[at];
      if (++at == capacity) at = 0;
      if (!std::isfinite(y)) continue;
      if (firstOk < 0) {
        firstOk = lo = hi = p;
        firstY = loY = hiY = y;
      } else if (y < loY) {
        lo = p;
        loY = y;
      } else if (y > hiY) {
        hi = p;
        hiY = y;
      }
      lastOk = p;
      lastY = y;
    }
    if (firstOk < 0) continue;
    // The ends of the whole series stay exact (the newest point of a strip
    // is drawn where it is); elsewhere a column's lowest and highest point.
    const double o = begin;
    const XY keep[4] = {{o + firstOk, firstY},
                        lo < hi ? XY{o + lo, loY} : XY{o + hi, hiY},
                        lo < hi ? XY{o + hi, hiY} : XY{o + lo, loY},
                        {o + lastOk, lastY}};
    const int from = c == 0 ? 0 : 1;
    const int to = c == columns - 1 ? 4 : 3;
    double lastX = out.empty() ? -1 : out.back().x;
    for (int k = from; k < to; ++k) {
      if (keep[k].x == lastX) continue;
      out.push_back(keep[k]);
      lastX = keep[k].x;
    }
  }
}

size_t ChartData::MemoryBytes() const {
  size_t bytes = sizeof(*this);
  for (const auto& v : values_) bytes += sizeof(v) + v.capacity() * sizeof(double);
  bytes += labels_.capacity() * sizeof(std::string);
  for (const auto& l : labels_)
    if (l.capacity() > 15) bytes += l.capacity() + 1;   // beyond the short-string buffer
  bytes += series_.capacity() * sizeof(SeriesInfo);
  return bytes;
}

}  // namespace kdw::chart
