#include "views/motor_dormant/setting_zhv_model.h"

#include <cctype>
#include <cstring>

#include "datafiles/decode_words.h"
#include "datafiles/number_text.h"
#include "views/motor/relay_settings_model.h"

namespace kdw::dormant {

const std::array<ZhvMeasurementRow, kMeasurementRowsPerGrid> kDiagnosisMeasurementRows1 = {{
    {"V1 RMS", "V"}, {"V2 RMS", "V"}, {"V3 RMS", "V"}, {"I1 RMS", "A"}, {"I2 RMS", "A"},
    {"I3 RMS", "A"}, {"Z1", "A"}, {"Z2", "A"}, {"Z3", "A"}, {"Active Power", "W"},
    {"Reactive Power", "VA"}, {"Apparent Power", "VA"}, {"Power Factor", "%"},
    {"Line Frequency Hi", "Hz"}, {"Line Frequency Low", "Hz"}, {"V CF 1", "V"}, {"V CF 2", "V"},
    {"V CF 3", "V"}, {"I CF 1", "A"}, {"I CF 2", "A"}, {"I CF 3", "A"}, {"V THD", "%"},
    {"I THD", "%"}, {"Zero Sequence I THD(4,7,8)", "%"}, {"Positive Sequence I THD(4,7,8)", "%"},
    {"Negative Sequence I THD(2,5,8)", "%"}, {"V UnBalance", "%"}, {"I UnBalance", "%"},
}};

const std::array<ZhvMeasurementRow, kMeasurementRowsPerGrid> kDiagnosisMeasurementRows2 = {{
    {"Running Speed", "sec"}, {"slip", "sec"},
    {"drive bearing bfpi x", "Hz"}, {"drive bearing bfpo x", "Hz"}, {"drive bearing bsf x", "Hz"},
    {"drive bearing ftf x", "Hz"}, {"drive bearing bfpi x amp", "Hz"}, {"drive bearing bfpo x amp", "Hz"},
    {"drive bearing bsf x amp", "Hz"}, {"drive bearing ftf x amp", "Hz"},
    {"anti drive bearing bfpi x", "Hz"}, {"anti drive bearing bfpi x", "Hz"},
    {"anti drive bearing bsf x", "Hz"}, {"anti drive bearing ftf x", "Hz"},
    {"anti drive bearing bfpi x amp", "Hz"}, {"anti drive bearing bfpo x amp", "Hz"},
    {"anti drive bearing bsf x amp", "Hz"}, {"anti drive bearing ftf x amp", "Hz"},
    {"Mechanical Fault CF1 level", ""}, {"Mechanical Fault CF2 level", ""},
    {"Mechanical Fault CF3 level", ""}, {"Mechanical Fault CF4 level", ""},
    {"Mechanical Fault Average Level", ""}, {"Stator Electrical fault CF1 level", ""},
    {"Stator Electrical fault CF2 level", ""}, {"Stator Electrical fault CF3 level", ""},
    {"Stator Electrical fault CF4 level", ""}, {"Stator Electrical fault Average Level", ""},
}};

DiagnosisMeasurementTexts DiagnosisMeasurementValues(const RegisterImage& image) {
  auto text = [&](int pair) {
    const int reg = 200 + 2 * pair;
    if ((pair >= 30 && pair <= 33) || (pair >= 38 && pair <= 41))
      return std::to_string(int32_t(image.Get32(reg)));
    return FormatFixed(double(RegisterPairToFloat(image.Get(reg), image.Get(reg + 1))), 1);
  };
  DiagnosisMeasurementTexts t;
  for (int r = 0; r < kMeasurementRowsPerGrid; ++r) {
    t.first[size_t(r)] = text(r);
    t.second[size_t(r)] = text(28 + r);
  }
  return t;
}

const std::array<const char*, kMotorRows> kMotorCaptions = {
    "Drive Bearing", "Bearing MFG", "Bearing NUM", "BPFI", "BPFO", "BSF", "FTF",
    "Anti Drive Bearing", "Bearing MFG", "Bearing NUM", "BPFI", "BPFO", "BSF", "FTF",
    "Motor Kw", "Motor V", "Motor A", "Motor RPM", "Motor Pole", "Motor Efficiency",
    "Motor Stator slot", "Motor rotor slot"};

const std::array<const char*, kAlarmRows> kAlarmCaptions = {
    "Stator Electrical Fault alarm Level", "Stator Electrical Fault alarm count",
    "Stator Electrical Fault Warning Level", "Stator Electrical Fault Warning count",
    "Mechanical Fault Alarm Level", "Mechanical Fault Alarm Count",
    "Mechanical Fault Warning Level", "Mechanical Fault Warning Count",
    "Bearing Fault Alarm Count", "Bearing Fault Warning Count",
    "V Unbalance Alarm Level", "V Unbalance Alarm Count", "I Unbalance Alarm Level",
    "I Unbalance Alarm Count", "V THD Alarm Level", "V THD Alarm Count", "I THD Alarm Level",
    "I THD Alarm Count", "V High Alarm Level", "V High Alarm Count", "V Low Alarm Level",
    "V Low Alarm Count", "I High Alarm Level", "I High Alarm Count", "I Low Alarm Level",
    "I Low Alarm Count", "MinCurrent"};

namespace {

enum class Kind { None, Loading, Bearing, Hundredths, Tenths, Integer };
struct MotorRow {
  Kind kind;
  int reg;
};
// Rows 1..22 of the motor grid.
constexpr MotorRow kMotorRowsTable[kMotorRows] = {
    {Kind::None, 0},         {Kind::Loading, 0},      {Kind::Bearing, 355},    {Kind::Hundredths, 363},
    {Kind::Hundredths, 364}, {Kind::Hundredths, 365}, {Kind::Hundredths, 366}, {Kind::None, 0},
    {Kind::Loading, 0},      {Kind::Bearing, 367},    {Kind::Hundredths, 375}, {Kind::Hundredths, 376},
    {Kind::Hundredths, 377}, {Kind::Hundredths, 378}, {Kind::Hundredths, 350}, {Kind::Tenths, 351},
    {Kind::Tenths, 352},     {Kind::Integer, 353},    {Kind::Integer, 354},    {Kind::Tenths, 379},
    {Kind::Integer, 380},    {Kind::Integer, 381}};

// Level rows of the alarm grid (1-based); count rows are the others but the
// last, "MinCurrent", which is shown as a level and written as an integer.
bool IsLevelRow(int row) {
  if (row == kAlarmRows) return true;
  if (row == 9 || row == 10) return false;   // the two bearing counts
  return row % 2 == 1;
}

// The leading number of a text times scale, truncated toward zero, as its
// low 16 bits; a text without a number is 0.
uint16_t Scaled(const std::string& text, double scale) {
  const double v = ParseDoublePrefix(text) * scale;
  if (!(v > -9.2e18 && v < 9.2e18)) return 0;
  return uint16_t(int64_t(v));
}
uint16_t Integer(const std::string& text) {
  const ParsedInt p = ParseIntPrefix(text);
  return p.fits ? uint16_t(p.value) : 0;
}

}  // namespace

std::array<uint16_t, 8> BearingNumberWords(const std::string& text) {
  char buffer[16] = {};
  std::strncpy(buffer, text.c_str(), 15);
  std::array<uint16_t, 8> words{};
  for (int i = 0; i < 8; ++i)
    words[size_t(i)] = uint16_t(uint8_t(buffer[2 * i]) | (uint8_t(buffer[2 * i + 1]) << 8));
  return words;
}

std::string BearingNumberText(const RegisterImage& image, int first) {
  std::string s;
  for (int i = 0; i < 8; ++i) {
    const uint16_t w = image.Get(first + i);
    for (const uint8_t c : {uint8_t(w & 0xFF), uint8_t(w >> 8)}) {
      if (c == 0) return s;
      s += char(c);
    }
  }
  return s;
}

std::array<std::string, kMotorRows> MotorValueTexts(const RegisterImage& image) {
  std::array<std::string, kMotorRows> t;
  for (int r = 0; r < kMotorRows; ++r) {
    const MotorRow& row = kMotorRowsTable[r];
    switch (row.kind) {
      case Kind::None: break;
      case Kind::Loading: t[size_t(r)] = kBearingLoading; break;
      case Kind::Bearing: t[size_t(r)] = BearingNumberText(image, row.reg); break;
      case Kind::Hundredths: t[size_t(r)] = FormatFixed(image.Get(row.reg) / 100.0, 2); break;
      case Kind::Tenths: t[size_t(r)] = FormatFixed(image.Get(row.reg) / 10.0, 1); break;
      case Kind::Integer: t[size_t(r)] = std::to_string(image.Get(row.reg)); break;
    }
  }
  return t;
}

std::array<std::string, kAlarmRows> AlarmValueTexts(const RegisterImage& image) {
  std::array<std::string, kAlarmRows> t;
  for (int r = 1; r <= kAlarmRows; ++r) {
    const uint16_t v = image.Get(399 + r);
    t[size_t(r - 1)] = IsLevelRow(r) ? FormatFixed(v / 100.0, 2) : std::to_string(v);
  }
  return t;
}

std::array<uint16_t, 50> MotorBlock(const std::array<std::string, kMotorRows>& texts) {
  std::array<uint16_t, 50> block{};
  for (int r = 0; r < kMotorRows; ++r) {
    const MotorRow& row = kMotorRowsTable[r];
    const std::string& text = texts[size_t(r)];
    const size_t at = size_t(row.reg - 350);
    switch (row.kind) {
      case Kind::None:
      case Kind::Loading: break;
      case Kind::Bearing: {
        const auto words = BearingNumberWords(text);
        for (size_t i = 0; i < words.size(); ++i) block[at + i] = words[i];
        break;
      }
      case Kind::Hundredths: block[at] = Scaled(text, 100); break;
      case Kind::Tenths: block[at] = Scaled(text, 10); break;
      case Kind::Integer: block[at] = Integer(text); break;
    }
  }
  return block;
}

std::array<uint16_t, 60> AlarmBlock(const std::array<std::string, kAlarmRows>& texts) {
  std::array<uint16_t, 60> block{};
  for (int r = 1; r <= kAlarmRows; ++r) {
    const std::string& text = texts[size_t(r - 1)];
    block[size_t(r - 1)] = IsLevelRow(r) && r != kAlarmRows ? Scaled(text, 100) : Integer(text);
  }
  return block;
}

const std::array<const char*, kPhaseOrderRows> kPhaseOrderCaptions = {
    "Phase Order V 1       ", "Phase Order V 2       ", "Phase Order V 3       ",
    "Phase Order I 1       ", "Phase Order I 2       ", "Phase Order I 3       "};
const std::array<std::string, 3> kVoltageChannels = {"Vr", "Vs", "Vt"};
const std::array<std::string, 3> kCurrentChannels = {"Ir", "Is", "It"};

int PhaseOrderRegister(int row) {
  static constexpr int kRegs[kPhaseOrderRows] = {146, 148, 150, 147, 149, 151};
  return row >= 1 && row <= kPhaseOrderRows ? kRegs[row - 1] : -1;
}

int PhaseOrderOption(int row, uint16_t code) {
  const int base = row <= 3 ? 1 : 2;
  for (int i = 0; i < 3; ++i)
    if (code == base + 2 * i) return i;
  return 0;
}

uint16_t PhaseOrderCode(int row, const std::string& text) {
  const auto& options = row <= 3 ? kVoltageChannels : kCurrentChannels;
  int at = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string& o = options[size_t(i)];
    if (o.size() == text.size() &&
        std::equal(o.begin(), o.end(), text.begin(),
                   [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); })) {
      at = i;
      break;
    }
  }
  return uint16_t((row <= 3 ? 1 : 2) + 2 * at);
}

std::array<uint16_t, 6> PhaseOrderBlock(const std::array<std::string, kPhaseOrderRows>& texts) {
  std::array<uint16_t, 6> block{};
  for (int row = 1; row <= kPhaseOrderRows; ++row)
    block[size_t(PhaseOrderRegister(row) - 146)] = PhaseOrderCode(row, texts[size_t(row - 1)]);
  return block;
}

DeviceRequest ZhvWriteRequest(int address, const uint16_t* words, int count) {
  DeviceRequest r{};
  r.RequestKind = 110;
  r.address = uint16_t(address);
  r.count = uint16_t(count);
  r.ReplyMessageCode = 2;
  for (int i = 0; i < count && i < kRequestDataWords; ++i) r.data[i] = kdw::motor::WireWord(words[i]);
  return r;
}

}  // namespace kdw::dormant
