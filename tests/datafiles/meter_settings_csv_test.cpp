#include "datafiles/meter_settings_csv.h"
#include "datafiles/motor_setting_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/poll_lists.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/number_text.h"
#include "datafiles/settings_csv_commands.h"
#include "datafiles/settings_staging.h"
#include "tests/datafiles/test_util.h"
#include "tests/support/bounded_child.h"

namespace {

using kdwtest::ReadFile;
using kdwtest::TempDir;
using kdwtest::WriteFile;

std::vector<std::string> Lines(const std::string& text, const std::string& eol = "\r\n") {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find(eol, pos);
    if (e == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, e - pos));
    pos = e + eol.size();
  }
  return lines;
}

// Every comma-separated field of a line (n commas give n + 1 fields).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f(1);
  for (char c : line) {
    if (c == ',')
      f.emplace_back();
    else
      f.back() += c;
  }
  return f;
}

std::string ZeroFeederRow(int n, const char* leds) {
  char buf[100];
  std::snprintf(buf, sizeof buf, "Feeder_%02d,0,50,0,0,0,0,0,0.05,80.00,0,0,0,%s,0,0,", n, leds);
  return buf;
}

// A values line of `count` fields, "0" but for the given columns (1-based),
// with its final comma.
std::string ValuesLine(int count, std::initializer_list<std::pair<int, std::string>> columns = {}) {
  std::vector<std::string> f(size_t(count), "0");
  for (const auto& [column, text] : columns) f[size_t(column - 1)] = text;
  std::string line;
  for (const std::string& t : f) line += t + ",";
  return line;
}

class MeterCsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettingsStaging();
    ResetCommState();
    Frame().Reset();
    // Meters read, holding zeros; an open sheet's cache filled from them.
    for (int d = 0; d < 4; ++d) {
      m_ORVA_Memory[d].Clear();
      kdwtest::MarkSettingsRead(m_ORVA_Memory[d]);
      Frame().MainSettingsCacheRead[d] = true;
    }
    previous_ = kdw::SetDataMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(previous_);
    for (int d = 0; d < 4; ++d) m_ORVA_Memory[d].Clear();
  }

  TempDir dir;
  std::vector<std::string> messages;

 private:
  kdw::DataMessageHandler previous_;
};

// ---------------------------------------------------------------------------

TEST(CsvFieldsTest, SplitKeepsQuotedFieldsWhole) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;  // a quoted field is marked with a leading '"'
    int faultColumn;                  // 0: no fault
  } cases[] = {
      {"a,b,c,", {"a", "b", "c", ""}, 0},
      {"", {""}, 0},
      {"\"Plant,North\",x", {"\"Plant,North", "x"}, 0},
      {"\"say \"\"hi\"\"\",", {"\"say \"hi\"", ""}, 0},
      {"\"\"", {"\""}, 0},
      {"a\"b,c", {"a\"b", "c"}, 0},  // a quote inside a field is a byte, as older files hold it
      {"1,\"open", {}, 2},
      {"1,\"closed\"x,2", {}, 2},
  };
  for (const auto& c : cases) {
    std::vector<kdw::CsvField> f;
    const auto fault = kdw::SplitCsvLine(c.line, 7, f);
    if (c.faultColumn) {
      ASSERT_TRUE(fault.has_value()) << c.line;
      EXPECT_EQ(fault->line, 7);
      EXPECT_EQ(fault->column, c.faultColumn) << c.line;
      continue;
    }
    ASSERT_FALSE(fault.has_value()) << c.line << ": " << fault->why;
    ASSERT_EQ(f.size(), c.fields.size()) << c.line;
    for (size_t i = 0; i < f.size(); ++i)
      EXPECT_EQ((f[i].quoted ? "\"" : "") + f[i].text, c.fields[i]) << c.line << " " << i;
  }
  // What the writer quotes reads back as it was.
  for (std::string text : {"plain", "a,b", "\"q\"", "\xED\x98\x84,\"", ""}) {
    std::vector<kdw::CsvField> f;
    ASSERT_FALSE(kdw::SplitCsvLine(kdw::CsvTextField(text) + ",1", 1, f).has_value());
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].text, text);
  }
  EXPECT_EQ(kdw::CsvTextField("plain"), "plain");
}

TEST(CsvNumbersTest, ScaledDecimalsAreExact) {
  struct Case {
    const char* text;
    int scale;
    int64_t value;
    bool fits;
  } cases[] = {
      {"1.15", 2, 115, true},     {"0.29", 2, 29, true},   {"12.5", 1, 125, true},
      {"1.159", 2, 115, true},    {"-0.05", 2, -5, true},  {"-1.99", 1, -19, true},
      {"  3.5xyz", 1, 35, true},  {"1e2", 1, 1000, true},  {"2.5E-1", 2, 25, true},
      {"abc", 2, 0, true},        {"", 1, 0, true},        {".5", 1, 5, true},
      {"7", 2, 700, true},        {"nan", 1, 0, false},    {"-inf", 2, 0, false},
      {"99999999999999999999", 0, 0, false},              {"1e300", 1, 0, false},
      {"1e-300", 1, 0, true},     {"+80.00", 2, 8000, true},
  };
  for (const auto& c : cases) {
    kdw::ParsedInt p = kdw::ParseScaledDecimal(c.text, c.scale);
    EXPECT_EQ(p.fits, c.fits) << c.text;
    if (c.fits) {
      EXPECT_EQ(p.value, c.value) << c.text;
    }
  }
  EXPECT_EQ(kdw::ParseIntPrefix(" -12.7").value, -12);
  EXPECT_FALSE(kdw::ParseIntPrefix("123456789012345678901234").fits);
  EXPECT_EQ(kdw::ParseHexPrefix("1F").value, 31);
  EXPECT_EQ(kdw::ParseHexPrefix("0x00ABCDEF").value, 0xABCDEF);
  EXPECT_EQ(kdw::ParseHexPrefix("zz").value, 0);
  EXPECT_EQ(kdw::FormatFixed(12345 / 100.0, 2), "123.45");
  EXPECT_EQ(kdw::FormatFixed(-0.25, 1), "-0.2");
  EXPECT_EQ(kdw::FormatFixed(4294967295 / 10.0, 1), "429496729.5");
}

