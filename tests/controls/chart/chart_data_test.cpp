// The chart's data model: reset and extension, appends addressed from the
// newest point, the point window, labels, series looks, bands, annotations,
// label placement and the per-column reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "controls/chart/chart_data.h"

using namespace kdw::chart;

namespace {

TEST(ChartData, ResetGivesZeroPointsAndWritesBeyondExtend) {
  ChartData d;
  ASSERT_TRUE(d.Reset(9, 5));
  EXPECT_EQ(d.SeriesCount(), 9);
  EXPECT_EQ(d.PointCount(), 5);
  for (int s = 0; s < 9; ++s)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.Value(s, i), 0.0);
  // The waveform plot: 80 points written into a reset of 5.
  for (int i = 0; i < 80; ++i) ASSERT_TRUE(d.SetValue(8, i, i * 0.5));
  EXPECT_EQ(d.PointCount(), 80);
  EXPECT_EQ(d.Value(8, 79), 39.5);
  EXPECT_EQ(d.Value(0, 79), 0.0);   // the other series were extended with zeros
  // The test pattern: series written beyond the one of the reset.
  ASSERT_TRUE(d.Reset(1, 1));
  for (int s = 0; s < 10; ++s) ASSERT_TRUE(d.SetValue(s, 0, 0));
  EXPECT_EQ(d.SeriesCount(), 10);
  EXPECT_EQ(d.PointCount(), 1);
  // A reset drops the earlier points entirely.
  ASSERT_TRUE(d.Reset(1, 0));
  EXPECT_EQ(d.PointCount(), 0);
  EXPECT_EQ(d.Value(0, 0), 0.0);
  EXPECT_EQ(d.Label(0), "");
}

TEST(ChartData, AppendMakesIndexZeroTheNewest) {
  ChartData d;
  d.Reset(2, 1);
  d.SetValue(0, 0, 7);          // the reset's point
  d.Append();
  EXPECT_EQ(d.CurrentAddressing(), Addressing::FromNewest);
  EXPECT_EQ(d.Value(0, 0), 0.0);   // the new point starts at 0
  EXPECT_EQ(d.Value(0, 1), 7.0);
  d.SetValue(0, 0, 1);
  d.SetLabel(0, "10:00:00");
  d.Append();
  d.SetValue(0, 0, 2);
  d.SetLabel(0, "10:00:05");
  EXPECT_EQ(d.Value(0, 0), 2.0);
  EXPECT_EQ(d.Value(0, 1), 1.0);
  EXPECT_EQ(d.Label(1), "10:00:00");
  // Display order stays oldest first.
  EXPECT_EQ(d.ValueAt(0, 0), 7.0);
  EXPECT_EQ(d.ValueAt(0, 2), 2.0);
  // No extension from the newest end: a write past the oldest point is refused.
  EXPECT_FALSE(d.SetValue(0, 3, 9));
  EXPECT_FALSE(d.SetLabel(3, "x"));
  EXPECT_EQ(d.PointCount(), 3);
  // A reset goes back to addressing from the oldest.
  d.Reset(1, 2);
  EXPECT_EQ(d.CurrentAddressing(), Addressing::FromOldest);
}

TEST(ChartData, WindowKeepsTheNewestPoints) {
  struct Case {
    int window, appends, held;
  };
  for (const Case c : {Case{100, 99, 99}, Case{100, 100, 100}, Case{100, 1000, 100}, Case{300, 17, 17},
                       Case{0, 500, 500}}) {
    ChartData d;
    d.SetPointWindow(c.window);
    d.Reset(3, 0);
    for (int k = 0; k < c.appends; ++k) {
      d.Append();
      for (int s = 0; s < 3; ++s) d.SetValue(s, 0, k * 10 + s);
      d.SetLabel(0, std::to_string(k));
    }
    SCOPED_TRACE(testing::Message() << "window " << c.window << " appends " << c.appends);
    EXPECT_EQ(d.PointCount(), c.held);
    EXPECT_EQ(d.ShownCount(), c.held);
    for (int i = 0; i < c.held; ++i) {
      EXPECT_EQ(d.Value(2, i), (c.appends - 1 - i) * 10 + 2);
      EXPECT_EQ(d.Label(i), std::to_string(c.appends - 1 - i));
    }
  }
}

TEST(ChartData, WindowSmallerThanTheDataShowsTheNewestAndTheNextAppendTrims) {
  ChartData d;
  d.Reset(1, 10);
  for (int i = 0; i < 10; ++i) d.SetValue(0, i, i);
  d.SetPointWindow(4);
  EXPECT_EQ(d.PointCount(), 10);   // a window alone drops nothing
  EXPECT_EQ(d.ShownCount(), 4);
  EXPECT_EQ(d.FirstShown(), 6);
  d.Append();
  EXPECT_EQ(d.PointCount(), 4);
  EXPECT_EQ(d.Value(0, 1), 9.0);
  EXPECT_EQ(d.Value(0, 3), 7.0);
}

