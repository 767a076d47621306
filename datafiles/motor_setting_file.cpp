#include "datafiles/motor_setting_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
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

constexpr double kFloatMax = double(std::numeric_limits<float>::max());

// A value a setting file cannot carry refuses the save: why, naming the setting.
using Refusal = std::optional<std::string>;

// The text a file gives a code: the option of the list that names it, or for
// a code that no option names "code N", which reads back as that code (older
// files name only options; a bare number could be taken for a baud rate).
constexpr std::string_view kCodePrefix = "code ";

std::string OptionText(unsigned value, const std::vector<std::string>& list) {
  return value < list.size() ? list[value] : std::string(kCodePrefix) + std::to_string(value);
}

std::string BitText(uint16_t word, int bit) { return GetOptionLists().EnableOptions[(word >> bit) & 1u]; }

std::string F1(double v) { return FormatFixed(v, 1); }

// The text of a float that reads back as the same float: "%.1f" where that
// does (as the files have always been written), else the fewest decimals
// that do. A value that is not a finite number refuses the save.
std::string FloatText(float f, Refusal& refusal) {
  auto readsBack = [f](const std::string& t) {
    const kdw::ExactDouble d = kdw::ParseExactDouble(t);
    if (!d.ok() || std::fabs(d.value) > kFloatMax) return false;
    const float back = float(d.value);
    return std::memcmp(&back, &f, sizeof f) == 0;
  };
  if (!std::isfinite(f)) {
    refusal = "it holds a value that is not a number";
    return std::string();
  }
  const std::string tenths = F1(f);
  if (readsBack(tenths)) return tenths;
  char buf[400];
  auto shortest = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  if (shortest.ec == std::errc() && readsBack(std::string(buf, shortest.ptr))) return std::string(buf, shortest.ptr);
  // Every float is a double exactly, and the double's text reads back as it.
  shortest = std::to_chars(buf, buf + sizeof buf, double(f), std::chars_format::fixed);
  if (shortest.ec == std::errc() && readsBack(std::string(buf, shortest.ptr))) return std::string(buf, shortest.ptr);
  refusal = "its value cannot be written so that it reads back";
  return std::string();
}

// Milliseconds as seconds: one decimal where that is exact (as the files have
// always been written), else three.
std::string SecondsText(uint32_t ms) { return ms % 100 == 0 ? F1((ms / 100) / 10.0) : FormatFixed(ms / 1000.0, 3); }

// A diagnosis parameter kept as a whole number: written as one where it is
// whole (as the files have always been written), else as the float it is.
std::string WholeDiagnosisText(float f, Refusal& refusal) {
  if (std::isfinite(f) && std::trunc(f) == f && std::fabs(double(f)) <= 2147483647.0 && !std::signbit(f))
    return std::to_string(int64_t(f));
  return FloatText(f, refusal);
}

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

// Line n as the file holds it; `refusal` says why its value cannot be
// written, if so.
std::string FormatLine(int n, const Records& r, Refusal& refusal) {
  std::string value;
  const char* section;
  const char* key;
  if (n <= 36) {
    const Line& l = kProtectionLines[n - 1];
    section = l.section;
    key = l.key;
    switch (l.kind) {
      case Kind::Option: value = OptionText(r.p.*l.u16, ListOf(l.list)); break;
      case Kind::BitOption:
      case Kind::AlarmMode: value = BitText(r.p.*l.u16, l.bit); break;
      case Kind::Float: value = FloatText(r.p.*l.f32, refusal); break;
      case Kind::Duration: value = SecondsText(r.p.*l.u16); break;
      case Kind::Tenths: value = F1(r.p.*l.u16 / 10.0); break;
      case Kind::Integer16: value = std::to_string(r.p.*l.u16); break;
      case Kind::Integer32: value = std::to_string(int32_t(r.p.*l.u32)); break;
      case Kind::Class:
        // A file reads a class above 30 as 0: such a class cannot be saved.
        if (r.p.*l.u16 > 30) refusal = "it holds " + std::to_string(r.p.*l.u16) + "; a setting file carries 0 to 30";
        value = std::to_string(r.p.*l.u16);
        break;
      case Kind::AutoReset: value = SecondsText(r.p.*l.u32); break;
      case Kind::Zero: value = F1(0.0); break;
      default: break;
    }
  } else if (n <= 88) {
    section = "Diagnostic";
    key = kDiagnosticKeys[n - 37];
    float f = r.m.diagnosisParameters[size_t(n - 37)];
    value = IsDiagnosticInteger(n) ? WholeDiagnosisText(f, refusal) : FloatText(f, refusal);
  } else {
    section = "com setting";
    key = kComKeys[n - 89];
    switch (n) {
      case 89: value = std::to_string(r.c.rs485DeviceId); break;
      case 90: value = OptionText(r.c.baudRateCode, ListOf(List::Baud)); break;
      case 91: value = std::to_string(r.c.tcpDeviceId); break;
      case 92: value = AddressText(r.c.ipAddress); break;
      case 93: value = AddressText(r.c.subnetMask); break;
      default: value = AddressText(r.c.gateway); break;
    }
  }
  return std::string(section) + "," + key + "," + value;
}

