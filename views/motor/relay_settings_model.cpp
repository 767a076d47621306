#include "views/motor/relay_settings_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "datafiles/decode_words.h"
#include "datafiles/device_text.h"
#include "datafiles/entry_text.h"
#include "datafiles/number_text.h"
#include "views/motor/relay_status_model.h"

namespace kdw::motor {

namespace {

using P = ProtectionSettingsRecord;
using F = ProtField;

DeviceRequest MakeRequest(uint16_t kind, uint16_t address, uint16_t count, uint16_t code,
                          uint16_t tag) {
  DeviceRequest r;
  r.RequestKind = kind;
  r.address = address;
  r.count = count;
  r.ReplyMessageCode = code;
  r.ReplyTag = tag;
  return r;
}

// Fields that hold one bit of register 73 or 94.
struct BitField {
  uint16_t P::*word;
  int bit;
};
std::optional<BitField> BitOf(F f) {
  switch (f) {
    case F::FailSafe: return BitField{&P::functionSwitches, 0};
    case F::CurrentReversePhase: return BitField{&P::functionSwitches, 1};
    case F::VoltageReversePhase: return BitField{&P::functionSwitches, 2};
    case F::CurrentPhaseLoss: return BitField{&P::functionSwitches, 3};
    case F::VoltagePhaseLoss: return BitField{&P::functionSwitches, 4};
    case F::UnderCurrent: return BitField{&P::functionSwitches, 5};
    case F::Stall: return BitField{&P::functionSwitches, 6};
    case F::Jam: return BitField{&P::functionSwitches, 7};
    case F::GroundFault: return BitField{&P::functionSwitches, 8};
    case F::OverCurrent: return BitField{&P::functionSwitches, 9};
    case F::Unbalance: return BitField{&P::functionSwitches, 10};
    case F::AlerMode1: return BitField{&P::alarmModes, 0};
    case F::AlerMode2: return BitField{&P::alarmModes, 1};
    case F::AlerMode3: return BitField{&P::alarmModes, 2};
    default: return std::nullopt;
  }
}

// A duration row: its tenths (new layout) and milliseconds (old) registers.
struct DurationField {
  uint16_t P::*tenths;
  uint16_t P::*ms;
};
std::optional<DurationField> DurationOf(F f) {
  switch (f) {
    case F::OverCurrentDuration: return DurationField{&P::overCurrentDuration, &P::overCurrentDurationMs};
    case F::UnderCurrentDuration: return DurationField{&P::underCurrentDuration, &P::underCurrentDurationMs};
    case F::StallDuration: return DurationField{&P::stallDuration, &P::stallDurationMs};
    case F::JamDuration: return DurationField{&P::jamDuration, &P::jamDurationMs};
    case F::UnbalanceDuration: return DurationField{&P::unbalanceDuration, &P::unbalanceDurationMs};
    case F::CurrentPhaseLossDuration:
      return DurationField{&P::currentPhaseLossDuration, &P::currentPhaseLossDurationMs};
    case F::VoltagePhaseLossDuration:
      return DurationField{&P::voltagePhaseLossDuration, &P::voltagePhaseLossDurationMs};
    case F::DelayTime: return DurationField{&P::delayTime, &P::delayTimeMs};
    default: return std::nullopt;
  }
}

// Plain 16-bit integers of the page.
uint16_t P::*Integer16Of(F f) {
  switch (f) {
    case F::TimeToRun: return &P::timeToRun;
    case F::RestartLimit: return &P::restartLimit;
    case F::MinOprVoltage: return &P::minimumOperatingVoltage;
    case F::GroundFaultAlarmThreshold: return &P::groundFaultAlarmThreshold;
    case F::UnbalanceThreshold: return &P::unbalanceThreshold;
    case F::Class: return &P::tripClass;
    default: return nullptr;
  }
}

float P::*FloatOf(F f) {
  switch (f) {
    case F::CtRatio: return &P::ctRatio;
    case F::PtRatio: return &P::ptRatio;
    case F::OverCurrentThreshold: return &P::overCurrentThreshold;
    case F::UnderCurrentThreshold: return &P::underCurrentThreshold;
    default: return nullptr;
  }
}

// 16-bit fields shown divided by 10^scale.
struct ScaledField {
  uint16_t P::*word;
  int scale;
};
std::optional<ScaledField> ScaledOf(F f) {
  switch (f) {
    case F::MinOprCurrent: return ScaledField{&P::minimumOperatingCurrent, 2};
    case F::StallThreshold: return ScaledField{&P::stallThreshold, 1};
    case F::JamThreshold: return ScaledField{&P::jamThreshold, 1};
    case F::GroundFaultDuration: return ScaledField{&P::groundFaultDurationMs, 3};
    case F::GroundFaultDelayTime: return ScaledField{&P::groundFaultDelayTimeMs, 3};
    default: return std::nullopt;
  }
}

uint16_t P::*ChoiceOf(F f) {
  switch (f) {
    case F::Frequency: return &P::frequency;
    case F::Tcc: return &P::tccCurve;
    case F::ResetType: return &P::resetType;
    default: return nullptr;
  }
}

// Decimals a scale shows with ("%.1f", "%.2f", "%.3f").
std::string ScaledText(uint32_t value, int scale) {
  static constexpr double kDivisor[] = {1.0, 10.0, 100.0, 1000.0};
  return kdw::FormatFixed(double(value) / kDivisor[scale], scale);
}

std::optional<uint32_t> Whole(const std::string& text, kdw::WholeField field) {
  return kdw::EntryRegister<uint32_t>(kdw::ParseWholeEntry(text, field));
}
std::optional<uint32_t> Scaled(const std::string& text, int scale, kdw::WholeField field) {
  return kdw::EntryRegister<uint32_t>(kdw::ParseDecimalEntry(text, scale, field));
}

// An entry of a float field: the whole text a decimal number within the
// single-precision range; anything else does not fit.
std::optional<float> FiniteFloat(const std::string& text) {
  const std::optional<double> v = kdw::ParseRealEntry(text);
  if (!v || !std::isfinite(float(*v))) return std::nullopt;
  return float(*v);
}

// The register a field of the protection record starts at.
template <class T>
int RegisterOf(T P::*member) {
  P rec{};
  const void* target = &(rec.*member);
  int reg = P::kFirstRegister, found = -1;
  P::Visit(rec, [&](auto& field) {
    if (static_cast<const void*>(&field) == target) found = reg;
    reg += sizeof(field) == 2 ? 1 : 2;
  });
  return found;
}

void PutFloat(uint16_t* words, float value) {
  const auto pair = FloatToRegisterPair(value);
  words[0] = pair[0];
  words[1] = pair[1];
}

}  // namespace

uint16_t WireWord(uint16_t value) {
  const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value & 0xFF)};
  uint16_t out;
  std::memcpy(&out, bytes, 2);
  return out;
}

