#include "views/meter_status/status_all_7460_model.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kdw::meter_status {

int FeederLimit(MeterModel model) { return model == MeterModel::M7460 ? kFeeders7460 : kFeeders7472; }

namespace {

// ---- layouts ----------------------------------------------------------------

constexpr Colour kPhaseColours[3] = {kRColour, kSColour, kTColour};
constexpr const char* kPhaseCaptions[3] = {"R", "S", "T"};
constexpr const char* kCounterCaptions[3] = {"KWH", "KVARh", "KVAh"};

struct Column {
  const char* heading;
  Field field;
  uint8_t index = 0;
};

bool IsPhaseField(Field f) { return f >= Field::PhaseVoltage; }

// The group a column belongs to on the pages with column groups.
const char* GroupOf(const Column& c) {
  if (c.field == Field::Number || c.field == Field::Wire) return nullptr;
  if (c.field == Field::Counter) return kCounterCaptions[c.index / 3];
  if (IsPhaseField(c.field)) return kPhaseCaptions[c.index];
  return "Total";
}

Colour ColourOf(const Column& c) {
  if (c.field == Field::Number) return kNumberColour;
  if (IsPhaseField(c.field)) return kPhaseColours[c.index];
  return kGrey;
}

// The text written into row 1 to size the columns before the first refresh.
const char* SampleOf(Page7460 page, const Column& c) {
  switch (c.field) {
    case Field::Number: return nullptr;
    case Field::Wire: return "3P3W(3CT)";
    case Field::Breaker:
    case Field::DigitalInput:
    case Field::Communication: return page == Page7460::All ? "OFF" : "0";
    case Field::Counter: return "0000000000.00";
    case Field::PhaseAngle:
      return page == Page7460::All && c.index == 0 ? "000000.00" : "00000.00";
    default: return "00000.00";
  }
}

// Number, wiring and the feeder's totals: the first columns of the All and
// Total pages.
std::vector<Column> TotalColumns(MeterModel model) {
  std::vector<Column> c = {{"NUM", Field::Number},
                           {"Wire", Field::Wire},
                           {"A", Field::Current},
                           {"W", Field::ActivePower},
                           {"VAR", Field::ReactivePower},
                           {"VA", Field::ApparentPower},
                           {"PF", Field::PowerFactor},
                           {"A Unbal", Field::CurrentUnbalance},
                           {"THD", Field::Thd}};
  if (model == MeterModel::M7460) {
    c.insert(c.end(), {{"In", Field::Leakage7460},
                       {"CB", Field::Breaker},
                       {"DI state", Field::DigitalInput},
                       {"COM state", Field::Communication}});
  } else {
    c.push_back({"In", Field::Leakage7472});
  }
  return c;
}

void AddCounters(std::vector<Column>& c, int first, int count) {
  static constexpr const char* kHeadings[3] = {"Sum", "This", "Last"};
  for (int i = first; i < first + count; ++i) c.push_back({kHeadings[i % 3], Field::Counter, uint8_t(i)});
}

void AddPhase(std::vector<Column>& c, int phase) {
  const auto p = uint8_t(phase);
  c.insert(c.end(), {{"V", Field::PhaseVoltage, p},
                     {"A", Field::PhaseCurrent, p},
                     {"W", Field::PhaseActivePower, p},
                     {"VAR", Field::PhaseReactivePower, p},
                     {"VA", Field::PhaseApparentPower, p},
                     {"V Unbal", Field::PhaseVoltageUnbalance, p},
                     {"A Unbal", Field::PhaseCurrentUnbalance, p},
                     {"Phase", Field::PhaseAngle, p},
                     {"PF", Field::PhasePowerFactor, p},
                     {"THD", Field::PhaseThd, p}});
}

void AddSimplePhase(std::vector<Column>& c, int phase) {
  const auto p = uint8_t(phase);
  c.insert(c.end(), {{"V", Field::PhaseVoltage, p},
                     {"A", Field::PhaseCurrent, p},
                     {"W", Field::PhaseActivePower, p},
                     {"PF", Field::PhasePowerFactor, p},
                     {"THD", Field::PhaseThd, p}});
}

std::vector<Column> ColumnsOf(MeterModel model, Page7460 page) {
  std::vector<Column> c;
  switch (page) {
    case Page7460::All:
      c = TotalColumns(model);
      AddCounters(c, 0, 9);
      for (int p = 0; p < 3; ++p) AddPhase(c, p);
      break;
    case Page7460::Simple:
      c = {{"NUM", Field::Number}, {"Wire", Field::Wire},         {"A", Field::Current},
           {"W", Field::ActivePower}, {"PF", Field::PowerFactor}, {"THD", Field::Thd}};
      AddCounters(c, 0, 3);
      for (int p = 0; p < 3; ++p) AddSimplePhase(c, p);
      break;
    case Page7460::Total:
      c = TotalColumns(model);
      break;
    case Page7460::R:
    case Page7460::S:
    case Page7460::T:
      c = {{"NUM", Field::Number}};
      AddPhase(c, int(page) - int(Page7460::R));
      break;
    case Page7460::MinMax:
      break;
  }
  return c;
}

struct PageInfo {
  const char* caption;
  int timerId;
  bool grouped;   // column groups over a tall heading row
};
constexpr std::array<PageInfo, 7> kPages = {{
    {"Status All    ", 9411, true},
    {"Status Simple ", 9412, true},
    {"Status Total  ", 9413, false},
    {"Status R      ", 9414, false},
    {"Status S      ", 9415, false},
    {"Status T      ", 9416, false},
    {"Status Min Max", 9418, true},
}};

PageLayout7460 FeederPageLayout(MeterModel model, Page7460 page) {
  const PageInfo& info = kPages[size_t(page)];
  PageLayout7460 l{page, info.caption, info.timerId, {}, {}};
  l.grid.rows = FeederLimit(model) + 1;
  const std::vector<Column> columns = ColumnsOf(model, page);
  for (const Column& c : columns) {
    const int col = int(l.columns.size());
    l.columns.push_back({c.field, c.index});
    l.grid.headings.push_back(c.heading);
    l.grid.colours.push_back(ColourOf(c));
    l.grid.sample.push_back(SampleOf(page, c));
    if (c.field == Field::Leakage7460) l.alarmColumn = col;
    if (c.field == Field::Counter) l.readsCounters = true;
    if (c.field == Field::Breaker || c.field == Field::DigitalInput || c.field == Field::Communication)
      l.readsStateWords = true;
    const char* group = info.grouped ? GroupOf(c) : nullptr;
    if (group == nullptr) continue;
    if (!l.grid.groups.empty() && std::string_view(l.grid.groups.back().caption) == group &&
        l.grid.groups.back().last == col - 1)
      l.grid.groups.back().last = col;
    else
      l.grid.groups.push_back({col, col, group});
  }
  return l;
}

PageLayout7460 MinMaxLayout() {
  const PageInfo& info = kPages[size_t(Page7460::MinMax)];
  PageLayout7460 l{Page7460::MinMax, info.caption, info.timerId, {}, {}};
  GridLayout& g = l.grid;
  g.rows = kMinMaxRows;
  g.headings = {"Name", "Value", "Name", "Value", "Name", "Value", "          ",
                "Name", "Value", "Name", "Value", "Name", "Value"};
  constexpr Colour kPresentName = Rgb(184, 218, 250), kPresentValue = Rgb(218, 236, 252);
  constexpr Colour kLastName = Rgb(255, 236, 170), kLastValue = Rgb(255, 243, 202);
  g.colours = {kPresentName, kPresentValue, kPresentName, kPresentValue, kPresentName,
               kPresentValue, kWhite,       kLastName,    kLastValue,    kLastName,
               kLastValue,    kLastName,    kLastValue};
  constexpr const char* kValue = "0000000.00";
  g.sample = {nullptr, kValue, nullptr, kValue, nullptr, kValue, "            ",
              nullptr, kValue, nullptr, kValue, nullptr, kValue};
  g.groups = {{0, 3, "Present Interval :    Voltage"},
              {4, 5, " : Temp"},
              {7, 10, "Last Interval :    Voltage"},
              {11, 12, " : Temp"}};
  g.wholeRowSelection = false;
  g.ownFixedColour = true;
  g.fixedColour = Rgb(255, 201, 14);
  return l;
}

const FeederPhase& PhaseOf(const FeederRecord& r, int phase) {
  return phase == 0 ? r.phaseR : phase == 1 ? r.phaseS : r.phaseT;
}

const char* Bit(bool on) { return on ? "1" : "0"; }

}  // namespace

