#include "views/motor_dormant/setting_zhv_model.h"

#include <cctype>
#include <cstring>

#include "datafiles/decode_words.h"
#include "datafiles/device_text.h"
#include "datafiles/entry_text.h"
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

// Level rows of the alarm grid (1-based): hundredths, "MinCurrent" too; the
// count rows are plain integers.
bool IsLevelRow(int row) {
  if (row == kAlarmRows) return true;
  if (row == 9 || row == 10) return false;   // the two bearing counts
  return row % 2 == 1;
}

// An entry as an unsigned 16-bit register: the whole text a number of
// `scale` decimals, read exactly (datafiles/entry_text.h); anything else, a
// negative or a too large value does not fit.
std::optional<uint16_t> Word(const std::string& text, int scale) {
  return EntryRegister<uint16_t>(ParseDecimalEntry(text, scale, kEntryU16));
}

bool PutWord(const std::string& text, int scale, uint16_t& reg) {
  const auto v = Word(text, scale);
  if (v) reg = *v;
  return v.has_value();
}

}  // namespace

std::optional<std::array<uint16_t, 8>> BearingNumberWords(const std::string& text) {
  const std::optional<std::string> entry = ParseTextEntry(text, size_t(kBearingNumberMax), false);
  if (!entry) return std::nullopt;
  const std::string& bytes = *entry;
  std::array<uint16_t, 8> words{};
  for (size_t i = 0; i < bytes.size(); ++i)
    words[i / 2] |= uint16_t(uint8_t(bytes[i]) << (i % 2 == 0 ? 0 : 8));
  return words;
}

std::string BearingNumberText(const RegisterImage& image, int first) {
  std::string s;
  for (int i = 0; i < 8; ++i) {
    const uint16_t w = image.Get(first + i);
    for (const uint8_t c : {uint8_t(w & 0xFF), uint8_t(w >> 8)}) {
      if (c == 0) return DeviceTextToDisplay(s);
      s += char(c);
    }
  }
  return DeviceTextToDisplay(s);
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

MotorRegisters LoadMotorRegisters(const RegisterImage& image) {
  MotorRegisters block{};
  image.CopyOut(350, block.data(), kMotorShownRegisters);
  return block;
}

AlarmRegisters LoadAlarmRegisters(const RegisterImage& image) {
  AlarmRegisters block{};
  image.CopyOut(400, block.data(), kAlarmRows);
  return block;
}

bool ApplyMotorText(int row, const std::string& text, MotorRegisters& block) {
  if (row < 1 || row > kMotorRows) return true;
  const MotorRow& info = kMotorRowsTable[row - 1];
  const size_t at = size_t(info.reg - 350);
  switch (info.kind) {
    case Kind::None:
    case Kind::Loading: return true;
    case Kind::Bearing: {
      const auto words = BearingNumberWords(text);
      if (!words) return false;
      for (size_t i = 0; i < words->size(); ++i) block[at + i] = (*words)[i];
      return true;
    }
    case Kind::Hundredths: return PutWord(text, 2, block[at]);
    case Kind::Tenths: return PutWord(text, 1, block[at]);
    case Kind::Integer: return PutWord(text, 0, block[at]);
  }
  return true;
}

ZhvRowEntry MotorRowEntry(int row) {
  if (row < 1 || row > kMotorRows) return {};
  const MotorRow& info = kMotorRowsTable[row - 1];
  switch (info.kind) {
    case Kind::None:
    case Kind::Loading: return {};
    case Kind::Bearing: return {ZhvRowEntry::BearingText, info.reg, 0};
    case Kind::Hundredths: return {ZhvRowEntry::Number, info.reg, 2};
    case Kind::Tenths: return {ZhvRowEntry::Number, info.reg, 1};
    case Kind::Integer: return {ZhvRowEntry::Number, info.reg, 0};
  }
  return {};
}

ZhvRowEntry AlarmRowEntry(int row) {
  if (row < 1 || row > kAlarmRows) return {};
  return {ZhvRowEntry::Number, 399 + row, IsLevelRow(row) ? 2 : 0};
}

bool ApplyAlarmText(int row, const std::string& text, AlarmRegisters& block) {
  if (row < 1 || row > kAlarmRows) return true;
  return PutWord(text, IsLevelRow(row) ? 2 : 0, block[size_t(row - 1)]);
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

std::string PhaseOrderText(int row, uint16_t code) {
  const int base = row <= 3 ? 1 : 2;
  const auto& options = row <= 3 ? kVoltageChannels : kCurrentChannels;
  for (int i = 0; i < 3; ++i)
    if (code == base + 2 * i) return options[size_t(i)];
  return std::to_string(code);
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

std::array<uint16_t, 6> PhaseOrderBlock(const PhaseOrderEntries& entries,
                                        const std::array<uint16_t, 6>& start) {
  std::array<uint16_t, 6> block = start;
  for (int row = 1; row <= kPhaseOrderRows; ++row)
    if (const auto& text = entries[size_t(row - 1)])
      block[size_t(PhaseOrderRegister(row) - 146)] = PhaseOrderCode(row, *text);
  return block;
}

namespace {
DeviceRequest ZhvReadRequest(int address, int count, int tag) {
  DeviceRequest r{};
  r.RequestKind = kReqReadHolding;
  r.address = uint16_t(address);
  r.count = uint16_t(count);
  r.ReplyMessageCode = kResultControlSuccess;
  r.ReplyTag = uint16_t(tag);
  return r;
}
}  // namespace

DeviceRequest ZhvMotorReadRequest() { return ZhvReadRequest(350, kMotorShownRegisters, kMotorReplyTag); }
DeviceRequest ZhvAlarmReadRequest() { return ZhvReadRequest(400, kAlarmRows, kAlarmReplyTag); }

DeviceRequest ZhvWriteRequest(int address, const uint16_t* words, int count) {
  DeviceRequest r{};
  r.RequestKind = kReqWriteMultiple;
  r.address = uint16_t(address);
  r.count = uint16_t(count);
  r.ReplyMessageCode = kResultControlSuccess;
  for (int i = 0; i < count && i < kRequestDataWords; ++i) r.data[i] = kdw::motor::WireWord(words[i]);
  return r;
}

}  // namespace kdw::dormant