TEST(CsvNumbersTest, ExactNumbersAreTheWholeFieldAndWholeAtTheirScale) {
  using kdw::NumberFault;
  struct Case {
    const char* text;
    int scale;
    int64_t value;
    NumberFault fault;
  } cases[] = {
      {"22900", 0, 22900, NumberFault::None},     {"2.29E+04", 0, 22900, NumberFault::None},
      {"1.1e2", 0, 110, NumberFault::None},       {"2.0", 0, 2, NumberFault::None},
      {"0017", 0, 17, NumberFault::None},         {" -5 ", 0, -5, NumberFault::None},
      {"1.8E+02", 1, 1800, NumberFault::None},    {"1.50", 1, 15, NumberFault::None},
      {"1.15", 2, 115, NumberFault::None},        {"-0.05", 2, -5, NumberFault::None},
      {"0e999999", 0, 0, NumberFault::None},      {"+80.00", 2, 8000, NumberFault::None},
      {"", 0, 0, NumberFault::Empty},             {"  ", 1, 0, NumberFault::Empty},
      {"\"220\"", 0, 0, NumberFault::NotANumber}, {"12abc", 0, 0, NumberFault::NotANumber},
      {"abc", 0, 0, NumberFault::NotANumber},     {"1e", 0, 0, NumberFault::NotANumber},
      {"nan", 1, 0, NumberFault::NotANumber},     {"1 2", 0, 0, NumberFault::NotANumber},
      {"22;900", 0, 0, NumberFault::NotANumber},  {".", 0, 0, NumberFault::NotANumber},
      {"2.5", 0, 0, NumberFault::NotWhole},       {"1.25", 1, 0, NumberFault::NotWhole},
      {"1e-1", 0, 0, NumberFault::NotWhole},      {"1.23E+49", 0, 0, NumberFault::TooLarge},
      {"99999999999999999999", 0, 0, NumberFault::TooLarge},
  };
  for (const auto& c : cases) {
    const kdw::ExactInt v = kdw::ParseExactScaled(c.text, c.scale);
    EXPECT_EQ(int(v.fault), int(c.fault)) << c.text;
    if (c.fault == NumberFault::None) {
      EXPECT_EQ(v.value, c.value) << c.text;
    }
  }
  EXPECT_EQ(kdw::ParseExactHex("00ABCDEF").value, 0xABCDEF);
  EXPECT_EQ(kdw::ParseExactHex("0x1f").value, 31);
  EXPECT_EQ(int(kdw::ParseExactHex("1.23E+49").fault), int(NumberFault::NotANumber));
  EXPECT_EQ(int(kdw::ParseExactHex("").fault), int(NumberFault::Empty));
  EXPECT_EQ(kdw::ParseExactDouble("1.2e3").value, 1200.0);
  EXPECT_EQ(int(kdw::ParseExactDouble("1e999").fault), int(NumberFault::TooLarge));
  EXPECT_EQ(int(kdw::ParseExactDouble("7.5x").fault), int(NumberFault::NotANumber));
}

// ---------------------------------------------------------------------------

TEST_F(MeterCsvTest, ZeroedDevicesWriteTheDefaultRows) {
  // 7460/7472
  std::string p = dir / "z7460.csv";
  ASSERT_TRUE(WriteSettingsCsv7460(p, 0, false));
  std::string text = ReadFile(p);
  auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 103u);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // every line ends in CR LF
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(lines[0], CsvHeaderLine7460());
  EXPECT_EQ(lines[0].rfind("Model,Frequency,Wiring,FeederCount,DO Alarm,", 0), 0u);
  EXPECT_NE(lines[0].find(",Wifi Enable, Wifi DHCP, Wifi SSID, Wifi Password,WifiIP 1,"),
            std::string::npos);
  EXPECT_EQ(Fields(lines[0]).size(), 99u);  // 98 names and the final comma
  EXPECT_EQ(Fields(lines[1]).size(), 99u);
  EXPECT_EQ(lines[2],
            "FeederNum,Type,1st CT ratio,2nd CT ratio,CT Turn ratio,Ch1,Ch2,Ch3,Starting "
            "Cur,OC_Level,AlarmUse,DO_ID,DO_Point,LED X,LED Y,CT Type,CT wire Length");
  EXPECT_EQ(lines[3], "Input,,,,,,,,0,8.00,0,0,0,,,");
  EXPECT_EQ(lines[4], "Feeder_01,0,50,0,0,0,0,0,0.05,80.00,0,0,0,0,0,0,0,");
  EXPECT_EQ(lines[102].rfind("Feeder_99,", 0), 0u);
  // The minimums were put into the staging itself.
  EXPECT_EQ(HostU32(Staging().input7460, 0), 800u);
  EXPECT_EQ(Staging().feeders7460[0][7], 5);
  EXPECT_EQ(HostU32(Staging().feeders7460[0], 8), 8000u);
  EXPECT_EQ(Staging().feeders7460[0][1], 0);  // CT ratio 0 is only written as 50

  // 7240
  p = dir / "z7240.csv";
  ASSERT_TRUE(WriteSettingsCsv7240(p, 0));
  lines = Lines(ReadFile(p));
  ASSERT_EQ(lines.size(), 103u);
  EXPECT_EQ(lines[0], CsvHeaderLine7240());
  const std::string tail = "VA Type,Demand UpdateTime,incomingMode,";
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
  EXPECT_EQ(Fields(lines[1]).size(), 59u);
  EXPECT_EQ(lines[3], "Input,,,,,,,,0.10,8.00,0,0,0,,,");
  EXPECT_EQ(lines[4], "Feeder_01,0,50,0,0,0,0,0,0.05,80.00,0,0,0,17,6,0,0,");
  EXPECT_EQ(lines[102], ZeroFeederRow(99, "17,6"));
}