const PageLayout7460& Layout7460(MeterModel model, Page7460 page) {
  static const auto layouts = [] {
    std::array<std::array<PageLayout7460, 7>, 2> t;
    for (MeterModel m : {MeterModel::M7460, MeterModel::M7472})
      for (Page7460 p : Pages7460())
        t[size_t(m)][size_t(p)] = p == Page7460::MinMax ? MinMaxLayout() : FeederPageLayout(m, p);
    return t;
  }();
  return layouts[size_t(model)][size_t(page)];
}

const std::vector<Page7460>& Pages7460() {
  static const std::vector<Page7460> pages = {Page7460::All, Page7460::Simple, Page7460::Total,
                                              Page7460::R,   Page7460::S,      Page7460::T,
                                              Page7460::MinMax};
  return pages;
}

FeederRowInput ReadFeederRow(const PageLayout7460& layout, const RegisterImage& image,
                             const FeederStateWords& states, int feeder) {
  FeederRowInput in;
  in.record = DecodeFeederRecord(image, FeederRecordRegister(feeder));
  if (layout.readsCounters)
    in.counters = DecodeEnergyCounterRecord(image, EnergyCounterRegister7460(feeder));
  if (layout.readsStateWords) in.stateWord = states.Of(feeder);
  return in;
}