// ---------------------------------------------------------------------------
// Protection page.

const std::vector<std::string> kFrequencyOptions = {"60 Hz", "50 Hz"};
const std::vector<std::string> kTccOptions = {"Definite", "Inverse", "Thermal"};
const std::vector<std::string> kResetTypeOptions = {"electrical", "Manual", "Auto"};
const std::vector<std::string> kSwitchOptions = {"Disable", "Enable"};

const std::array<ProtectionGridRow, kGeneralRows> kGeneralGridRows = {{
    {"Frequency", "", F::Frequency},
    {"TCC", "", F::Tcc},
    {"CT ratio", "", F::CtRatio},
    {"PT ratio", "", F::PtRatio},
    {"Class", "", F::Class},
    {"Time to Run", "Hour   ", F::TimeToRun},
    {"Reset Type", "", F::ResetType},
    {"Restart Limit", "", F::RestartLimit},
    {"AutoResetTime", "sec", F::AutoResetTime},
    {"Fail Safe", "", F::FailSafe},
    {"Current Reverse Phase", "", F::CurrentReversePhase},
    {"Voltage Reverse Phase", "", F::VoltageReversePhase},
    {"AlerMode #1", "", F::AlerMode1},
    {"AlerMode #2", "", F::AlerMode2},
    {"AlerMode #3", "", F::AlerMode3},
    {"Min Opr Voltage", "", F::MinOprVoltage},
    {"Min Opr Current", "", F::MinOprCurrent},
}};

