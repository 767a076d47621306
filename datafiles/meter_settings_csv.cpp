#include "datafiles/meter_settings_csv.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "comm/comm_state.h"
#include "datafiles/data_messages.h"
#include "datafiles/number_text.h"
#include "datafiles/settings_staging.h"
#include "platform/atomic_file_writer.h"
#include "platform/regular_file.h"

namespace {

using kdw::FitsByte;
using kdw::FitsPair;
using kdw::FitsWord;
using kdw::FormatFixed;
using kdw::ParsedInt;
using kdw::ParseHexPrefix;
using kdw::ParseIntPrefix;
using kdw::ParseScaledDecimal;

const char kCrLf[] = "\r\n";
constexpr int kTextBytes = 20;  // SSID and password fields
constexpr int kLastInterpretedLine = 102;

// ---------------------------------------------------------------------------
// Column formats of the values line.

enum class Fmt {
  Dec,          // one word, unsigned decimal
  Sdec,         // one word written as signed, read as Dec
  Dec32,        // 32-bit field, written as signed
  Tenths16,     // one word, / 10
  Tenths16Of32, // 32-bit field written / 10 (unsigned); read into its low half, high half 0
  Tenths32,     // 32-bit field, / 10
  Hundredths16, // one word, / 100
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

// Column 47 (Starting Current, word 53) has its own rule and is handled apart.
constexpr int kStartingCurrent7240Column = 46;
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

// ---------------------------------------------------------------------------
// Refused values: the parsers note each word whose value did not fit; the
// reader gives those words the register image's value before it packs.

enum class Part { Main7460, Feeder7460, Main7240, Input7240, Feeder7240, Input7460 };
struct Refusal {
  Part part;
  int entry;
  int word;
};
std::vector<Refusal>& Refusals() {
  static std::vector<Refusal> refusals;
  return refusals;
}
void Refuse(Part part, int entry, int word, int words = 1) {
  for (int i = 0; i < words; ++i) Refusals().push_back({part, entry, word + i});
}

// ---------------------------------------------------------------------------
// Field readers. Each returns false when the value does not fit, and then
// leaves the destination alone.

template <std::size_t N>
bool StoreWord(std::array<uint16_t, N>& r, int w, ParsedInt v) {
  if (!v.fits || !FitsWord(v.value)) return false;
  r[w] = uint16_t(v.value);
  return true;
}

template <std::size_t N>
bool StorePair(std::array<uint16_t, N>& r, int w, ParsedInt v) {
  if (!v.fits || !FitsPair(v.value)) return false;
  SetHostU32(r, w, uint32_t(v.value));
  return true;
}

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

// Stores a text cut to the field's 20 bytes (never inside a UTF-8 sequence),
// zero bytes after it.
template <std::size_t N>
void StoreText(std::array<uint16_t, N>& r, int w, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  size_t n = std::min<size_t>(text.size(), kTextBytes);
  if (n < text.size()) {
    // Step back over continuation bytes of a cut UTF-8 character.
    size_t lead = n;
    while (lead > 0 && (uint8_t(text[lead]) & 0xC0) == 0x80) --lead;
    n = lead;
  }
  uint8_t bytes[kTextBytes] = {};
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(text[i]);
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
      case Fmt::Text: out += TextOf(m, c.word); break;
      case Fmt::Zero: out += "0"; break;
      case Fmt::ZeroFixed: out += "0.00"; break;
      case Fmt::Empty: break;
    }
    out += ',';
  }
}

