#include "commissioning/calibration_bench_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "datafiles/decode_meter.h"
#include "datafiles/entry_text.h"
#include "datafiles/number_text.h"

namespace kdw::commissioning {

uint16_t WireWord(uint16_t value) {
  const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value & 0xFF)};
  uint16_t word;
  std::memcpy(&word, bytes, 2);
  return word;
}

uint16_t HostWord(uint16_t wire) {
  uint8_t bytes[2];
  std::memcpy(bytes, &wire, 2);
  return uint16_t((bytes[0] << 8) | bytes[1]);
}

const BenchTraits& Traits(BenchModel model) {
  static const BenchTraits k7240{102, 3, 24500, kReqWriteMultiple10k, 9461, 140, 30};
  static const BenchTraits k7460{54, 0, 21400, kReqWriteMultiple20k, 9451, 100, 60};
  static const BenchTraits k7460Phases{162, 0, 21400, kReqWriteMultiple20k, 9051, 100, 30};
  return model == BenchModel::k7240 ? k7240 : model == BenchModel::k7460 ? k7460 : k7460Phases;
}

namespace {

DeviceRequest WriteRequest(BenchModel model, int address, std::span<const uint16_t> words) {
  DeviceRequest r;
  r.RequestKind = Traits(model).kind;
  r.address = uint16_t(address);
  r.count = uint16_t(words.size());
  r.ReplyMessageCode = kResultQuiet;
  for (size_t i = 0; i < words.size(); ++i) r.data[i] = WireWord(words[i]);
  return r;
}

}  // namespace

const char* SetupFieldLabel(SetupField field) {
  switch (field) {
    case SetupField::StartFeeder: return "Start Feeder Number";
    case SetupField::EndFeeder: return "End Feeder Number";
    case SetupField::Volt: return "Volt";
    case SetupField::Amps: return "A";
    case SetupField::Temp1: return "Temp #1";
    case SetupField::Temp2: return "Temp #2";
  }
  return "";
}

std::optional<uint32_t> SetupFieldValue(SetupField field, std::string_view text) {
  switch (field) {
    case SetupField::StartFeeder:
    case SetupField::EndFeeder: return ParseWholeEntry(text, kEntryU16);
    case SetupField::Volt:
    case SetupField::Amps: return ParseWholeEntry(text, kEntryU32);
    case SetupField::Temp1:
    case SetupField::Temp2: return EntryRegister<uint16_t>(ParseWholeEntry(text, kEntryWord));
  }
  return std::nullopt;
}

std::optional<std::array<uint16_t, 8>> CalibrationSetupBlock(const CalibrationSetupTexts& t,
                                                             SetupField* refused) {
  const std::pair<SetupField, const std::string*> fields[] = {
      {SetupField::StartFeeder, &t.startFeeder}, {SetupField::EndFeeder, &t.endFeeder},
      {SetupField::Volt, &t.volt},               {SetupField::Amps, &t.amps},
      {SetupField::Temp1, &t.temp1},             {SetupField::Temp2, &t.temp2}};
  uint32_t v[6];
  for (size_t i = 0; i < 6; ++i) {
    const std::optional<uint32_t> value = SetupFieldValue(fields[i].first, *fields[i].second);
    if (!value) {
      if (refused) *refused = fields[i].first;
      return std::nullopt;
    }
    v[i] = *value;
  }
  return std::array<uint16_t, 8>{uint16_t(v[0]), uint16_t(v[1]),       // feeder range
                                 uint16_t(v[2] >> 16), uint16_t(v[2]),  // volts
                                 uint16_t(v[3] >> 16), uint16_t(v[3]),  // amps
                                 uint16_t(v[4]), uint16_t(v[5])};       // temperatures
}

DeviceRequest CalibrationWriteRequest(BenchModel model, const std::array<uint16_t, 8>& block) {
  return WriteRequest(model, Traits(model).setupBase, block);
}

