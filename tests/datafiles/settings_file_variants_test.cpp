// Every settings file reader against the same table of file variants: the
// edits a spreadsheet or a hand makes to a saved file. A variant that keeps
// the file's meaning loads to the same register image as the saved file; one
// that does not is refused with a message naming the file, the line and the
// column, and leaves the register image (and the device's marks) as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comm/comm_state.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/meter_settings_csv.h"
#include "datafiles/motor_setting_file.h"
#include "datafiles/settings_csv_commands.h"
#include "datafiles/settings_staging.h"
#include "tests/datafiles/test_util.h"

namespace {

using kdwtest::ReadFile;
using kdwtest::TempDir;
using kdwtest::WriteFile;
using Edit = std::function<std::string(const std::string&)>;

constexpr uint16_t kMarker = 0x5A5A;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(pos, e - pos));
    pos = e + 2;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string text;
  for (const std::string& l : lines) text += l + eol;
  return text;
}

std::vector<std::string> SplitCommas(const std::string& line) {
  std::vector<std::string> f(1);
  for (char c : line) {
    if (c == ',') f.emplace_back();
    else f.back() += c;
  }
  return f;
}

std::string JoinCommas(const std::vector<std::string>& f) {
  std::string line;
  for (size_t i = 0; i < f.size(); ++i) line += (i ? "," : "") + f[i];
  return line;
}

bool IsNumber(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!(c >= '0' && c <= '9') && c != '.' && c != '-') return false;
  return true;
}

// Edits of a file's text.
Edit EachLine(std::function<std::string(const std::string&)> f) {
  return [f](const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    for (std::string& l : lines) l = f(l);
    return JoinLines(lines);
  };
}
Edit EachField(std::function<std::string(const std::string&)> f) {
  return EachLine([f](const std::string& l) {
    std::vector<std::string> fields = SplitCommas(l);
    for (std::string& x : fields) x = f(x);
    return JoinCommas(fields);
  });
}
// Field `column` (1-based) of line `line` (1-based) becomes `to`.
Edit Field(int line, int column, const std::string& to) {
  return [=](const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    std::vector<std::string> f = SplitCommas(lines[size_t(line - 1)]);
    f[size_t(column - 1)] = to;
    lines[size_t(line - 1)] = JoinCommas(f);
    return JoinLines(lines);
  };
}
Edit Replace(const std::string& from, const std::string& to) {
  return [=](std::string text) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
  };
}
Edit DropLine(int line) {
  return [=](const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    lines.erase(lines.begin() + (line - 1));
    return JoinLines(lines);
  };
}
Edit InsertLine(int before, const std::string& content) {
  return [=](const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    lines.insert(lines.begin() + (before - 1), content);
    return JoinLines(lines);
  };
}
Edit DoubleLine(int line) {
  return [=](const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    lines.insert(lines.begin() + (line - 1), lines[size_t(line - 1)]);
    return JoinLines(lines);
  };
}
std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) out += std::string(1, c) + '\0';
  return out;
}

struct Variant {
  const char* name;
  Edit edit;
  int line = -1;    // -1: held; 0: refused as a whole file
  int column = 0;   // with line > 0: 0 for the line as a whole
};
constexpr int kHeld = -1;

std::string ValuesLine7460() {
  return "74,1,2,12,3,4,0,0,0,1,0,"
         "1,17,502,2,5,192,168,0,10,192,168,0,1,255,255,255,0,13,11,6,0,"
         "22900,110,0,0,0,0,0,0,0,45.0,"
         "180.0,120,240.0,60,0.00,0.5,5,"
         "0,15,80,90,100,1,0,1,"
         "1,12.5,85.0,1,0,-5,123456,00ABCDEF,60,"
         "1,1,Plant net 5,p@ss word,"
         "10,0,0,5,10,0,0,1,255,255,0,0,8,8,8,8,"
         "1883,8883,168,126,63,1,168,126,63,2,1,2,";
}