template <std::size_t N>
void ParseValues(std::string_view line, const Column* columns, int count,
                 std::array<uint16_t, N>& m, Part part, int skipColumn) {
  std::vector<std::string_view> f = SplitCsvFields(line, count);
  for (int i = 0; i < count; ++i) {
    if (i == skipColumn) continue;
    const Column& c = columns[i];
    bool ok = true;
    int width = 1;
    switch (c.fmt) {
      case Fmt::Dec:
      case Fmt::Sdec: ok = StoreWord(m, c.word, ParseIntPrefix(f[i])); break;
      case Fmt::Dec32:
        width = 2;
        ok = StorePair(m, c.word, ParseIntPrefix(f[i]));
        break;
      case Fmt::Tenths16: ok = StoreWord(m, c.word, ParseScaledDecimal(f[i], 1)); break;
      case Fmt::Tenths16Of32: {
        width = 2;
        ParsedInt v = ParseScaledDecimal(f[i], 1);
        ok = v.fits && v.value >= 0 && v.value <= 0xFFFF;
        if (ok) SetHostU32(m, c.word, uint32_t(v.value));
        break;
      }
      case Fmt::Tenths32:
        width = 2;
        ok = StorePair(m, c.word, ParseScaledDecimal(f[i], 1));
        break;
      case Fmt::Hundredths16: ok = StoreWord(m, c.word, ParseScaledDecimal(f[i], 2)); break;
      case Fmt::Hi: {
        // The pair is put together from this column and the next.
        ParsedInt hi = ParseIntPrefix(f[i]);
        ParsedInt lo = ParseIntPrefix(f[i + 1]);
        ok = hi.fits && lo.fits && FitsByte(hi.value) && FitsByte(lo.value);
        if (ok) m[c.word] = uint16_t(hi.value << 8 | lo.value);
        break;
      }
      case Fmt::Hex32: {
        width = 2;
        ParsedInt v = ParseHexPrefix(f[i]);
        ok = v.fits && v.value >= 0 && v.value <= 0xFFFFFFFFLL;
        if (ok) SetHostU32(m, c.word, uint32_t(v.value));
        break;
      }
      case Fmt::Text: StoreText(m, c.word, f[i]); break;
      case Fmt::Lo:
      case Fmt::MacHi:
      case Fmt::MacLo:
      case Fmt::Zero:
      case Fmt::ZeroFixed:
      case Fmt::Empty: break;
    }
    if (!ok) Refuse(part, 0, c.word, width);
  }
}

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

