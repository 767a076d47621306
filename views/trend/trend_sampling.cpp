#include "views/trend/trend_sampling.h"

#include <iterator>
#include <limits>

#include "datafiles/decode_meter.h"
#include "datafiles/number_text.h"

namespace kdw::trend {

namespace {

// A 7240 quantity: the reading of the input (from its measurement and energy
// records) and of a feeder (from its measurement and energy records).
struct Quantity7240 {
  const char* text;
  uint32_t (*input)(const Meter7240InputRecord&, const Meter7240InputEnergyRecord&);
  TrendForm inputForm;
  uint32_t (*feeder)(const Meter7240FeederRecord&, const EnergyCounterRecord&);
  TrendForm feederForm;
};

using In = Meter7240InputRecord;
using InE = Meter7240InputEnergyRecord;
using Fd = Meter7240FeederRecord;
using En = EnergyCounterRecord;

constexpr uint32_t U(int32_t v) { return uint32_t(v); }

// Registers: input 204.., feeder offsets 42.. (see the records' comments).
constexpr Quantity7240 kQuantities7240[] = {
    {"Total Current", [](const In& i, const InE&) { return i.totalCurrent; }, TrendForm::C2,
     [](const Fd& f, const En&) { return f.totalCurrent; }, TrendForm::C1},
    {"Total W", [](const In& i, const InE&) { return U(i.totalActivePower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.totalActivePower); }, TrendForm::D},
    {"Total VAR", [](const In& i, const InE&) { return U(i.totalReactivePower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.totalReactivePower); }, TrendForm::D},
    {"Total VA", [](const In& i, const InE&) { return U(i.totalApparentPower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.totalApparentPower); }, TrendForm::D},
    {"R volt", [](const In& i, const InE&) { return i.phaseR.phaseVoltage; }, TrendForm::C2,
     [](const Fd& f, const En&) { return f.phaseR.voltage; }, TrendForm::C2},
    {"R current", [](const In& i, const InE&) { return i.phaseR.current; }, TrendForm::C2,
     [](const Fd& f, const En&) { return f.phaseR.current; }, TrendForm::C2},
    {"R act Power", [](const In& i, const InE&) { return U(i.phaseR.activePower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.phaseR.activePower); }, TrendForm::D},
    {"R rac Power", [](const In& i, const InE&) { return U(i.phaseR.reactivePower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.phaseR.reactivePower); }, TrendForm::D},
    {"R rea cur", [](const In& i, const InE&) { return U(i.phaseR.apparentPower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.phaseR.apparentPower); }, TrendForm::D},
    {"S volt", [](const In& i, const InE&) { return i.phaseS.phaseVoltage; }, TrendForm::C2,
     [](const Fd& f, const En&) { return f.phaseS.voltage; }, TrendForm::C2},
    {"S current", [](const In& i, const InE&) { return i.phaseS.current; }, TrendForm::C2,
     [](const Fd& f, const En&) { return f.phaseS.current; }, TrendForm::C2},
    {"S act Power", [](const In& i, const InE&) { return U(i.phaseS.activePower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.phaseS.activePower); }, TrendForm::D},
    {"S rac Power", [](const In& i, const InE&) { return U(i.phaseS.reactivePower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.phaseS.reactivePower); }, TrendForm::D},
    {"S rea cur", [](const In& i, const InE&) { return U(i.phaseS.apparentPower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.phaseS.apparentPower); }, TrendForm::D},
    {"T volt", [](const In& i, const InE&) { return i.phaseT.phaseVoltage; }, TrendForm::C2,
     [](const Fd& f, const En&) { return f.phaseT.voltage; }, TrendForm::C2},
    {"T current", [](const In& i, const InE&) { return i.phaseT.current; }, TrendForm::C2,
     [](const Fd& f, const En&) { return f.phaseT.current; }, TrendForm::C2},
    {"T act Power", [](const In& i, const InE&) { return U(i.phaseT.activePower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.phaseT.activePower); }, TrendForm::D},
    {"T rac Power", [](const In& i, const InE&) { return U(i.phaseT.reactivePower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.phaseT.reactivePower); }, TrendForm::D},
    {"T rea cur", [](const In& i, const InE&) { return U(i.phaseT.apparentPower); }, TrendForm::D,
     [](const Fd& f, const En&) { return U(f.phaseT.apparentPower); }, TrendForm::D},
    // The counters hold tenths of a kWh and read in kWh, as on the status
    // pages and in the trend database.
    {"kwh sum", [](const In&, const InE& e) { return e.kwhTotal; }, TrendForm::T1,
     [](const Fd&, const En& e) { return e.kwhTotal; }, TrendForm::T1},
    {"kwh this", [](const In&, const InE& e) { return e.kwhThisMonth; }, TrendForm::T1,
     [](const Fd&, const En& e) { return e.kwhThisMonth; }, TrendForm::T1},
    {"kwh last", [](const In&, const InE& e) { return e.kwhLastMonth; }, TrendForm::T1,
     [](const Fd&, const En& e) { return e.kwhLastMonth; }, TrendForm::T1},
};

struct Quantity7460 {
  const char* text;
  uint32_t (*read)(const FeederRecord&, const EnergyCounterRecord&);
  TrendForm form;
};

using Fr = FeederRecord;

constexpr Quantity7460 kQuantities7460[] = {
    // The whole register after the wiring code, bit 15 included.
    {"TOTAL:a leakage current", [](const Fr& f, const En&) { return uint32_t(f.leakageCurrent); }, TrendForm::L1},
    {"TOTAL:current", [](const Fr& f, const En&) { return f.current; }, TrendForm::C2},
    {"TOTAL:W", [](const Fr& f, const En&) { return U(f.activePower); }, TrendForm::D},
    {"TOTAL:VAR", [](const Fr& f, const En&) { return U(f.reactivePower); }, TrendForm::D},
    {"TOTAL:VA", [](const Fr& f, const En&) { return U(f.apparentPower); }, TrendForm::D},
    {"V1", [](const Fr& f, const En&) { return f.phaseR.voltage; }, TrendForm::C2},
    {"I1", [](const Fr& f, const En&) { return f.phaseR.current; }, TrendForm::C2},
    {"W1", [](const Fr& f, const En&) { return U(f.phaseR.activePower); }, TrendForm::D},
    {"VAR1", [](const Fr& f, const En&) { return U(f.phaseR.reactivePower); }, TrendForm::D},
    {"VA1", [](const Fr& f, const En&) { return U(f.phaseR.apparentPower); }, TrendForm::D},
    {"V2", [](const Fr& f, const En&) { return f.phaseS.voltage; }, TrendForm::C2},
    {"I2", [](const Fr& f, const En&) { return f.phaseS.current; }, TrendForm::C2},
    {"W2", [](const Fr& f, const En&) { return U(f.phaseS.activePower); }, TrendForm::D},
    {"VAR2", [](const Fr& f, const En&) { return U(f.phaseS.reactivePower); }, TrendForm::D},
    {"VA2", [](const Fr& f, const En&) { return U(f.phaseS.apparentPower); }, TrendForm::D},
    {"V3", [](const Fr& f, const En&) { return f.phaseT.voltage; }, TrendForm::C2},
    {"I3", [](const Fr& f, const En&) { return f.phaseT.current; }, TrendForm::C2},
    {"W3", [](const Fr& f, const En&) { return U(f.phaseT.activePower); }, TrendForm::D},
    {"VAR3", [](const Fr& f, const En&) { return U(f.phaseT.reactivePower); }, TrendForm::D},
    {"VA3", [](const Fr& f, const En&) { return U(f.phaseT.apparentPower); }, TrendForm::D},
    {"KwhSum", [](const Fr&, const En& e) { return e.kwhTotal; }, TrendForm::T1},
    {"KwhThisMonth", [](const Fr&, const En& e) { return e.kwhThisMonth; }, TrendForm::T1},
    {"KwhLastMonth", [](const Fr&, const En& e) { return e.kwhLastMonth; }, TrendForm::T1},
};

constexpr int kQuantityCount7240 = int(std::size(kQuantities7240));
constexpr int kQuantityCount7460 = int(std::size(kQuantities7460));

constexpr auto MakeTexts7240() {
  std::array<const char*, kQuantityCount7240> t{};
  for (int i = 0; i < kQuantityCount7240; ++i) t[size_t(i)] = kQuantities7240[i].text;
  return t;
}
constexpr auto MakeTexts7460() {
  std::array<const char*, kQuantityCount7460> t{};
  for (int i = 0; i < kQuantityCount7460; ++i) t[size_t(i)] = kQuantities7460[i].text;
  return t;
}
constexpr auto kTexts7240 = MakeTexts7240();
constexpr auto kTexts7460 = MakeTexts7460();

}  // namespace

int TrendSpanPoints(int span) {
  return kTrendSpanPoints[size_t(span >= 0 && span < kTrendSpanCount ? span : kDefaultTrendSpan)];
}

int TrendFeederCount(TrendModel model) {
  return model == TrendModel::M7240 ? kMaxFeeders7240 : kMaxFeeders7460;
}

std::span<const char* const> TrendQuantityTexts(TrendModel model) {
  if (model == TrendModel::M7240) return kTexts7240;
  return kTexts7460;
}

int DefaultTrendQuantity(TrendModel model, int pane) {
  // 7240: "Total Current", "Total W", "Total VAR", "Total VA"; the 7460's
  // table has the leakage current first, so its totals start at 1.
  const int base = model == TrendModel::M7240 ? 0 : 1;
  return base + (pane >= 1 && pane <= kTrendPanes ? pane - 1 : 0);
}

TrendSelection DefaultTrendSelection() {
  TrendSelection s;
  for (int i = 0; i < 10; ++i) s.feeders[size_t(i)] = 1;
  return s;
}

int CountSelected(TrendModel model, const TrendSelection& selection) {
  int n = model == TrendModel::M7240 && selection.input == 1 ? 1 : 0;
  const int feeders = TrendFeederCount(model);
  for (int i = 0; i < feeders; ++i) n += selection.feeders[size_t(i)] == 1 ? 1 : 0;
  return n;
}

TrendSources SourcesOf(TrendModel model, const TrendSelection& selection) {
  TrendSources out;
  if (model == TrendModel::M7240 && selection.input == 1) out.source[size_t(out.count++)] = 0;
  const int feeders = TrendFeederCount(model);
  for (int i = 0; i < feeders && out.count < kTrendSeries; ++i)
    if (selection.feeders[size_t(i)] == 1) out.source[size_t(out.count++)] = i + 1;
  return out;
}

std::array<std::string, kTrendSeries> TrendSeriesNames(TrendModel model, const TrendSelection& selection) {
  std::array<std::string, kTrendSeries> names;
  const TrendSources sources = SourcesOf(model, selection);
  for (int s = 0; s < kTrendSeries; ++s) {
    if (s >= sources.count) {
      names[size_t(s)] = "Spare";
    } else if (sources.source[size_t(s)] == 0) {
      names[size_t(s)] = "INPUT";
    } else {
      names[size_t(s)] = std::to_string(sources.source[size_t(s)]) + " Feeder";
    }
  }
  return names;
}

std::string FormatTrendReading(TrendForm form, uint32_t reading) {
  switch (form) {
    case TrendForm::C2: return FormatFixed(double(reading) / 100.0, 2);
    case TrendForm::C1: return FormatFixed(double(reading) / 100.0, 1);
    case TrendForm::T1: return FormatFixed(double(reading) / 10.0, 1);
    case TrendForm::L1: return FormatFixed(double(reading & 0xFFFFu) / 10.0, 1);
    case TrendForm::D: return std::to_string(int32_t(reading));
  }
  return {};
}

std::string TrendQuantityText(TrendModel model, const RegisterImage& image, int quantity, int source) {
  if (model == TrendModel::M7240) {
    if (quantity < 0 || quantity >= kQuantityCount7240 || source < 0 || source > kMaxFeeders7240) return {};
    const Quantity7240& q = kQuantities7240[quantity];
    if (source == 0) {
      const Meter7240InputRecord in = DecodeMeter7240Input(image);
      const Meter7240InputEnergyRecord energy = DecodeMeter7240InputEnergy(image);
      return FormatTrendReading(q.inputForm, q.input(in, energy));
    }
    const Meter7240FeederRecord fd = DecodeMeter7240Feeder(image, Meter7240FeederRegister(source - 1));
    const EnergyCounterRecord energy = DecodeEnergyCounterRecord(image, EnergyCounterRegister7240(source - 1));
    return FormatTrendReading(q.feederForm, q.feeder(fd, energy));
  }
  if (quantity < 0 || quantity >= kQuantityCount7460 || source < 1 || source > kMaxFeeders7460) return {};
  const Quantity7460& q = kQuantities7460[quantity];
  const FeederRecord fd = DecodeFeederRecord(image, FeederRecordRegister(source - 1));
  const EnergyCounterRecord energy = DecodeEnergyCounterRecord(image, EnergyCounterRegister7460(source - 1));
  return FormatTrendReading(q.form, q.read(fd, energy));
}

bool TrendSourceLive(TrendModel model, const RegisterImage& image, int source) {
  if (model == TrendModel::M7240) {
    if (source == 0)
      return image.Live(Meter7240InputRecord::kFirstRegister, Meter7240InputRecord::kRegisters) &&
             image.Live(Meter7240InputEnergyRecord::kFirstRegister, Meter7240InputEnergyRecord::kRegisters);
    return source >= 1 && source <= kMaxFeeders7240 &&
           image.Live(Meter7240FeederRegister(source - 1), Meter7240FeederRecord::kRegisters) &&
           image.Live(EnergyCounterRegister7240(source - 1), EnergyCounterRecord::kRegisters);
  }
  return source >= 1 && source <= kMaxFeeders7460 &&
         image.Live(FeederRecordRegister(source - 1), FeederRecord::kRegisters) &&
         image.Live(EnergyCounterRegister7460(source - 1), EnergyCounterRecord::kRegisters);
}

TrendSample SampleTrend(TrendModel model, const RegisterImage& image, int quantity,
                        const TrendSelection& selection) {
  TrendSample sample;
  const TrendSources sources = SourcesOf(model, selection);
  sample.count = sources.count;
  for (int s = 0; s < sources.count; ++s) {
    const int source = sources.source[size_t(s)];
    // Looked at before the words are: what is then read is the reply that
    // made them live, or a later one.
    if (!TrendSourceLive(model, image, source)) {
      sample.values[size_t(s)] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    std::string text = TrendQuantityText(model, image, quantity, source);
    sample.values[size_t(s)] = text.empty() ? 0.0 : ParseDoublePrefix(text);
    sample.texts[size_t(s)] = std::move(text);
  }
  return sample;
}

}  // namespace kdw::trend