bool FeederRowTexts(const PageLayout7460& layout, int feeder, const FeederRowInput& in,
                    RowTexts& out) {
  RowWriter row(out, int(layout.columns.size()));
  if (feeder < 0 || feeder >= layout.Feeders()) {
    row.Clear();
    return false;
  }
  const FeederRecord& r = in.record;
  const std::array<uint32_t, 9> counters = in.counters.Values();
  for (const FeederColumn& c : layout.columns) {
    const FeederPhase& p = PhaseOf(r, c.index);
    switch (c.field) {
      case Field::Number: row.Text("#" + std::to_string(feeder + 1)); break;
      case Field::Wire: row.Text(FeederWiringText(r.wiringCode)); break;
      case Field::Current: row.Value(Format::U2, r.current); break;
      case Field::ActivePower: row.Signed(Format::I, r.activePower); break;
      case Field::ReactivePower: row.Signed(Format::I, r.reactivePower); break;
      case Field::ApparentPower: row.Signed(Format::I, r.apparentPower); break;
      case Field::PowerFactor: row.Signed16(Format::S2, r.powerFactor); break;
      case Field::CurrentUnbalance: row.Value(Format::U2, r.currentUnbalance); break;
      case Field::Thd: row.Value(Format::U2, r.thd); break;
      case Field::Leakage7460: row.Value(Format::U1, r.LeakageValue7460()); break;
      case Field::Leakage7472: row.Value(Format::U1, r.leakageCurrent); break;
      case Field::Breaker: row.Text(Bit(FeederStateWords::Breaker(in.stateWord))); break;
      case Field::DigitalInput: row.Text(Bit(FeederStateWords::DigitalInput(in.stateWord))); break;
      case Field::Communication: row.Text(Bit(FeederStateWords::Communication(in.stateWord))); break;
      case Field::Counter: row.Value(Format::E10, counters[c.index % 9]); break;
      case Field::PhaseVoltage: row.Value(Format::U2, p.voltage); break;
      case Field::PhaseCurrent: row.Value(Format::U2, p.current); break;
      case Field::PhaseActivePower: row.Signed(Format::I, p.activePower); break;
      case Field::PhaseReactivePower: row.Signed(Format::I, p.reactivePower); break;
      case Field::PhaseApparentPower: row.Signed(Format::I, p.apparentPower); break;
      case Field::PhaseVoltageUnbalance: row.Value(Format::U2, p.voltageUnbalance); break;
      case Field::PhaseCurrentUnbalance: row.Value(Format::U2, p.currentUnbalance); break;
      case Field::PhaseAngle: row.Value(Format::U2, p.phaseAngle); break;
      case Field::PhasePowerFactor: row.Signed16(Format::S2, p.powerFactor); break;
      case Field::PhaseThd: row.Value(Format::U2, p.thd); break;
    }
  }
  return layout.alarmColumn >= 0 && r.LeakageAlarm7460();
}