std::string File7460() {
  std::string text = CsvHeaderLine7460() + "\r\n" + ValuesLine7460() + "\r\n" + kCsvFeederHeaderLine +
                     "\r\nInput,,,,,,,,0,8.00,0,0,0,,,\r\n"
                     "Feeder_01,1,100,5,1,1,2,3,0.50,120.00,1,2,3,0,0,1,15,\r\n";
  for (int n = 2; n <= 99; ++n) {
    char row[100];
    std::snprintf(row, sizeof row, "Feeder_%02d,%d,50,0,0,0,0,0,0.05,80.00,0,0,0,0,0,0,%d,\r\n", n, n, n);
    text += row;
  }
  return text;
}

std::string File7240() {
  std::string text = CsvHeaderLine7240() +
                     "\r\n3,0,1,24,1,0,1,2,3,4,1,0,5,503,1,4,192,168,7,63,192,168,7,1,255,255,255,0,13,11,6,0,"
                     "380,110,600,1,-20,120,2,-40,150,45.0,180.0,120,240.0,120,0.25,1.5,5,"
                     "500,15,80,90,100,0,1,15,1,\r\n" +
                     kCsvFeederHeaderLine +
                     "\r\nInput,,,,,,,,0.25,100.00,1,7,8,,,\r\n"
                     "Feeder_01,2,200,5,1,4,5,6,0.30,150.00,1,9,10,3,4,2,100000,\r\n";
  for (int n = 2; n <= 99; ++n) {
    char row[100];
    std::snprintf(row, sizeof row, "Feeder_%02d,0,50,0,0,0,0,0,0.05,80.00,0,0,0,16,6,0,%d,\r\n", n, n);
    text += row;
  }
  return text;
}