// A file in the exact layout of the Windows program, built by hand: it loads
// as the columns say, and written back it gives the same bytes.
TEST_F(MeterCsvTest, WindowsLayoutFile7460LoadsAndWritesBackTheSame) {
  std::string values =
      "74,1,2,12,3,4,0,0,0,1,0,"
      "1,17,502,2,5,192,168,0,10,192,168,0,1,255,255,255,0,13,11,6,0,"
      "22900,110,0,0,0,0,0,0,0,45.0,"
      "180.5,120,240.0,60,0.00,0.5,5,"
      "0,15,80,90,100,1,0,1,"
      "1,12.5,85.0,1,0,-5,123456,00ABCDEF,60,"
      "1,1,\xED\x98\x84\xEC\x9E\xA5\xEB\xA7\x9D-A,p@ss word,"
      "10,0,0,5,10,0,0,1,255,255,0,0,8,8,8,8,"
      "1883,8883,168,126,63,1,168,126,63,2,1,2,";
  std::string file = CsvHeaderLine7460() + "\r\n" + values + "\r\n" + kCsvFeederHeaderLine +
                     "\r\nInput,,,,,,,,0,8.00,0,0,0,,,\r\n"
                     "Feeder_01,1,100,5,1,1,2,3,0.50,120.00,1,2,3,0,0,1,15,\r\n"
                     "Feeder_02,2,0,0,0,0,0,0,0.05,80.00,0,0,0,0,0,0,0,\r\n";
  // Feeder_02 has a CT ratio of 0: written as 50, so the expected file differs there.
  std::string expected = file;
  expected.replace(expected.find("Feeder_02,2,0,"), 14, "Feeder_02,2,50,");
  for (int n = 3; n <= 99; ++n) {
    file += ZeroFeederRow(n, "0,0") + "\r\n";
    expected += ZeroFeederRow(n, "0,0") + "\r\n";
  }
  std::string p = dir / "win7460.csv";
  WriteFile(p, file);
  ReadSettingsCsv7460(p, 1);
  EXPECT_EQ(SettingsFromCsvFlag[1].load(), 1);
  EXPECT_EQ(Frame().ReplyFlags[1][32], 3);
  EXPECT_EQ(Frame().ReplyFlags[1][33], 3);
  EXPECT_EQ(Frame().ReplyFlags[1][35], 0);

  const RegisterImage& r = m_ORVA_Memory[1];
  struct {
    int reg;
    uint16_t value;
  } regs[] = {
      {20132, 74},     {20123, 1},      {20124, 2},      {20122, 12},     {20125, 3},
      {20126, 4},      {20128, 1},      {20136, 1},      {20137, 17},     {20144, 502},
      {20147, 2},      {20148, 5},      {20138, 0xC0A8}, {20139, 0x000A}, {20140, 0xC0A8},
      {20141, 0x0001}, {20142, 0xFFFF}, {20143, 0xFF00}, {20145, 0x0D0B}, {20146, 0x0600},
      {20158, 0},      {20159, 22900},  {20161, 110},    {20154, 0},      {20155, 450},
      {20162, 0},      {20163, 1805},   {20166, 120},    {20165, 2400},   {20167, 60},
      {20156, 0},      {20157, 5},      {20168, 5},      {20174, 15},     {20175, 80},
      {20177, 100},    {20129, 1},      {20130, 0},      {20131, 1},      {20151, 1},
      {20152, 125},    {20153, 850},    {20238, 1},      {20239, 0},      {20180, 0xFFFF},
      {20181, 0xFFFB}, {20182, 0x0001}, {20183, 0xE240}, {20184, 0x00AB}, {20185, 0xCDEF},
      {20187, 60},     {20202, 1},      {20203, 1},      {20224, 0x0A00}, {20225, 0x0005},
      {20228, 0xFFFF}, {20229, 0x0000}, {20230, 0x0808}, {20232, 1883},   {20233, 8883},
      {20234, 0xA87E}, {20235, 0x3F01}, {20237, 0x3F02}, {20178, 1},      {20179, 2},
      // feeder 0
      {20240, 1},      {20241, 100},    {20242, 5},      {20243, 1},      {20244, 1},
      {20246, 3},      {20247, 50},     {20248, 0},      {20249, 12000},  {20252, 1},
      {20253, 2},      {20254, 3},      {20255, 1},      {20256, 15},
      // feeder 1: CT ratio 0 stays 0; feeder 53's minimums
      {20260, 2},      {20261, 0},      {20267, 5},      {20240 + 53 * 20 + 7, 5},
      {20240 + 53 * 20 + 9, 8000},
  };
  for (auto e : regs) EXPECT_EQ(r.Get(e.reg), e.value) << "register " << e.reg;
  // The SSID's characters in order, first character in the high byte.
  EXPECT_EQ(r.Get(20204), 0xED98);
  EXPECT_EQ(r.Get(20205), 0x84EC);
  EXPECT_EQ(r.Get(20208), 0x9D2D);  // ...'-'
  EXPECT_EQ(r.Get(20209), 0x4100);  // 'A' and the zero byte
  EXPECT_EQ(r.Get(20210), 0);
  EXPECT_EQ(r.Get(20214), ('p' << 8) | '@');

  // Written back from the register image: the same bytes.
  std::string out = dir / "back.csv";
  ASSERT_TRUE(WriteSettingsCsv7460(out + "   ", 1, false));  // trailing blanks dropped
  EXPECT_EQ(ReadFile(out), expected);

  // The same file with LF line ends loads the same.
  std::string lf = file;
  for (size_t i; (i = lf.find("\r\n")) != std::string::npos;) lf.erase(i, 1);
  WriteFile(dir / "lf.csv", lf);
  ReadSettingsCsv7460(dir / "lf.csv", 2);
  for (int reg = 20120; reg < 21320; ++reg)
    ASSERT_EQ(m_ORVA_Memory[2].Get(reg), r.Get(reg)) << reg;
}

TEST_F(MeterCsvTest, WindowsLayoutFile7240LoadsAndWritesBackTheSame) {
  std::string values =
      "3,0,1,24,1,0,1,2,3,4,1,0,5,503,1,4,192,168,7,63,192,168,7,1,255,255,255,0,13,11,6,0,"
      "380,110,600,1,-20,120,2,-40,150,45.0,"
      "180.0,120,240.0,120,0.25,1.5,5,"
      "500,15,80,90,100,0,1,15,1,";
  std::string file = CsvHeaderLine7240() + "\r\n" + values + "\r\n" + kCsvFeederHeaderLine +
                     "\r\nInput,,,,,,,,0.25,100.00,1,7,8,,,\r\n"
                     "Feeder_01,2,200,5,1,4,5,6,0.30,150.00,1,9,10,3,4,2,100000,\r\n";
  for (int n = 2; n <= 99; ++n) file += ZeroFeederRow(n, "16,6") + "\r\n";
  std::string p = dir / "win7240.csv";
  WriteFile(p, file);
  Frame().ReplyFlags[1][32] = 7;
  ReadSettingsCsv7240(p, 1);
  EXPECT_EQ(Frame().ReplyFlags[1][35], 3);
  EXPECT_EQ(Frame().ReplyFlags[1][36], 3);
  EXPECT_EQ(Frame().ReplyFlags[1][32], 7);
  EXPECT_EQ(Frame().ReplyFlags[1][33], 0);

  const RegisterImage& r = m_ORVA_Memory[1];
  struct {
    int reg;
    uint16_t value;
  } regs[] = {
      {10000, 3},      {10002, 0},      {10003, 1},      {10001, 24},     {10007, 1},
      {10004, 1},      {10006, 3},      {10023, 4},      {10009, 1},      {10011, 5},
      {10018, 503},    {10021, 1},      {10022, 4},      {10012, 0xC0A8}, {10013, 0x073F},
      {10041, 380},    {10043, 110},    {10045, 600},    {10030, 1},      {10031, 0xFFEC},
      {10032, 120},    {10034, 0xFFD8}, {10035, 150},    {10036, 450},    {10046, 0},
      {10047, 1800},   {10050, 120},    {10049, 2400},   {10053, 25},     {10052, 15},
      {10075, 5},      {10070, 500},    {10071, 15},     {10072, 80},     {10056, 0},
      {10057, 1},      {10058, 1},
      // input
      {10090, 0},      {10091, 10000},  {10092, 1},      {10110, 7},      {10111, 8},
      // feeder 0
      {10120, 2},      {10121, 200},    {10131, 5},      {10132, 1},      {10122, 4},
      {10124, 6},      {10125, 30},     {10126, 0},      {10127, 15000},  {10130, 1},
      {10148, 9},      {10149, 10},     {10128, 3},      {10129, 4},      {10133, 2},
      {10134, 0x0001}, {10135, 0x86A0},
  };
  for (auto e : regs) EXPECT_EQ(r.Get(e.reg), e.value) << "register " << e.reg;

  std::string out = dir / "back.csv";
  ASSERT_TRUE(WriteSettingsCsv7240(out, 1));
  EXPECT_EQ(ReadFile(out), file);
}

// ---------------------------------------------------------------------------
// Round trips of varied register images.

template <std::size_t N>
void FillRandom(std::array<uint16_t, N>& a, std::mt19937& gen) {
  for (auto& w : a) w = uint16_t(gen());
}

void SetText(MainSettingsBlock& m, int word, const std::string& t) {
  for (int i = 0; i < 10; ++i) {
    uint8_t hi = 2 * i < int(t.size()) ? uint8_t(t[2 * i]) : 0;
    uint8_t lo = 2 * i + 1 < int(t.size()) ? uint8_t(t[2 * i + 1]) : 0;
    m[word + i] = uint16_t(hi << 8 | lo);
  }
}