void ParseInputRow(std::string_view line, Meter7240InputSettingsRecord& in, Part part) {
  std::vector<std::string_view> f = SplitCsvFields(line, kInputRowFields);
  ParsedInt oc = ParseScaledDecimal(f[9], 2);
  if (oc.fits && FitsPair(oc.value)) {
    uint32_t v = uint32_t(oc.value);
    SetHostU32(in, 0, v < 100 ? 8000 : v);
  } else {
    Refuse(part, 0, 0, 2);
  }
  if (!StoreWord(in, 2, ParseIntPrefix(f[10]))) Refuse(part, 0, 2);
  if (!StoreWord(in, 20, ParseIntPrefix(f[11]))) Refuse(part, 0, 20);
  if (!StoreWord(in, 21, ParseIntPrefix(f[12]))) Refuse(part, 0, 21);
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

template <std::size_t N>
void ParseFeederRow(std::string_view line, std::array<uint16_t, N>& r, const FeederWords& w,
                    Part part, int entry) {
  std::vector<std::string_view> f = SplitCsvFields(line, kFeederRowFields);
  auto word = [&](int field, int wordIndex) {
    if (!StoreWord(r, wordIndex, ParseIntPrefix(f[field]))) Refuse(part, entry, wordIndex);
  };
  word(1, w.type);
  word(2, w.ct1);
  word(3, w.ct2);
  word(4, w.turn);
  word(5, w.ch1);
  word(6, w.ch2);
  word(7, w.ch3);
  ParsedInt starting = ParseScaledDecimal(f[8], 2);
  if (starting.fits && FitsWord(starting.value)) {
    uint16_t v = uint16_t(starting.value);
    r[w.starting] = v < 5 ? 5 : v;
  } else {
    Refuse(part, entry, w.starting);
  }
  ParsedInt oc = ParseScaledDecimal(f[9], 2);
  if (oc.fits && FitsPair(oc.value)) {
    uint32_t v = uint32_t(oc.value);
    SetHostU32(r, w.oc, v < 100 ? 8000 : v);
  } else {
    Refuse(part, entry, w.oc, 2);
  }
  word(10, w.alarmUse);
  word(11, w.doId);
  word(12, w.doPoint);
  if (w.ledX >= 0) {
    int64_t x = ParseIntPrefix(f[13]).value;
    r[w.ledX] = uint16_t(x <= 0 || x > 16 ? 16 : x);
    int64_t y = ParseIntPrefix(f[14]).value;
    r[w.ledY] = uint16_t(y <= 0 || y > 6 ? 6 : y);
  }
  word(15, w.ctType);
  if (w.wireIs32) {
    if (!StorePair(r, w.wire, ParseIntPrefix(f[16]))) Refuse(part, entry, w.wire, 2);
  } else {
    word(16, w.wire);
  }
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

template <std::size_t N>
void RestoreRefused(Part part, std::array<uint16_t, N>& staging, const std::array<uint16_t, N>& image,
                    const Refusal& r) {
  if (r.part == part) staging[r.word] = image[r.word];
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

std::vector<std::string_view> SplitCsvFields(std::string_view line, int count) {
  std::vector<std::string_view> fields;
  fields.reserve(size_t(count > 0 ? count : 0));
  std::string_view rest = line;
  bool more = true;  // text is left to take fields from
  for (int i = 0; i < count; ++i) {
    if (!more) {
      fields.emplace_back();
      continue;
    }
    size_t p = rest.find(',');
    if (p == std::string_view::npos) {
      fields.push_back(rest);
      more = false;
    } else {
      fields.push_back(rest.substr(0, p));
      rest.remove_prefix(p + 1);
    }
  }
  return fields;
}

bool WriteMeterCsv7460(const std::string& path) {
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

void ParseCsvValues7460(std::string_view line) {
  ParseValues(line, kValues7460, kValuesFields7460, Staging().main7460, Part::Main7460, -1);
}

void ParseCsvValues7240(std::string_view line) {
  auto& m = Staging().main7240;
  ParseValues(line, kValues7240, kValuesFields7240, m, Part::Main7240, kStartingCurrent7240Column);
  std::vector<std::string_view> f = SplitCsvFields(line, kValuesFields7240);
  ParsedInt v = ParseScaledDecimal(f[kStartingCurrent7240Column], 2);
  if (v.fits && FitsWord(v.value)) {
    uint16_t w = uint16_t(v.value);
    m[53] = w < 10 ? 10 : w;
  } else {
    Refuse(Part::Main7240, 0, 53);
  }
}

void ParseCsvInputRow7460(std::string_view line) {
  ParseInputRow(line, Staging().input7460, Part::Input7460);
}

void ParseCsvInputRow7240(std::string_view line) {
  ParseInputRow(line, Staging().input7240, Part::Input7240);
}

void ParseCsvFeederRow7460(std::string_view line, int entry) {
  if (entry < 0 || entry >= kStagingFeeders) return;
  ParseFeederRow(line, Staging().feeders7460[entry], kFeeder7460, Part::Feeder7460, entry);
}

void ParseCsvFeederRow7240(std::string_view line, int entry) {
  if (entry < 0 || entry >= kStagingFeeders) return;
  ParseFeederRow(line, Staging().feeders7240[entry], kFeeder7240, Part::Feeder7240, entry);
}

void ReadMeterCsv7460(const std::string& path, int device) {
  const kdw::TextFileLines file = ReadLines(path);
  if (!file.ok() && !DefaultsReplace(file)) return;
  const std::vector<std::string>& lines = file.lines;
  if (device >= 0 && device < kMaxDevices) SettingsFromCsvFlag[device] = 1;
  ResetSettingsStaging7460();
  LoadUnsetWords7460(device);
  Refusals().clear();
  if (!file.ok()) {
    WriteMeterCsv7460(path);
  } else {
    for (int i = 0; i < int(lines.size()); ++i) {
      if (i == 1) ParseCsvValues7460(lines[i]);
      else if (i == 3) ParseCsvInputRow7460(lines[i]);
      else if (i >= 4) ParseCsvFeederRow7460(lines[i], i - 4);
    }
    // Refused values keep what the register image holds.
    SettingsStaging& s = Staging();
    MainSettingsBlock main = ReadMainSettings7460(device);
    for (const Refusal& r : Refusals()) {
      RestoreRefused(Part::Main7460, s.main7460, main, r);
      if (r.part == Part::Feeder7460 && r.entry < kFeeders7460Registers)
        s.feeders7460[r.entry][r.word] = ReadFeederSettings7460(device, r.entry)[r.word];
    }
    Refusals().clear();
  }
  PackSettingsStaging7460(device);
}

void ReadMeterCsv7240(const std::string& path, int device) {
  const kdw::TextFileLines file = ReadLines(path);
  if (!file.ok() && !DefaultsReplace(file)) return;
  const std::vector<std::string>& lines = file.lines;
  if (device >= 0 && device < kMaxDevices) SettingsFromCsvFlag[device] = 1;
  ResetSettingsStaging7240();
  LoadUnsetWords7240(device);
  Refusals().clear();
  if (!file.ok()) {
    WriteMeterCsv7240(path);
  } else {
    for (int i = 0; i < int(lines.size()); ++i) {
      if (i == 1) ParseCsvValues7240(lines[i]);
      else if (i == 3) ParseCsvInputRow7240(lines[i]);
      else if (i >= 4) ParseCsvFeederRow7240(lines[i], i - 4);
    }
    SettingsStaging& s = Staging();
    Meter7240MainSettingsRecord main = ReadMainSettings7240(device);
    Meter7240InputSettingsRecord input = ReadInputSettings7240(device);
    for (const Refusal& r : Refusals()) {
      RestoreRefused(Part::Main7240, s.main7240, main, r);
      RestoreRefused(Part::Input7240, s.input7240, input, r);
      if (r.part == Part::Feeder7240)
        s.feeders7240[r.entry][r.word] = ReadFeederSettings7240(device, r.entry)[r.word];
    }
    Refusals().clear();
  }
  PackSettingsStaging7240(device);
}
