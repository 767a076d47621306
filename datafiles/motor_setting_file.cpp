#include "datafiles/motor_setting_file.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include <unistd.h>

#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/decode_block.h"
#include "datafiles/decode_relay.h"
#include "datafiles/number_text.h"
#include "datafiles/settings_file_lines.h"
#include "platform/atomic_file_writer.h"
#include "platform/regular_file.h"

namespace {

using kdw::FormatFixed;

struct Records {
  ProtectionSettingsRecord p;
  MotorSettingsRecord m;
  MotorComSettingsRecord c;
};

enum class Kind {
  Option,      // u16 field, option text of a list
  BitOption,   // one bit of a u16 field, "Disable"/"Enable"
  AlarmMode,   // one bit of register 94; reading keeps bits 0-2 only
  Float,       // f32, "%.1f"
  Duration,    // u16 of milliseconds, seconds with one decimal
  Tenths,      // u16 / 10
  Integer16,   // u16, "%d"
  Integer32,   // u32, "%d"
  Class,       // u16, above 30 is 0
  AutoReset,   // u32 of milliseconds, seconds with one decimal
  Zero,        // written as 0.0, never read
  DiagInteger, // diagnosis float written and read as a whole number
  DiagFloat,   // diagnosis float
  Address,     // u32, "a.b.c.d" with a the low byte
};

enum class List { None, Frequency, Curve, ResetType, Baud };

struct Line {
  const char* section;
  const char* key;
  Kind kind;
  uint16_t ProtectionSettingsRecord::*u16 = nullptr;
  float ProtectionSettingsRecord::*f32 = nullptr;
  uint32_t ProtectionSettingsRecord::*u32 = nullptr;
  int bit = 0;
  List list = List::None;
};

using P = ProtectionSettingsRecord;
constexpr const char* kProt = "Protection";

// Lines 1-36.
const Line kProtectionLines[] = {
    {kProt, "Frequency", Kind::Option, &P::frequency, nullptr, nullptr, 0, List::Frequency},
    {kProt, "TCC", Kind::Option, &P::tccCurve, nullptr, nullptr, 0, List::Curve},
    {kProt, "CT ratio", Kind::Float, nullptr, &P::ctRatio},
    {kProt, "Class", Kind::Class, &P::tripClass},
    {kProt, "Time to Run", Kind::Integer16, &P::timeToRun},
    {kProt, "Reset Type", Kind::Option, &P::resetType, nullptr, nullptr, 0, List::ResetType},
    {kProt, "Restart Limit", Kind::Integer16, &P::restartLimit},
    {kProt, "AutoResetTime", Kind::AutoReset, nullptr, nullptr, &P::autoResetTime},
    {kProt, "Fail Safe", Kind::BitOption, &P::functionSwitches, nullptr, nullptr, 0},
    {kProt, "Current Reverse Phase", Kind::BitOption, &P::functionSwitches, nullptr, nullptr, 1},
    {kProt, "Voltage Reverse Phase", Kind::BitOption, &P::functionSwitches, nullptr, nullptr, 2},
    {kProt, "AlerMode #1", Kind::AlarmMode, &P::alarmModes, nullptr, nullptr, 0},
    {kProt, "AlerMode #2", Kind::AlarmMode, &P::alarmModes, nullptr, nullptr, 1},
    {kProt, "AlerMode #3", Kind::AlarmMode, &P::alarmModes, nullptr, nullptr, 2},
    {kProt, "OverCurrent Threshold", Kind::Float, nullptr, &P::overCurrentThreshold},
    {kProt, "OverCurrent Duration", Kind::Duration, &P::overCurrentDurationMs},
    {kProt, "UnderCurrent", Kind::BitOption, &P::functionSwitches, nullptr, nullptr, 5},
    {kProt, "UnderCurrent Threshold", Kind::Float, nullptr, &P::underCurrentThreshold},
    {kProt, "UnderCurrent Duration", Kind::Duration, &P::underCurrentDurationMs},
    {kProt, "Stall", Kind::BitOption, &P::functionSwitches, nullptr, nullptr, 6},
    {kProt, "Stall Threshold", Kind::Tenths, &P::stallThreshold},
    {kProt, "Stall Duration", Kind::Duration, &P::stallDurationMs},
    {kProt, "Jam", Kind::BitOption, &P::functionSwitches, nullptr, nullptr, 7},
    {kProt, "Jam Threshold", Kind::Tenths, &P::jamThreshold},
    {kProt, "Jam Duration", Kind::Duration, &P::jamDurationMs},
    {kProt, "GroundFault", Kind::BitOption, &P::functionSwitches, nullptr, nullptr, 8},
    {kProt, "GroundFault Threshold", Kind::Integer32, nullptr, nullptr, &P::groundFaultThreshold},
    {kProt, "GroundFault Duration", Kind::Zero},
    {kProt, "GroundFault Delay Time", Kind::Zero},
    {kProt, "Unbalance Threshold", Kind::Integer16, &P::unbalanceThreshold},
    {kProt, "Unbalance Duration", Kind::Duration, &P::unbalanceDurationMs},
    {kProt, "Current Phase Loss", Kind::BitOption, &P::functionSwitches, nullptr, nullptr, 3},
    {kProt, "Current Phase Loss Duration", Kind::Duration, &P::currentPhaseLossDurationMs},
    {kProt, "Voltage PhaseLoss", Kind::BitOption, &P::functionSwitches, nullptr, nullptr, 4},
    {kProt, "Voltage PhaseLoss Duration", Kind::Duration, &P::voltagePhaseLossDurationMs},
    {kProt, "Delay Time", Kind::Duration, &P::delayTimeMs},
};
static_assert(std::size(kProtectionLines) == 36);

// Lines 37-88: the 52 diagnosis parameters in register order.
const char* const kDiagnosticKeys[52] = {
    "input_threshold",      "freq_threshold",        "mag_threshold",
    "nom_voltage",          "nom_current",           "normtol_pwf",
    "normtol_gain",         "connection",            "vbalance_threshold",
    "ibalance_threshold",   "volt_mult",             "curr_mult",
    "volt_min_mult",        "curr_min_mult",         "defvar",
    "levelsz",              "dfclsize",              "windowsize",
    "harmonsel_index",      "harmonicFlag",          "inthreshpsd",
    "levelszpsd",           "residual_threshold",    "update_iterations",
    "LockoutFlag",          "nom_frequency",         "nomfreq_threshold",
    "AutoLearnIterations",  "AutoTestIterations",    "Auto_Update_iterations",
    "subsampling_index",    "minsstime",             "vbthresh",
    "vrangethresh",         "loadthresh",            "linethrhigh",
    "linethrlow",           "windowbackmultiplier",  "windowreleasemultiplier",
    "winfreqlongmultiplier", "Newthresh[0]",         "Newthresh[1]",
    "Newthresh[2]",         "Newthresh[3]",          "load_threshold",
    "motor_rpm",            "sensor_calibration[0]", "sensor_calibration[1]",
    "sensor_calibration[2]", "sensor_calibration[3]", "sensor_calibration[4]",
    "sensor_calibration[5]",
};

// Lines of the diagnosis parameters written as whole numbers.
bool IsDiagnosticInteger(int line) {
  switch (line) {
    case 44: case 53: case 54: case 55: case 56: case 60: case 61: case 64:
    case 65: case 66: case 67: case 68: case 74: case 75: case 76: case 82:
      return true;
    default:
      return false;
  }
}

const char* const kComKeys[6] = {"Modbus 485_ID",  "Modbus 485_Baudrate", "Modbus TCP_ID",
                                 "ethernet_IP",    "ethernet_Subnet",     "ethernet_Gateway"};

const std::vector<std::string>& ListOf(List list) {
  const OptionLists& o = GetOptionLists();
  static const std::vector<std::string> none;
  switch (list) {
    case List::Frequency: return o.FrequencyOptions;
    case List::Curve: return o.CurveOptions;
    case List::ResetType: return o.ResetTypeOptions;
    case List::Baud: return o.BaudRateOptions;
    case List::None: break;
  }
  return none;
}

// The option a file names for a code; a code beyond the list is written as
// the list's first option, as the setting files have always been written (a
// page shows such a code as its number instead: kdw::ChoiceText).
std::string OptionTextOrFirst(unsigned value, const std::vector<std::string>& list) {
  if (list.empty()) return std::string();
  return value < list.size() ? list[value] : list[0];
}

std::string BitText(uint16_t word, int bit) {
  return OptionTextOrFirst((word >> bit) & 1u, GetOptionLists().EnableOptions);
}

int TruncateToInt(float f) {
  if (!std::isfinite(f)) return 0;
  double d = std::trunc(double(f));
  if (d >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (d <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(d);
}

std::string F1(double v) { return FormatFixed(v, 1); }

std::string AddressText(uint32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF,
                (v >> 24) & 0xFF);
  return buf;
}

// "a.b.c.d" into the bytes of a 32-bit value, a the low byte: four whole
// numbers 0..255, nothing else.
std::optional<std::string> ReadAddress(const kdw::CsvField& field, uint32_t& out) {
  const std::string why = kdw::ShownField(field.text) + " is not an address of four numbers 0 to 255 (a.b.c.d)";
  if (field.quoted) return why;
  std::string_view text = field.text;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t dot = text.find('.');
    if ((dot == std::string_view::npos) != (i == 3)) return why;
    int64_t n = 0;
    if (kdw::ReadScaledField({std::string(text.substr(0, dot)), false}, 0, 0, 255, n)) return why;
    v |= uint32_t(n) << (8 * i);
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  out = v;
  return std::nullopt;
}

std::string FormatLine(int n, const Records& r) {
  std::string value;
  const char* section;
  const char* key;
  if (n <= 36) {
    const Line& l = kProtectionLines[n - 1];
    section = l.section;
    key = l.key;
    switch (l.kind) {
      case Kind::Option: value = OptionTextOrFirst(r.p.*l.u16, ListOf(l.list)); break;
      case Kind::BitOption:
      case Kind::AlarmMode: value = BitText(r.p.*l.u16, l.bit); break;
      case Kind::Float: value = F1(r.p.*l.f32); break;
      case Kind::Duration: value = F1((r.p.*l.u16 / 100) / 10.0); break;
      case Kind::Tenths: value = F1(r.p.*l.u16 / 10.0); break;
      case Kind::Integer16: value = std::to_string(r.p.*l.u16); break;
      case Kind::Integer32: value = std::to_string(int32_t(r.p.*l.u32)); break;
      case Kind::Class: value = std::to_string(r.p.*l.u16 > 30 ? 0 : r.p.*l.u16); break;
      case Kind::AutoReset: value = F1((r.p.*l.u32 / 100) / 10.0); break;
      case Kind::Zero: value = F1(0.0); break;
      default: break;
    }
  } else if (n <= 88) {
    section = "Diagnostic";
    key = kDiagnosticKeys[n - 37];
    float f = r.m.diagnosisParameters[size_t(n - 37)];
    value = IsDiagnosticInteger(n) ? std::to_string(TruncateToInt(f)) : F1(f);
  } else {
    section = "com setting";
    key = kComKeys[n - 89];
    switch (n) {
      case 89: value = std::to_string(r.c.rs485DeviceId); break;
      case 90: value = OptionTextOrFirst(r.c.baudRateCode, ListOf(List::Baud)); break;
      case 91: value = std::to_string(r.c.tcpDeviceId); break;
      case 92: value = AddressText(r.c.ipAddress); break;
      case 93: value = AddressText(r.c.subnetMask); break;
      default: value = AddressText(r.c.gateway); break;
    }
  }
  return std::string(section) + "," + key + "," + value;
}

constexpr int64_t kWordMin = -32768, kWordMax = 65535;  // signed or unsigned
constexpr int64_t kPairMin = -2147483648LL, kPairMax = 4294967295LL;
constexpr double kFloatMax = double(std::numeric_limits<float>::max());

// Reads the value of line n into the records; why it is refused otherwise.
std::optional<std::string> ApplyLine(int n, const kdw::CsvField& v, Records& r) {
  using kdw::ReadScaledField;
  int64_t i = 0;
  int option = 0;
  double d = 0.0;
  if (n <= 36) {
    const Line& l = kProtectionLines[n - 1];
    switch (l.kind) {
      case Kind::Option:
        if (auto why = kdw::ReadOptionField(v, ListOf(l.list), option)) return why;
        r.p.*l.u16 = uint16_t(option);
        break;
      case Kind::BitOption: {
        if (auto why = kdw::ReadOptionField(v, GetOptionLists().EnableOptions, option)) return why;
        uint16_t& w = r.p.*l.u16;
        w = uint16_t(option > 0 ? (w | (1u << l.bit)) : (w & ~(1u << l.bit)));
        break;
      }
      case Kind::AlarmMode: {
        if (auto why = kdw::ReadOptionField(v, GetOptionLists().EnableOptions, option)) return why;
        uint16_t& w = r.p.*l.u16;
        unsigned bits = w & 0x7u;
        bits = option > 0 ? (bits | (1u << l.bit)) : (bits & ~(1u << l.bit));
        w = uint16_t(bits);
        break;
      }
      case Kind::Float:
        if (auto why = kdw::ReadDecimalField(v, kFloatMax, d)) return why;
        r.p.*l.f32 = float(d);
        break;
      case Kind::Duration:
        // Tenths of a second whose milliseconds fit the register.
        if (auto why = ReadScaledField(v, 1, kWordMin / 100, kWordMax / 100, i)) return why;
        r.p.*l.u16 = uint16_t(i * 100);
        break;
      case Kind::Tenths:
        if (auto why = ReadScaledField(v, 1, kWordMin, kWordMax, i)) return why;
        r.p.*l.u16 = uint16_t(i);
        break;
      case Kind::Integer16:
        if (auto why = ReadScaledField(v, 0, kWordMin, kWordMax, i)) return why;
        r.p.*l.u16 = uint16_t(i);
        break;
      case Kind::Integer32:
        if (auto why = ReadScaledField(v, 0, kPairMin, kPairMax, i)) return why;
        r.p.*l.u32 = uint32_t(i);
        break;
      case Kind::Class:
        if (auto why = ReadScaledField(v, 0, kWordMin, kWordMax, i)) return why;
        r.p.*l.u16 = uint16_t(i > 30 || i < 0 ? 0 : i);
        break;
      case Kind::AutoReset:
        // Seconds to milliseconds.
        if (auto why = ReadScaledField(v, 3, kPairMin, kPairMax, i)) return why;
        r.p.*l.u32 = uint32_t(i);
        break;
      case Kind::Zero:
      default: break;  // written, never read
    }
  } else if (n <= 88) {
    float& f = r.m.diagnosisParameters[size_t(n - 37)];
    if (IsDiagnosticInteger(n)) {
      if (auto why = ReadScaledField(v, 0, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max(), i))
        return why;
      f = float(i);
    } else {
      if (auto why = kdw::ReadDecimalField(v, kFloatMax, d)) return why;
      f = float(d);
    }
  } else {
    switch (n) {
      case 89:
      case 91:
        if (auto why = ReadScaledField(v, 0, kWordMin, kWordMax, i)) return why;
        (n == 89 ? r.c.rs485DeviceId : r.c.tcpDeviceId) = uint16_t(i);
        break;
      case 90:
        if (auto why = kdw::ReadOptionField(v, ListOf(List::Baud), option)) return why;
        r.c.baudRateCode = uint16_t(option);
        break;
      case 92: return ReadAddress(v, r.c.ipAddress);
      case 93: return ReadAddress(v, r.c.subnetMask);
      default: return ReadAddress(v, r.c.gateway);
    }
  }
  return std::nullopt;
}

// Checks line n (1-based) and reads its value into the records.
std::optional<kdw::FileFault> ReadLine(int n, const std::string& line, std::vector<kdw::CsvField>& f,
                                       Records& r) {
  const std::string section = MotorSettingSection(n);
  const std::string key = MotorSettingKey(n);
  if (kdw::IsBlankCsvLine(line))
    return kdw::FileFault{n, 0, {}, "the line is empty where the setting \"" + key + "\" belongs"};
  if (auto e = kdw::SplitCsvLine(line, n, f)) return e;
  // A fourth field and later ones (a comment) are not read.
  if (f.size() < 3) return kdw::CheckFieldCount(f, line, n, 3, 3);
  const char* const misplaced = " (a line is missing, doubled or out of place)";
  if (!kdw::SameName(f[0].text, section))
    return kdw::FileFault{n, 1, "section",
                          kdw::ShownField(f[0].text) + " stands where the section \"" + section + "\" belongs" + misplaced};
  if (!kdw::SameName(f[1].text, key))
    return kdw::FileFault{n, 2, "key",
                          kdw::ShownField(f[1].text) + " stands where the key \"" + key + "\" belongs" + misplaced};
  if (std::optional<std::string> why = ApplyLine(n, f[2], r)) return kdw::FileFault{n, 3, key, *why};
  return std::nullopt;
}

Records DecodeAll(const RegisterImage& image) {
  return {DecodeProtectionSettings(image), DecodeMotorSettings(image), DecodeMotorComSettings(image)};
}

// Stores each block's words that differ from what the block decoded to, so
// registers no line changed keep whatever the worker stored meanwhile.
template <class R, std::size_t N>
void StoreBlock(RegisterImage& image, int first, const std::array<uint16_t, N>& after,
                const std::array<uint16_t, N>& before) {
  kdw::StoreChangedWords(image, first, after, before);
}

}  // namespace

int FindOptionIndex(const std::string& text, const std::vector<std::string>& list) {
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
  };
  const std::string t = upper(text);
  for (size_t i = 0; i < list.size(); ++i)
    if (upper(list[i]) == t) return int(i);
  return 0;
}