const std::array<ProtectionGridRow, kFunctionRows> kFunctionGridRows = {{
    {"OverCurrent", "", F::OverCurrent, {2, 3}},
    {"OverCurrent Threshold", "A", F::OverCurrentThreshold},
    {"OverCurrent Duration", "sec         ", F::OverCurrentDuration},
    {"UnderCurrent", "", F::UnderCurrent, {5, 6}},
    {"UnderCurrent Threshold", "A", F::UnderCurrentThreshold},
    {"UnderCurrent Duration", "sec", F::UnderCurrentDuration},
    {"Stall", "", F::Stall, {8, 9}},
    {"Stall Threshold", "xOC", F::StallThreshold},
    {"Stall Duration", "sec", F::StallDuration},
    {"Jam", "", F::Jam, {11, 12}},
    {"Jam Threshold", "xOC", F::JamThreshold},
    {"Jam Duration", "sec", F::JamDuration},
    {"GroundFault", "", F::GroundFault, {14, 15, 16}},
    {"GroundFault Threshold", "mA", F::GroundFaultThreshold},
    {"GroundFault Duration", "sec", F::GroundFaultDuration},
    {"GroundFault Delay Time", "sec", F::GroundFaultDelayTime},
    {"GroundFault Alarm Threshold", "mA", F::GroundFaultAlarmThreshold},
    {"Unbalance", "", F::Unbalance, {19, 20}},
    {"Unbalance Threshold", "%", F::UnbalanceThreshold},
    {"Unbalance Duration", "sec", F::UnbalanceDuration},
    {"Current Phase Loss", "", F::CurrentPhaseLoss, {22}},
    {"Current Phase Loss Duration", "sec", F::CurrentPhaseLossDuration},
    {"Voltage PhaseLoss", "", F::VoltagePhaseLoss, {24}},
    {"Voltage PhaseLoss Duration", "sec", F::VoltagePhaseLossDuration},
    {"Delay Time", "sec", F::DelayTime},
}};

CellKind KindOf(ProtField f) {
  if (ChoiceOf(f)) return CellKind::Choice;
  if (BitOf(f)) return CellKind::Switch;
  return CellKind::Text;
}

const std::vector<std::string>& OptionsOf(ProtField f) {
  static const std::vector<std::string> kNone;
  switch (f) {
    case F::Frequency: return kFrequencyOptions;
    case F::Tcc: return kTccOptions;
    case F::ResetType: return kResetTypeOptions;
    default: return BitOf(f) ? kSwitchOptions : kNone;
  }
}

int OptionIndex(const std::string& text, const std::vector<std::string>& options) {
  const auto it = std::find(options.begin(), options.end(), text);
  return it == options.end() ? -1 : int(it - options.begin());
}

bool UsesNewDurationLayout(uint16_t firmwareWord) {
  const int major = firmwareWord >> 8;
  const int minor = firmwareWord & 0xFF;
  return major > 1 || (major == 1 && minor >= 22);
}

std::string ProtectionValueText(ProtField f, const ProtectionSettingsRecord& r, bool newLayout) {
  if (auto choice = ChoiceOf(f)) return kdw::ChoiceText(r.*choice, OptionsOf(f));
  if (auto bit = BitOf(f)) return kSwitchOptions[((r.*(bit->word)) >> bit->bit) & 1];
  if (auto d = DurationOf(f))
    return newLayout ? ScaledText(r.*(d->tenths), 1) : kdw::FormatFixed((r.*(d->ms)) / 1000.0, 1);
  if (auto s = ScaledOf(f)) return ScaledText(r.*(s->word), s->scale);
  switch (f) {
    case F::CtRatio: return kdw::FormatFixed(r.ctRatio, 2);
    case F::PtRatio: return kdw::FormatFixed(r.ptRatio, 1);
    case F::OverCurrentThreshold: return kdw::FormatFixed(r.overCurrentThreshold, 1);
    case F::UnderCurrentThreshold: return kdw::FormatFixed(r.underCurrentThreshold, 1);
    // The class as stored, also above 30: a cell showing another number would
    // let an entry of that number leave the stored class in place.
    case F::Class: return std::to_string(r.tripClass);
    // Whole tenths of a second of the milliseconds.
    case F::AutoResetTime: return ScaledText(r.autoResetTime / 100, 1);
    case F::GroundFaultThreshold: return std::to_string(r.groundFaultThreshold);
    default: break;
  }
  if (auto w = Integer16Of(f)) return std::to_string(r.*w);
  return {};
}