// The edits of a meter file that hold or are refused in both variants.
std::vector<Variant> CommonMeterVariants(int valueColumns) {
  const std::string commas(size_t(valueColumns), ',');
  return {
      {"as saved", [](const std::string& t) { return t; }},
      {"UTF-8 byte-order mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"LF line ends", Replace("\r\n", "\n")},
      {"trailing empty lines", [](const std::string& t) { return t + "\r\n\r\n\r\n"; }},
      {"trailing lines of commas", [commas](const std::string& t) { return t + commas + "\r\n" + commas + "\r\n"; }},
      {"final comma dropped", EachLine([](const std::string& l) { return l.back() == ',' ? l.substr(0, l.size() - 1) : l; })},
      {"final comma added", EachLine([](const std::string& l) { return l + ","; })},
      {"rows padded to the header's width", EachLine([valueColumns](const std::string& l) {
         std::string p = l;
         while (SplitCommas(p).size() < size_t(valueColumns) + 1) p += ",";
         return p;
       })},
      {"other header texts", Replace("Model,Frequency", "Modell,Frequenz")},
      {"semicolons", Replace(",", ";"), 1, 0},
      {"tabs", Replace(",", "\t"), 1, 0},
      {"every field quoted", EachField([](const std::string& f) { return "\"" + f + "\""; }), 2, 1},
      {"numbers quoted", EachField([](const std::string& f) { return IsNumber(f) ? "\"" + f + "\"" : f; }), 2, 1},
      {"CR line ends", Replace("\r\n", "\r"), 1, 0},
      {"UTF-16", Utf16, 0, 0},
      {"empty line after the header", InsertLine(2, ""), 2, 0},
      {"header deleted", DropLine(1), 1, 1},
      {"Input row deleted", DropLine(4), 4, 1},
      {"a feeder row deleted", DropLine(9), 9, 1},
      {"a feeder row doubled", DoubleLine(9), 10, 1},
      {"cut inside the values", [](const std::string& t) { return t.substr(0, t.find("\r\n") + 40); }, 2, 0},
      {"text in a number", Field(2, 13, "abc"), 2, 13},
      {"empty number", Field(2, 14, ""), 2, 14},
      {"a quoted number", Field(2, 33, "\"220\""), 2, 33},
      {"a fraction in a whole number", Field(2, 13, "2.5"), 2, 13},
      {"scientific, not whole", Field(2, 13, "1.75E+01"), 2, 13},
      {"a number beyond its word", Field(2, 4, "70000"), 2, 4},
      {"a number beyond 32 bits", Field(2, 33, "99999999999"), 2, 33},
      {"a number beyond a byte", Field(2, 17, "300"), 2, 17},
      {"nan", Field(2, 43, "nan"), 2, 43},
      {"a number with a comma", Field(2, 33, "22,900"), 2, 0},
      {"a quoted number with a comma", Field(2, 33, "\"22,900\""), 2, 33},
      {"text in a feeder row", Field(5, 3, "50abc"), 5, 3},
      {"empty Input AlarmUse", Field(4, 11, ""), 4, 11},
      {"OC_Level beyond any register", Field(6, 10, "1e999"), 6, 10},
  };
}

class SettingsFileVariants : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettingsStaging();
    ResetCommState();
    Frame().Reset();
    for (int d = 0; d < 4; ++d) m_ORVA_Memory[d].Clear();
    previous_ = kdw::SetDataMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(previous_);
    for (int d = 0; d < 4; ++d) m_ORVA_Memory[d].Clear();
  }

  // Loads `text` into a device whose registers first, last + 1 hold the
  // marker, and returns those registers.
  std::vector<uint16_t> Load(const std::string& text, int first, int last,
                             const std::function<void(const std::string&)>& read) {
    RegisterImage& image = m_ORVA_Memory[kDevice];
    for (int r = first; r <= last; ++r) image.Set(r, kMarker);
    SettingsFromCsvFlag[kDevice] = 0;
    for (int f = 0; f < 40; ++f) Frame().ReplyFlags[kDevice][f] = 0;
    messages.clear();
    const std::string path = dir / "variant.csv";
    WriteFile(path, text);
    read(path);
    std::vector<uint16_t> words;
    for (int r = first; r <= last; ++r) words.push_back(image.Get(r));
    return words;
  }

  void Check(const std::string& base, const std::vector<Variant>& variants, int first, int last,
             const std::function<void(const std::string&)>& read, const std::function<bool()>& marked) {
    const std::vector<uint16_t> saved = Load(base, first, last, read);
    ASSERT_TRUE(messages.empty()) << messages[0];
    const std::vector<uint16_t> untouched(saved.size(), kMarker);
    ASSERT_NE(saved, untouched);
    for (const Variant& v : variants) {
      SCOPED_TRACE(v.name);
      const std::vector<uint16_t> got = Load(v.edit(base), first, last, read);
      if (v.line == kHeld) {
        EXPECT_TRUE(messages.empty()) << messages[0];
        EXPECT_EQ(got, saved);
        EXPECT_TRUE(marked());
        continue;
      }
      EXPECT_EQ(got, untouched) << "a refused file changed the register image";
      EXPECT_FALSE(marked());
      EXPECT_EQ(messages.size(), 1u) << "the refusal is told once";
      if (messages.empty()) continue;
      const std::string& m = messages[0];
      EXPECT_NE(m.find(dir / "variant.csv"), std::string::npos) << m;
      if (v.line > 0) {
        const std::string where = "line " + std::to_string(v.line) +
                                  (v.column ? ", column " + std::to_string(v.column) : std::string(":"));
        EXPECT_NE(m.find(where), std::string::npos) << "expected " << where << " in: " << m;
      }
    }
  }

  static constexpr int kDevice = 1;
  TempDir dir;
  std::vector<std::string> messages;

 private:
  kdw::DataMessageHandler previous_;
};

TEST_F(SettingsFileVariants, Meter7460) {
  std::vector<Variant> variants = CommonMeterVariants(kValuesFields7460);
  const std::vector<Variant> own = {
      {"1.50 for 1.5", Field(2, 48, "0.50")},
      {"leading zeros", Field(2, 13, "0017")},
      {"2.0 in a whole-number field", Field(2, 3, "2.0")},
      {"1.8E+02 in a tenths field", Field(2, 43, "1.8E+02")},
      {"2.29E+04 in a whole-number field", Field(2, 33, "2.29E+04")},
      {"a quoted text", Field(2, 69, "\"Plant net 5\"")},
      {"a serial number turned into a number", Field(2, 65, "1.23E+49"), 2, 65},
      {"two decimals in a tenths field", Field(2, 59, "12.25"), 2, 59},
      {"a text longer than its field", Field(2, 69, "Plant net 5 and more text"), 2, 69},
      {"a text with its quote not closed", Field(2, 69, "\"Plant net 5"), 2, 69},
  };
  variants.insert(variants.end(), own.begin(), own.end());
  Check(File7460(), variants, 20120, 21319, [](const std::string& p) { ReadSettingsCsv7460(p, kDevice); },
        [] { return SettingsFromCsvFlag[kDevice].load() == 1 && Frame().ReplyFlags[kDevice][32] == 3; });
}