const char* MotorSettingSection(int line) {
  if (line < 1 || line > kMotorSettingLines) return "";
  return line <= 36 ? "Protection" : line <= 88 ? "Diagnostic" : "com setting";
}

const char* MotorSettingKey(int line) {
  if (line < 1 || line > kMotorSettingLines) return "";
  if (line <= 36) return kProtectionLines[line - 1].key;
  if (line <= 88) return kDiagnosticKeys[line - 37];
  return kComKeys[line - 89];
}

std::string FormatMotorSettingLines(int device) {
  if (device < 0 || device >= kMaxDevices) return {};
  Records r = DecodeAll(m_ORVA_Memory[device]);
  std::string out;
  for (int n = 1; n <= kMotorSettingLines; ++n) out += FormatLine(n, r) + "\r\n";
  return out;
}

bool MotorSettingFileBlocksRead(int device) {
  if (device < 0 || device >= kMaxDevices) return false;
  const RegisterImage& image = m_ORVA_Memory[device];
  // Register 68 (the password) is never read and no line takes it.
  constexpr int kProtectionFirst = ProtectionSettingsRecord::kFirstRegister + 1;
  return image.Held(kProtectionFirst, ProtectionSettingsRecord::kRegisters - 1) &&
         image.Held(MotorComSettingsRecord::kFirstRegister, MotorComSettingsRecord::kRegisters) &&
         image.Held(MotorSettingsRecord::kFirstRegister, MotorSettingsRecord::kRegisters);
}