bool StoreProtectionText(ProtField f, const std::string& text, ProtectionSettingsRecord& r,
                         bool newLayout) {
  // A choice is one of its options, named whole; any other text is refused.
  if (auto choice = ChoiceOf(f)) {
    const int option = OptionIndex(text, OptionsOf(f));
    if (option < 0) return false;
    r.*choice = uint16_t(option);
    return true;
  }
  if (auto bit = BitOf(f)) {
    const int option = OptionIndex(text, kSwitchOptions);
    if (option < 0) return false;
    const uint16_t mask = uint16_t(1u << bit->bit);
    if (option == 1)
      r.*(bit->word) |= mask;
    else
      r.*(bit->word) &= uint16_t(~mask);
    return true;
  }
  if (auto d = DurationOf(f)) {
    // Both layouts are written; the entry has to fit the register of the
    // layout the relay uses, and the other register keeps its value when the
    // entry is beyond it (a long duration in milliseconds).
    const auto ms = Scaled(text, 3, kdw::kEntryU16);
    const auto tenths = Scaled(text, 1, kdw::kEntryU16);
    if (!(newLayout ? tenths : ms)) return false;
    if (ms) r.*(d->ms) = uint16_t(*ms);
    if (tenths) r.*(d->tenths) = uint16_t(*tenths);
    return true;
  }
  if (auto s = ScaledOf(f)) {
    const auto v = Scaled(text, s->scale, kdw::kEntryU16);
    if (v) r.*(s->word) = uint16_t(*v);
    return v.has_value();
  }
  if (auto fl = FloatOf(f)) {
    const auto v = FiniteFloat(text);
    if (v) r.*fl = *v;
    return v.has_value();
  }
  if (f == F::AutoResetTime || f == F::GroundFaultThreshold) {
    const auto v = f == F::AutoResetTime ? Scaled(text, 3, kdw::kEntryU32) : Whole(text, kdw::kEntryU32);
    if (v) (f == F::AutoResetTime ? r.autoResetTime : r.groundFaultThreshold) = *v;
    return v.has_value();
  }
  if (auto w = Integer16Of(f)) {
    const auto v = Whole(text, kdw::kEntryU16);
    if (v) r.*w = uint16_t(*v);
    return v.has_value();
  }
  return true;
}

std::vector<int> ProtectionFieldRegisters(ProtField f) {
  std::vector<int> regs;
  auto pair = [&](int first) {
    regs.push_back(first);
    regs.push_back(first + 1);
  };
  if (auto choice = ChoiceOf(f)) regs.push_back(RegisterOf(choice));
  else if (auto bit = BitOf(f)) regs.push_back(RegisterOf(bit->word));
  else if (auto d = DurationOf(f)) regs = {RegisterOf(d->tenths), RegisterOf(d->ms)};
  else if (auto s = ScaledOf(f)) regs.push_back(RegisterOf(s->word));
  else if (auto fl = FloatOf(f)) pair(RegisterOf(fl));
  else if (f == F::AutoResetTime) pair(RegisterOf(&P::autoResetTime));
  else if (f == F::GroundFaultThreshold) pair(RegisterOf(&P::groundFaultThreshold));
  else if (auto w = Integer16Of(f)) regs.push_back(RegisterOf(w));
  return regs;
}

bool ApplyProtectionText(ProtField f, const std::string& text, ProtectionBlock& block,
                         bool newLayout) {
  ProtectionSettingsRecord rec = DecodeProtectionSettings(block);
  if (!StoreProtectionText(f, text, rec, newLayout)) return false;
  const ProtectionBlock encoded = EncodeProtectionSettings(rec);
  for (int reg : ProtectionFieldRegisters(f)) {
    const size_t at = size_t(reg - ProtectionSettingsRecord::kFirstRegister);
    block[at] = encoded[at];
  }
  return true;
}

// The Reads show nothing when answered and "Control Fail" when not.
DeviceRequest ProtectionReadRequest() {
  DeviceRequest r = MakeRequest(kReqReadHolding, 69, 45, kResultQuiet, 3);
  r.reserved = 3;
  return r;
}

DeviceRequest ProtectionWriteRequest(const ProtectionBlock& block) {
  DeviceRequest r = MakeRequest(kReqWriteMultiple, kProtectionWriteFirst, kProtectionWriteCount, kResultControlSuccess, 0);
  for (int i = 0; i < 45; ++i) r.data[i] = WireWord(block[size_t(i) + 1]);
  r.data[kProtectionUnusedRegister - 69] = 0;
  return r;
}

DeviceRequest TimeSetRequest() { return MakeRequest(kReqClock6, 132, 6, kResultControlSuccess, 0); }

DeviceRequest CoilRequest(int coil) {
  const RelayCoil* c = FindRelayCoil(coil);
  return MakeRequest(kReqCoilOn, uint16_t(coil), 1, c ? c->replyMessageCode : uint16_t(kResultControlSuccess),
                     c ? c->replyTag : 0);
}

// ---------------------------------------------------------------------------
// Communication page.

const std::array<ComRow, kComRows> kComGridRows = {{
    {"Modbus 485", "Device ID"},
    {"", "Baudrate"},
    {"", "Mode"},
    {"Modbus TCP", "Device ID"},
    {"", "Port"},
    {"", "orva DMS Port"},
    {"Ethernet Information", "IP Address"},
    {"", "SubNet Mask"},
    {"", "GateWay"},
    {"KDW", "Featured Module ID"},
    {"SNTP", "SNTP server ip"},
    {"", "Time Zone(-12~12)"},
    {"", "SNTP Use"},
}};