std::span<const BenchCommandInfo> BenchCommands() {
  using C = BenchCommand;
  constexpr uint16_t W = kFactoryWord;
  static const BenchCommandInfo table[] = {
      {C::AllClear, 1018, "ALL CLEAR", 10, 10, 1, 1, true},
      {C::VCali, 1019, "V Cali", 11, 11, 1, 1, false},
      {C::VInit, 1020, "V Init", 12, 12, 1, 1, false},
      {C::ACali, 1022, "A Cali", 14, 14, 1, 1, false},
      {C::AInit, 1023, "A Init", 15, 15, 1, 1, false},
      {C::PCali, 1024, "P Cali", 16, 16, 1, 1, false},
      {C::PInit, 1025, "P Init", 17, 17, 1, 1, false},
      {C::QCali, 1026, "Q Cali", 18, 18, 1, 1, false},
      {C::QInit, 1027, "Q Init", 19, 19, 1, 1, false},
      {C::SCali, 1030, "S Cali", 20, 20, 1, 1, false},
      {C::SInit, 1031, "S Init", 21, 21, 1, 1, false},
      {C::PhaseCali, 1032, "Phase Cali", 22, 22, 1, 1, false},
      {C::PhaseInit, 1033, "Phase Init", 23, 23, 1, 1, false},
      {C::Ai1Cali, 1036, "AI #1 Cali", 24, 24, 1, W, false},
      {C::Ai1Init, 1037, "AI #1 Init", 25, 25, 1, W, false},
      {C::Ai2Cali, 1038, "AI #2 Cali", 26, 26, 1, W, false},
      {C::Ai2Init, 1039, "AI #2 Init", 27, 27, 1, W, false},
      {C::Save, 1034, "SAVE", 28, 28, 1, W, true},
      {C::SdSave, 1040, "SD Save", 33, 31, W, W, false},
      {C::SdLoad, 1041, "SD Load", 34, 32, W, W, false},
  };
  return table;
}

const BenchCommandInfo& CommandInfo(BenchCommand command) {
  for (const BenchCommandInfo& info : BenchCommands())
    if (info.command == command) return info;
  return BenchCommands()[0];
}

DeviceRequest CalibrationCommandRequest(BenchModel model, BenchCommand command) {
  const BenchCommandInfo& info = CommandInfo(command);
  const bool is7240 = model == BenchModel::k7240;
  const uint16_t value = is7240 ? info.value7240 : info.value7460;
  const int offset = is7240 ? info.offset7240 : info.offset7460;
  return WriteRequest(model, Traits(model).setupBase + offset, std::span<const uint16_t>(&value, 1));
}

namespace {

Window PercentWindow(float nominal, float errorRate) {
  return {nominal - nominal / 100 * errorRate, nominal + nominal / 100 * errorRate};
}

// W and Var: a nominal below 220 (a negative one too) takes plus and minus 22.
Window PowerWindow(float nominal, float errorRate) {
  if (nominal < 220.0f) return {nominal - 22, nominal + 22};
  return PercentWindow(nominal, errorRate);
}

}  // namespace

ToleranceWindows ComputeToleranceWindows(float volts, float amps, float errorRate, float phase) {
  constexpr double kPi = 3.141592653589793;
  const double radians = double(phase) * kPi / 180.0;
  const float va = volts * amps;
  const float w = float(double(va) * std::cos(radians));
  const float var = float(double(va) * std::sin(radians));
  ToleranceWindows t;
  t.column = {PercentWindow(volts, errorRate), PercentWindow(amps, errorRate),
              PowerWindow(w, errorRate), PowerWindow(var, errorRate),
              PercentWindow(va, errorRate)};
  return t;
}

ToleranceWindows ToleranceWindowsFromTexts(std::string_view volt, std::string_view amps,
                                           std::string_view errorRate, std::string_view phase) {
  auto f = [](std::string_view s) { return float(ParseDoublePrefix(s)); };
  return ComputeToleranceWindows(f(volt), f(amps), f(errorRate), f(phase));
}

bool CellInsideWindow(const ToleranceWindows& windows, int gridColumn, std::string_view text) {
  if (gridColumn < 1 || gridColumn > 5) return true;
  return windows.ForColumn(gridColumn).Contains(float(ParseDoublePrefix(text)));
}

LiveRow LiveRowTexts(uint32_t volts, uint32_t amps, int32_t w, int32_t var, int32_t va,
                     uint16_t angle) {
  return {FormatFixed(volts / 100.0, 2), FormatFixed(amps / 100.0, 2), std::to_string(w),
          std::to_string(var),           std::to_string(va),           FormatFixed(angle / 100.0, 2)};
}

LiveRow LiveRow7240(const RegisterImage& image, int dataRow) {
  if (dataRow < 0 || dataRow >= Traits(BenchModel::k7240).dataRows) return {};
  if (dataRow < 3) {
    const Meter7240InputRecord in = DecodeMeter7240Input(image);
    const Meter7240InputPhase& p = dataRow == 0 ? in.phaseR : dataRow == 1 ? in.phaseS : in.phaseT;
    return LiveRowTexts(p.phaseVoltage, p.current, p.activePower, p.reactivePower,
                        p.apparentPower, p.phaseAngle);
  }
  const Meter7240FeederRecord f = DecodeMeter7240Feeder(image, Meter7240FeederRegister(dataRow - 3));
  const Meter7240FeederPhase& p = f.phaseR;
  return LiveRowTexts(p.voltage, p.current, p.activePower, p.reactivePower, p.apparentPower,
                      p.phaseAngle);
}