bool WriteMotorSettingFileTo(const std::string& path, int device) {
  if (!MotorSettingFileBlocksRead(device)) {
    kdw::ShowDataMessage(kdw::kReadFirstRelayMessage);
    return false;
  }
  // The file is saved beside its name and takes it only when whole, so a
  // full disk or a failed write keeps the earlier file. What is not a
  // regular file (a FIFO, a device, a folder) is refused at once.
  kdw::AtomicFileWriter file(path);
  const bool ok = file.ok() && file.Write(FormatMotorSettingLines(device)) && file.Commit();
  if (!ok) kdw::ShowDataMessage("Create a file fails.!" + kdw::SaveFailureDetail(file));
  return ok;
}

std::optional<kdw::FileFault> ApplyMotorSettingLines(const std::vector<std::string>& lines, int device) {
  if (device < 0 || device >= kMaxDevices) return std::nullopt;
  if (lines.empty()) return kdw::FileFault{0, 0, {}, "the file is empty"};
  RegisterImage& image = m_ORVA_Memory[device];
  Records r = DecodeAll(image);
  // What the blocks encode to before any line changes them.
  const auto protectionBefore = EncodeProtectionSettings(r.p);
  const auto diagnosisBefore = EncodeMotorSettings(r.m);
  const auto comBefore = EncodeMotorComSettings(r.c);
  const int count = std::min<int>(int(lines.size()), kMotorSettingLines);
  std::vector<kdw::CsvField> fields;
  for (int n = 1; n <= count; ++n)
    if (auto fault = ReadLine(n, lines[size_t(n - 1)], fields, r)) return fault;
  StoreBlock<ProtectionSettingsRecord>(image, ProtectionSettingsRecord::kFirstRegister,
                                       EncodeProtectionSettings(r.p), protectionBefore);
  StoreBlock<MotorSettingsRecord>(image, MotorSettingsRecord::kFirstRegister,
                                  EncodeMotorSettings(r.m), diagnosisBefore);
  StoreBlock<MotorComSettingsRecord>(image, MotorComSettingsRecord::kFirstRegister,
                                     EncodeMotorComSettings(r.c), comBefore);
  return std::nullopt;
}

