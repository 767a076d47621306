#include "views/meter_status/status_all_7240_model.h"

#include <array>
#include <initializer_list>


namespace kdw::meter_status {

const char* SystemWiringText7240(uint16_t word) {
  static constexpr const char* kTexts[] = {"3P4W", "3P3W", "1P3W"};
  return word < std::size(kTexts) ? kTexts[word] : "not used";
}

const char* FeederWiringText7240(uint16_t code) {
  static constexpr const char* kTexts[] = {"not used",  "1P R",      "1P S", "1P T",
                                           "3P3W(2CT)", "3P4W",      "ZCT",  "3P3W(3CT)",
                                           "1P3W(2CT)", "ZCT A",     "ZCT B", "ZCT C"};
  return code < std::size(kTexts) ? kTexts[code] : kTexts[0];
}

namespace {

// ---- layouts ----------------------------------------------------------------

struct ColourRange {
  int first;
  int last;
  Colour colour;
};

std::vector<Colour> Colours(int columns, std::initializer_list<ColourRange> ranges) {
  std::vector<Colour> c(size_t(columns), kGrey);
  c[0] = kNumberColour;
  for (const ColourRange& r : ranges)
    for (int i = r.first; i <= r.last && i < columns; ++i) c[size_t(i)] = r.colour;
  return c;
}

std::vector<const char*> Headings(std::initializer_list<std::initializer_list<const char*>> parts) {
  std::vector<const char*> h;
  for (const auto& part : parts) h.insert(h.end(), part.begin(), part.end());
  return h;
}

// The eleven columns of one phase of the input, and the nine of a feeder.
constexpr std::initializer_list<const char*> kInputPhaseHeadings = {
    "Vp", "V Line", "I", "W", "VAR", "VA", "V Unbalance", "A Unbalance", "Phase", "PF", "Power THD"};
constexpr std::initializer_list<const char*> kFeederPhaseHeadings = {
    "V", "A", "W", "VAR", "VA", "A Unbal", "Phase", "PF", "THD"};
constexpr std::initializer_list<const char*> kCounterHeadings = {"Sum", "This", "Last"};

GridLayout SystemGrid(std::vector<const char*> headings, std::vector<ColumnGroup> groups,
                      std::initializer_list<ColourRange> colours) {
  GridLayout g;
  g.rows = 2;
  const int columns = int(headings.size());
  g.headings = std::move(headings);
  g.groups = std::move(groups);
  g.colours = Colours(columns, colours);
  return g;
}

GridLayout FeederGrid(std::vector<const char*> headings, std::vector<ColumnGroup> groups,
                      std::initializer_list<ColourRange> colours) {
  GridLayout g = SystemGrid(std::move(headings), std::move(groups), colours);
  g.rows = kFeeders7240 + 1;
  return g;
}

PageLayout7240 PhaseLayout(Page7240 page, const char* caption, int timerId, Colour colour) {
  return {page, caption, timerId, false,
          SystemGrid(Headings({{"NUM", "Wire"}, kInputPhaseHeadings}), {}, {{2, 12, colour}}),
          FeederGrid(Headings({{"NUM", "Wire"}, kFeederPhaseHeadings}), {}, {{2, 10, colour}})};
}

std::array<PageLayout7240, 7> MakeLayouts() {
  return {{
      {Page7240::All, "Status All    ", 9411, true,
       SystemGrid(Headings({{"NUM", "Wire", "A", "W", "VAR", "VA", "PF", "V Unbal", "A Unbal",
                             "THD", "In", "Forecast W", "Standard W", "Now      W", "Max W", "Sum",
                             "Yesterday", "Today", "This", "Last"},
                            kCounterHeadings, kCounterHeadings, kInputPhaseHeadings,
                            kInputPhaseHeadings, kInputPhaseHeadings}),
                  {{2, 10, "Total"}, {11, 14, "Demand"}, {15, 19, "KWH"}, {20, 22, "KVARh"},
                   {23, 25, "KVAh"}, {26, 36, "R"}, {37, 47, "S"}, {48, 58, "T"}},
                  {{26, 36, kRColour}, {37, 47, kSColour}, {48, 58, kTColour}}),
       FeederGrid(Headings({{"NUM", "Wire", "A", "W", "VAR", "VA", "PF", "A Unbal", "THD", "In"},
                            kCounterHeadings, kCounterHeadings, kCounterHeadings,
                            kFeederPhaseHeadings, kFeederPhaseHeadings, kFeederPhaseHeadings}),
                  {{2, 9, "Total"}, {10, 12, "KWH"}, {13, 15, "KVARh"}, {16, 18, "KVAh"},
                   {19, 27, "R"}, {28, 36, "S"}, {37, 45, "T"}},
                  {{19, 27, kRColour}, {28, 36, kSColour}, {37, 45, kTColour}})},
      {Page7240::Simple, "Status Simple ", 9412, true,
       SystemGrid(Headings({{"NUM", "Wire", "A", "W", "PF", "THD"}, kCounterHeadings,
                            {"V", "A", "W", "PF", "THD"}, {"V", "A", "W", "PF", "THD"},
                            {"V", "A", "W", "PF", "THD"}}),
                  {{2, 5, "Total"}, {6, 8, "KWH"}, {9, 13, "R"}, {14, 18, "S"}, {19, 23, "T"}},
                  {{9, 13, kRColour}, {14, 18, kSColour}, {19, 23, kTColour}}),
       FeederGrid(Headings({{"NUM", "Wire", "A", "W", "PF", "THD"}, kCounterHeadings,
                            {"V", "A", "W", "PF", "THD"}, {"V", "A", "W", "PF", "THD"},
                            {"V", "A", "W", "PF", "THD"}}),
                  {{2, 5, "Total"}, {6, 8, "KWH"}, {9, 13, "R"}, {14, 18, "S"}, {19, 23, "T"}},
                  {{9, 13, kRColour}, {14, 18, kSColour}, {19, 23, kTColour}})},
      {Page7240::Total, "Status Total  ", 9413, false,
       SystemGrid(Headings({{"NUM", "Wire", "A", "W", "VAR", "VA", "PF", "V Unbal", "A Unbal",
                             "THD", "In"}}),
                  {}, {}),
       FeederGrid(Headings({{"NUM", "Wire", "A", "W", "VAR", "VA", "PF", "A Unbal", "THD", "In"}}),
                  {}, {})},
      PhaseLayout(Page7240::R, "Status R      ", 9414, kRColour),
      PhaseLayout(Page7240::S, "Status S      ", 9415, kSColour),
      PhaseLayout(Page7240::T, "Status T      ", 9416, kTColour),
      {Page7240::SimpleData, "Simple Data   ", 9412, true,
       SystemGrid(Headings({{"NUM", "Wire", "A", "W", "VAR", "VA", "PF", "V Unbal", "A Unbal",
                             "THD", "In"},
                            kInputPhaseHeadings, kInputPhaseHeadings, kInputPhaseHeadings}),
                  {{2, 10, "Total"}, {11, 21, "R"}, {22, 32, "S"}, {33, 43, "T"}},
                  {{1, 10, kSColour}, {22, 32, kRColour}, {33, 43, kTColour}}),
       FeederGrid(Headings({{"NUM", "Wire", "A", "W", "VAR", "VA", "PF", "A Unbal", "THD", "In"},
                            {"A", "W", "Phase", "PF", "THD"}, {"A", "W", "Phase", "PF", "THD"},
                            {"A", "W", "Phase", "PF", "THD"}}),
                  {{2, 9, "Total"}, {10, 14, "R"}, {15, 19, "S"}, {20, 24, "T"}},
                  {{1, 9, kSColour}, {15, 19, kRColour}, {20, 24, kTColour}})},
  }};
}

// ---- row texts --------------------------------------------------------------

using Row = RowWriter;
namespace R = reading7240;

// Vp, V Line, I, W, VAR, VA, V Unbalance, A Unbalance, Phase, PF, Power THD.
void InputPhase(Row& row, const Meter7240InputPhase& p) {
  row.Value(R::kVoltage, p.phaseVoltage);
  row.Value(R::kVoltage, p.lineVoltage);
  row.Value(R::kCurrent, p.current);
  row.Signed(R::kPower, p.activePower);
  row.Signed(R::kPower, p.reactivePower);
  row.Signed(R::kPower, p.apparentPower);
  row.Value(R::kUnbalance, p.voltageUnbalance);
  row.Value(R::kUnbalance, p.currentUnbalance);
  row.Value(R::kPhaseAngle, p.phaseAngle);
  row.Signed16(R::kPowerFactor, p.powerFactor);
  row.Value(R::kThd, p.thd);
}

// V, A, W, VAR, VA, A Unbal, Phase, PF, THD.
void FeederPhase(Row& row, const Meter7240FeederPhase& p) {
  row.Value(R::kVoltage, p.voltage);
  row.Value(R::kCurrent, p.current);
  row.Signed(R::kPower, p.activePower);
  row.Signed(R::kPower, p.reactivePower);
  row.Signed(R::kPower, p.apparentPower);
  row.Value(R::kUnbalance, p.currentUnbalance);
  row.Value(R::kPhaseAngle, p.phaseAngle);
  row.Signed16(R::kPowerFactor, p.powerFactor);
  row.Value(R::kThd, p.thd);
}

// A, W, VAR, VA of a total.
void TotalPowers(Row& row, uint32_t current, int32_t w, int32_t var, int32_t va) {
  row.Value(R::kCurrent, current);
  row.Signed(R::kPower, w);
  row.Signed(R::kPower, var);
  row.Signed(R::kPower, va);
}

// The input's totals: A, W, VAR, VA, PF, V Unbal, A Unbal, THD, In.
void InputTotals(Row& row, const Meter7240InputRecord& r) {
  TotalPowers(row, r.totalCurrent, r.totalActivePower, r.totalReactivePower,
              r.totalApparentPower);
  row.Signed16(R::kPowerFactor, r.powerFactor);
  row.Value(R::kUnbalance, r.voltageUnbalance);
  row.Value(R::kUnbalance, r.currentUnbalance);
  row.Value(R::kThd, r.thd);
  row.Value(R::kInputLeakage, r.leakageCurrent);
}

// A feeder's totals: A, W, VAR, VA, PF, A Unbal, THD, In.
void FeederTotals(Row& row, const Meter7240FeederRecord& f) {
  TotalPowers(row, f.totalCurrent, f.totalActivePower, f.totalReactivePower,
              f.totalApparentPower);
  row.Signed16(R::kPowerFactor, f.powerFactor);
  row.Value(R::kUnbalance, f.currentUnbalance);
  row.Value(R::kThd, f.thd);
  row.Value(R::kFeederLeakage, f.leakageCurrent);
}

// The simple page's five columns of a phase: V, A, W, PF, THD.
void SimpleInputPhase(Row& row, const Meter7240InputPhase& p) {
  row.Value(R::kVoltage, p.phaseVoltage);
  row.Value(R::kCurrent, p.current);
  row.Signed(R::kPower, p.activePower);
  row.Signed16(R::kPowerFactor, p.powerFactor);
  row.Value(R::kThd, p.thd);
}
void SimpleFeederPhase(Row& row, const Meter7240FeederPhase& p) {
  row.Value(R::kVoltage, p.voltage);
  row.Value(R::kCurrent, p.current);
  row.Signed(R::kPower, p.activePower);
  row.Signed16(R::kPowerFactor, p.powerFactor);
  row.Value(R::kThd, p.thd);
}

// The simple-data feeder's five columns of a phase: A, W, Phase, PF, THD.
void SimpleDataPhaseCells(Row& row, const SimpleDataPhase& p, bool withThd) {
  row.Value(R::kCurrent, p.current);
  row.Signed(R::kPower, p.activePower);
  row.Value(R::kPhaseAngle, p.phaseAngle);
  row.Signed16(R::kPowerFactor, p.powerFactor);
  if (withThd) row.Value(R::kThd, p.thd);
}

const Meter7240InputPhase& InputPhaseOf(const Meter7240InputRecord& r, Page7240 page) {
  return page == Page7240::R ? r.phaseR : page == Page7240::S ? r.phaseS : r.phaseT;
}
const Meter7240FeederPhase& FeederPhaseOf(const Meter7240FeederRecord& r, Page7240 page) {
  return page == Page7240::R ? r.phaseR : page == Page7240::S ? r.phaseS : r.phaseT;
}

}  // namespace

const PageLayout7240& Layout7240(Page7240 page) {
  static const std::array<PageLayout7240, 7> layouts = MakeLayouts();
  return layouts[size_t(page)];
}

std::vector<Page7240> Pages7240(int viewMode) {
  std::vector<Page7240> pages = {Page7240::All, Page7240::Simple, Page7240::Total,
                                 Page7240::R,   Page7240::S,      Page7240::T};
  if (viewMode == 1) pages.push_back(Page7240::SimpleData);
  return pages;
}

Input7240 ReadInput7240(const RegisterImage& image) {
  Input7240 in;
  in.systemWiring = image.Get(kMainSettings7240);
  in.input = DecodeMeter7240Input(image);
  in.counters = DecodeMeter7240InputEnergy(image);
  in.simple = DecodeSimpleDataSystem(image);
  return in;
}

void SystemRowTexts(Page7240 page, const Input7240& in, RowTexts& out) {
  Row row(out, Layout7240(page).system.Columns());
  const Meter7240InputRecord& r = in.input;
  row.Text("Input");
  row.Text(SystemWiringText7240(in.systemWiring));
  switch (page) {
    case Page7240::All:
      InputTotals(row, r);
      for (int32_t w : {r.forecastPower, r.standardPower, r.presentPower, r.maximumPower})
        row.Signed(R::kPower, w);
      for (uint32_t c : in.counters.Values()) row.Counter(c);
      InputPhase(row, r.phaseR);
      InputPhase(row, r.phaseS);
      InputPhase(row, r.phaseT);
      break;
    case Page7240::Simple:
      row.Value(R::kCurrent, r.totalCurrent);
      row.Signed(R::kPower, r.totalActivePower);
      row.Signed16(R::kPowerFactor, r.powerFactor);
      row.Value(R::kThd, r.thd);
      row.Counter(in.counters.kwhTotal);
      row.Counter(in.counters.kwhThisMonth);
      row.Counter(in.counters.kwhLastMonth);
      SimpleInputPhase(row, r.phaseR);
      SimpleInputPhase(row, r.phaseS);
      SimpleInputPhase(row, r.phaseT);
      break;
    case Page7240::Total:
      InputTotals(row, r);
      break;
    case Page7240::R:
    case Page7240::S:
    case Page7240::T:
      InputPhase(row, InputPhaseOf(r, page));
      break;
    case Page7240::SimpleData: {
      const SimpleDataSystemRecord& s = in.simple;
      TotalPowers(row, s.totalCurrent, s.totalActivePower, s.totalReactivePower,
                  s.totalApparentPower);
      row.Signed16(R::kPowerFactor, s.powerFactor);
      row.Value(R::kUnbalance, s.voltageUnbalance);
      row.Value(R::kUnbalance, s.currentUnbalance);
      row.Value(R::kThd, s.thd);
      row.Value(R::kInputLeakage, s.leakageCurrent);
      InputPhase(row, s.phaseR);
      InputPhase(row, s.phaseS);
      InputPhase(row, s.phaseT);
      break;
    }
  }
}

void FeederRowTexts(Page7240 page, const RegisterImage& image, int feeder, RowTexts& out) {
  Row row(out, Layout7240(page).feeder.Columns());
  if (feeder < 0 || feeder >= kFeeders7240) {
    for (std::string& s : out) s.clear();
    return;
  }
  row.Text(("#" + std::to_string(feeder + 1)).c_str());

  if (page == Page7240::SimpleData) {
    // The simple-data block carries its own wiring code; its T phase has no
    // THD of its own (the register after the T phase's power factor is the
    // next feeder's wiring code), so that cell stays empty.
    const SimpleDataFeederRecord f = DecodeSimpleDataFeeder(image, SimpleDataFeederRegister(feeder));
    row.Text(FeederWiringText7240(f.wiringCode));
    TotalPowers(row, f.current, f.activePower, f.reactivePower, f.apparentPower);
    row.Signed16(R::kPowerFactor, f.powerFactor);
    row.Value(R::kUnbalance, f.currentUnbalance);
    row.Value(R::kThd, f.thd);
    row.Value(R::kFeederLeakage, f.leakageCurrent);
    SimpleDataPhaseCells(row, f.phaseR, true);
    SimpleDataPhaseCells(row, f.phaseS, true);
    SimpleDataPhaseCells(row, f.phaseT, false);
    row.Text("");
    return;
  }

  row.Text(FeederWiringText7240(image.Get(FeederSettingsRegister7240(feeder))));
  const Meter7240FeederRecord f = DecodeMeter7240Feeder(image, Meter7240FeederRegister(feeder));
  switch (page) {
    case Page7240::All: {
      FeederTotals(row, f);
      const EnergyCounterRecord c =
          DecodeEnergyCounterRecord(image, EnergyCounterRegister7240(feeder));
      for (uint32_t v : c.Values()) row.Counter(v);
      FeederPhase(row, f.phaseR);
      FeederPhase(row, f.phaseS);
      FeederPhase(row, f.phaseT);
      break;
    }
    case Page7240::Simple: {
      row.Value(R::kCurrent, f.totalCurrent);
      row.Signed(R::kPower, f.totalActivePower);
      row.Signed16(R::kPowerFactor, f.powerFactor);
      row.Value(R::kThd, f.thd);
      const EnergyCounterRecord c =
          DecodeEnergyCounterRecord(image, EnergyCounterRegister7240(feeder));
      row.Counter(c.kwhTotal);
      row.Counter(c.kwhThisMonth);
      row.Counter(c.kwhLastMonth);
      SimpleFeederPhase(row, f.phaseR);
      SimpleFeederPhase(row, f.phaseS);
      SimpleFeederPhase(row, f.phaseT);
      break;
    }
    case Page7240::Total:
      FeederTotals(row, f);
      break;
    case Page7240::R:
    case Page7240::S:
    case Page7240::T:
      FeederPhase(row, FeederPhaseOf(f, page));
      break;
    case Page7240::SimpleData:
      break;
  }
}

}  // namespace kdw::meter_status
