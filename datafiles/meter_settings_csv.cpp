#include "datafiles/meter_settings_csv.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

#include "comm/comm_state.h"
#include "datafiles/data_messages.h"
#include "datafiles/number_text.h"
#include "datafiles/settings_file_lines.h"
#include "datafiles/settings_staging.h"
#include "platform/atomic_file_writer.h"
#include "platform/regular_file.h"

namespace {

using kdw::CsvField;
using kdw::FileFault;
using kdw::FormatFixed;
using Fault = std::optional<FileFault>;

const char kCrLf[] = "\r\n";
constexpr int kTextBytes = 20;  // SSID and password fields
constexpr int kLastInterpretedLine = 102;

// ---------------------------------------------------------------------------
// Column formats of the values line.

enum class Fmt {
  Dec,          // one word of an unsigned value, in decimal
  Sdec,         // one word of a signed value, in decimal
  Dec32,        // 32-bit field, written as signed, read signed or unsigned
  Tenths16,     // one word, unsigned, / 10
  Tenths16Of32, // 32-bit field of a 16-bit value, / 10, written and read unsigned over all 32 bits
  Tenths32,     // 32-bit field, unsigned, / 10
  Hundredths16, // one word, unsigned, / 100
  Hi,           // high byte of a word; the next column is its low byte
  Lo,
  MacHi,        // written like Hi/Lo, never read
  MacLo,
  Hex32,        // 32-bit field, "%08X"
  Text,         // 20-byte text from the word
  Zero,         // "0"
  ZeroFixed,    // "0.00"
  Empty,
};

struct Column {
  Fmt fmt;
  int word;
};

// Four dotted-address columns over two words.
#define KDW_ADDRESS(w) {Fmt::Hi, w}, {Fmt::Lo, w}, {Fmt::Hi, (w) + 1}, {Fmt::Lo, (w) + 1}
#define KDW_MAC(w) {Fmt::MacHi, w}, {Fmt::MacLo, w}, {Fmt::MacHi, (w) + 1}, {Fmt::MacLo, (w) + 1}

const Column kValues7460[] = {
    {Fmt::Dec, 12}, {Fmt::Dec, 3}, {Fmt::Dec, 4}, {Fmt::Dec, 2}, {Fmt::Dec, 5}, {Fmt::Dec, 6},
    {Fmt::Zero, 0}, {Fmt::Zero, 0}, {Fmt::Zero, 0}, {Fmt::Dec, 8}, {Fmt::Zero, 0},
    // Protocol .. Baudrate
    {Fmt::Dec, 16}, {Fmt::Dec, 17}, {Fmt::Dec, 24}, {Fmt::Dec, 27}, {Fmt::Dec, 28},
    KDW_ADDRESS(18), KDW_ADDRESS(20), KDW_ADDRESS(22), KDW_MAC(25),
    // 1st PT, 2nd PT, then seven fixed zeros
    {Fmt::Dec32, 38}, {Fmt::Dec32, 40},
    {Fmt::Zero, 0}, {Fmt::Zero, 0}, {Fmt::Zero, 0}, {Fmt::Zero, 0}, {Fmt::Zero, 0}, {Fmt::Zero, 0},
    {Fmt::Zero, 0},
    // Alarm .. Overcurrent Delay Time
    {Fmt::Tenths16Of32, 34}, {Fmt::Tenths32, 42}, {Fmt::Dec, 46}, {Fmt::Tenths32, 44},
    {Fmt::Dec, 47}, {Fmt::ZeroFixed, 0}, {Fmt::Tenths16Of32, 36}, {Fmt::Dec, 48},
    // Target Power .. Demand UpdateTime
    {Fmt::Zero, 0}, {Fmt::Dec, 54}, {Fmt::Dec, 55}, {Fmt::Dec, 56}, {Fmt::Dec, 57}, {Fmt::Dec, 9},
    {Fmt::Dec, 10}, {Fmt::Dec, 11},
    // Temp Type .. SamplingPeriod
    {Fmt::Dec, 31}, {Fmt::Tenths16, 32}, {Fmt::Tenths16, 33}, {Fmt::Dec, 118}, {Fmt::Dec, 119},
    {Fmt::Dec32, 60}, {Fmt::Dec32, 62}, {Fmt::Hex32, 64}, {Fmt::Dec32, 66},
    // Wifi
    {Fmt::Dec, 82}, {Fmt::Dec, 83}, {Fmt::Text, 84}, {Fmt::Text, 94},
    KDW_ADDRESS(104), KDW_ADDRESS(106), KDW_ADDRESS(108), KDW_ADDRESS(110),
    {Fmt::Dec, 112}, {Fmt::Dec, 113}, KDW_ADDRESS(114), KDW_ADDRESS(116),
    {Fmt::Dec, 58}, {Fmt::Dec, 59},
};
static_assert(std::size(kValues7460) == kValuesFields7460);

// Column 47 (Starting Current, word 53), the only hundredths column, reads a
// result below 0.10 as 0.10.
const Column kValues7240[] = {
    {Fmt::Dec, 0}, {Fmt::Dec, 2}, {Fmt::Dec, 3}, {Fmt::Dec, 1}, {Fmt::Dec, 7}, {Fmt::Dec, 8},
    {Fmt::Dec, 4}, {Fmt::Dec, 5}, {Fmt::Dec, 6}, {Fmt::Dec, 23}, {Fmt::Dec, 9},
    {Fmt::Dec, 10}, {Fmt::Dec, 11}, {Fmt::Dec, 18}, {Fmt::Dec, 21}, {Fmt::Dec, 22},
    KDW_ADDRESS(12), KDW_ADDRESS(14), KDW_ADDRESS(16), KDW_MAC(19),
    {Fmt::Dec32, 40}, {Fmt::Dec32, 42}, {Fmt::Dec32, 44},
    {Fmt::Dec, 30}, {Fmt::Sdec, 31}, {Fmt::Sdec, 32}, {Fmt::Dec, 33}, {Fmt::Sdec, 34}, {Fmt::Sdec, 35},
    {Fmt::Tenths16, 36}, {Fmt::Tenths16Of32, 46}, {Fmt::Dec, 50}, {Fmt::Tenths16Of32, 48},
    {Fmt::Dec, 51}, {Fmt::Hundredths16, 53}, {Fmt::Tenths16, 52}, {Fmt::Dec, 75},
    {Fmt::Dec, 70}, {Fmt::Dec, 71}, {Fmt::Dec, 72}, {Fmt::Dec, 73}, {Fmt::Dec, 74},
    {Fmt::Dec, 56}, {Fmt::Dec, 57}, {Fmt::Dec, 71}, {Fmt::Dec, 58},
};
static_assert(std::size(kValues7240) == kValuesFields7240);

#undef KDW_ADDRESS
#undef KDW_MAC

// Each element is one header line; a line too long for one literal is
// written as adjacent literals in parentheses.
const char* const kHeaderGroupsCommon[] = {
    "Model,Frequency,Wiring,FeederCount,DO Alarm,DO Reset,Ext_DI,Ext_DO,Ext_AI,Ext_ZCT,Ext_DO Use",
    ("Protocol,Device ID,TCP Port,485 Port,Baudrate,IP 1,IP 2,IP 3,IP 4,Gateway 1,Gateway 2,"
     "Gateway 3,Gateway 4,Subnet 1,Subnet 2,Subnet 3,Subnet 4,Mac 1,Mac 2,Mac 3,Mac 4"),
    "1st PT,2nd PT,1st CT,AI Type 1,Min Temp 1,Max Temp 1,AI Type 2,Min Temp 2,Max Temp 2,Alarm",
    "Sag Level,Sag Period,Swell Level,Swell Period,Starting Current,Deadband,Overcurrent Delay Time",
};

const char* const kHeaderGroups7460[] = {
    ("Target Power,Demand Time,Alarm Level 1,Alarm Level 2,Alarm Level 3,PF Sign,VA Type,"
     "Demand UpdateTime"),
    "Temp Type,Min Temp,Max Temp,cloud use,DHCP use,Site ID,Device ID,Serial Num,SamplingPeriod",
    "Wifi Enable, Wifi DHCP, Wifi SSID, Wifi Password",
    "WifiIP 1,WifiIP 2,WifiIP 3,WifiIP 4",
    "WifiGW 1,WifiGW 2,WifiGW 3,WifiGW 4",
    "WifiSM 1,WifiSM 2,WifiSM 3,WifiSM 4",
    "WifiDNS 1,WifiDNS 2,WifiDNS 3,WifiDNS 4",
    ("HostPort1,HostPort2,Dev Dns1 1,Dev Dns1 2,Dev Dns1 3,Dev Dns1 4,Dev Dns2 1,Dev Dns2 2,"
     "Dev Dns2 3,Dev Dns2 4,input Measure,CloudDataFormat"),
};

const char* const kHeaderGroups7240[] = {
    ("Target Power,Demand Time,Alarm Level 1,Alarm Level 2,Alarm Level 3,PF Sign,VA Type,"
     "Demand UpdateTime,incomingMode"),
};

// Bytes of a text field, first character in the high byte of its first word,
// up to the first zero byte.
template <std::size_t N>
std::string TextOf(const std::array<uint16_t, N>& r, int w) {
  std::string s;
  for (int i = 0; i < kTextBytes; ++i) {
    uint16_t word = r[w + i / 2];
    char c = char(i % 2 == 0 ? word >> 8 : word & 0xFF);
    if (c == '\0') break;
    s += c;
  }
  return s;
}

// Stores a text of at most the field's 20 bytes, zero bytes after it.
template <std::size_t N>
void StoreText(std::array<uint16_t, N>& r, int w, std::string_view text) {
  uint8_t bytes[kTextBytes] = {};
  for (size_t i = 0; i < text.size() && i < size_t(kTextBytes); ++i) bytes[i] = uint8_t(text[i]);
  for (int i = 0; i < kTextBytes / 2; ++i) r[w + i] = uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
}

std::string Dec(uint16_t v) { return std::to_string(v); }
std::string Dec32(uint32_t v) { return std::to_string(int32_t(v)); }
std::string Hundredths(uint32_t v) { return FormatFixed(v / 100.0, 2); }
std::string Tenths(uint32_t v) { return FormatFixed(v / 10.0, 1); }

// ---------------------------------------------------------------------------
// The values line through a column table.

template <std::size_t N>
void WriteValues(std::string& out, const Column* columns, int count,
                 std::array<uint16_t, N>& m) {
  for (int i = 0; i < count; ++i) {
    const Column& c = columns[i];
    switch (c.fmt) {
      case Fmt::Dec: out += Dec(m[c.word]); break;
      case Fmt::Sdec: out += std::to_string(int16_t(m[c.word])); break;
      case Fmt::Dec32: out += Dec32(HostU32(m, c.word)); break;
      case Fmt::Tenths16: out += Tenths(m[c.word]); break;
      case Fmt::Tenths16Of32:
      case Fmt::Tenths32: out += Tenths(HostU32(m, c.word)); break;
      case Fmt::Hundredths16: out += Hundredths(m[c.word]); break;
      case Fmt::Hi:
      case Fmt::MacHi: out += std::to_string(m[c.word] >> 8); break;
      case Fmt::Lo:
      case Fmt::MacLo: out += std::to_string(m[c.word] & 0xFF); break;
      case Fmt::Hex32: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08X", unsigned(HostU32(m, c.word)));
        out += buf;
        break;
      }
      case Fmt::Text: out += kdw::CsvTextField(TextOf(m, c.word)); break;
      case Fmt::Zero: out += "0"; break;
      case Fmt::ZeroFixed: out += "0.00"; break;
      case Fmt::Empty: break;
    }
    out += ',';
  }
}