TEST_F(MeterCsvTest, RoundTrip7460GivesBackEveryRegisterTheFileCarries) {
  std::mt19937 gen(7460);
  for (int round = 0; round < 5; ++round) {
    MainSettingsBlock m;
    FillRandom(m, gen);
    m[35] = 0, m[37] = 0;  // Alarm and Deadband are written from 16 bits
    SetText(m, 84, round % 2 ? "Plant net 5" : "12345678901234567890");
    SetText(m, 94, "\xEB\xB9\x84\xEB\xB0\x80 pw");
    m_ORVA_Memory[1].CopyIn(20120, ConvertMainSettingsWords(m).data(), 120);
    std::array<FeederSettingsRecord, 54> feeders;
    for (int k = 0; k < 54; ++k) {
      FeederSettingsRecord& f = feeders[k];
      FillRandom(f, gen);
      if (f[1] == 0) f[1] = 1;
      if (f[7] < 5) f[7] = 5;
      if (HostU32(f, 8) < 100) SetHostU32(f, 8, 100 + k);
      m_ORVA_Memory[1].CopyIn(20240 + 20 * k, UnpackFeederSettingsRecord(f).data(), 20);
    }
    std::string p = dir / "rt.csv";
    ASSERT_TRUE(WriteSettingsCsv7460(p, 1, false));
    m_ORVA_Memory[2].Clear();
    ReadMeterCsv7460(p, 2);

    MainSettingsBlock back = ReadMainSettings7460(2);
    std::set<int> carried = {12, 3, 4, 2, 5, 6, 8, 16, 17, 24, 27, 28, 18, 19, 20, 21, 22, 23,
                             38, 39, 40, 41, 34, 35, 42, 43, 46, 44, 45, 47, 36, 37, 48, 54,
                             55, 56, 57, 9, 10, 11, 31, 32, 33, 118, 119, 112, 113, 58, 59,
                             82, 83};
    for (int w = 60; w <= 67; ++w) carried.insert(w);
    for (int w = 84; w <= 111; ++w) carried.insert(w);
    for (int w = 114; w <= 117; ++w) carried.insert(w);
    for (int w : carried) EXPECT_EQ(back[w], m[w]) << "round " << round << " word " << w;
    for (int k = 0; k < 54; ++k) {
      FeederSettingsRecord f = ReadFeederSettings7460(2, k);
      for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16})
        ASSERT_EQ(f[w], feeders[k][w]) << "feeder " << k << " word " << w;
    }
  }
}

TEST_F(MeterCsvTest, RoundTrip7240GivesBackEveryRegisterTheFileCarries) {
  std::mt19937 gen(7240);
  for (int round = 0; round < 5; ++round) {
    Meter7240MainSettingsRecord m;
    FillRandom(m, gen);
    m[47] = 0, m[49] = 0;  // Sag and Swell Level are read into 16 bits
    if (m[53] < 10) m[53] = 10;
    m[74] = m[71];  // keep the words apart: Demand Time and UpdateTime share 71
    m_ORVA_Memory[1].CopyIn(10000, DecodeMeter7240MainSettings(m).data(), 90);
    Meter7240InputSettingsRecord in;
    FillRandom(in, gen);
    if (HostU32(in, 0) < 100) SetHostU32(in, 0, 100);
    m_ORVA_Memory[1].CopyIn(10090, DecodeMeter7240InputSettings(in).data(), 30);
    std::array<Meter7240FeederSettingsRecord, 99> feeders;
    for (int k = 0; k < 99; ++k) {
      auto& f = feeders[k];
      FillRandom(f, gen);
      if (f[1] == 0) f[1] = 1;
      if (f[5] < 5) f[5] = 5;
      if (HostU32(f, 6) < 100) SetHostU32(f, 6, 100);
      f[8] = uint16_t(1 + f[8] % 16);
      f[9] = uint16_t(1 + f[9] % 6);
      m_ORVA_Memory[1].CopyIn(10120 + 40 * k, DecodeMeter7240FeederSettings(f).data(), 40);
    }
    std::string p = dir / "rt.csv";
    ASSERT_TRUE(WriteSettingsCsv7240(p, 1));
    m_ORVA_Memory[2].Clear();
    ReadMeterCsv7240(p, 2);

    auto back = ReadMainSettings7240(2);
    std::set<int> carried = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                             17, 18, 21, 22, 23, 30, 31, 32, 33, 34, 35, 36, 40, 41, 42, 43, 44,
                             45, 46, 47, 48, 49, 50, 51, 52, 53, 56, 57, 58, 70, 71, 72, 73, 75};
    for (int w : carried) EXPECT_EQ(back[w], m[w]) << "round " << round << " word " << w;
    auto inBack = ReadInputSettings7240(2);
    for (int w : {0, 1, 2, 20, 21}) EXPECT_EQ(inBack[w], in[w]) << w;
    for (int k = 0; k < 99; ++k) {
      auto f = ReadFeederSettings7240(2, k);
      for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 28, 29})
        ASSERT_EQ(f[w], feeders[k][w]) << "feeder " << k << " word " << w;
    }
  }
}

// ---------------------------------------------------------------------------

TEST_F(MeterCsvTest, TwoMetersWrittenInTurnNeverShareData) {
  // Device 0 loads a file whose 99 rows and "Input" row are all its own.
  std::string a = CsvHeaderLine7460() + "\r\n" + ValuesLine(98, {{4, "54"}}) + "\r\n" + kCsvFeederHeaderLine +
                  "\r\nInput,,,,,,,,0,55.55,1,2,3,,,\r\n";
  for (int n = 1; n <= 99; ++n) {
    char row[100];
    std::snprintf(row, sizeof row, "Feeder_%02d,%d,%d,0,0,0,0,0,0.77,777.77,0,0,0,0,0,0,0,\r\n", n,
                  900 + n, 900 + n);
    a += row;
  }
  WriteFile(dir / "a.csv", a);
  ReadSettingsCsv7460(dir / "a.csv", 0);
  EXPECT_EQ(Staging().feeders7460[70][0], 971);  // carried in the staging only

  // Device 1 has its own settings in its register image.
  for (int k = 0; k < 54; ++k) m_ORVA_Memory[1].Set(20240 + 20 * k, uint16_t(200 + k));
  m_ORVA_Memory[1].Set(20122, 33);
  ASSERT_TRUE(WriteSettingsCsv7460(dir / "b.csv", 1, false));
  std::string b = ReadFile(dir / "b.csv");
  EXPECT_EQ(b.find("777.77"), std::string::npos);
  EXPECT_EQ(b.find("55.55"), std::string::npos);
  EXPECT_EQ(b.find("0.77"), std::string::npos);
  auto lines = Lines(b);
  ASSERT_EQ(lines.size(), 103u);
  EXPECT_EQ(Fields(lines[1])[3], "33");
  EXPECT_EQ(lines[3], "Input,,,,,,,,0,8.00,0,0,0,,,");
  EXPECT_EQ(Fields(lines[4])[1], "200");
  EXPECT_EQ(Fields(lines[57])[1], "253");
  for (int n = 55; n <= 99; ++n) EXPECT_EQ(lines[3 + n], ZeroFeederRow(n, "0,0")) << n;
}