TEST_F(SettingsFileVariants, Meter7240) {
  std::vector<Variant> variants = CommonMeterVariants(kValuesFields7240);
  const std::vector<Variant> own = {
      {"0.250 for a Starting Current of 0.25", Field(2, 47, "0.250")},
      {"three decimals in a Starting Current", Field(2, 47, "0.255"), 2, 47},
      {"text for an LED column", Field(5, 14, "x"), 5, 14},
  };
  variants.insert(variants.end(), own.begin(), own.end());
  Check(File7240(), variants, 10000, 14079, [](const std::string& p) { ReadSettingsCsv7240(p, kDevice); },
        [] { return SettingsFromCsvFlag[kDevice].load() == 1 && Frame().ReplyFlags[kDevice][35] == 3; });
}

TEST_F(SettingsFileVariants, RelaySettingFile) {
  RegisterImage& a = m_ORVA_Memory[0];
  kdwtest::MarkSettingsRead(a);   // a relay read, its settings saved as it holds them
  a.Set(69, 1), a.Set(72, 2), a.Set(99, 20), a.Set(92, 300), a.Set(95, 4), a.Set32(100, 60000);
  a.Set(73, 0x01FF), a.Set(82, 5000), a.Set(97, 35), a.Set32(106, 500), a.Set(118, 17), a.Set(120, 8);
  a.Set32(126, 0x0A00A8C0), a.Set32(128, 0x00FFFFFF), a.Set32(130, 0x0100A8C0);
  ASSERT_TRUE(WriteMotorSettingFileTo(dir / "own.csv", 0));
  const std::string base = ReadFile(dir / "own.csv");
  ASSERT_NE(base.find("Protection,Restart Limit,4\r\n"), std::string::npos);
  const std::vector<Variant> variants = {
      {"as saved", [](const std::string& t) { return t; }},
      {"UTF-8 byte-order mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"LF line ends", Replace("\r\n", "\n")},
      {"trailing empty lines and lines of commas", [](const std::string& t) { return t + "\r\n,,,\r\n\r\n"; }},
      {"final comma added", EachLine([](const std::string& l) { return l + ","; })},
      {"a comment after the value", Replace("Restart Limit,4", "Restart Limit,4,four restarts")},
      {"keys in other case", Replace("Restart Limit,", "RESTART limit,")},
      {"2.0 in a whole-number line", Replace("Restart Limit,4", "Restart Limit,4.0")},
      {"scientific form", Replace("Stall Threshold,3.5", "Stall Threshold,3.5E+00")},
      {"semicolons", Replace(",", ";"), 1, 0},
      {"tabs", Replace(",", "\t"), 1, 0},
      {"every field quoted", EachField([](const std::string& f) { return "\"" + f + "\""; }), 3, 3},
      {"CR line ends", Replace("\r\n", "\r"), 1, 0},
      {"UTF-16", Utf16, 0, 0},
      {"an option not in its list", Replace("Frequency,50 Hz", "Frequency,50Hz"), 1, 3},
      {"a quoted number", Replace("Restart Limit,4", "Restart Limit,\"4\""), 7, 3},
      {"text after a number", Replace("Restart Limit,4", "Restart Limit,4x"), 7, 3},
      {"an empty value", Replace("Restart Limit,4", "Restart Limit,"), 7, 3},
      {"a fraction in a whole number", Replace("Restart Limit,4", "Restart Limit,4.5"), 7, 3},
      {"a duration finer than milliseconds", Replace("OverCurrent Duration,5.0", "OverCurrent Duration,5.0005"), 16, 3},
      {"a number beyond its register", Replace("Time to Run,300", "Time to Run,70000"), 5, 3},
      {"an address of three parts", Replace("ethernet_IP,192.168.0.10", "ethernet_IP,192.168.0"), 92, 3},
      {"a line deleted", DropLine(10), 10, 2},
      {"a line doubled", DoubleLine(10), 11, 2},
      {"an empty line inserted", InsertLine(4, ""), 4, 0},
  };
  Check(base, variants, 68, 417, [](const std::string& p) { ReadMotorSettingFileFrom(p, kDevice); },
        [] { return Frame().ReplyFlags[kDevice][3] == 3; });
}

// A file cut after its tenth feeder row loads, and the operator is told that
// the 44 rows it lacks took the defaults.
TEST_F(SettingsFileVariants, AMeterFileThatEndsEarlyLoadsWithItsMissingRowsTold) {
  const std::vector<std::string> lines = SplitLines(File7460());
  const std::string cut = JoinLines(std::vector<std::string>(lines.begin(), lines.begin() + 14));
  const std::vector<uint16_t> got = Load(cut, 20120, 21319, [](const std::string& p) { ReadSettingsCsv7460(p, kDevice); });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("44 rows are not in it and took the default settings: Feeder_11 to Feeder_54"),
            std::string::npos) << messages[0];
  // The rows read carry their type and CT wire Length; the others the reset's zeros.
  for (int k = 0; k < 54; ++k) {
    EXPECT_EQ(m_ORVA_Memory[kDevice].Get(20240 + 20 * k + 16), k == 0 ? 15 : k < 10 ? k + 1 : 0) << k;
    if (k > 0) {
      EXPECT_EQ(m_ORVA_Memory[kDevice].Get(20240 + 20 * k), k < 10 ? k + 1 : 0) << k;
    }
  }
  EXPECT_EQ(SettingsFromCsvFlag[kDevice].load(), 1);
}