// ---------------------------------------------------------------------------
// Rows.

// ---------------------------------------------------------------------------
// Rows.

// The "Input" row; `startingCurrent` is its ninth field.
std::string InputRow(const std::string& startingCurrent, Meter7240InputSettingsRecord& in) {
  if (HostU32(in, 0) < 100) SetHostU32(in, 0, 800);
  std::string out = "Input,";
  out += ",,,,,,,";
  out += startingCurrent + ",";
  out += Hundredths(HostU32(in, 0)) + ",";
  out += Dec(in[2]) + "," + Dec(in[20]) + "," + Dec(in[21]) + ",";
  out += ",,";
  return out;
}

// Words of the feeder rows by variant.
struct FeederWords {
  int type, ct1, ct2, turn, ch1, ch2, ch3, starting, oc, alarmUse, doId, doPoint, ledX, ledY,
      ctType, wire;
  bool wireIs32;
};
constexpr FeederWords kFeeder7460{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, -1, -1, 15, 16, false};
constexpr FeederWords kFeeder7240{0, 1, 11, 12, 2, 3, 4, 5, 6, 10, 28, 29, 8, 9, 13, 14, true};

template <std::size_t N>
std::string FeederRow(int n, std::array<uint16_t, N>& r, const FeederWords& w) {
  // Minimums go into the staging itself before they are written.
  if (r[w.starting] < 5) r[w.starting] = 5;
  if (HostU32(r, w.oc) < 100) SetHostU32(r, w.oc, 8000);
  if (w.ledX >= 0 && (r[w.ledX] == 0 || r[w.ledX] > 17)) r[w.ledX] = 17;
  if (w.ledY >= 0 && (r[w.ledY] == 0 || r[w.ledY] > 6)) r[w.ledY] = 6;

  char label[16];
  std::snprintf(label, sizeof label, "Feeder_%02d,", n);
  std::string out = label;
  out += Dec(r[w.type]) + ",";
  out += (r[w.ct1] == 0 ? std::string("50") : Dec(r[w.ct1])) + ",";
  out += Dec(r[w.ct2]) + "," + Dec(r[w.turn]) + ",";
  out += Dec(r[w.ch1]) + "," + Dec(r[w.ch2]) + "," + Dec(r[w.ch3]) + ",";
  out += Hundredths(r[w.starting]) + ",";
  out += Hundredths(HostU32(r, w.oc)) + ",";
  out += Dec(r[w.alarmUse]) + "," + Dec(r[w.doId]) + "," + Dec(r[w.doPoint]) + ",";
  out += (w.ledX >= 0 ? Dec(r[w.ledX]) : std::string("0")) + ",";
  out += (w.ledY >= 0 ? Dec(r[w.ledY]) : std::string("0")) + ",";
  out += Dec(r[w.ctType]) + ",";
  out += (w.wireIs32 ? Dec32(HostU32(r, w.wire)) : Dec(r[w.wire])) + ",";
  return out;
}