const std::array<ComRow, kServerRows> kServerGridRows = {{
    {"Server Info         ", "Domain Name"},
    {"", "Primary DNS"},
    {"", "Secondary DNS"},
    {"", "Modbus Server IP"},
    {"", "AES Server IP"},
    {"", "Modbus Server Port     "},
    {"", "AES Server Port"},
    {"", "DNS use"},
    {"", "DHCP use"},
    {"", "AES use"},
    {"", "Modbus use"},
}};

const std::vector<std::string> kBaudOptions = {"1200",  "2400",  "4800",  "9600",  "14400",
                                               "19200", "38400", "57600", "115200"};
const std::vector<std::string> kRoleOptions = {"Modbus Slave", "Modbus Master"};

ComRegisters LoadComRegisters(const RegisterImage& image) {
  ComRegisters r;
  image.CopyOut(114, r.com.data(), int(r.com.size()));
  image.CopyOut(142, r.sntp.data(), int(r.sntp.size()));
  image.CopyOut(388, r.server.data(), int(r.server.size()));
  return r;
}

std::string AddressText(uint16_t first, uint16_t second) {
  const int d = first >> 8, c = first & 0xFF, b = second >> 8, a = second & 0xFF;
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
         std::to_string(d);
}

std::optional<std::array<uint16_t, 2>> ParseAddressText(const std::string& text) {
  const std::optional<std::array<uint8_t, 4>> p = kdw::ParseAddressEntry(text);
  if (!p) return std::nullopt;
  const int a = (*p)[0], b = (*p)[1], c = (*p)[2], d = (*p)[3];
  return std::array<uint16_t, 2>{uint16_t(d * 256 + c), uint16_t(b * 256 + a)};
}

std::string DomainNameBytes(const ComRegisters& r) {
  std::string name;
  for (int k = 0; k < kDomainNameMax; ++k) {
    const uint16_t w = r.server[size_t(2 + k / 2)];
    const char ch = char(k % 2 == 0 ? (w & 0xFF) : (w >> 8));
    if (ch == '\0') break;
    name.push_back(ch);
  }
  return name;
}

std::string DomainNameText(const ComRegisters& r) { return kdw::DeviceTextToDisplay(DomainNameBytes(r)); }

namespace {
// Index of a register of 388-417 in ComRegisters::server.
constexpr size_t S(int reg) { return size_t(reg - 388); }
// Index of a register of 114-131 in ComRegisters::com.
constexpr size_t C(int reg) { return size_t(reg - 114); }
}  // namespace

std::array<std::string, kComRows> ComTexts(const ComRegisters& r) {
  const auto& c = r.com;
  return {std::to_string(c[C(118)]),
          kdw::ChoiceText(c[C(120)], kBaudOptions),
          kdw::ChoiceText(c[C(121)], kRoleOptions),
          std::to_string(c[C(122)]),
          std::to_string(c[C(125)]),
          std::to_string(c[C(124)]),
          AddressText(c[C(126)], c[C(127)]),
          AddressText(c[C(128)], c[C(129)]),
          AddressText(c[C(130)], c[C(131)]),
          std::to_string(r.server[S(388)]),
          AddressText(r.sntp[0], r.sntp[1]),
          std::to_string(int16_t(r.sntp[2])),
          kdw::ChoiceText(r.sntp[3], kSwitchOptions)};
}

std::array<std::string, kServerRows> ServerTexts(const ComRegisters& r) {
  const auto& s = r.server;
  const uint16_t switches = s[S(416)];
  auto bit = [&](int b) { return kSwitchOptions[(switches >> b) & 1]; };
  return {DomainNameText(r),
          AddressText(s[S(406)], s[S(407)]),
          AddressText(s[S(408)], s[S(409)]),
          AddressText(s[S(410)], s[S(411)]),
          AddressText(s[S(412)], s[S(413)]),
          std::to_string(s[S(414)]),
          std::to_string(s[S(415)]),
          bit(3),
          bit(2),
          bit(1),
          bit(0)};
}

const std::vector<std::string>* ComRowOptions(int row) {
  switch (row) {
    case 2: return &kBaudOptions;
    case 3: return &kRoleOptions;
    case 13: return &kSwitchOptions;
    default: return nullptr;
  }
}

const std::vector<std::string>* ServerRowOptions(int row) {
  return row >= 8 && row <= 11 ? &kSwitchOptions : nullptr;
}