// Random operations against a plain reference: the ring never loses or
// misplaces a point, whatever the wrap.
TEST(ChartData, MatchesAPlainReferenceOverRandomOperations) {
  std::mt19937 rng(25);
  ChartData d;
  std::deque<std::vector<double>> ref;   // [point][series], oldest first
  std::deque<std::string> refLabels;
  int series = 2, window = 0;
  bool fromNewest = false;
  d.Reset(series, 0);
  for (int step = 0; step < 20000; ++step) {
    const int op = int(rng() % 100);
    if (op < 2) {
      const int points = int(rng() % 20);
      series = 1 + int(rng() % 4);
      d.Reset(series, points);
      ref.assign(size_t(points), std::vector<double>(size_t(series), 0.0));
      refLabels.assign(size_t(points), "");
      fromNewest = false;
    } else if (op < 4) {
      window = int(rng() % 30);
      d.SetPointWindow(window);
    } else if (op < 40) {
      d.Append();
      ref.emplace_back(size_t(series), 0.0);
      refLabels.emplace_back();
      if (window > 0)
        while (int(ref.size()) > window) {
          ref.pop_front();
          refLabels.pop_front();
        }
      fromNewest = true;
    } else {
      const int n = int(ref.size());
      const int index = int(rng() % size_t(n + 3));
      const int s = int(rng() % size_t(series));
      const double v = double(rng() % 1000);
      const bool ok = d.SetValue(s, index, v);
      if (index < n) {
        ASSERT_TRUE(ok);
        ref[size_t(fromNewest ? n - 1 - index : index)][size_t(s)] = v;
        d.SetLabel(index, std::to_string(step));
        refLabels[size_t(fromNewest ? n - 1 - index : index)] = std::to_string(step);
      } else if (fromNewest) {
        ASSERT_FALSE(ok);
      } else {
        ASSERT_TRUE(ok);
        ref.resize(size_t(index) + 1, std::vector<double>(size_t(series), 0.0));
        refLabels.resize(size_t(index) + 1);
        ref[size_t(index)][size_t(s)] = v;
      }
    }
    ASSERT_EQ(d.PointCount(), int(ref.size())) << "step " << step;
    for (int p = 0; p < int(ref.size()); ++p) {
      for (int s = 0; s < series; ++s) ASSERT_EQ(d.ValueAt(s, p), ref[size_t(p)][size_t(s)]) << "step " << step;
      ASSERT_EQ(d.LabelAt(p), refLabels[size_t(p)]) << "step " << step;
    }
  }
}

TEST(ChartData, LabelsReadBackUnchanged) {
  ChartData d;
  d.Reset(1, 3);
  const std::vector<std::string> texts = {"1/1/60 s", "  blanks  kept ", "에러발생 : ü", "", std::string(300, 'x'),
                                          "2019-07-22_13-05"};
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(d.SetLabel(int(i), texts[i]));
    EXPECT_EQ(d.Label(int(i)), texts[i]);
  }
  EXPECT_EQ(d.PointCount(), int(texts.size()));   // a label beyond extends the data too
  EXPECT_EQ(d.Label(99), "");
  EXPECT_EQ(d.Label(-1), "");
}

TEST(ChartData, RefusesWhatItCannotHonour) {
  ChartData d;
  d.Reset(2, 2);
  EXPECT_FALSE(d.Reset(-1, 5));
  EXPECT_FALSE(d.Reset(1, -5));
  EXPECT_FALSE(d.Reset(ChartData::kMaxSeries + 1, 1));
  EXPECT_FALSE(d.Reset(1, ChartData::kMaxPoints + 1));
  EXPECT_FALSE(d.SetValue(-1, 0, 1));
  EXPECT_FALSE(d.SetValue(0, -1, 1));
  EXPECT_FALSE(d.SetValue(ChartData::kMaxSeries, 0, 1));
  EXPECT_FALSE(d.SetValue(0, ChartData::kMaxPoints, 1));
  EXPECT_FALSE(d.SetLabel(-1, "x"));
  EXPECT_FALSE(d.SetPointWindow(-1));
  EXPECT_FALSE(d.SetLabelStep(-1));
  EXPECT_FALSE(d.SetLabelStep(std::nan("")));
  EXPECT_FALSE(d.SetSeriesStyle(0, 99));
  EXPECT_FALSE(d.SetSeriesSubStyle(0, -1));
  EXPECT_FALSE(d.SetSeriesName(-1, "x"));
  EXPECT_FALSE(d.SetSwitch(kSwitchCount, 1));
  // Nothing changed.
  EXPECT_EQ(d.SeriesCount(), 2);
  EXPECT_EQ(d.PointCount(), 2);
  EXPECT_EQ(d.Series(0).style, kStyleLine);
}

TEST(ChartData, SeriesLooksSurviveAResetAndNamesComeBeforeData) {
  ChartData d;
  d.SetSeriesName(8, "Vt");   // named before any data, as the waveform view does
  d.SetSeriesVisible(3, false);
  d.Reset(9, 0);
  EXPECT_EQ(d.Series(8).name, "Vt");
  EXPECT_FALSE(d.Series(3).visible);
  d.SetSeriesSecondAxis(6);
  d.Reset(9, 5);
  EXPECT_TRUE(d.Series(6).secondAxis);
  // Every series has its own colour.
  for (int a = 0; a < 12; ++a)
    for (int b = a + 1; b < 12; ++b) EXPECT_NE(d.SeriesColour(a), d.SeriesColour(b)) << a << " " << b;
}