bool ReadMotorSettingFileFrom(const std::string& path, int device) {
  kdw::TextFileLimits limits;
  limits.maxBytes = kMotorSettingMaxFileBytes;
  limits.maxLineBytes = kMotorSettingMaxLineBytes;
  limits.maxLines = kMotorSettingReadLimit;
  kdw::TextFileLines file = kdw::ReadRegularTextFile(path, limits);
  if (!file.ok()) {
    // A missing file keeps the plain message; a refused one says why.
    kdw::ShowDataMessage(file.refusal == kdw::FileRefusal::Missing
                             ? std::string("File Open Error.!")
                             : "File Open Error.!\n" + file.error + "\nNothing was read.");
    return false;
  }
  std::optional<kdw::FileFault> fault = kdw::TidySettingsLines(file.lines);
  if (!fault) fault = ApplyMotorSettingLines(file.lines, device);
  if (fault) {
    kdw::ShowDataMessage(kdw::FileFaultMessage(path, *fault));
    return false;
  }
  SetReplyFlag(device, 3, 3);
  SetReplyFlag(device, 23, 3);
  SetReplyFlag(device, 30, 3);
  const int lines = int(file.lines.size());
  if (lines < kMotorSettingLines) {
    const int missing = kMotorSettingLines - lines;
    kdw::ShowDataMessage("The setting file was loaded, but it ends early:\n" + path + "\n" +
                         std::to_string(missing) + (missing == 1 ? " setting is" : " settings are") +
                         " not in it and keep their values: lines " + std::to_string(lines + 1) + " to " +
                         std::to_string(kMotorSettingLines) + " (" + MotorSettingKey(lines + 1) + " to " +
                         MotorSettingKey(kMotorSettingLines) + ").");
  }
  return true;
}