std::optional<std::string> ClampTimeZoneText(const std::string& text) {
  const std::optional<int64_t> v = kdw::ParseWholeEntry(text, INT64_MIN / 2, INT64_MAX / 2);
  if (!v) return std::nullopt;   // not a number: refused as it stands
  if (v > 12) return std::string("12");
  if (v < -12) return std::string("-12");
  return std::nullopt;
}

std::vector<DeviceRequest> ComSettingReadRequests() {
  // Every register the write sends: 114-131, 142-145 and 388-417. Only the
  // last piece reports and raises the redraw flag.
  return {MakeRequest(kReqReadHolding, 114, 18, kResultQuiet, 0), MakeRequest(kReqReadHolding, 142, 4, kResultQuiet, 0),
          MakeRequest(kReqReadHolding, 388, 30, kResultControlSuccess, 30)};
}

namespace {
// A 16-bit unsigned entry into a register; false when it does not fit.
bool PutWord(const std::string& text, uint16_t& reg) {
  const auto v = Whole(text, kdw::kEntryU16);
  if (v) reg = uint16_t(*v);
  return v.has_value();
}
bool PutAddress(const std::string& text, uint16_t& first, uint16_t& second) {
  const auto pair = ParseAddressText(text);
  if (!pair) return false;
  first = (*pair)[0];
  second = (*pair)[1];
  return true;
}
}  // namespace

// A choice row takes one of its options, named whole; any other text is
// refused and the word keeps its code.
static bool PutOption(const std::string& text, const std::vector<std::string>& options, uint16_t& word) {
  const int option = OptionIndex(text, options);
  if (option < 0) return false;
  word = uint16_t(option);
  return true;
}

bool ApplyComText(int row, const std::string& text, ComRegisters& r) {
  auto& c = r.com;
  switch (row) {
    case 1: return PutWord(text, c[C(118)]);
    case 2: {
      // One of the rates, else refused (the relay's code stays).
      const std::optional<int64_t> baud = kdw::ParseWholeEntry(text, kdw::kEntryU32);
      for (size_t i = 0; i < kBaudOptions.size(); ++i)
        if (baud && std::to_string(*baud) == kBaudOptions[i]) {
          c[C(120)] = uint16_t(i);
          return true;
        }
      return false;
    }
    case 3: return PutOption(text, kRoleOptions, c[C(121)]);
    case 4: return PutWord(text, c[C(122)]);
    case 5: return PutWord(text, c[C(125)]);
    case 6: return PutWord(text, c[C(124)]);
    case 7: return PutAddress(text, c[C(126)], c[C(127)]);
    case 8: return PutAddress(text, c[C(128)], c[C(129)]);
    case 9: return PutAddress(text, c[C(130)], c[C(131)]);
    case 10: return PutWord(text, r.server[S(388)]);
    case 11: return PutAddress(text, r.sntp[0], r.sntp[1]);
    case kTimeZoneRow: {
      const std::optional<int64_t> v = kdw::ParseWholeEntry(text, kdw::kEntryS16);
      if (!v) return false;
      r.sntp[2] = uint16_t(int16_t(*v));
      return true;
    }
    case 13: return PutOption(text, kSwitchOptions, r.sntp[3]);
    default: return true;
  }
}

bool ApplyServerText(int row, const std::string& text, ComRegisters& r, bool* nameTooLong) {
  auto& s = r.server;
  switch (row) {
    case 1: {
      // Trailing blanks are dropped, and what is left is what is stored: it
      // has to fit the 32 bytes.
      std::optional<std::string> name = kdw::ParseTextEntry(text, size_t(kDomainNameMax), true);
      if (!name) {
        if (nameTooLong) *nameTooLong = true;   // registers 390-405 keep the relay's name
        return true;
      }
      name->resize(kDomainNameMax, '\0');   // padded with zeros
      for (int k = 0; k < kDomainNameMax / 2; ++k)
        s[S(390 + k)] = uint16_t(uint8_t((*name)[size_t(2 * k)]) | (uint8_t((*name)[size_t(2 * k + 1)]) << 8));
      return true;
    }
    case 2: return PutAddress(text, s[S(406)], s[S(407)]);
    case 3: return PutAddress(text, s[S(408)], s[S(409)]);
    case 4: return PutAddress(text, s[S(410)], s[S(411)]);
    case 5: return PutAddress(text, s[S(412)], s[S(413)]);
    case 6: return PutWord(text, s[S(414)]);
    case 7: return PutWord(text, s[S(415)]);
    case 8: case 9: case 10: case 11: {
      const uint16_t mask = uint16_t(1u << (11 - row));   // bits 3, 2, 1, 0
      const int option = OptionIndex(text, kSwitchOptions);
      if (option < 0) return false;
      if (option == 1)
        s[S(416)] |= mask;
      else
        s[S(416)] &= uint16_t(~mask);
      return true;
    }
    default: return true;
  }
}

