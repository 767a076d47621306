#include "views/meter_status/status_view_model.h"

#include <algorithm>
#include <initializer_list>

#include "datafiles/decode_meter.h"
#include "datafiles/number_text.h"
#include "views/meter_status/status_all_7240_model.h"

namespace kdw::meter_status {

bool ViewGrid::IsLabelColumn(int col) const {
  return std::find(labelColumns.begin(), labelColumns.end(), col) != labelColumns.end();
}

void GridTexts::Resize(int rows, int columns) {
  texts.assign(size_t(rows), RowTexts(size_t(columns)));
  write.assign(size_t(rows), std::vector<bool>(size_t(columns), false));
}

void GridTexts::Set(int row, int col, std::string text) {
  if (row < 0 || size_t(row) >= texts.size() || col < 0 || size_t(col) >= texts[size_t(row)].size())
    return;
  texts[size_t(row)][size_t(col)] = std::move(text);
  write[size_t(row)][size_t(col)] = true;
}

namespace {

constexpr int kFeeders7460 = 54;
constexpr int kFeeders7472 = 12;

std::string Number(int v) { return std::to_string(v); }
std::string Bit(bool on) { return on ? "1" : "0"; }
// A signed 32-bit value in tenths, one decimal.
std::string SignedTenths(int32_t v) { return FormatFixed(v / 10.0, 1); }

float Hundredths(uint32_t v) { return float(v / 100.0); }

// A label grid of two columns: "Name", "Value", the group " Total".
ViewGrid MainGrid(int rows, std::vector<const char*> labels, const char* probe) {
  ViewGrid g;
  g.grid.rows = rows;
  g.grid.headings = {"Name", "Value"};
  g.grid.groups = {{0, 1, " Total"}};
  g.grid.colours = {kGrey, kGrey};
  g.grid.sample = {nullptr, probe};
  g.grid.wholeRowSelection = false;
  g.headingColours = {kHeadingGrey, kHeadingGrey};
  g.labels = std::move(labels);
  g.labelColumns = {0};
  return g;
}

// Six columns, a label and a value column for each of R, S and T.
ViewGrid PhaseGrid(int rows, std::vector<const char*> labels, const char* probe) {
  ViewGrid g;
  g.grid.rows = rows;
  g.grid.headings = {"Name", "Value", "Name", "Value", "Name", "Value"};
  g.grid.groups = {{0, 1, "  R"}, {2, 3, "  S"}, {4, 5, "  T"}};
  g.grid.colours = {kRColour, kRColour, kSColour, kSColour, kTColour, kTColour};
  g.grid.sample = {nullptr, probe, nullptr, probe, nullptr, probe};
  g.grid.wholeRowSelection = false;
  g.headingColours = {kHeadingR, kHeadingR, kHeadingS, kHeadingS, kHeadingT, kHeadingT};
  g.labels = std::move(labels);
  g.labelColumns = {0, 2, 4};
  return g;
}

const char* const k28Blanks = "                            ";
const char* const k17Blanks = "                 ";
const char* const k15Blanks = "               ";
const char* const k14Blanks = "              ";

}  // namespace

// ---- 7460 / 7472 -------------------------------------------------------------

const char* StatusWiringText7460(uint16_t code) {
  static constexpr const char* kTexts[] = {
      "not used",  "1P2w R(1P3w RN)", "1P2w S(1P3w RS)", "1P2w T(1P3w SN)",
      "3P3w(2CT)", "3P4W",            "ZCT",             "3P3w(3CT)",
      "1P3w(2CT)", "ZCT A",           "ZCT B",           "ZCT C"};
  return code < std::size(kTexts) ? kTexts[code] : kTexts[0];
}

int StatusFeederIndex7460(int deviceType, int selectedFeeder) {
  const int count = deviceType == 4 ? kFeeders7472 : kFeeders7460;
  return selectedFeeder >= 1 && selectedFeeder <= count ? selectedFeeder - 1 : 0;
}

const ViewGrid& StatusMainGrid7460() {
  static const ViewGrid g = MainGrid(
      28,
      {"Feeder Number", "Type", "a Leakage Current", "Current", "W", "VAR", "VA", "PF Average",
       "Current Unbalance", "THD Average", "Demand I", "Max I", "Demand W", "Max W",
       "W Prediction", "KWH Sum", "KWH This Month", "KWH Last Month", "KVARh Sum",
       "KVARh This Month", "KVARh Last Month", "KVAh Sum", "KVAh This Month", "KVAh Last Month",
       "CB", "DI state", "COM state"},
      k28Blanks);
  return g;
}

const ViewGrid& StatusPhaseGrid7460() {
  static const ViewGrid g =
      PhaseGrid(15,
                {"V", "I", "W", "VAR", "VA", "Volt Unbalance", "Current Unbalance", "Phase",
                 "Power factor", "Power THD", "Demand I", "Max I", "Demand W", "Max W"},
                k15Blanks);
  return g;
}

const ViewGrid& StatusLeakageGrid7460() {
  static const ViewGrid g = [] {
    ViewGrid v;
    v.grid.rows = 6;
    v.grid.headings = {"Name", "Value(All)", "Value(ZCT)"};
    v.grid.groups = {{0, 2, " Total"}};
    v.grid.colours = {kGrey, kGrey, kGrey};
    v.grid.sample = {nullptr, k14Blanks, k14Blanks};
    v.grid.wholeRowSelection = false;
    v.headingColours = {kHeadingGrey, kHeadingGrey, kHeadingGrey};
    v.labels = {"Feeder Number  ", "Type", "IG (mA)", "IGR (mA)", "IGC (mA)"};
    v.labelColumns = {0};
    return v;
  }();
  return g;
}

int PhasorStyle7460(uint16_t wiringCode, bool reversePhase) {
  switch (wiringCode) {
    case 5: return 0;
    case 4:
    case 7: return reversePhase ? 5 : 4;
    case 8: return 3;
    default: return 1;   // 9, 10, 11 among them
  }
}

int LeakageStyle7460(uint16_t wiringCode, bool reversePhase) {
  if (wiringCode >= 9 && wiringCode <= 11) return 6;
  return PhasorStyle7460(wiringCode, reversePhase);
}

StatusView7460 ReadStatusView7460(const RegisterImage& image, int deviceType, int selectedFeeder) {
  StatusView7460 v;
  const int f = StatusFeederIndex7460(deviceType, selectedFeeder);
  v.feeder = f;
  const FeederRecord r = DecodeFeederRecord(image, FeederRecordRegister(f));
  const DemandRecord d = DecodeDemandBlock(image, DemandRegister(f));
  const EnergyCounterRecord e = DecodeEnergyCounterRecord(image, EnergyCounterRegister7460(f));
  const LeakageRecord z = DecodeLeakageBlock(image, LeakageRegister(f));
  const FeederStateWords states = ReadFeederStateWords(image);
  const bool reversePhase = (image.Get(8) & 0x8000) != 0;

  v.zct = r.wiringCode >= 9 && r.wiringCode <= 11;
  v.leakageAlarm = r.LeakageAlarm7460();

  // Main grid.
  GridTexts& m = v.main;
  m.Resize(28, 2);
  int row = 1;
  auto put = [&](std::string text) { m.Set(row++, 1, std::move(text)); };
  put(Number(f + 1));
  put(StatusWiringText7460(r.wiringCode));
  put(FormatValue(Format::U1, r.LeakageValue7460()));
  put(FormatValue(Format::U2, r.current));
  put(FormatValue(Format::I, uint32_t(r.activePower)));
  put(FormatValue(Format::I, uint32_t(r.reactivePower)));
  put(FormatValue(Format::I, uint32_t(r.apparentPower)));
  put(FormatValue(Format::S2, uint16_t(r.powerFactor)));
  put(FormatValue(Format::U2, r.currentUnbalance));
  put(FormatValue(Format::U2, r.thd));
  put(FormatValue(Format::U2, d.feeder.current));
  put(FormatValue(Format::U2, d.feeder.maximumCurrent));
  put(FormatValue(Format::I, uint32_t(d.feeder.power)));
  put(FormatValue(Format::I, uint32_t(d.feeder.maximumPower)));
  put(FormatValue(Format::I, uint32_t(d.predictedPower)));
  for (uint32_t c : e.Values()) put(FormatValue(Format::U1, c));
  const uint16_t state = states.Of(f);
  put(Bit(FeederStateWords::Breaker(state)));
  put(Bit(FeederStateWords::DigitalInput(state)));
  put(Bit(FeederStateWords::Communication(state)));

  // Phase grid.
  GridTexts& p = v.phase;
  p.Resize(15, 6);
  const FeederPhase* phases[3] = {&r.phaseR, &r.phaseS, &r.phaseT};
  const DemandPhase* demands[3] = {&d.phaseR, &d.phaseS, &d.phaseT};
  for (int k = 0; k < 3; ++k) {
    const FeederPhase& ph = *phases[k];
    const DemandPhase& dm = *demands[k];
    const int col = 2 * k + 1;
    int prow = 1;
    auto pput = [&](std::string text) { p.Set(prow++, col, std::move(text)); };
    pput(FormatValue(Format::U2, ph.voltage));
    pput(FormatValue(Format::U2, ph.current));
    pput(FormatValue(Format::I, uint32_t(ph.activePower)));
    pput(FormatValue(Format::I, uint32_t(ph.reactivePower)));
    pput(FormatValue(Format::I, uint32_t(ph.apparentPower)));
    pput(FormatValue(Format::U2, ph.voltageUnbalance));
    pput(FormatValue(Format::U2, ph.currentUnbalance));
    pput(FormatValue(Format::U2, ph.phaseAngle));
    pput(FormatValue(Format::S2, uint16_t(ph.powerFactor)));
    pput(FormatValue(Format::U2, ph.thd));
    pput(FormatValue(Format::U2, dm.current));
    pput(FormatValue(Format::U2, dm.maximumCurrent));
    pput(FormatValue(Format::I, uint32_t(dm.power)));
    pput(FormatValue(Format::I, uint32_t(dm.maximumPower)));
  }

  // Leakage grid: "Value(All)" from the FeederRecord, "Value(ZCT)" from the
  // LeakageRecord; (1, 2) keeps its width probe.
  GridTexts& l = v.leakage;
  l.Resize(6, 3);
  l.Set(1, 1, Number(f + 1));
  l.Set(2, 1, StatusWiringText7460(r.wiringCode));
  l.Set(2, 2, StatusWiringText7460(z.wiringCode));
  l.Set(3, 1, FormatValue(Format::U2, r.phaseR.current));
  l.Set(3, 2, FormatValue(Format::U2, z.ig));
  l.Set(4, 1, FormatValue(Format::U1, r.leakageIgr));
  l.Set(4, 2, SignedTenths(z.igr));
  l.Set(5, 1, FormatValue(Format::U1, r.leakageIgc));
  l.Set(5, 2, SignedTenths(z.igc));

  // Charts.
  ChartInputs c;
  for (int k = 0; k < 3; ++k) {
    c.voltage[size_t(k)] = Hundredths(phases[k]->voltage);
    c.current[size_t(k)] = Hundredths(phases[k]->current);
    c.angle[size_t(k)] = Hundredths(phases[k]->phaseAngle);
  }
  c.style = PhasorStyle7460(r.wiringCode, reversePhase);
  v.phasor = c;
  // The leakage chart takes the feeder's power factor word over 10000 as its
  // angle input in all three places.
  const float pf = float(r.powerFactor / 10000.0);
  c.angle = {pf, pf, pf};
  c.style = LeakageStyle7460(r.wiringCode, reversePhase);
  v.leakageChart = c;
  return v;
}

// ---- 7240 --------------------------------------------------------------------

namespace R = reading7240;

Layout7240View SelectLayout7240(int viewMode, int selectedFeeder) {
  const bool simple = viewMode != 0;
  const bool feeder = selectedFeeder != 0;
  if (simple) return feeder ? Layout7240View::SimpleFeeder : Layout7240View::SimpleTotal;
  return feeder ? Layout7240View::FullFeeder : Layout7240View::FullTotal;
}

int StatusFeederIndex7240(int selectedFeeder) {
  return selectedFeeder >= 1 && selectedFeeder <= kFeeders7240 ? selectedFeeder - 1 : 0;
}

namespace {

const std::vector<const char*>& TotalLabelsHead() {
  static const std::vector<const char*> l = {
      "Feeder Number", "Type",         "Total Current",     "Total W",    "Total VAR", "Total VA",
      "Volt Unbalance", "Current Unbalance", "PF Average", "THD Average", "Leakage Current"};
  return l;
}
constexpr std::initializer_list<const char*> kInputEnergyLabels = {
    "KWH Sum",   "KWH Yesterday",    "KWH Today",        "KWH This Month",
    "KWH Last Month", "KVARh Sum",  "KVARh This Month", "KVARh Last Month",
    "KVAh Sum",  "KVAh This Month",  "KVAh Last Month"};
constexpr std::initializer_list<const char*> kFeederEnergyLabels = {
    "KWH Sum",  "KWH This Month",  "KWH Last Month", "KVARh Sum", "KVARh This Month",
    "KVARh Last Month", "KVAh Sum", "KVAh This Month", "KVAh Last Month"};

std::vector<const char*> Join(std::vector<const char*> a, std::initializer_list<const char*> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

size_t Index(Layout7240View l) { return size_t(l); }

}  // namespace

const ViewGrid& StatusMainGrid7240(Layout7240View layout) {
  static const std::array<ViewGrid, 4> grids = [] {
    std::vector<const char*> fullTotal =
        Join(TotalLabelsHead(),
             {"Forecast   W", "Standard   W", "Now        W", "Max Demand W"});
    fullTotal = Join(fullTotal, kInputEnergyLabels);
    const std::vector<const char*> simpleTotal = Join(TotalLabelsHead(), kInputEnergyLabels);
    const std::vector<const char*> feeder =
        Join({"Feeder Number", "Type", "Current", "W", "VAR", "VA", "Current Unbalance",
              "PF Average", "THD Average", "Leakage Current"},
             kFeederEnergyLabels);
    return std::array<ViewGrid, 4>{MainGrid(27, fullTotal, k17Blanks),
                                   MainGrid(20, feeder, k17Blanks),
                                   MainGrid(23, simpleTotal, k17Blanks),
                                   MainGrid(20, feeder, k17Blanks)};
  }();
  return grids[Index(layout)];
}

const ViewGrid& StatusPhaseGrid7240(Layout7240View layout) {
  static const std::array<ViewGrid, 4> grids = [] {
    const std::vector<const char*> total = {"Vp",  "V Line",         "I",
                                            "W",   "VAR",            "VA",
                                            "Volt Unbalance", "Current Unbalance", "Phase",
                                            "Power factor",   "Power THD"};
    const std::vector<const char*> fullFeeder = {"V",  "I", "W", "VAR", "VA", "Current Unbalance",
                                                 "Phase", "Power factor", "Power THD"};
    const std::vector<const char*> simpleFeeder = {"Current", "W", "Phase", "Power factor",
                                                   "Power THD"};
    return std::array<ViewGrid, 4>{PhaseGrid(12, total, k17Blanks),
                                   PhaseGrid(10, fullFeeder, k17Blanks),
                                   PhaseGrid(12, total, k17Blanks),
                                   PhaseGrid(6, simpleFeeder, k17Blanks)};
  }();
  return grids[Index(layout)];
}

int FeederStyle7240(uint16_t wiringCode, bool reversePhase) {
  switch (wiringCode) {
    case 5: return 0;
    case 4:
    case 7: return reversePhase ? 5 : 4;
    default: return 1;
  }
}

namespace {

// A phase of the input (Full total) or of the simple-data system block
// (Simple total): eleven rows.
void TotalPhase(GridTexts& p, int col, const Meter7240InputPhase& ph) {
  int row = 1;
  auto put = [&](std::string text) { p.Set(row++, col, std::move(text)); };
  put(FormatValue(R::kVoltage, ph.phaseVoltage));
  put(FormatValue(R::kVoltage, ph.lineVoltage));
  put(FormatValue(R::kCurrent, ph.current));
  put(FormatValue(R::kPower, uint32_t(ph.activePower)));
  put(FormatValue(R::kPower, uint32_t(ph.reactivePower)));
  put(FormatValue(R::kPower, uint32_t(ph.apparentPower)));
  put(FormatValue(R::kUnbalance, ph.voltageUnbalance));
  put(FormatValue(R::kUnbalance, ph.currentUnbalance));
  put(FormatValue(R::kPhaseAngle, ph.phaseAngle));
  put(FormatValue(R::kPowerFactor, uint16_t(ph.powerFactor)));
  put(FormatValue(R::kThd, ph.thd));
}

ChartInputs TotalChart(const Meter7240InputPhase* const phases[3]) {
  ChartInputs c;
  for (size_t k = 0; k < 3; ++k) {
    c.voltage[k] = Hundredths(phases[k]->phaseVoltage);
    c.current[k] = Hundredths(phases[k]->current);
    c.angle[k] = Hundredths(phases[k]->phaseAngle);
  }
  c.style = 0;
  return c;
}

// Rows 1 to 11 of a total layout's main grid.
void TotalHead(GridTexts& m, uint16_t systemWiring, uint32_t current, int32_t w, int32_t var,
               int32_t va, uint16_t voltageUnbalance, uint16_t currentUnbalance, int16_t pf,
               uint16_t thd, uint16_t leakage) {
  int row = 1;
  auto put = [&](std::string text) { m.Set(row++, 1, std::move(text)); };
  put("Input");
  put(SystemWiringText7240(systemWiring));
  put(FormatValue(R::kCurrent, current));
  put(FormatValue(R::kPower, uint32_t(w)));
  put(FormatValue(R::kPower, uint32_t(var)));
  put(FormatValue(R::kPower, uint32_t(va)));
  put(FormatValue(R::kUnbalance, voltageUnbalance));
  put(FormatValue(R::kUnbalance, currentUnbalance));
  put(FormatValue(R::kPowerFactor, uint16_t(pf)));
  put(FormatValue(R::kThd, thd));
  put(FormatValue(R::kInputLeakage, leakage));
}

// Rows 1 to 19 of a feeder layout's main grid.
void FeederMain(GridTexts& m, int f, uint16_t wiring, uint32_t current, int32_t w, int32_t var,
                int32_t va, uint16_t currentUnbalance, int16_t pf, uint16_t thd,
                uint16_t leakage, const EnergyCounterRecord& e) {
  int row = 1;
  auto put = [&](std::string text) { m.Set(row++, 1, std::move(text)); };
  put(Number(f + 1));
  put(FeederWiringText7240(wiring));
  put(FormatValue(R::kCurrent, current));
  put(FormatValue(R::kPower, uint32_t(w)));
  put(FormatValue(R::kPower, uint32_t(var)));
  put(FormatValue(R::kPower, uint32_t(va)));
  put(FormatValue(R::kUnbalance, currentUnbalance));
  put(FormatValue(R::kPowerFactor, uint16_t(pf)));
  put(FormatValue(R::kThd, thd));
  put(FormatValue(R::kFeederLeakage, leakage));
  for (uint32_t c : e.Values()) put(FormatValue(Format::U1, c));
}

}  // namespace

StatusView7240 ReadStatusView7240(const RegisterImage& image, Layout7240View layout,
                                  int selectedFeeder) {
  StatusView7240 v;
  v.layout = layout;
  const ViewGrid& mainGrid = StatusMainGrid7240(layout);
  const ViewGrid& phaseGrid = StatusPhaseGrid7240(layout);
  v.main.Resize(mainGrid.grid.rows, 2);
  v.phase.Resize(phaseGrid.grid.rows, 6);
  const uint16_t systemWiring = image.Get(kMainSettings7240);

  switch (layout) {
    case Layout7240View::FullTotal: {
      const Meter7240InputRecord in = DecodeMeter7240Input(image);
      const Meter7240InputEnergyRecord e = DecodeMeter7240InputEnergy(image);
      TotalHead(v.main, systemWiring, in.totalCurrent, in.totalActivePower,
                in.totalReactivePower, in.totalApparentPower, in.voltageUnbalance,
                in.currentUnbalance, in.powerFactor, in.thd, in.leakageCurrent);
      int row = 12;
      for (int32_t w : {in.forecastPower, in.standardPower, in.presentPower, in.maximumPower})
        v.main.Set(row++, 1, FormatValue(R::kPower, uint32_t(w)));
      for (uint32_t c : e.Values()) v.main.Set(row++, 1, FormatValue(Format::U1, c));
      const Meter7240InputPhase* phases[3] = {&in.phaseR, &in.phaseS, &in.phaseT};
      for (int k = 0; k < 3; ++k) TotalPhase(v.phase, 2 * k + 1, *phases[k]);
      v.chart = TotalChart(phases);
      break;
    }
    case Layout7240View::SimpleTotal: {
      const SimpleDataSystemRecord s = DecodeSimpleDataSystem(image);
      const Meter7240InputEnergyRecord e = DecodeMeter7240InputEnergy(image);
      TotalHead(v.main, systemWiring, s.totalCurrent, s.totalActivePower, s.totalReactivePower,
                s.totalApparentPower, s.voltageUnbalance, s.currentUnbalance, s.powerFactor,
                s.thd, s.leakageCurrent);
      int row = 12;
      for (uint32_t c : e.Values()) v.main.Set(row++, 1, FormatValue(Format::U1, c));
      const Meter7240InputPhase* phases[3] = {&s.phaseR, &s.phaseS, &s.phaseT};
      for (int k = 0; k < 3; ++k) TotalPhase(v.phase, 2 * k + 1, *phases[k]);
      v.chart = TotalChart(phases);
      break;
    }
    case Layout7240View::FullFeeder: {
      const int f = StatusFeederIndex7240(selectedFeeder);
      v.feeder = f;
      const Meter7240FeederRecord r = DecodeMeter7240Feeder(image, Meter7240FeederRegister(f));
      const EnergyCounterRecord e = DecodeEnergyCounterRecord(image, EnergyCounterRegister7240(f));
      const uint16_t wiring = image.Get(FeederSettingsRegister7240(f));
      FeederMain(v.main, f, wiring, r.totalCurrent, r.totalActivePower, r.totalReactivePower,
                 r.totalApparentPower, r.currentUnbalance, r.powerFactor, r.thd,
                 r.leakageCurrent, e);
      const Meter7240FeederPhase* phases[3] = {&r.phaseR, &r.phaseS, &r.phaseT};
      for (int k = 0; k < 3; ++k) {
        const Meter7240FeederPhase& ph = *phases[k];
        int row = 1;
        const int col = 2 * k + 1;
        auto put = [&](std::string text) { v.phase.Set(row++, col, std::move(text)); };
        put(FormatValue(R::kVoltage, ph.voltage));
        put(FormatValue(R::kCurrent, ph.current));
        put(FormatValue(R::kPower, uint32_t(ph.activePower)));
        put(FormatValue(R::kPower, uint32_t(ph.reactivePower)));
        put(FormatValue(R::kPower, uint32_t(ph.apparentPower)));
        put(FormatValue(R::kUnbalance, ph.currentUnbalance));
        put(FormatValue(R::kPhaseAngle, ph.phaseAngle));
        put(FormatValue(R::kPowerFactor, uint16_t(ph.powerFactor)));
        put(FormatValue(R::kThd, ph.thd));
        v.chart.voltage[size_t(k)] = Hundredths(ph.voltage);
        v.chart.current[size_t(k)] = Hundredths(ph.current);
        v.chart.angle[size_t(k)] = Hundredths(ph.phaseAngle);
      }
      v.chart.style = FeederStyle7240(wiring, (image.Get(16) & 0x8000) != 0);
      break;
    }
    case Layout7240View::SimpleFeeder: {
      const int f = StatusFeederIndex7240(selectedFeeder);
      v.feeder = f;
      const SimpleDataFeederRecord r =
          DecodeSimpleDataFeeder(image, SimpleDataFeederRegister(f));
      const EnergyCounterRecord e = DecodeEnergyCounterRecord(image, EnergyCounterRegister7240(f));
      const SimpleDataSystemRecord s = DecodeSimpleDataSystem(image);
      const uint16_t wiring = image.Get(FeederSettingsRegister7240(f));
      FeederMain(v.main, f, wiring, r.current, r.activePower, r.reactivePower, r.apparentPower,
                 r.currentUnbalance, r.powerFactor, r.thd, r.leakageCurrent, e);
      const SimpleDataPhase* phases[3] = {&r.phaseR, &r.phaseS, &r.phaseT};
      const Meter7240InputPhase* system[3] = {&s.phaseR, &s.phaseS, &s.phaseT};
      for (int k = 0; k < 3; ++k) {
        const SimpleDataPhase& ph = *phases[k];
        int row = 1;
        const int col = 2 * k + 1;
        auto put = [&](std::string text) { v.phase.Set(row++, col, std::move(text)); };
        put(FormatValue(R::kCurrent, ph.current));
        put(FormatValue(R::kPower, uint32_t(ph.activePower)));
        put(FormatValue(R::kPhaseAngle, ph.phaseAngle));
        put(FormatValue(R::kPowerFactor, uint16_t(ph.powerFactor)));
        // The T phase's distortion is not in the feeder's block (the word
        // after its power factor is the next feeder's wiring code).
        put(k < 2 ? FormatValue(R::kThd, ph.thd) : std::string());
        v.chart.voltage[size_t(k)] = Hundredths(system[k]->phaseVoltage);
        v.chart.current[size_t(k)] = Hundredths(ph.current);
        v.chart.angle[size_t(k)] = Hundredths(ph.phaseAngle);
      }
      v.chart.style = FeederStyle7240(wiring, false);
      break;
    }
  }
  return v;
}

}  // namespace kdw::meter_status