LiveRow LiveRow7460(const RegisterImage& image, int dataRow) {
  if (dataRow < 0 || dataRow >= Traits(BenchModel::k7460).dataRows) return {};
  const FeederRecord f = DecodeFeederRecord(image, FeederRecordRegister(dataRow));
  const FeederPhase& p = f.phaseR;
  return LiveRowTexts(p.voltage, p.current, p.activePower, p.reactivePower, p.apparentPower,
                      p.phaseAngle);
}

LiveRow LiveRow7460Phases(const RegisterImage& image, int dataRow) {
  if (dataRow < 0 || dataRow >= Traits(BenchModel::k7460Phases).dataRows) return {};
  const FeederRecord f = DecodeFeederRecord(image, FeederRecordRegister(dataRow / 3));
  const int phase = dataRow % 3;
  const FeederPhase& p = phase == 0 ? f.phaseR : phase == 1 ? f.phaseS : f.phaseT;
  return LiveRowTexts(p.voltage, p.current, p.activePower, p.reactivePower, p.apparentPower,
                      p.phaseAngle);
}

LiveRow LiveRowOf(BenchModel model, const RegisterImage& image, int dataRow) {
  switch (model) {
    case BenchModel::k7240: return LiveRow7240(image, dataRow);
    case BenchModel::k7460: return LiveRow7460(image, dataRow);
    case BenchModel::k7460Phases: return LiveRow7460Phases(image, dataRow);
  }
  return {};
}

std::string RowLabel(BenchModel model, int dataRow) {
  if (model == BenchModel::k7460Phases)
    return "#" + std::to_string(dataRow / 3 + 1) + " " + "RST"[((dataRow % 3) + 3) % 3];
  const int inputs = Traits(model).inputRows;
  if (dataRow < inputs) return std::string("INPUT ") + "RST"[dataRow];
  return "#" + std::to_string(dataRow - inputs + 1) + " Feeder";
}

Status7240 FormatStatus7240(uint16_t temp, uint16_t freq, uint16_t version, uint16_t leakage,
                            uint16_t inputs) {
  Status7240 s;
  s.temp = FormatFixed(int16_t(temp) / 10.0, 1) + " \u2103";
  s.freq = FormatFixed(freq / 100.0, 1) + " Hz";
  int major = version >> 8;
  if (major == 247) major = 0;
  char minor[8];
  std::snprintf(minor, sizeof minor, "%02d", version & 0xFF);
  s.version = std::to_string(major) + "." + minor;
  s.leakage = std::to_string(leakage);
  for (int i = 0; i < 4; ++i) s.di[size_t(i)] = (inputs >> i) & 1 ? "ON" : "OFF";
  return s;
}

Status7240 ReadStatus7240(const RegisterImage& image) {
  return FormatStatus7240(image.Get(8), image.Get(10), image.Get(11), image.Get(216), image.Get(16));
}

std::vector<Status7240> Status7240Extremes() {
  std::vector<Status7240> out;
  for (uint16_t v : {uint16_t(0), uint16_t(0x7FFF), uint16_t(0x8000), uint16_t(0xFFFF), uint16_t(0xF6FF)})
    out.push_back(FormatStatus7240(v, v, v, v, v));
  return out;
}

MacSerialTexts ReadMacSerial(const RegisterImage& image) {
  const uint16_t w25 = image.Get(kMacFirst), w26 = image.Get(kMacFirst + 1);
  char mac[32], serial[16];
  std::snprintf(mac, sizeof mac, "%3d.%3d.%3d.%3d", w25 >> 8, w25 & 0xFF, w26 >> 8, w26 & 0xFF);
  std::snprintf(serial, sizeof serial, "%08X", unsigned(image.Get32(kSerialFirst)));
  return {mac, serial};
}

std::optional<std::array<uint16_t, 4>> ParseMacSerial(std::string_view mac, std::string_view serial) {
  const std::optional<std::array<uint8_t, 4>> bytes = ParseAddressEntry(mac);
  if (!bytes) return std::nullopt;
  // An empty serial is 0; otherwise up to eight hexadecimal digits, "0x" allowed.
  std::optional<uint32_t> number = 0;
  if (serial.find_first_not_of(" \t") != std::string_view::npos) number = ParseHexEntry(serial, 8, true);
  if (!number) return std::nullopt;
  const auto& b = *bytes;
  return std::array<uint16_t, 4>{uint16_t(b[0] << 8 | b[1]), uint16_t(b[2] << 8 | b[3]),
                                 uint16_t(*number >> 16), uint16_t(*number & 0xFFFF)};
}

DeviceRequest MacSerialRequest(const std::array<uint16_t, 4>& words) {
  return WriteRequest(BenchModel::k7460, 21396, words);
}

}  // namespace kdw::commissioning