bool ComEntryFits(int row, const std::string& text) {
  ComRegisters scratch;
  return ApplyComText(row, text, scratch);
}

bool ServerEntryFits(int row, const std::string& text) {
  // A domain name longer than its 32 bytes is refused like any entry that
  // does not fit (the Write still keeps the relay's name for one it meets).
  ComRegisters scratch;
  bool nameTooLong = false;
  return ApplyServerText(row, text, scratch, &nameTooLong) && !nameTooLong;
}

ComWrite ComSettingWriteRequests(const ComEntries& com, const ServerEntries& server,
                                 const ComRegisters& start) {
  ComRegisters r = start;
  ComWrite out;
  // An entry that does not fit leaves its registers as they stand.
  for (int row = 1; row <= kComRows; ++row)
    if (const auto& text = com[size_t(row - 1)]) ApplyComText(row, *text, r);
  for (int row = 1; row <= kServerRows; ++row)
    if (const auto& text = server[size_t(row - 1)]) ApplyServerText(row, *text, r, &out.nameTooLong);

  auto block = [](uint16_t kind, uint16_t first, const uint16_t* words, int count, uint16_t code) {
    DeviceRequest q = MakeRequest(kind, first, uint16_t(count), code, 0);
    for (int i = 0; i < count; ++i) q.data[i] = WireWord(words[i]);
    return q;
  };
  out.requests.push_back(block(kReqWriteSingle, 388, &r.server[S(388)], 1, kResultQuiet));
  out.requests.push_back(block(kReqWriteMultiple, 142, r.sntp.data(), 4, kResultQuiet));
  out.requests.push_back(block(kReqWriteMultiple, 114, r.com.data(), 18, kResultQuiet));
  out.requests.push_back(block(kReqWriteMultiple, 390, &r.server[S(390)], 28, kResultControlSuccess));
  return out;
}

// ---------------------------------------------------------------------------
// Diagnosis page.

const std::array<DiagnosisRow, kLeftRows> kLeftGridRows = {{
    {"Input thr.", 284, false},
    {"Freq thr.", 286, false},
    {"Mag thr.", 288, false},
    {"Motor Nominal Voltage", 290, false},
    {"Motor Nominal Current", 292, false},
    {"Mesh pf tolerance", 294, false},
    {"Mesh gain tolerance", 296, false},
    {"conncection type (star/delta)", 298, true},
    {"V balance thr.", 300, false},
    {"I balance thr.", 302, false},
    {"Voltage range", 304, false},
    {"Max current limit", 306, false},
    {"Low voltage level", 308, false},
    {"Low current level", 310, false},
    {"initial variance", 312, false},
    {"threshold", 314, false},
    {"default cluster size", 316, true},
}};

const std::array<DiagnosisRow, kMiddleRows> kMiddleGridRows = {{
    {"Window length", 318, true},
    {"Signal select", 320, true},
    {"Calculate harmonics", 322, true},
    {"PSD init. tolerance", 324, false},
    {"PSD threshold", 326, false},
    {"Residual thr.", 328, false},
    {"Update iterations", 330, true},
    {"Local lockout", 332, true},
    {"Nominal frequency", 334, false},
    {"Nominal freq. thr.", 336, false},
    {"Learn iterations", 338, true},
    {"Improve iterations", 340, true},
    {"Update iterations", 342, true},
    {"Subsampling index", 344, true},
    {"Min ss time", 346, true},
    {"Vb thr.", 348, false},
    {"V range thr.", 350, false},
}};

const std::array<DiagnosisRow, kRightRows> kRightGridRows = {{
    {"Load thr.", 352, false},
    {"Line thr. high", 354, false},
    {"Line thr. low", 356, false},
    {"windowbackmultiplier", 358, true},
    {"windowreleasemultiplier", 360, true},
    {"winfreqlongmultiplier", 362, true},
    {"Newthresh[0]", 364, false},
    {"Newthresh[1]", 366, false},
    {"Newthresh[2]", 368, false},
    {"Newthresh[3]", 370, false},
    {"Load thr.", 372, false},
    {"Motor RPM", 374, true},
    {"sensor_calibration[0]", 376, false},
    {"sensor_calibration[1]", 378, false},
    {"sensor_calibration[2]", 380, false},
    {"sensor_calibration[3]", 382, false},
    {"sensor_calibration[4]", 384, false},
    {"sensor_calibration[5]", 386, false},
}};