TEST_F(MeterCsvTest, OpenSettingsSheetMakesTheWriterUseTheCache) {
  m_ORVA_Memory[1].Set(20122, 12);
  Frame().MainSettingsCache[1][2] = 30;  // edited on the open main page
  Frame().MainSettingsCache[1][34] = 455, Frame().MainSettingsCache[1][35] = 0;
  ASSERT_TRUE(WriteSettingsCsv7460(dir / "open.csv", 1, true));
  auto open = Fields(Lines(ReadFile(dir / "open.csv"))[1]);
  EXPECT_EQ(open[3], "30");
  EXPECT_EQ(open[41], "45.5");
  ASSERT_TRUE(WriteSettingsCsv7460(dir / "closed.csv", 1, false));
  EXPECT_EQ(Fields(Lines(ReadFile(dir / "closed.csv"))[1])[3], "12");
  // A blank path writes nothing.
  EXPECT_FALSE(WriteSettingsCsv7460("   ", 1, false));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MeterCsvTest, ValuesLineRules) {
  struct Case {
    std::string line;
    int word;
    uint32_t value;  // host form; 32-bit fields read with HostU32
    bool pair;
  } cases[] = {
      {ValuesLine(98, {{4, "12"}}), 2, 12, false},
      {ValuesLine(98, {{4, "12"}}), 5, 0, false},
      // Serial Num: hexadecimal.
      {ValuesLine(98, {{65, "1F"}}), 64, 31, true},
      {ValuesLine(98, {{65, "0x00ABCDEF"}}), 64, 0xABCDEF, true},
      // Min Temp 12.5 is stored as 125; a whole value in scientific form is read whole.
      {ValuesLine(98, {{59, "12.5"}}), 32, 125, false},
      {ValuesLine(98, {{33, "2.29E+04"}}), 38, 22900, true},
      {ValuesLine(98, {{43, "1.8E+02"}}), 42, 1800, true},
      // The address bytes: high byte first.
      {ValuesLine(98, {{17, "192"}, {18, "168"}}), 18, 0xC0A8, false},
      // A Mac column never changes the MAC words.
      {ValuesLine(98, {{29, "1"}, {30, "2"}, {31, "3"}, {32, "4"}}), 25, 0x0D0B, false},
      {ValuesLine(98, {{29, "1"}, {30, "2"}, {31, "3"}, {32, "4"}}), 26, 0x0600, false},
      // Header texts are never looked at: only the place counts.
      {ValuesLine(98, {{14, "1502"}}), 24, 1502, false},
  };
  for (const auto& c : cases) {
    ResetSettingsStaging7460();
    const auto fault = ParseCsvValues7460(c.line);
    EXPECT_FALSE(fault.has_value()) << c.line << ": " << fault->why;
    uint32_t got = c.pair ? HostU32(Staging().main7460, c.word) : Staging().main7460[c.word];
    EXPECT_EQ(got, c.value) << c.line << " word " << c.word;
  }
  // 7240: Demand UpdateTime wins over Demand Time; Starting Current below 0.10 reads as 10.
  ResetSettingsStaging7240();
  EXPECT_FALSE(ParseCsvValues7240(ValuesLine(58, {{47, "0.05"}, {51, "15"}, {57, "30"}})).has_value());
  EXPECT_EQ(Staging().main7240[71], 30);
  EXPECT_EQ(Staging().main7240[53], 10);
  // LED X 17 (what the writer writes for 0) reads as 17, 18 as 16; LED Y 0 as 6.
  EXPECT_FALSE(ParseCsvFeederRow7240("Feeder_01,0,50,0,0,0,0,0,0.05,80.00,0,0,0,17,0,0,0,", 0).has_value());
  EXPECT_EQ(Staging().feeders7240[0][8], 17);
  EXPECT_EQ(Staging().feeders7240[0][9], 6);
  EXPECT_FALSE(ParseCsvFeederRow7240("Feeder_01,0,50,0,0,0,0,0,0.05,80.00,0,0,0,18,0,0,0,", 0).has_value());
  EXPECT_EQ(Staging().feeders7240[0][8], 16);
  // A zeroed feeder read back is no longer zero.
  EXPECT_FALSE(ParseCsvFeederRow7460("Feeder_01,0,50,0,0,0,0,0,0.05,80.00,0,0,0,0,0,0,0,", 0).has_value());
  EXPECT_EQ(Staging().feeders7460[0][1], 50);
  EXPECT_EQ(Staging().feeders7460[0][7], 5);
  EXPECT_EQ(HostU32(Staging().feeders7460[0], 8), 8000u);
  // The line parsers name the line and the column of a fault.
  const auto fault = ParseCsvFeederRow7460("Feeder_03,0,50,0,0,0,0,x,0.05,80.00,0,0,0,0,0,0,0,", 2);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->line, 7);
  EXPECT_EQ(fault->column, 8);
  EXPECT_EQ(fault->columnName, "Ch3");
}

// ---------------------------------------------------------------------------
// Every number field of both files at the ends of what its register holds:
// the lowest and the highest value load, and the next save writes them as
// given (or as the minimums and substitutions of the field); one step beyond
// either end refuses the file naming it, the line and the column, and nothing
// is loaded. Registers of unsigned values take no negative number (a DO Alarm
// of -1 would have come back as 65535), the 7240's temperature limits are
// signed words, and the 32-bit whole numbers, which the file writes signed,
// take their signed and their unsigned value.

struct LimitCase {
  int line;                  // 1-based, as the message counts
  std::vector<int> columns;  // 1-based; each takes the same values
  std::string lowest, lowestSaved, highest, highestSaved;
  std::vector<std::string> beyond;
};

std::string WithField(const std::string& text, int line, int column, const std::string& to) {
  std::vector<std::string> lines = Lines(text);
  std::vector<std::string> f = Fields(lines[size_t(line - 1)]);
  f[size_t(column - 1)] = to;
  std::string edited;
  for (size_t i = 0; i < f.size(); ++i) edited += (i ? "," : "") + f[i];
  lines[size_t(line - 1)] = edited;
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

class MeterCsvLimitsTest : public MeterCsvTest {
 protected:
  // `save` writes device 0's file (its registers zero) or device 1's, `read`
  // loads a file into device 1; `first`..`last` are the registers a file
  // takes.
  void Check(const std::vector<LimitCase>& cases, const std::function<bool(const std::string&, int)>& save,
             const std::function<bool(const std::string&)>& read, int first, int last) {
    const std::string base = dir / "base.csv", in = dir / "in.csv", out = dir / "out.csv";
    ASSERT_TRUE(save(base, 0));
    const std::string saved = ReadFile(base);
    for (const LimitCase& c : cases) {
      for (int column : c.columns) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ", column " + std::to_string(column));
        for (const auto& [text, expected] :
             {std::pair{c.lowest, c.lowestSaved}, std::pair{c.highest, c.highestSaved}}) {
          messages.clear();
          WriteFile(in, WithField(saved, c.line, column, text));
          ASSERT_TRUE(read(in)) << text << ": " << (messages.empty() ? "" : messages[0]);
          EXPECT_TRUE(messages.empty()) << messages[0];
          ASSERT_TRUE(save(out, 1));
          EXPECT_EQ(Fields(Lines(ReadFile(out))[size_t(c.line - 1)])[size_t(column - 1)], expected) << text;
        }
        for (const std::string& text : c.beyond) {
          for (int r = first; r <= last; ++r) m_ORVA_Memory[1].Set(r, 0x5A5A);
          SettingsFromCsvFlag[1] = 0;
          messages.clear();
          WriteFile(in, WithField(saved, c.line, column, text));
          EXPECT_FALSE(read(in)) << text;
          EXPECT_EQ(SettingsFromCsvFlag[1].load(), 0) << text;
          int changed = 0;
          for (int r = first; r <= last; ++r) changed += m_ORVA_Memory[1].Get(r) != 0x5A5A;
          EXPECT_EQ(changed, 0) << text << ": registers loaded from a refused file";
          EXPECT_EQ(messages.size(), 1u) << text;
          if (messages.empty()) continue;
          const std::string& m = messages[0];
          EXPECT_NE(m.find(in + "\nline " + std::to_string(c.line) + ", column " + std::to_string(column) + " ("),
                    std::string::npos) << m;
          EXPECT_NE(m.find("): \"" + text + "\" does not fit the field ("), std::string::npos) << m;
        }
      }
    }
  }
};