// The program's own file, whose texts hold the delimiter, quotes and Korean
// text, reads back exactly, and written again gives the same bytes.
TEST_F(SettingsFileVariants, OwnFileWithCommasQuotesAndKoreanTextRoundTrips) {
  const std::string ssid = "Plant,\"N\xED\x98\x84\"";   // 12 bytes
  const std::string password = "p,w\"\xEC\x9E\xA5,";  // 8 bytes
  WriteFile(dir / "start.csv", File7460());
  // The words no file carries, as the meter's Read gave them.
  for (int reg = 20188; reg <= 20191; ++reg) m_ORVA_Memory[0].Set(reg, uint16_t(reg));
  ReadSettingsCsv7460(dir / "start.csv", 0);
  auto setText = [](int reg, const std::string& t) {
    for (int i = 0; i < 10; ++i) {
      const uint8_t hi = 2 * i < int(t.size()) ? uint8_t(t[size_t(2 * i)]) : 0;
      const uint8_t lo = 2 * i + 1 < int(t.size()) ? uint8_t(t[size_t(2 * i + 1)]) : 0;
      m_ORVA_Memory[0].Set(reg + i, uint16_t(hi << 8 | lo));
    }
  };
  setText(20204, ssid);
  setText(20214, password);
  ASSERT_TRUE(WriteSettingsCsv7460(dir / "one.csv", 0, false));
  messages.clear();
  for (int reg = 20188; reg <= 20191; ++reg) m_ORVA_Memory[2].Set(reg, uint16_t(reg));
  ReadSettingsCsv7460(dir / "one.csv", 2);
  EXPECT_TRUE(messages.empty()) << messages[0];
  for (int r = 20204; r < 20224; ++r) EXPECT_EQ(m_ORVA_Memory[2].Get(r), m_ORVA_Memory[0].Get(r)) << r;
  for (int r : {20122, 20137, 20159, 20230, 20232, 20233, 20238, 20239})  // the columns after the texts
    EXPECT_EQ(m_ORVA_Memory[2].Get(r), m_ORVA_Memory[0].Get(r)) << r;
  ASSERT_TRUE(WriteSettingsCsv7460(dir / "two.csv", 2, false));
  EXPECT_EQ(ReadFile(dir / "two.csv"), ReadFile(dir / "one.csv"));

  // A line break no line of the file can carry: the save is refused, naming
  // the text, and no file is made.
  setText(20214, "pass\nword");
  messages.clear();
  EXPECT_FALSE(WriteSettingsCsv7460(dir / "three.csv", 0, false));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Wifi Password"), std::string::npos) << messages[0];
  EXPECT_FALSE(std::filesystem::exists(dir / "three.csv"));
}

}  // namespace