// ---------------------------------------------------------------------------

// The file is checked and its temporary file made before anything is
// formatted, so that a file that cannot be created leaves the staging as it
// was. The file is saved beside its name and takes it only when whole: a
// full disk or a failed write keeps the earlier file, and what is not a
// regular file (a FIFO, a device, a folder) is refused at once.
std::unique_ptr<kdw::AtomicFileWriter> CreateCsvFile(const std::string& path) {
  auto file = std::make_unique<kdw::AtomicFileWriter>(path);
  if (file->ok()) return file;
  kdw::ShowDataMessage("Create a file fails" + kdw::SaveFailureDetail(*file));
  return nullptr;
}

bool FinishCsvFile(kdw::AtomicFileWriter& file, const std::string& text) {
  const bool ok = file.Write(text) && file.Commit();
  if (!ok) kdw::ShowDataMessage("Create a file fails" + kdw::SaveFailureDetail(file));
  return ok;
}

std::string HeaderLine(const char* const* extra, size_t extraCount) {
  std::string s;
  for (const char* g : kHeaderGroupsCommon) s += std::string(g) + ",";
  for (size_t i = 0; i < extraCount; ++i) s += std::string(extra[i]) + ",";
  return s;
}

// Reads the lines the reader interprets (0..102). A CR before the LF is
// dropped.
kdw::TextFileLines ReadLines(const std::string& path) {
  kdw::TextFileLimits limits;
  limits.maxBytes = kMeterCsvMaxFileBytes;
  limits.maxLineBytes = kMeterCsvMaxLineBytes;
  limits.maxLines = kLastInterpretedLine + 1;
  return kdw::ReadRegularTextFile(path, limits);
}