bool FeederRowTexts(const PageLayout7460& layout, const RegisterImage& image,
                    const FeederStateWords& states, int feeder, RowTexts& out) {
  if (feeder < 0 || feeder >= layout.Feeders()) return FeederRowTexts(layout, feeder, {}, out);
  return FeederRowTexts(layout, feeder, ReadFeederRow(layout, image, states, feeder), out);
}

// ---- Min Max page -----------------------------------------------------------

bool IsMinMaxValueCell(int row, int column) {
  if (row < 1 || row > 9) return false;
  switch (column) {
    case 1: case 3: case 8: case 10: return true;
    case 5: case 12: return row <= 3;
    default: return false;
  }
}

void MinMaxRowTexts(const MinMaxRecord& record, int row, RowTexts& out) {
  RowWriter w(out, kMinMaxColumns);
  if (row < 1 || row > 9) {
    w.Clear();
    return;
  }
  static constexpr const char* kPhaseLabels[9] = {
      "V1 Average  ", "V1 Min", "V1 Max", "V2 Average  ", "V2 Min",
      "V2 Max",       "V3 Average  ", "V3 Min", "V3 Max"};
  static constexpr const char* kLineLabels[9] = {
      "V1-2 Average  ", "V1-2 Min", "V1-2 Max", "V2-3 Average  ", "V2-3 Min",
      "V2-3 Max",       "V3-1 Average  ", "V3-1 Min", "V3-1 Max"};
  static constexpr const char* kPresentTemperatureLabels[3] = {"Average    ", "Min", "Max"};
  static constexpr const char* kLastTemperatureLabels[3] = {"Average   ", "Min", "Max"};

  const int i = row - 1;
  auto voltage = [i](const std::array<MinMaxTriple, 3>& triples) {
    const MinMaxTriple& t = triples[size_t(i / 3)];
    return FormatValue(Format::U2, i % 3 == 0 ? t.average : i % 3 == 1 ? t.minimum : t.maximum);
  };
  auto temperature = [i](const MinMaxInterval& v) -> std::string {
    if (i >= 3) return {};
    const int16_t t = i == 0 ? v.temperatureAverage : i == 1 ? v.temperatureMinimum : v.temperatureMaximum;
    return FormatValue(Format::S1, uint16_t(t));
  };
  for (const MinMaxInterval* v : {&record.present, &record.last}) {
    const bool present = v == &record.present;
    w.Text(kPhaseLabels[i]);
    w.Text(voltage(v->phaseVoltage));
    w.Text(kLineLabels[i]);
    w.Text(voltage(v->lineVoltage));
    w.Text(i < 3 ? (present ? kPresentTemperatureLabels : kLastTemperatureLabels)[i] : "");
    w.Text(temperature(*v));
    if (present) w.Text("");   // the spacer column
  }
}

}  // namespace kdw::meter_status