const std::vector<std::string> kBeyondWord = {"-1", "-32768", "65536"};
const std::vector<std::string> kBeyondPair = {"-2147483649", "4294967296"};

TEST_F(MeterCsvLimitsTest, NumbersBeyondTheirRegisterRefuseThe7460File) {
  const std::vector<LimitCase> cases = {
      // Words of unsigned values.
      {2, {1, 2, 3, 4, 5, 6, 10, 12, 13, 14, 15, 16, 44, 46, 49, 51, 52, 53, 54, 55, 56, 57, 58, 61, 62, 67, 68, 87,
           88, 97, 98},
       "0", "0", "65535", "65535", kBeyondWord},
      // Min Temp and Max Temp: tenths of an unsigned word.
      {2, {59, 60}, "0", "0.0", "6553.5", "6553.5", {"-0.1", "-20.0", "6553.6"}},
      // Pairs in tenths: Alarm, Sag Level, Swell Level, Deadband.
      {2, {42, 43, 45, 48}, "0", "0.0", "429496729.5", "429496729.5", {"-0.1", "429496729.6"}},
      // Whole numbers of pairs, written signed: 1st PT, 2nd PT, Site ID, Device ID, SamplingPeriod.
      {2, {33, 34, 63, 64, 66}, "-2147483648", "-2147483648", "4294967295", "-1", kBeyondPair},
      // Address bytes.
      {2, {17, 20, 71, 96}, "0", "0", "255", "255", {"-1", "256"}},
      // The Input row is checked, never loaded: the save writes its defaults.
      {4, {10}, "0", "8.00", "42949672.95", "8.00", {"-0.01", "42949672.96"}},
      {4, {11, 12, 13}, "0", "0", "65535", "0", kBeyondWord},
      // A feeder row.
      {5, {2, 4, 5, 6, 7, 8, 11, 12, 13, 16, 17}, "0", "0", "65535", "65535", kBeyondWord},
      {5, {3}, "0", "50", "65535", "65535", kBeyondWord},
      {5, {9}, "0", "0.05", "655.35", "655.35", {"-0.01", "655.36"}},
      {5, {10}, "0", "80.00", "42949672.95", "42949672.95", {"-0.01", "-80.00", "42949672.96"}},
  };
  Check(
      cases, [](const std::string& p, int d) { return WriteSettingsCsv7460(p, d, false); },
      [](const std::string& p) { return ReadMeterCsv7460(p, 1); }, 20120, 21319);
}

TEST_F(MeterCsvLimitsTest, NumbersBeyondTheirRegisterRefuseThe7240File) {
  const std::vector<LimitCase> cases = {
      // Words of unsigned values (Demand Time, column 51, shares its word
      // with Demand UpdateTime, column 57, which is saved in its place).
      {2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 36, 39, 44, 46, 49, 50, 52, 53, 54, 55, 56, 57, 58},
       "0", "0", "65535", "65535", kBeyondWord},
      {2, {51}, "0", "0", "65535", "0", kBeyondWord},
      // Min Value and Max Value of both inputs: signed words.
      {2, {37, 38, 40, 41}, "-32768", "-32768", "32767", "32767", {"-32769", "32768", "65535"}},
      // Alarm Level and Deadband: tenths of an unsigned word.
      {2, {42, 48}, "0", "0.0", "6553.5", "6553.5", {"-0.1", "6553.6"}},
      // Sag Level and Swell Level: tenths over their whole pair.
      {2, {43, 45}, "0", "0.0", "429496729.5", "429496729.5", {"-0.1", "429496729.6"}},
      // Starting Current: hundredths of an unsigned word, 0.10 at least.
      {2, {47}, "0", "0.10", "655.35", "655.35", {"-0.01", "655.36"}},
      // 1st PT, 2nd PT and 1st CT: whole numbers of pairs, written signed.
      {2, {33, 34, 35}, "-2147483648", "-2147483648", "4294967295", "-1", kBeyondPair},
      {2, {17, 20, 21, 28}, "0", "0", "255", "255", {"-1", "256"}},
      // The Input row.
      {4, {10}, "0", "80.00", "42949672.95", "42949672.95", {"-0.01", "42949672.96"}},
      {4, {11, 12, 13}, "0", "0", "65535", "65535", kBeyondWord},
      // A feeder row: LED X and LED Y out of their range read as 16 and 6,
      // but a negative number fits no word.
      {5, {2, 4, 5, 6, 7, 8, 11, 12, 13, 16}, "0", "0", "65535", "65535", kBeyondWord},
      {5, {3}, "0", "50", "65535", "65535", kBeyondWord},
      {5, {9}, "0", "0.05", "655.35", "655.35", {"-0.01", "655.36"}},
      {5, {10}, "0", "80.00", "42949672.95", "42949672.95", {"-0.01", "42949672.96"}},
      {5, {14}, "0", "16", "65535", "16", kBeyondWord},
      {5, {15}, "0", "6", "65535", "6", kBeyondWord},
      {5, {17}, "-2147483648", "-2147483648", "4294967295", "-1", kBeyondPair},
  };
  Check(
      cases, [](const std::string& p, int d) { return WriteSettingsCsv7240(p, d); },
      [](const std::string& p) { return ReadMeterCsv7240(p, 1); }, 10000, 14079);
}

// ---------------------------------------------------------------------------
// Malformed files: no crash, nothing outside the settings blocks changes, no
// other device changes.

TEST_F(MeterCsvTest, MalformedFilesNeverWriteOutsideTheirFields) {
  std::mt19937 gen(99);
  std::string binary(5000, '\0');
  for (char& c : binary) c = char(gen());
  std::string longLine(1 << 20, '7');
  std::string head = CsvHeaderLine7460() + "\r\n";
  std::string overlong = std::string(68, ',') + std::string(60, 'S') + ",pw," + "\r\n";

  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"binary", binary},
      {"truncated", head + "1,2,3,12,4"},
      {"extra fields", head + "74,1,2,12," + std::string(300, ',') + "\r\n" + kCsvFeederHeaderLine +
                           "\r\nInput" + std::string(50, ',') + "\r\nFeeder_01,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\r\n"},
      {"junk numbers", head + "x,y,z,12abc,--4,,,,,,,,,,,,a.b.c,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"},
      {"overlong text", head + overlong},
      {"long line", head + longLine + "\r\n" + longLine},
      {"no line ends", std::string(3000, ',')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int d : {0, 1, 2}) {
      for (int reg = 19000; reg < 22000; ++reg) m_ORVA_Memory[d].Set(reg, 0x5A5A);
      m_ORVA_Memory[d].Set(0, 0x1234);
      m_ORVA_Memory[d].Set(149999, 0x4321);
    }
    WriteFile(dir / "bad.csv", c.content);
    messages.clear();
    EXPECT_FALSE(ReadMeterCsv7460(dir / "bad.csv", 1));
    EXPECT_EQ(messages.size(), 1u);
    // Refused whole: not even the device's own settings change.
    for (int d : {0, 1, 2})
      for (int reg = 19000; reg < 22000; ++reg) ASSERT_EQ(m_ORVA_Memory[d].Get(reg), 0x5A5A) << reg;
    EXPECT_EQ(m_ORVA_Memory[1].Get(0), 0x1234);
    EXPECT_EQ(m_ORVA_Memory[1].Get(149999), 0x4321);
    EXPECT_EQ(ReadFile(dir / "bad.csv"), c.content);  // the file itself is never rewritten
  }
}