TEST(ChartData, SecondAxisRangeIsSeparateAndHiddenSeriesDoNotCount) {
  ChartData d;
  d.Reset(3, 3);
  d.SetValue(0, 0, -2);
  d.SetValue(0, 2, 3);
  d.SetValue(1, 1, 300);   // on the second axis
  d.SetValue(2, 1, 1000);  // hidden
  d.SetSeriesSecondAxis(1);
  d.SetSeriesVisible(2, false);
  double lo = 0, hi = 0;
  ASSERT_TRUE(d.ShownRange(false, lo, hi));
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 3);
  ASSERT_TRUE(d.ShownRange(true, lo, hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 300);
  EXPECT_TRUE(d.AnySecondAxis());
  // The window limits the range to the shown points.
  d.SetPointWindow(1);
  ASSERT_TRUE(d.ShownRange(false, lo, hi));
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 3);
}

TEST(ChartData, BandsAndAnnotationsBelongToTheData) {
  ChartData d;
  d.Reset(1, 1);
  d.SetValueBand(45, 15, 0xFFD2D2, 0xFF6464);
  ASSERT_EQ(d.ValueBands().size(), 1u);
  EXPECT_EQ(d.ValueBands()[0].from, 15);
  EXPECT_EQ(d.ValueBands()[0].to, 45);
  AnnotationObject* a = d.AddAnnotation();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->enabled);
  for (int k = 1; k < ChartData::kMaxAnnotations; ++k) ASSERT_NE(d.AddAnnotation(), nullptr);
  EXPECT_EQ(d.AddAnnotation(), nullptr);   // the view then shows the failure text
  EXPECT_STREQ(kAnnotationFailedText, "Failed to create Annotation Object");
  // Each plot of a view resets first, so annotations never run out there.
  d.Reset(1, 1);
  EXPECT_TRUE(d.ValueBands().empty());
  EXPECT_TRUE(d.Annotations().empty());
  EXPECT_NE(d.AddAnnotation(), nullptr);
}

TEST(ChartData, LabelPositions) {
  struct Case {
    const char* what;
    int points, window, appends;
    double step;
    int maxLabels;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"waveform: every 16th of 80", 80, 0, 0, 16, 20, {15, 31, 47, 63, 79}},
      {"step wider than the room: doubled", 80, 0, 0, 16, 3, {31, 63}},
      {"automatic step from the room", 10, 0, 0, 0, 5, {1, 3, 5, 7, 9}},
      {"no points", 0, 0, 0, 16, 10, {}},
      // A strip of window 4 after 6 appends: serials 2..5, step 2 labels
      // serials 3 and 5, at positions 1 and 3.
      {"strip: labels stay with their points", 0, 4, 6, 2, 10, {1, 3}},
      {"strip one append later", 0, 4, 7, 2, 10, {0, 2}},
  };
  for (const Case& c : cases) {
    ChartData d;
    d.SetPointWindow(c.window);
    d.Reset(1, c.points);
    for (int k = 0; k < c.appends; ++k) d.Append();
    d.SetLabelStep(c.step);
    EXPECT_EQ(d.LabelPositions(c.maxLabels), c.expected) << c.what;
  }
}

TEST(ChartData, ReductionKeepsEveryColumnsExtremes) {
  ChartData d;
  const int n = 17280;
  d.SetPointWindow(n);
  d.Reset(1, 0);
  for (int k = 0; k < n + 500; ++k) {   // wraps the ring
    d.Append();
    d.SetValue(0, 0, std::sin(k * 0.01) * 100);
  }
  d.SetValue(0, 5000, 1e6);    // single spikes must survive
  d.SetValue(0, 12345, -1e6);
  std::vector<XY> out;
  ReduceSeries(d, 0, 600, out);
  EXPECT_LE(out.size(), 600u * 2 + 2);
  EXPECT_GE(out.size(), 600u);
  double lo = 0, hi = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    lo = std::min(lo, out[i].y);
    hi = std::max(hi, out[i].y);
    if (i > 0) {
      ASSERT_LT(out[i - 1].x, out[i].x);   // strictly in order
    }
    ASSERT_EQ(out[i].y, d.ValueAt(0, int(out[i].x)));   // real points only
  }
  EXPECT_EQ(hi, 1e6);
  EXPECT_EQ(lo, -1e6);
  EXPECT_EQ(out.front().x, 0);
  EXPECT_EQ(out.back().x, n - 1);
  // A short series is handed over whole.
  d.Reset(1, 80);
  ReduceSeries(d, 0, 600, out);
  EXPECT_EQ(out.size(), 80u);
  // Non-finite values are left out.
  d.SetValue(0, 3, std::nan(""));
  ReduceSeries(d, 0, 600, out);
  EXPECT_EQ(out.size(), 79u);
}

}  // namespace
