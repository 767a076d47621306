#pragma once
// What the real-time trend views (CDlgWaveFormORVA7240, CDlgWaveFormORVA7460)
// sample, free of widgets: the quantity tables of both meter models, a pane's
// selection of sources and span, the series names, and one tick's readings
// taken from a register image through the decoders of datafiles/.
//
// A pane follows one quantity of at most ten sources: the 7240's input
// (source 0) and any feeders (1-based numbers), counted input first, then the
// feeders by ascending number. A tick never takes more than ten sources,
// whatever the flags hold.
#include <array>
#include <span>
#include <string>

#include "comm/register_image.h"

namespace kdw::trend {

enum class TrendModel { M7240, M7460 };

constexpr int kTrendPanes = 4;
constexpr int kTrendSeries = 10;
constexpr int kMaxFeeders7240 = 99;
constexpr int kMaxFeeders7460 = 54;
constexpr int kMaxTrendFeeders = kMaxFeeders7240;

// Spans: the option texts of the select dialog, the points a pane shows and
// its timer period (span 0 ticks every second, the others every 5 s).
constexpr int kTrendSpanCount = 5;
inline constexpr std::array<const char*, kTrendSpanCount> kTrendSpanTexts = {"5Min", "10Min", "30Min",
                                                                            "1Hour", "1Day"};
inline constexpr std::array<int, kTrendSpanCount> kTrendSpanPoints = {300, 120, 360, 720, 17280};
constexpr int kDefaultTrendSpan = 1;
constexpr int TrendTimerMs(int span) { return span == 0 ? 1000 : 5000; }
// The points of a span; a span outside 0..4 is taken as the default.
int TrendSpanPoints(int span);

int TrendFeederCount(TrendModel model);

// The option texts of a pane's quantity combo box, in order.
std::span<const char* const> TrendQuantityTexts(TrendModel model);
// The quantity a new view gives pane 1..4.
int DefaultTrendQuantity(TrendModel model, int pane);

// A pane's sources and span. feeders[i] = 1: feeder i + 1 is a source (only
// the model's feeder count of flags is used); input only on the 7240.
struct TrendSelection {
  int input = 0;
  std::array<int, kMaxTrendFeeders> feeders{};
  int span = kDefaultTrendSpan;
  friend bool operator==(const TrendSelection&, const TrendSelection&) = default;
};

// Feeders 1 to 10, no input, span "10Min".
TrendSelection DefaultTrendSelection();

// The flags that are 1: the model's feeders and, on the 7240, the input.
int CountSelected(TrendModel model, const TrendSelection& selection);

// The sources in series order: 0 the input, n feeder n; at most ten.
struct TrendSources {
  int count = 0;
  std::array<int, kTrendSeries> source{};
};
TrendSources SourcesOf(TrendModel model, const TrendSelection& selection);

// The legend of series 0..9: "INPUT", "%d Feeder", then "Spare".
std::array<std::string, kTrendSeries> TrendSeriesNames(TrendModel model, const TrendSelection& selection);

// Text forms of a reading.
enum class TrendForm {
  C2,  // 32-bit unsigned / 100, two decimals
  C1,  // 32-bit unsigned / 100, one decimal
  T1,  // 32-bit unsigned / 10, one decimal
  L1,  // 16-bit unsigned / 10, one decimal
  D,   // 32-bit signed
};
std::string FormatTrendReading(TrendForm form, uint32_t reading);

// The text of a quantity of one source (0 the 7240's input, n feeder n),
// decoded from the image; empty for a quantity outside the model's table or
// a source the model does not have.
std::string TrendQuantityText(TrendModel model, const RegisterImage& image, int quantity, int source);

// Whether the registers a source's quantities are read from (its
// measurement and energy records) were all sent by the device since its link
// last came up (RegisterImage::Live); a source the model does not have is
// never live.
bool TrendSourceLive(TrendModel model, const RegisterImage& image, int source);

// One tick's readings: the texts of series 0..9 (empty beyond the sources)
// and their numeric values (the value of the text, so rounded as it is). A
// source whose registers are not live has no reading yet: an empty text and
// a value that is not a number, which the chart leaves out; no value is
// shown as the device's before the device sent it on its present link.
struct TrendSample {
  int count = 0;
  std::array<std::string, kTrendSeries> texts;
  std::array<double, kTrendSeries> values{};
};
TrendSample SampleTrend(TrendModel model, const RegisterImage& image, int quantity,
                        const TrendSelection& selection);

}  // namespace kdw::trend