TEST_F(MeterCsvTest, MissingFileIsCreatedWithTheDefaults) {
  std::string p = dir / "new7460.csv";
  ReadSettingsCsv7460(p, 3);
  EXPECT_EQ(SettingsFromCsvFlag[3].load(), 1);
  auto lines = Lines(ReadFile(p));
  ASSERT_EQ(lines.size(), 103u);
  EXPECT_EQ(Fields(lines[1])[3], "54");
  EXPECT_EQ(m_ORVA_Memory[3].Get(20122), 54);
  for (int k = 0; k < 54; ++k) {
    ASSERT_EQ(m_ORVA_Memory[3].Get(20240 + 20 * k + 7), 5);
    ASSERT_EQ(m_ORVA_Memory[3].Get32(20240 + 20 * k + 8), 8000u);
  }
  std::string p2 = dir / "new7240.csv";
  ReadSettingsCsv7240(p2, 2);
  EXPECT_EQ(SettingsFromCsvFlag[2].load(), 1);
  EXPECT_EQ(m_ORVA_Memory[2].Get(10000), 3);
  EXPECT_EQ(m_ORVA_Memory[2].Get(10001), 99);
  EXPECT_EQ(m_ORVA_Memory[2].Get(10120 + 8), 17);
  EXPECT_EQ(Lines(ReadFile(p2)).size(), 103u);
  EXPECT_TRUE(messages.empty());

  // A missing file that cannot be created either (a missing folder): the
  // message, and the defaults are loaded all the same.
  ReadMeterCsv7460(dir / "no/such/folder.csv", 1);
  ReadMeterCsv7240(dir / "no/such/folder.csv", 0);
  ASSERT_EQ(messages.size(), 2u);
  const std::string why = "Create a file fails\n" + dir / "no/such/folder.csv" + ": " + std::strerror(ENOENT);
  EXPECT_EQ(messages[0], why);
  EXPECT_EQ(messages[1], why);
  EXPECT_EQ(m_ORVA_Memory[0].Get(10000), 3);
  EXPECT_EQ(SettingsFromCsvFlag[1].load(), 1);
  EXPECT_EQ(m_ORVA_Memory[1].Get(20122), 54);
}

// Something that is there but is no settings file the reader can take (a
// FIFO, a link to a device, a file far too large or with a line far too long,
// a folder, a file the user may write but not read) is refused at once: the
// operator is told why, the file stays as it was (no defaults over it), and
// neither the register image nor the device's mark changes. Each read runs in
// a child under a time limit, so a reader that blocks on the FIFO or reads
// /dev/zero without end fails the test instead of hanging it.
// The reader's bounds: a file of exactly 1 MB loads (its tail past the last
// line read sparse, so it takes no disk), one byte more is refused and kept.
TEST_F(MeterCsvTest, AFileOfExactlyTheBoundLoadsAndOneByteMoreDoesNot) {
  const std::string path = dir / "bound.csv";
  for (const off_t size : {off_t(kMeterCsvMaxFileBytes), off_t(kMeterCsvMaxFileBytes) + 1}) {
    SCOPED_TRACE(size);
    messages.clear();
    ASSERT_TRUE(WriteMeterCsv7460(path));
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    SettingsFromCsvFlag[1] = 0;
    ReadMeterCsv7460(path, 1);
    if (size == off_t(kMeterCsvMaxFileBytes)) {
      EXPECT_TRUE(messages.empty()) << messages.front();
      EXPECT_EQ(SettingsFromCsvFlag[1].load(), 1);
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "The settings file could not be read:\n" + path +
                                 ": 1048577 bytes, more than a file of this kind holds (at most 1048576 bytes)" +
                                 "\nNo settings were loaded from it, and the file is kept as it is.");
      EXPECT_EQ(SettingsFromCsvFlag[1].load(), 0);
    }
  }
}