const std::array<DiagnosisRow, kBasicRows> kBasicGridRows = {{
    {"Motor Nominal Voltage", 290, false},
    {"Motor Nominal Current", 292, false},
    {"Motor RPM", 374, true},
    {"Nominal frequency", 334, false},
    {"Learn iteration", 338, true},
    {"Improve iteration", 340, true},
    {"Update iteration", 342, true},
    {"conncection type (star/delta)", 298, true},
}};

const std::array<const char*, kBasicRows> kBasicInitialTexts = {"0.000", "0.000", "0", "0.000",
                                                                 "0",     "0",     "0", "0"};

std::string DiagnosisValueText(const MotorSettingsRecord& r, const DiagnosisRow& row) {
  const int index = (row.firstRegister - 284) / 2;
  if (index < 0 || index >= int(r.diagnosisParameters.size())) return {};
  const float v = r.diagnosisParameters[size_t(index)];
  return row.integer ? std::to_string(ToIntClamped(v)) : kdw::FormatFixed(v, 3);
}

DiagnosisEdit DiagnosisPairRequest(const DiagnosisRow& row, std::array<uint16_t, 2> registers) {
  DiagnosisEdit e;
  e.registers = registers;
  e.request = MakeRequest(kReqWriteMultiple, uint16_t(row.firstRegister), 2, kResultControlSuccess, 0);
  e.request.data[0] = WireWord(e.registers[0]);
  e.request.data[1] = WireWord(e.registers[1]);
  return e;
}

std::optional<DiagnosisEdit> DiagnosisEditRequest(const DiagnosisRow& row, const std::string& text) {
  std::optional<float> value;
  if (row.integer) {
    const std::optional<int64_t> v = kdw::ParseWholeEntry(text, kdw::kEntryS32);
    if (v) value = float(*v);
  } else {
    value = FiniteFloat(text);
  }
  if (!value) return std::nullopt;
  return DiagnosisPairRequest(row, FloatToRegisterPair(*value));
}

CommissioningTexts CommissioningDialogTexts(const MotorSettingsRecord& r) {
  CommissioningTexts t;
  t.voltage = kdw::FormatFixed(r.commissioningVoltage, 1);
  t.current = kdw::FormatFixed(r.commissioningCurrent, 1);
  t.frequency = kdw::FormatFixed(r.commissioningFrequency, 1);
  t.speed = std::to_string(ToIntClamped(r.commissioningSpeed));
  t.vtRatio = kdw::FormatFixed(r.commissioningVtRatio, 1);
  t.ctRatio = kdw::FormatFixed(r.commissioningCtRatio, 1);
  const uint32_t connection = r.MotorConnection();
  t.connection = connection <= 1 ? int(connection) : -1;
  return t;
}

std::optional<CommissioningWrite> CommissioningRequest(const CommissioningTexts& entered,
                                                      const CommissioningTexts& shown,
                                                      const std::array<uint16_t, 14>& start) {
  CommissioningWrite w;
  w.registers = start;
  const std::string CommissioningTexts::*const texts[] = {
      &CommissioningTexts::voltage, &CommissioningTexts::current, &CommissioningTexts::frequency,
      &CommissioningTexts::speed,   &CommissioningTexts::vtRatio, &CommissioningTexts::ctRatio};
  for (int i = 0; i < 6; ++i) {
    if (entered.*texts[i] == shown.*texts[i]) continue;   // as it stands
    const auto value = FiniteFloat(entered.*texts[i]);
    if (!value) return std::nullopt;
    PutFloat(&w.registers[size_t(2 * i)], *value);
  }
  if (entered.connection != shown.connection) {
    const auto connection = kdw::SplitRegisters(uint32_t(int32_t(entered.connection)));
    w.registers[12] = connection[0];
    w.registers[13] = connection[1];
  }
  w.request = MakeRequest(kReqWriteMultiple, kCommissioningFirst, kCommissioningWords, kResultControlSuccess, 0);
  for (int i = 0; i < 14; ++i) w.request.data[i] = WireWord(w.registers[size_t(i)]);
  return w;
}

DeviceRequest DiagnosisReadRequest() {
  DeviceRequest r = MakeRequest(kReqReadHolding, 264, 126, kResultQuiet, 23);
  r.reserved = 23;
  return r;
}

bool IsDiagnosisAccessCode(const std::string& entered) {
  std::string upper = entered;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return upper == "QWPR5826" || upper == "LOBT";
}

}  // namespace kdw::motor