// What the reader does with a file it could not read: only a missing file is
// replaced by the defaults. Anything else that is there (a file without the
// right to read it, a folder, a FIFO, a device, a file far too large) is kept
// as it is and nothing is loaded; the operator is told. True when the
// defaults are to be written and loaded.
bool DefaultsReplace(const kdw::TextFileLines& file) {
  if (file.refusal == kdw::FileRefusal::Missing) return true;
  kdw::ShowDataMessage("The settings file could not be read:\n" + file.error +
                       "\nNo settings were loaded from it, and the file is kept as it is.");
  return false;
}

// ---------------------------------------------------------------------------
// Reading. A file is taken whole or refused: every field that a line's
// columns use is checked, and the first fault refuses the file before the
// register image is touched.

// What a field's register holds, and so what its field takes: a word or a
// pair of words of an unsigned value from 0, a word of a signed value (the
// 7240's temperature limits, which the file writes signed) from -32768. A
// whole number of a pair is written signed, and takes both readings.
constexpr int64_t kWordMax = 65535;
constexpr int64_t kSignedWordMin = -32768, kSignedWordMax = 32767;
constexpr int64_t kPairMax = 4294967295LL;
constexpr int64_t kSignedPairMin = -2147483648LL;

// The feeder number of a row label "Feeder_NN", or -1.
int FeederLabelNumber(std::string_view text) {
  const std::string_view t = kdw::TrimmedField(text);
  constexpr std::string_view kPrefix = "Feeder_";
  if (t.size() <= kPrefix.size() || t.size() > kPrefix.size() + 4 || !kdw::SameName(t.substr(0, kPrefix.size()), kPrefix))
    return -1;
  int n = 0;
  for (size_t i = kPrefix.size(); i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return -1;
    n = n * 10 + (t[i] - '0');
  }
  return n;
}

std::string FeederLabel(int n) {
  char label[32];
  std::snprintf(label, sizeof label, "Feeder_%02d", n);
  return label;
}