TEST_F(MeterCsvTest, WhatIsNoSettingsFileIsKeptAndNothingIsLoaded) {
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // the unreadable case reads as another user
  ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.csv").c_str()), 0);
  WriteFile(dir / "huge.csv", "");
  ASSERT_EQ(::truncate((dir / "huge.csv").c_str(), 300 << 20), 0);  // no line end, no disk
  const std::string longLine = CsvHeaderLine7460() + "\r\n" + std::string(kMeterCsvMaxLineBytes + 1, '7');
  WriteFile(dir / "long.csv", longLine);
  const std::string kept = "kept as it is\r\n";
  WriteFile(dir / "writeonly.csv", kept);
  ASSERT_EQ(::chmod((dir / "writeonly.csv").c_str(), 0222), 0);
  ::mkdir((dir / "folder.csv").c_str(), 0777);
  struct Case {
    const char* name;
    const char* why;
    bool asOtherUser;
  } cases[] = {
      {"fifo.csv", "not a regular file but a FIFO (named pipe)", false},
      {"zero.csv", "not a regular file but a device", false},
      {"huge.csv", "314572800 bytes, more than a file of this kind holds (at most 1048576 bytes)", false},
      {"long.csv", "line 2 is longer than a file of this kind holds (at most 16384 bytes)", false},
      {"folder.csv", "not a regular file but a folder", false},
      {"writeonly.csv", "Permission denied", true},
  };
  for (bool is7240 : {false, true}) {
    const int device = is7240 ? 2 : 1;
    const int countRegister = is7240 ? 10001 : 20122;
    for (const Case& c : cases) {
      m_ORVA_Memory[device].Set(countRegister, 7);
      SettingsFromCsvFlag[device] = 0;
      const std::string path = dir / c.name;
      kdw::test::ChildRun run = kdw::test::RunInChild(
          [&] {
            // Root reads whatever its rights say; the user of a write-only
            // file does not.
            if (c.asOtherUser && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
              return std::string("setuid failed");
            if (is7240) ReadMeterCsv7240(path, device);
            else ReadMeterCsv7460(path, device);
            std::string out;
            for (const std::string& m : messages) out += m + "|";
            return out + std::to_string(m_ORVA_Memory[device].Get(countRegister)) + "|" +
                   std::to_string(SettingsFromCsvFlag[device].load());
          },
          std::chrono::seconds(10));
      EXPECT_TRUE(run.finished) << c.name << ": the read did not return";
      if (!run.finished) continue;
      EXPECT_EQ(run.output, "The settings file could not be read:\n" + path + ": " + c.why +
                                "\nNo settings were loaded from it, and the file is kept as it is.|7|0")
          << c.name << (is7240 ? " (7240)" : " (7460)");
      EXPECT_LT(run.peakGrowthKb, 16 * 1024) << c.name;
    }
  }
  struct stat st;
  ASSERT_EQ(::lstat((dir / "fifo.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat((dir / "zero.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((dir / "huge.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 300 << 20);
  EXPECT_EQ(ReadFile(dir / "long.csv"), longLine);
  EXPECT_EQ(ReadFile(dir / "writeonly.csv"), kept);
}

// The bounds leave files written with every field at its widest well inside
// them, and such a file reads back.
TEST_F(MeterCsvTest, WidestFilesAreReadWithinTheBounds) {
  SettingsStaging& s = Staging();
  for (auto& w : s.main7460) w = 0xFFFF;
  for (auto& w : s.main7240) w = 0xFFFF;
  for (auto& f : s.feeders7460) f.fill(0xFFFF);
  for (auto& f : s.feeders7240) f.fill(0xFFFF);
  s.input7240.fill(0xFFFF);
  // The 16-bit tenths in 32-bit slots (Alarm, Deadband; Sag and Swell Level).
  SetHostU32(s.main7460, 34, 0xFFFF), SetHostU32(s.main7460, 36, 0xFFFF);
  SetHostU32(s.main7240, 46, 0xFFFF), SetHostU32(s.main7240, 48, 0xFFFF);
  ASSERT_TRUE(WriteMeterCsv7460(dir / "wide7460.csv"));
  ASSERT_TRUE(WriteMeterCsv7240(dir / "wide7240.csv"));
  for (const char* name : {"wide7460.csv", "wide7240.csv"}) {
    const std::string text = ReadFile(dir / name);
    size_t longest = 0;
    for (const std::string& l : Lines(text)) longest = std::max(longest, l.size());
    EXPECT_GT(longest, 500u) << name;  // the header or the values line
    EXPECT_LT(longest * 4, size_t(kMeterCsvMaxLineBytes)) << name;
    EXPECT_LT(text.size() * 16, size_t(kMeterCsvMaxFileBytes)) << name;
  }
  ReadMeterCsv7460(dir / "wide7460.csv", 1);
  ReadMeterCsv7240(dir / "wide7240.csv", 2);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(m_ORVA_Memory[1].Get(20122), 0xFFFF);
  EXPECT_EQ(m_ORVA_Memory[2].Get(10001), 0xFFFF);
}

TEST_F(MeterCsvTest, WriterThatCannotCreateTheFileLeavesTheStaging) {
  Staging().feeders7460[70][7] = 1;
  Staging().input7460[2] = 9;
  EXPECT_FALSE(WriteMeterCsv7460(dir / "missing/x.csv"));
  EXPECT_FALSE(WriteMeterCsv7240(dir.path()));  // a folder
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Create a file fails\n" + dir / "missing/x.csv" + ": " + std::strerror(ENOENT),
                          "Create a file fails\n" + dir.path() + ": not a regular file but a folder"}));
  EXPECT_EQ(Staging().feeders7460[70][7], 1);
  EXPECT_EQ(Staging().input7460[2], 9);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up preload.

namespace {

TEST_F(MeterCsvTest, PreloadReadsTheFilesOfTheRowsThatAskForIt) {
  kdwtest::ChangeDir cd(dir.path());
  WriteFile(dir / "m0.csv", CsvHeaderLine7460() + "\r\n" + ValuesLine(98, {{4, "12"}}) + "\r\n");
  WriteFile(dir / "m5.csv", CsvHeaderLine7240() + "\r\n" + ValuesLine(58, {{1, "3"}, {4, "24"}}) + "\r\n");
  DeviceList& list = Devices();
  list.Reset();
  list.DeviceCount = 7;
  auto row = [&](int i, int type, int read, const char* file) {
    list.Rows[i].DeviceType = type;
    list.Rows[i].ReadAtStart = read;
    list.Rows[i].CsvFileName = file;
  };
  row(0, 2, 1, "m0.csv");
  row(1, 2, 1, "");         // no file name: nothing
  row(2, 3, 0, "m5.csv");   // read-at-start 0: nothing
  row(3, 4, 1, "new.csv");  // missing: created with the defaults
  row(4, 0, 1, "m0.csv");   // a relay: nothing
  row(5, 3, 1, "m5.csv");
  row(6, 2, 2, "m0.csv");   // only exactly 1 reads
  row(8, 2, 1, "m0.csv");   // beyond the device count
  PreloadDeviceCsvFiles();

  EXPECT_EQ(m_ORVA_Memory[0].Get(20122), 12);
  EXPECT_EQ(m_ORVA_Memory[3].Get(20122), 54);
  EXPECT_EQ(m_ORVA_Memory[3].Get(20240 + 7), 5);
  EXPECT_TRUE(std::filesystem::exists(dir / "new.csv"));
  EXPECT_EQ(m_ORVA_Memory[5].Get(10001), 24);
  for (int d : {1, 2, 4, 6}) EXPECT_EQ(m_ORVA_Memory[d].Get(20122), 0) << d;
  const int expectedFlags[9] = {1, 0, 0, 1, 0, 1, 0, 0, 0};
  for (int d = 0; d < 9; ++d) EXPECT_EQ(SettingsFromCsvFlag[d].load(), expectedFlags[d]) << d;
  // No page is open yet: no ReplyFlags.
  EXPECT_EQ(Frame().ReplyFlags[0][32], 0);

  // A preloaded meter's worker starts with its ordinary poll list; the others
  // read their settings blocks first.
  FillAllPollTables();
  PollList loaded, other;
  LoadStartWorkingList(2, SettingsFromCsvFlag[0].load() != 0, loaded);
  LoadStartWorkingList(2, SettingsFromCsvFlag[1].load() != 0, other);
  const PollList& ordinary = InitialPollList(2);
  ASSERT_EQ(loaded.count, ordinary.count);
  for (int i = 0; i < ordinary.count; ++i) EXPECT_EQ(loaded.address[i], ordinary.address[i]);
  EXPECT_EQ(other.count, StartPollList(2).count);
  list.Reset();
  ResetPollLists();
}

}  // namespace

namespace {

// Random lines of digits, signs, points, commas, letters and any byte, into
// every parser of both variants and the relay setting file: nothing is
// written outside the settings blocks.
TEST_F(MeterCsvTest, RandomLinesStayInsideTheirFields) {
  std::mt19937 gen(20261212);
  const std::string alphabet = "0123456789,,,,.-+ eExXaF\t\r\xED\x98";
  auto randomLine = [&] {
    std::string line(gen() % 400, ' ');
    for (char& c : line) c = gen() % 8 ? alphabet[gen() % alphabet.size()] : char(gen());
    return line;
  };
  RegisterImage& r = m_ORVA_Memory[1];
  for (int reg = 0; reg < 22000; ++reg) r.Set(reg, 0x6B6B);
  for (int round = 0; round < 300; ++round) {
    std::string text = CsvHeaderLine7460() + "\r\n";
    for (int i = 0; i < 104; ++i) text += randomLine() + (gen() % 2 ? "\r\n" : "\n");
    WriteFile(dir / "r.csv", text);
    if (round % 3 == 0) ReadMeterCsv7460(dir / "r.csv", 1);
    else if (round % 3 == 1) ReadMeterCsv7240(dir / "r.csv", 1);
    else ReadMotorSettingFileFrom(dir / "r.csv", 1);
  }
  for (int reg = 0; reg < 22000; ++reg) {
    const bool relay = (reg >= 68 && reg <= 131) || (reg >= 264 && reg <= 417);
    const bool settings = (reg >= 10000 && reg <= 14079) || (reg >= 20120 && reg <= 21319);
    if (!relay && !settings) {
      ASSERT_EQ(r.Get(reg), 0x6B6B) << reg;
    }
  }
  EXPECT_EQ(m_ORVA_Memory[0].Get(20122), 0);
  EXPECT_EQ(m_ORVA_Memory[2].Get(10001), 0);
}

}  // namespace