// What a register carries: a word, and a pair of words, of unsigned values
// (the file writes them so); a pair written as a whole number takes its
// signed value too, as the file writes it.
constexpr int64_t kWordMax = 65535;
constexpr int64_t kPairMin = -2147483648LL, kPairMax = 4294967295LL;

// A code: the option a field names, or "code N" for a code N that no option
// names.
std::optional<std::string> ReadCode(const kdw::CsvField& v, const std::vector<std::string>& list, int& out) {
  std::optional<std::string> why = kdw::ReadOptionField(v, list, out);
  const std::string_view t = kdw::TrimmedField(v.text);
  if (!why || v.quoted || t.size() <= kCodePrefix.size() || !kdw::SameName(t.substr(0, 4), "code") ||
      t[4] != ' ')
    return why;
  int64_t code = 0;
  if (kdw::ReadScaledField({std::string(t.substr(kCodePrefix.size())), false}, 0, int64_t(list.size()), 65535, code))
    return why;
  out = int(code);
  return std::nullopt;
}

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
        if (auto why = ReadCode(v, ListOf(l.list), option)) return why;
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
        // Seconds to milliseconds.
        if (auto why = ReadScaledField(v, 3, 0, kWordMax, i)) return why;
        r.p.*l.u16 = uint16_t(i);
        break;
      case Kind::Tenths:
        if (auto why = ReadScaledField(v, 1, 0, kWordMax, i)) return why;
        r.p.*l.u16 = uint16_t(i);
        break;
      case Kind::Integer16:
        if (auto why = ReadScaledField(v, 0, 0, kWordMax, i)) return why;
        r.p.*l.u16 = uint16_t(i);
        break;
      case Kind::Integer32:
        if (auto why = ReadScaledField(v, 0, kPairMin, kPairMax, i)) return why;
        r.p.*l.u32 = uint32_t(i);
        break;
      case Kind::Class:
        // A word; a class above 30 is 0.
        if (auto why = ReadScaledField(v, 0, 0, kWordMax, i)) return why;
        r.p.*l.u16 = uint16_t(i > 30 ? 0 : i);
        break;
      case Kind::AutoReset:
        // Seconds to milliseconds.
        if (auto why = ReadScaledField(v, 3, 0, kPairMax, i)) return why;
        r.p.*l.u32 = uint32_t(i);
        break;
      case Kind::Zero:
      default: break;  // written, never read
    }
  } else if (n <= 88) {
    float& f = r.m.diagnosisParameters[size_t(n - 37)];
    // The whole-number parameters too: a save writes the float a value is
    // when it is not whole.
    if (auto why = kdw::ReadDecimalField(v, kFloatMax, d)) return why;
    f = float(d);
  } else {
    switch (n) {
      case 89:
      case 91:
        if (auto why = ReadScaledField(v, 0, 0, kWordMax, i)) return why;
        (n == 89 ? r.c.rs485DeviceId : r.c.tcpDeviceId) = uint16_t(i);
        break;
      case 90:
        if (auto why = ReadCode(v, ListOf(List::Baud), option)) return why;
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

// The records of an image whose every register holds `word`.
Records DecodeFilled(uint16_t word) {
  std::array<uint16_t, ProtectionSettingsRecord::kRegisters> p;
  std::array<uint16_t, MotorSettingsRecord::kRegisters> m;
  std::array<uint16_t, MotorComSettingsRecord::kRegisters> c;
  p.fill(word), m.fill(word), c.fill(word);
  return {DecodeProtectionSettings(p), DecodeMotorSettings(m), DecodeMotorComSettings(c)};
}

// A block as it encodes from two made-up images of complementary bits
// (0x5555 and 0xAAAA in every register: no float of them is a NaN), before
// and after the file's lines.
template <std::size_t N>
struct Probe {
  std::array<uint16_t, N> a, b, aAfter, bAfter;
};
constexpr uint16_t kProbeA = 0x5555, kProbeB = 0xAAAA;

// What a file does to one block. A register that the record holds and the
// file's lines set whole (it comes out the same whatever the image held) is
// stored as read; a register the lines change only in part (some bits of it)
// takes the new value but counts as read only if it already did; the others
// are not stored, so they keep whatever the worker stored meanwhile.
template <std::size_t N>
void AddBlockStores(std::vector<RegisterImage::Store>& stores, int first, const std::array<uint16_t, N>& after,
                    const std::array<uint16_t, N>& before, const Probe<N>& probe) {
  for (std::size_t i = 0; i < N; ++i) {
    if (probe.a[i] != probe.b[i] && probe.aAfter[i] == probe.bAfter[i])
      stores.push_back({first + int(i), 1, &after[i], RegisterImage::Mark::Read});
    else if (after[i] != before[i])
      stores.push_back({first + int(i), 1, &after[i], RegisterImage::Mark::KeepRead});
  }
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

std::string FormatMotorSettingLines(int device, std::string* refusal) {
  if (device < 0 || device >= kMaxDevices) return {};
  Records r = DecodeAll(m_ORVA_Memory[device]);
  std::string out;
  for (int n = 1; n <= kMotorSettingLines; ++n) {
    Refusal why;
    out += FormatLine(n, r, why) + "\r\n";
    if (why) {
      if (refusal)
        *refusal = "The setting file was not written: the setting \"" + std::string(MotorSettingKey(n)) +
                   "\" (line " + std::to_string(n) + ") cannot be carried by a setting file: " + *why + ".";
      return {};
    }
  }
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
  std::string refusal;
  const std::string text = FormatMotorSettingLines(device, &refusal);
  if (!refusal.empty()) {
    kdw::ShowDataMessage(refusal);
    return false;
  }
  kdw::AtomicFileWriter file(path);
  const bool ok = file.ok() && file.Write(text) && file.Commit();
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
  // The same lines over two made-up images tell which registers the file
  // sets whole: those the records hold that come out the same from both.
  Records probeA = DecodeFilled(kProbeA), probeB = DecodeFilled(kProbeB);
  const Probe<ProtectionSettingsRecord::kRegisters> protectionProbe{
      EncodeProtectionSettings(probeA.p), EncodeProtectionSettings(probeB.p), {}, {}};
  const Probe<MotorSettingsRecord::kRegisters> diagnosisProbe{EncodeMotorSettings(probeA.m),
                                                               EncodeMotorSettings(probeB.m), {}, {}};
  const Probe<MotorComSettingsRecord::kRegisters> comProbe{EncodeMotorComSettings(probeA.c),
                                                            EncodeMotorComSettings(probeB.c), {}, {}};
  const int count = std::min<int>(int(lines.size()), kMotorSettingLines);
  std::vector<kdw::CsvField> fields;
  for (int n = 1; n <= count; ++n) {
    if (auto fault = ReadLine(n, lines[size_t(n - 1)], fields, r)) return fault;
    ReadLine(n, lines[size_t(n - 1)], fields, probeA);
    ReadLine(n, lines[size_t(n - 1)], fields, probeB);
  }
  auto after = [](auto probe, const auto& aAfter, const auto& bAfter) {
    probe.aAfter = aAfter;
    probe.bAfter = bAfter;
    return probe;
  };
  std::vector<RegisterImage::Store> stores;
  const auto protection = EncodeProtectionSettings(r.p);
  const auto diagnosis = EncodeMotorSettings(r.m);
  const auto com = EncodeMotorComSettings(r.c);
  AddBlockStores(stores, ProtectionSettingsRecord::kFirstRegister, protection, protectionBefore,
                 after(protectionProbe, EncodeProtectionSettings(probeA.p), EncodeProtectionSettings(probeB.p)));
  AddBlockStores(stores, MotorSettingsRecord::kFirstRegister, diagnosis, diagnosisBefore,
                 after(diagnosisProbe, EncodeMotorSettings(probeA.m), EncodeMotorSettings(probeB.m)));
  AddBlockStores(stores, MotorComSettingsRecord::kFirstRegister, com, comBefore,
                 after(comProbe, EncodeMotorComSettings(probeA.c), EncodeMotorComSettings(probeB.c)));
  image.CopyIn(stores);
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