// Names of the columns of a line of column names.
std::vector<std::string> ColumnNames(std::string_view header) {
  std::vector<std::string> names;
  while (true) {
    const size_t comma = header.find(',');
    names.emplace_back(kdw::TrimmedField(header.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return names;
}

// Reads the fields of one line by column (0-based); the first fault is kept
// and later reads return false.
class FieldReader {
 public:
  FieldReader(const std::vector<CsvField>& fields, int line, const std::vector<std::string>& names)
      : fields_(fields), line_(line), names_(names) {}

  // A number at `scale` decimals, as a whole count of its units, within lo..hi.
  bool Number(int column, int scale, int64_t lo, int64_t hi, int64_t& out) {
    if (fault) return false;
    if (std::optional<std::string> why = kdw::ReadScaledField(fields_[size_t(column)], scale, lo, hi, out))
      return Fail(column, std::move(*why));
    return true;
  }

  bool Hex32(int column, uint32_t& out) {
    if (fault) return false;
    const CsvField& f = fields_[size_t(column)];
    if (f.quoted) return Fail(column, kdw::QuotedNumberWhy(f));
    const kdw::ExactInt v = kdw::ParseExactHex(f.text);
    if (!v.ok()) {
      if (v.fault == kdw::NumberFault::Empty) return Fail(column, "the field is empty; a hexadecimal number is expected");
      if (v.fault == kdw::NumberFault::NotANumber)
        return Fail(column, kdw::ShownField(f.text) + " is not a hexadecimal number");
    }
    if (!v.ok() || v.value > 0xFFFFFFFFLL)
      return Fail(column, kdw::ShownField(f.text) + " does not fit the field (at most FFFFFFFF)");
    out = uint32_t(v.value);
    return true;
  }

  // A text of at most the field's 20 bytes, without a zero byte.
  bool Text(int column, std::string& out) {
    if (fault) return false;
    const CsvField& f = fields_[size_t(column)];
    if (f.text.size() > size_t(kTextBytes))
      return Fail(column, "the text " + kdw::ShownField(f.text) + " is " + std::to_string(f.text.size()) +
                              " bytes long; the field holds at most 20");
    if (f.text.find('\0') != std::string::npos) return Fail(column, "the text holds a zero byte");
    out = f.text;
    return true;
  }

  Fault fault;

 private:
  bool Fail(int column, std::string why) {
    fault = FileFault{line_, column + 1, size_t(column) < names_.size() ? names_[size_t(column)] : std::string(),
                      std::move(why)};
    return false;
  }
  const std::vector<CsvField>& fields_;
  int line_;
  const std::vector<std::string>& names_;
};

const std::vector<std::string>& RowColumnNames() {
  static const std::vector<std::string> names = ColumnNames(kCsvFeederHeaderLine);
  return names;
}

template <std::size_t N>
Fault ParseValues(const std::vector<CsvField>& f, std::string_view line, int lineNumber,
                  const Column* columns, int count, const std::vector<std::string>& names,
                  std::array<uint16_t, N>& m) {
  if (Fault e = kdw::CheckFieldCount(f, line, lineNumber, count, count)) return e;
  FieldReader r(f, lineNumber, names);
  for (int i = 0; i < count && !r.fault; ++i) {
    const Column& c = columns[i];
    int64_t v = 0;
    switch (c.fmt) {
      case Fmt::Dec:
        if (r.Number(i, 0, 0, kWordMax, v)) m[c.word] = uint16_t(v);
        break;
      case Fmt::Sdec:
        if (r.Number(i, 0, kSignedWordMin, kSignedWordMax, v)) m[c.word] = uint16_t(v);
        break;
      case Fmt::Dec32:
        if (r.Number(i, 0, kSignedPairMin, kPairMax, v)) SetHostU32(m, c.word, uint32_t(v));
        break;
      case Fmt::Tenths16:
        if (r.Number(i, 1, 0, kWordMax, v)) m[c.word] = uint16_t(v);
        break;
      case Fmt::Tenths16Of32:  // as wide as the writer writes it: a meter may hold a high half
      case Fmt::Tenths32:
        if (r.Number(i, 1, 0, kPairMax, v)) SetHostU32(m, c.word, uint32_t(v));
        break;
      case Fmt::Hundredths16:
        // The 7240's Starting Current: a result below 0.10 is stored as 0.10.
        if (r.Number(i, 2, 0, kWordMax, v)) m[c.word] = uint16_t(v) < 10 ? 10 : uint16_t(v);
        break;
      case Fmt::Hi:
        if (r.Number(i, 0, 0, 255, v)) m[c.word] = uint16_t(v << 8 | (m[c.word] & 0xFF));
        break;
      case Fmt::Lo:
        if (r.Number(i, 0, 0, 255, v)) m[c.word] = uint16_t((m[c.word] & 0xFF00) | v);
        break;
      case Fmt::Hex32: {
        uint32_t h = 0;
        if (r.Hex32(i, h)) SetHostU32(m, c.word, h);
        break;
      }
      case Fmt::Text: {
        std::string t;
        if (r.Text(i, t)) StoreText(m, c.word, t);
        break;
      }
      case Fmt::MacHi:
      case Fmt::MacLo:
      case Fmt::Zero:
      case Fmt::ZeroFixed:
      case Fmt::Empty: break;  // written, never read
    }
  }
  return r.fault;
}

// The "Input" row: OC_Level, AlarmUse, DO_ID and DO_Point are read. Its
// last two columns are written empty and may be left out. A row's label is
// checked first: a row out of place is told as such, whatever its fields.
Fault ParseInputRow(const std::vector<CsvField>& f, std::string_view line, int lineNumber,
                    Meter7240InputSettingsRecord& in) {
  if (!kdw::SameName(f[0].text, "Input"))
    return FileFault{lineNumber, 1, RowColumnNames()[0],
                     kdw::ShownField(f[0].text) + " stands where the Input row belongs"};
  if (Fault e = kdw::CheckFieldCount(f, line, lineNumber, kInputRowFields, kInputRowFields - 2)) return e;
  FieldReader r(f, lineNumber, RowColumnNames());
  int64_t v = 0;
  if (r.Number(9, 2, 0, kPairMax, v)) SetHostU32(in, 0, v < 100 ? 8000u : uint32_t(v));
  if (r.Number(10, 0, 0, kWordMax, v)) in[2] = uint16_t(v);
  if (r.Number(11, 0, 0, kWordMax, v)) in[20] = uint16_t(v);
  if (r.Number(12, 0, 0, kWordMax, v)) in[21] = uint16_t(v);
  return r.fault;
}

template <std::size_t N>
Fault ParseFeederRow(const std::vector<CsvField>& f, std::string_view line, int lineNumber,
                     std::array<uint16_t, N>& r, const FeederWords& w, int entry) {
  if (FeederLabelNumber(f[0].text) != entry + 1)
    return FileFault{lineNumber, 1, RowColumnNames()[0],
                     kdw::ShownField(f[0].text) + " stands where the row " + FeederLabel(entry + 1) +
                         " belongs (a row is missing, doubled or out of place)"};
  if (Fault e = kdw::CheckFieldCount(f, line, lineNumber, kFeederRowFields, kFeederRowFields)) return e;
  FieldReader in(f, lineNumber, RowColumnNames());
  int64_t v = 0;
  auto word = [&](int column, int wordIndex) {
    if (in.Number(column, 0, 0, kWordMax, v)) r[wordIndex] = uint16_t(v);
  };
  word(1, w.type);
  word(2, w.ct1);
  word(3, w.ct2);
  word(4, w.turn);
  word(5, w.ch1);
  word(6, w.ch2);
  word(7, w.ch3);
  if (in.Number(8, 2, 0, kWordMax, v)) r[w.starting] = v < 5 ? 5 : uint16_t(v);
  if (in.Number(9, 2, 0, kPairMax, v)) SetHostU32(r, w.oc, v < 100 ? 8000u : uint32_t(v));
  word(10, w.alarmUse);
  word(11, w.doId);
  word(12, w.doPoint);
  if (w.ledX >= 0) {
    // The writer's 17 (for 0 or anything above 17) reads back as 17.
    if (in.Number(13, 0, 0, kWordMax, v)) r[w.ledX] = uint16_t(v == 0 || v > 17 ? 16 : v);
    if (in.Number(14, 0, 0, kWordMax, v)) r[w.ledY] = uint16_t(v == 0 || v > 6 ? 6 : v);
  }
  word(15, w.ctType);
  if (w.wireIs32) {
    if (in.Number(16, 0, kSignedPairMin, kPairMax, v)) SetHostU32(r, w.wire, uint32_t(v));
  } else {
    word(16, w.wire);
  }
  return in.fault;
}

// Lines 0 and 2 hold column names: their texts are not compared, but they
// must have their line's columns and must not be a line of values.
Fault CheckNamesLine(const std::vector<CsvField>& f, std::string_view line, int lineNumber, int columns) {
  if (Fault e = kdw::CheckFieldCount(f, line, lineNumber, columns, columns)) return e;
  const std::string& first = f[0].text;
  if (kdw::ParseExactScaled(first, 0).ok() || kdw::SameName(first, "Input") || FeederLabelNumber(first) >= 0)
    return FileFault{lineNumber, 1, {},
                     kdw::ShownField(first) + " stands where the line of column names belongs"};
  return std::nullopt;
}

std::string LineRole(int index) {
  switch (index) {
    case 0: return "the line of column names";
    case 1: return "the line of main settings";
    case 2: return "the line of row column names";
    case 3: return "the Input row";
    default: return "the row " + FeederLabel(index - 3);
  }
}

struct VariantRules {
  const Column* columns;
  int columnCount;
  const std::string& header;
  int rowsLoaded;  // feeder rows that reach the register image
  bool inputLoaded;
};

VariantRules Rules7460() {
  return {kValues7460, kValuesFields7460, CsvHeaderLine7460(), kFeeders7460Registers, false};
}
VariantRules Rules7240() {
  return {kValues7240, kValuesFields7240, CsvHeaderLine7240(), kStagingFeeders, true};
}

// Parses the file's lines into the staging of the variant.
Fault ParseFile(const std::vector<std::string>& lines, bool is7240) {
  if (lines.empty()) return FileFault{0, 0, {}, "the file is empty"};
  if (lines.size() < 2) return FileFault{0, 0, {}, "the file holds no settings: it ends after its line of column names"};
  const VariantRules rules = is7240 ? Rules7240() : Rules7460();
  const std::vector<std::string> names = ColumnNames(rules.header);
  SettingsStaging& s = Staging();
  std::vector<CsvField> f;
  const size_t last = std::min(lines.size(), size_t(kLastInterpretedLine) + 1);
  for (size_t i = 0; i < last; ++i) {
    const int n = int(i) + 1;
    const std::string& line = lines[i];
    if (kdw::IsBlankCsvLine(line)) return FileFault{n, 0, {}, "the line is empty where " + LineRole(int(i)) + " belongs"};
    if (Fault e = kdw::SplitCsvLine(line, n, f)) return e;
    Fault e;
    if (i == 0) e = CheckNamesLine(f, line, n, rules.columnCount);
    else if (i == 1 && is7240) e = ParseValues(f, line, n, rules.columns, rules.columnCount, names, s.main7240);
    else if (i == 1) e = ParseValues(f, line, n, rules.columns, rules.columnCount, names, s.main7460);
    else if (i == 2) e = CheckNamesLine(f, line, n, kFeederRowFields);
    else if (i == 3) e = ParseInputRow(f, line, n, is7240 ? s.input7240 : s.input7460);
    else if (is7240) e = ParseFeederRow(f, line, n, s.feeders7240[i - 4], kFeeder7240, int(i) - 4);
    else e = ParseFeederRow(f, line, n, s.feeders7460[i - 4], kFeeder7460, int(i) - 4);
    if (e) return e;
  }
  return std::nullopt;
}

// What a file that ends early left to the defaults, told once it is loaded.
void TellRowsFromDefaults(const std::string& path, size_t lineCount, bool is7240) {
  const VariantRules rules = is7240 ? Rules7240() : Rules7460();
  const int lines = int(std::min(lineCount, size_t(kLastInterpretedLine) + 1));
  const int feedersRead = std::max(0, lines - 4);
  std::vector<std::string> parts;
  int rows = 0;
  if (rules.inputLoaded && lines < 4) {
    parts.push_back("the Input row");
    ++rows;
  }
  if (feedersRead < rules.rowsLoaded) {
    const int first = feedersRead + 1;
    rows += rules.rowsLoaded - feedersRead;
    parts.push_back(first == rules.rowsLoaded ? FeederLabel(first)
                                              : FeederLabel(first) + " to " + FeederLabel(rules.rowsLoaded));
  }
  if (rows == 0) return;
  std::string list;
  for (const std::string& p : parts) list += (list.empty() ? "" : ", ") + p;
  kdw::ShowDataMessage("The settings file was loaded, but it ends early:\n" + path + "\n" + std::to_string(rows) +
                       (rows == 1 ? " row is" : " rows are") +
                       " not in it and took the default settings: " + list + ".");
}

// A text that no settings file can carry refuses the save before the file
// is touched.
bool TextsCanBeWritten(const MainSettingsBlock& m) {
  const std::vector<std::string> names = ColumnNames(CsvHeaderLine7460());
  for (int i = 0; i < kValuesFields7460; ++i) {
    const Column& c = kValues7460[i];
    if (c.fmt == Fmt::Text && kdw::HoldsLineBreak(TextOf(m, c.word))) {
      kdw::ShowDataMessage("The settings file was not written: the " + names[size_t(i)] +
                           " holds a line break, which a settings file cannot carry.");
      return false;
    }
  }
  return true;
}

bool ReadMeterCsv(const std::string& path, int device, bool is7240) {
  kdw::TextFileLines file = ReadLines(path);
  if (!file.ok() && !DefaultsReplace(file)) return false;
  const bool validDevice = device >= 0 && device < kMaxDevices;
  if (!file.ok()) {
    // A missing file: the defaults are written in its place and loaded; they
    // are no reading of the device, so they do not count as read.
    if (validDevice) SettingsFromCsvFlag[device] = 1;
    if (is7240) {
      ResetSettingsStaging7240();
      LoadUnsetWords7240(device);
      WriteMeterCsv7240(path);
      PackSettingsStaging7240(device, PackedFrom::Defaults);
    } else {
      ResetSettingsStaging7460();
      LoadUnsetWords7460(device);
      WriteMeterCsv7460(path);
      PackSettingsStaging7460(device, PackedFrom::Defaults);
    }
    return true;
  }
  const auto before = std::make_unique<SettingsStaging>(Staging());
  Fault fault = kdw::TidySettingsLines(file.lines);
  if (!fault) {
    if (is7240) {
      ResetSettingsStaging7240();
      LoadUnsetWords7240(device);
    } else {
      ResetSettingsStaging7460();
      LoadUnsetWords7460(device);
    }
    fault = ParseFile(file.lines, is7240);
  }
  if (fault) {
    Staging() = *before;
    kdw::ShowDataMessage(kdw::FileFaultMessage(path, *fault));
    return false;
  }
  if (validDevice) SettingsFromCsvFlag[device] = 1;
  if (is7240) PackSettingsStaging7240(device);
  else PackSettingsStaging7460(device);
  TellRowsFromDefaults(path, file.lines.size(), is7240);
  return true;
}

// A public line parser: the line split, then parsed.
template <class Parse>
std::optional<FileFault> ParseLine(std::string_view line, int lineNumber, Parse parse) {
  std::vector<CsvField> f;
  if (Fault e = kdw::SplitCsvLine(line, lineNumber, f)) return e;
  return parse(f);
}

}  // namespace

const char kCsvFeederHeaderLine[] =
    "FeederNum,Type,1st CT ratio,2nd CT ratio,CT Turn ratio,Ch1,Ch2,Ch3,Starting "
    "Cur,OC_Level,AlarmUse,DO_ID,DO_Point,LED X,LED Y,CT Type,CT wire Length";

const std::string& CsvHeaderLine7460() {
  static const std::string s = HeaderLine(kHeaderGroups7460, std::size(kHeaderGroups7460));
  return s;
}

const std::string& CsvHeaderLine7240() {
  static const std::string s = HeaderLine(kHeaderGroups7240, std::size(kHeaderGroups7240));
  return s;
}

bool WriteMeterCsv7460(const std::string& path) {
  if (!TextsCanBeWritten(Staging().main7460)) return false;
  std::unique_ptr<kdw::AtomicFileWriter> file = CreateCsvFile(path);
  if (!file) return false;
  SettingsStaging& s = Staging();
  // Rows beyond the meter's 54 feeders and the "Input" row carry nothing of
  // another device: they are reset for every write.
  for (int k = kFeeders7460Registers; k < kStagingFeeders; ++k) s.feeders7460[k] = {};
  s.input7460 = {};

  std::string out = CsvHeaderLine7460() + kCrLf;
  WriteValues(out, kValues7460, kValuesFields7460, s.main7460);
  out += kCrLf;
  out += std::string(kCsvFeederHeaderLine) + kCrLf;
  out += InputRow("0", s.input7460) + kCrLf;
  for (int n = 1; n <= kStagingFeeders; ++n)
    out += FeederRow(n, s.feeders7460[n - 1], kFeeder7460) + kCrLf;
  return FinishCsvFile(*file, out);
}

bool WriteMeterCsv7240(const std::string& path) {
  std::unique_ptr<kdw::AtomicFileWriter> file = CreateCsvFile(path);
  if (!file) return false;
  SettingsStaging& s = Staging();
  std::string out = CsvHeaderLine7240() + kCrLf;
  WriteValues(out, kValues7240, kValuesFields7240, s.main7240);
  out += kCrLf;
  out += std::string(kCsvFeederHeaderLine) + kCrLf;
  if (s.main7240[53] < 10) s.main7240[53] = 10;
  out += InputRow(Hundredths(s.main7240[53]), s.input7240) + kCrLf;
  for (int n = 1; n <= kStagingFeeders; ++n)
    out += FeederRow(n, s.feeders7240[n - 1], kFeeder7240) + kCrLf;
  return FinishCsvFile(*file, out);
}

std::optional<FileFault> ParseCsvValues7460(std::string_view line, int lineNumber) {
  return ParseLine(line, lineNumber, [&](const std::vector<CsvField>& f) {
    return ParseValues(f, line, lineNumber, kValues7460, kValuesFields7460, ColumnNames(CsvHeaderLine7460()),
                       Staging().main7460);
  });
}

std::optional<FileFault> ParseCsvValues7240(std::string_view line, int lineNumber) {
  return ParseLine(line, lineNumber, [&](const std::vector<CsvField>& f) {
    return ParseValues(f, line, lineNumber, kValues7240, kValuesFields7240, ColumnNames(CsvHeaderLine7240()),
                       Staging().main7240);
  });
}

std::optional<FileFault> ParseCsvInputRow7460(std::string_view line, int lineNumber) {
  return ParseLine(line, lineNumber, [&](const std::vector<CsvField>& f) {
    return ParseInputRow(f, line, lineNumber, Staging().input7460);
  });
}

std::optional<FileFault> ParseCsvInputRow7240(std::string_view line, int lineNumber) {
  return ParseLine(line, lineNumber, [&](const std::vector<CsvField>& f) {
    return ParseInputRow(f, line, lineNumber, Staging().input7240);
  });
}

std::optional<FileFault> ParseCsvFeederRow7460(std::string_view line, int entry) {
  if (entry < 0 || entry >= kStagingFeeders) return std::nullopt;
  return ParseLine(line, entry + 5, [&](const std::vector<CsvField>& f) {
    return ParseFeederRow(f, line, entry + 5, Staging().feeders7460[entry], kFeeder7460, entry);
  });
}

std::optional<FileFault> ParseCsvFeederRow7240(std::string_view line, int entry) {
  if (entry < 0 || entry >= kStagingFeeders) return std::nullopt;
  return ParseLine(line, entry + 5, [&](const std::vector<CsvField>& f) {
    return ParseFeederRow(f, line, entry + 5, Staging().feeders7240[entry], kFeeder7240, entry);
  });
}

bool ReadMeterCsv7460(const std::string& path, int device) { return ReadMeterCsv(path, device, false); }

bool ReadMeterCsv7240(const std::string& path, int device) { return ReadMeterCsv(path, device, true); }
