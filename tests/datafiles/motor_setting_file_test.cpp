#include "datafiles/motor_setting_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <set>
#include <string>
#include <vector>

#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/decode_words.h"
#include "tests/datafiles/test_util.h"
#include "tests/support/bounded_child.h"

namespace {

using kdwtest::ReadFile;
using kdwtest::TempDir;
using kdwtest::WriteFile;

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    if (e == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, e - pos));
    pos = e + 2;
  }
  return lines;
}

void SetF(RegisterImage& r, int reg, float f) {
  auto pair = FloatToRegisterPair(f);
  r.Set(reg, pair[0]);
  r.Set(reg + 1, pair[1]);
}

float GetF(const RegisterImage& r, int reg) { return RegisterPairToFloat(r.Get(reg), r.Get(reg + 1)); }

class MotorSettingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame().Reset();
    // Relays read, holding zeros.
    for (int d = 0; d < 3; ++d) {
      m_ORVA_Memory[d].Clear();
      kdwtest::MarkSettingsRead(m_ORVA_Memory[d]);
    }
    previous_ = kdw::SetDataMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(previous_);
    for (int d = 0; d < 3; ++d) m_ORVA_Memory[d].Clear();
  }
  // Reads a file of the given lines (CR LF) into device 1.
  bool ReadLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    WriteFile(dir / "in.csv", text);
    return ReadMotorSettingFileFrom(dir / "in.csv", 1);
  }
  // The device's own file, ending with line n, which carries `value`.
  bool ReadOneLine(int n, const std::string& value) {
    std::string own = FormatMotorSettingLines(1);
    std::vector<std::string> lines;
    for (size_t pos = 0; int(lines.size()) < n - 1;) {
      size_t e = own.find("\r\n", pos);
      lines.push_back(own.substr(pos, e - pos));
      pos = e + 2;
    }
    lines.push_back(std::string(MotorSettingSection(n)) + "," + MotorSettingKey(n) + "," + value);
    return ReadLines(lines);
  }

  TempDir dir;
  std::vector<std::string> messages;
  RegisterImage& r = m_ORVA_Memory[1];

 private:
  kdw::DataMessageHandler previous_;
};

TEST_F(MotorSettingFileTest, ZeroedRelayWritesThe94LinesInOrder) {
  ASSERT_TRUE(WriteMotorSettingFileTo(dir / "out.csv", 1));
  std::string text = ReadFile(dir / "out.csv");
  auto lines = SplitCrLf(text);
  ASSERT_EQ(lines.size(), 94u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const char* protection[36] = {
      "Frequency,60 Hz", "TCC,Definite", "CT ratio,0.0", "Class,0", "Time to Run,0",
      "Reset Type,electrical", "Restart Limit,0", "AutoResetTime,0.0", "Fail Safe,Disable",
      "Current Reverse Phase,Disable", "Voltage Reverse Phase,Disable", "AlerMode #1,Disable",
      "AlerMode #2,Disable", "AlerMode #3,Disable", "OverCurrent Threshold,0.0",
      "OverCurrent Duration,0.0", "UnderCurrent,Disable", "UnderCurrent Threshold,0.0",
      "UnderCurrent Duration,0.0", "Stall,Disable", "Stall Threshold,0.0", "Stall Duration,0.0",
      "Jam,Disable", "Jam Threshold,0.0", "Jam Duration,0.0", "GroundFault,Disable",
      "GroundFault Threshold,0", "GroundFault Duration,0.0", "GroundFault Delay Time,0.0",
      "Unbalance Threshold,0", "Unbalance Duration,0.0", "Current Phase Loss,Disable",
      "Current Phase Loss Duration,0.0", "Voltage PhaseLoss,Disable",
      "Voltage PhaseLoss Duration,0.0", "Delay Time,0.0"};
  for (int i = 0; i < 36; ++i) EXPECT_EQ(lines[size_t(i)], std::string("Protection,") + protection[i]);
  EXPECT_EQ(lines[36], "Diagnostic,input_threshold,0.0");
  EXPECT_EQ(lines[43], "Diagnostic,connection,0");
  EXPECT_EQ(lines[54], "Diagnostic,harmonsel_index,0");
  EXPECT_EQ(lines[81], "Diagnostic,motor_rpm,0");
  EXPECT_EQ(lines[87], "Diagnostic,sensor_calibration[5],0.0");
  EXPECT_EQ(lines[88], "com setting,Modbus 485_ID,0");
  EXPECT_EQ(lines[89], "com setting,Modbus 485_Baudrate,1200");
  EXPECT_EQ(lines[90], "com setting,Modbus TCP_ID,0");
  EXPECT_EQ(lines[91], "com setting,ethernet_IP,0.0.0.0");
  EXPECT_EQ(lines[92], "com setting,ethernet_Subnet,0.0.0.0");
  EXPECT_EQ(lines[93], "com setting,ethernet_Gateway,0.0.0.0");
  // The 16 whole-number diagnosis lines.
  int integers = 0;
  for (int i = 36; i < 88; ++i) integers += lines[size_t(i)].find('.') == std::string::npos;
  EXPECT_EQ(integers, 16);
}

TEST_F(MotorSettingFileTest, WriteConversions) {
  r.Set(69, 7);       // beyond the list: its number
  r.Set(72, 2);
  r.Set(99, 30);
  r.Set(82, 12345);   // duration
  r.Set(97, 15);      // tenths
  r.Set(73, 0x0121);  // bits 0, 5, 8
  r.Set32(100, 123456);
  r.Set32(106, 0xFFFFFFFF);
  SetF(r, 70, 12.25f);
  SetF(r, 284 + 2 * 7, 2.9f);   // connection, a whole number
  SetF(r, 284 + 2 * 8, -1.75f); // vbalance_threshold
  r.Set(120, 3);
  r.Set(126, 0x0A00), r.Set(127, 0xA8C0);
  r.Set(90, 5000), r.Set(91, 250);   // the GroundFault duration and delay time
  auto lines = SplitCrLf(FormatMotorSettingLines(1));
  ASSERT_EQ(lines.size(), 94u);
  // Every value as it reads back: a code no option names as "code N", floats
  // and seconds with the decimals they need.
  EXPECT_EQ(lines[0], "Protection,Frequency,code 7");
  EXPECT_EQ(lines[1], "Protection,TCC,Thermal");
  EXPECT_EQ(lines[2], "Protection,CT ratio,12.25");
  EXPECT_EQ(lines[3], "Protection,Class,30");
  EXPECT_EQ(lines[7], "Protection,AutoResetTime,123.456");
  EXPECT_EQ(lines[8], "Protection,Fail Safe,Enable");
  EXPECT_EQ(lines[9], "Protection,Current Reverse Phase,Disable");
  EXPECT_EQ(lines[15], "Protection,OverCurrent Duration,12.345");
  EXPECT_EQ(lines[16], "Protection,UnderCurrent,Enable");
  EXPECT_EQ(lines[20], "Protection,Stall Threshold,1.5");
  EXPECT_EQ(lines[25], "Protection,GroundFault,Enable");
  EXPECT_EQ(lines[26], "Protection,GroundFault Threshold,-1");
  EXPECT_EQ(lines[27], "Protection,GroundFault Duration,0.0");
  EXPECT_EQ(lines[28], "Protection,GroundFault Delay Time,0.0");
  EXPECT_EQ(lines[43], "Diagnostic,connection,2.9");
  EXPECT_EQ(lines[44], "Diagnostic,vbalance_threshold,-1.75");
  // A class above 30 reads as 0: no file carries it, the save is refused.
  r.Set(99, 31);
  std::string refusal;
  EXPECT_EQ(FormatMotorSettingLines(1, &refusal), "");
  EXPECT_NE(refusal.find("\"Class\" (line 4)"), std::string::npos) << refusal;
  messages.clear();
  EXPECT_FALSE(WriteMotorSettingFileTo(dir / "class.csv", 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "class.csv"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], refusal);
  r.Set(99, 30);
  EXPECT_EQ(lines[89], "com setting,Modbus 485_Baudrate,9600");
  EXPECT_EQ(lines[91], "com setting,ethernet_IP,192.168.0.10");
}

TEST_F(MotorSettingFileTest, ReadConversions) {
  struct Case {
    int line;
    std::string value;
    int reg;
    uint16_t expected;
  } cases[] = {
      {1, "50 hz", 69, 1},          {1, " 60 Hz ", 69, 0},       {2, "inverse", 72, 1},
      {4, "31", 99, 0},             {4, "12", 99, 12},           {6, "AUTO", 93, 2},
      {16, "12.3", 82, 12300},      {16, "0.20", 82, 200},       {21, "1.5", 97, 15},
      {90, "115200", 120, 8},       {89, "247", 118, 247},       {89, "2.47e2", 118, 247},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    r.Set(c.reg, 0x0015);   // a class a file carries, and none of the results
    EXPECT_TRUE(ReadOneLine(c.line, c.value));
    EXPECT_EQ(r.Get(c.reg), c.expected) << c.value;
  }
  ReadOneLine(8, "123.456");
  EXPECT_EQ(r.Get32(100), 123456u);
  ReadOneLine(27, "-2");
  EXPECT_EQ(r.Get32(106), 0xFFFFFFFEu);
  ReadOneLine(92, "192.168.0.10");
  EXPECT_EQ(r.Get(126), 0x0A00);
  EXPECT_EQ(r.Get(127), 0xA8C0);
  ReadOneLine(3, "7.5");
  EXPECT_EQ(GetF(r, 70), 7.5f);
  ReadOneLine(44, "3");
  EXPECT_EQ(GetF(r, 284 + 14), 3.0f);
  // Bit options keep the other bits; the alarm modes keep bits 0-2 only.
  r.Set(73, 0xF0F0);
  ReadOneLine(9, "enable");
  EXPECT_EQ(r.Get(73), 0xF0F1);
  ReadOneLine(20, "Disable");
  EXPECT_EQ(r.Get(73), 0xF0B1);
  r.Set(94, 0xFFFF);
  ReadOneLine(12, "Enable");
  EXPECT_EQ(r.Get(94), 0x0007);
  ReadOneLine(13, "Disable");
  EXPECT_EQ(r.Get(94), 0x0005);
  // A value followed by a comment after another comma: the third field.
  ReadOneLine(7, "9,the restart limit");
  EXPECT_EQ(r.Get(95), 9);
  // The GroundFault duration lines carry nothing.
  r.Set(90, 77), r.Set(91, 78);
  ReadOneLine(28, "5.0");
  ReadOneLine(29, "5.0");
  EXPECT_EQ(r.Get(90), 77);
  EXPECT_EQ(r.Get(91), 78);
  EXPECT_EQ(Frame().ReplyFlags[1][3], 3);
  EXPECT_EQ(Frame().ReplyFlags[1][23], 3);
  EXPECT_EQ(Frame().ReplyFlags[1][30], 3);
  EXPECT_EQ(Frame().ReplyFlags[0][3], 0);
}

// Values that are not of their kind refuse the file: the register keeps its
// value and the message names the line and the value's column.
TEST_F(MotorSettingFileTest, ValuesNotOfTheirKindRefuseTheFile) {
  struct Case {
    int line;
    std::string value;
    int reg;
  } cases[] = {{1, "70 Hz", 69}, {90, "300", 120}, {30, "12abc", 96}, {30, "junk", 96}, {5, "", 92},
               {16, "0.2905", 82}, {8, "123.4567", 100}, {92, "192.168.0", 126}, {3, "\"7.5\"", 70},
               {44, "1e40", 284 + 14}, {9, "yes", 73}, {90, "code 3", 120}, {1, "code x", 69},
               {5, "70000", 92}, {16, "70.0", 82}, {21, "7000", 97}, {89, "-40000", 118},
               {92, "192.300.0.1", 126}, {92, "192.300.0.1", 127}, {27, "99999999999", 106},
               // A duration whose milliseconds pass 64 bits (100 x 1.8e17 wraps to 384).
               {16, "18446744073709552", 82}, {16, "-18446744073709552", 82},
               {16, "92233720368547758.07", 82}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    r.Set(c.reg, 0x1234);
    messages.clear();
    Frame().ReplyFlags[1][3] = 0;
    EXPECT_FALSE(ReadOneLine(c.line, c.value)) << c.value;
    EXPECT_EQ(r.Get(c.reg), 0x1234) << c.value;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("line " + std::to_string(c.line) + ", column 3 (" + MotorSettingKey(c.line) + ")"),
              std::string::npos) << messages[0];
    EXPECT_EQ(Frame().ReplyFlags[1][3], 0);
  }
}

// Every number of the file at the ends of what its register holds: the
// lowest and the highest are taken and the next save writes them so (a
// class above 30 reads as 0); one step beyond either end, a negative value
// of an unsigned register above all ("OverCurrent Duration,-1" would come
// back as 64.536), refuses the file naming it, the line and the column.
TEST_F(MotorSettingFileTest, NumbersBeyondTheirRegisterRefuseTheFile) {
  struct Case {
    int line;
    std::string lowest, lowestSaved, highest, highestSaved;
    std::vector<std::string> beyond;
    std::string why = "does not fit the field";
  } cases[] = {
      {4, "0", "0", "65535", "0", {"-1", "65536"}},                         // Class
      {5, "0", "0", "65535", "65535", {"-1", "-32768", "65536"}},           // Time to Run
      {7, "0", "0", "65535", "65535", {"-1", "65536"}},                     // Restart Limit
      {8, "0", "0.0", "4294967.295", "4294967.295", {"-0.001", "-1", "4294967.296"}},  // AutoResetTime
      {16, "0", "0.0", "65.535", "65.535", {"-1", "-0.001", "-32.768", "65.536"}},     // OverCurrent Duration
      {19, "0", "0.0", "65.535", "65.535", {"-1", "65.536"}},
      {21, "0", "0.0", "6553.5", "6553.5", {"-0.1", "-1", "6553.6"}},       // Stall Threshold
      {22, "0", "0.0", "65.535", "65.535", {"-1", "65.536"}},
      {24, "0", "0.0", "6553.5", "6553.5", {"-0.1", "6553.6"}},             // Jam Threshold
      {25, "0", "0.0", "65.535", "65.535", {"-1", "65.536"}},
      // A pair written as a whole number, signed as the file writes it.
      {27, "-2147483648", "-2147483648", "4294967295", "-1", {"-2147483649", "4294967296"}},
      {30, "0", "0", "65535", "65535", {"-1", "65536"}},                    // Unbalance Threshold
      {31, "0", "0.0", "65.535", "65.535", {"-1", "65.536"}},
      {33, "0", "0.0", "65.535", "65.535", {"-1", "65.536"}},
      {35, "0", "0.0", "65.535", "65.535", {"-1", "65.536"}},
      {36, "0", "0.0", "65.535", "65.535", {"-1", "65.536"}},              // Delay Time
      // Floats are signed.
      {3, "-3.4e38", "-339999995214436424907732413799364296704.0",
       "3.4e38", "339999995214436424907732413799364296704.0", {"-3.5e38", "3.5e38"}},
      {44, "-2", "-2.0", "3.4e38", "339999995214436424907732413799364296704.0", {"-1e39", "1e39"}},  // whole
      {89, "0", "0", "65535", "65535", {"-1", "65536"}},                    // Modbus 485_ID
      {91, "0", "0", "65535", "65535", {"-1", "65536"}},                    // Modbus TCP_ID
      {92, "0.0.0.0", "0.0.0.0", "255.255.255.255", "255.255.255.255", {"-1.0.0.0", "0.0.0.256"},
       "is not an address of four numbers 0 to 255"},
  };
  const std::string path = dir / "in.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line));
    for (const auto& [text, saved] : {std::pair{c.lowest, c.lowestSaved}, std::pair{c.highest, c.highestSaved}}) {
      messages.clear();
      ASSERT_TRUE(ReadOneLine(c.line, text)) << text << (messages.empty() ? "" : messages[0]);
      EXPECT_EQ(SplitCrLf(FormatMotorSettingLines(1))[size_t(c.line - 1)],
                std::string(MotorSettingSection(c.line)) + "," + MotorSettingKey(c.line) + "," + saved);
    }
    for (const std::string& text : c.beyond) {
      const std::string before = FormatMotorSettingLines(1);
      messages.clear();
      EXPECT_FALSE(ReadOneLine(c.line, text)) << text;
      EXPECT_EQ(FormatMotorSettingLines(1), before) << text;
      ASSERT_EQ(messages.size(), 1u) << text;
      EXPECT_NE(messages[0].find(path + "\nline " + std::to_string(c.line) + ", column 3 (" +
                                 MotorSettingKey(c.line) + "): \"" + text + "\" " + c.why),
                std::string::npos)
          << messages[0];
    }
  }
}

TEST_F(MotorSettingFileTest, RoundTripAndUntouchedRegisters) {
  RegisterImage& a = m_ORVA_Memory[0];
  a.Set(69, 1), a.Set(72, 2), SetF(a, 70, 150.5f), a.Set(99, 20), a.Set(92, 300), a.Set(93, 1);
  a.Set(95, 4), a.Set32(100, 60000), a.Set(73, 0x01FF), a.Set(94, 0x0005);
  SetF(a, 102, 12.5f), SetF(a, 104, 1.5f), a.Set(82, 5000), a.Set(84, 300), a.Set(97, 35);
  a.Set(86, 1200), a.Set(98, 25), a.Set(85, 2200), a.Set32(106, 500), a.Set(96, 15);
  a.Set(87, 7000), a.Set(88, 100), a.Set(89, 900), a.Set(83, 65500);
  const std::set<int> whole = {7, 16, 17, 18, 19, 23, 24, 27, 28, 29, 30, 31, 37, 38, 39, 45};
  for (int j = 0; j < 52; ++j) SetF(a, 284 + 2 * j, float(j) + (whole.count(j) ? 0.0f : -0.5f));
  a.Set(118, 17), a.Set(120, 8), a.Set(122, 5);
  a.Set32(126, 0x0A00A8C0), a.Set32(128, 0x00FFFFFF), a.Set32(130, 0x0100A8C0);
  ASSERT_TRUE(WriteMotorSettingFileTo(dir / "rt.csv", 0));

  // Device 1 holds other things that the file does not carry.
  r.Set(68, 0x4321);                  // the password
  r.Set(74, 0x7FC0), r.Set(75, 0);    // a NaN float the file does not name
  r.Set(264, 0x7FC0), r.Set(265, 1);  // another
  r.Set(121, 9), r.Set(113, 99), r.Set(90, 5);
  ASSERT_TRUE(ReadMotorSettingFileFrom(dir / "rt.csv", 1));
  for (int reg : {69, 70, 71, 72, 73, 82, 83, 84, 85, 86, 87, 88, 89, 92, 93, 94, 95, 96, 97, 98,
                  99, 100, 101, 102, 103, 104, 105, 106, 107, 118, 120, 122, 126, 127, 128, 129,
                  130, 131})
    EXPECT_EQ(r.Get(reg), a.Get(reg)) << "register " << reg;
  for (int reg = 284; reg < 388; ++reg) ASSERT_EQ(r.Get(reg), a.Get(reg)) << reg;
  EXPECT_EQ(r.Get(68), 0x4321);
  EXPECT_EQ(r.Get(74), 0x7FC0);
  EXPECT_EQ(r.Get(264), 0x7FC0);
  EXPECT_EQ(r.Get(265), 1);
  EXPECT_EQ(r.Get(121), 9);
  EXPECT_EQ(r.Get(113), 99);
  EXPECT_EQ(r.Get(90), 5);
}

// The reader's bounds: a file of exactly 1 MB reads (its lines past the
// last one read sparse, so they take no disk), one byte more is refused; a
// line of exactly 16 KB is taken, one byte more refuses the file.
TEST_F(MotorSettingFileTest, TheBoundsHoldAtExactlyTheLimitAndOneByteMore) {
  ASSERT_TRUE(WriteMotorSettingFileTo(dir / "own.csv", 1));
  const std::string own = ReadFile(dir / "own.csv");
  // Empty lines up to the last line read (the file has 94), then the tail.
  const std::string head = own + std::string(size_t(kMotorSettingReadLimit) - 94, '\n');
  const std::string longLine = "Protection,Note," + std::string(kMotorSettingMaxLineBytes - 16, '7');
  struct Case {
    std::string text;
    off_t size;  // 0: as the text is
    const char* why;  // empty: read
  } cases[] = {
      {head, kMotorSettingMaxFileBytes, ""},
      {head, kMotorSettingMaxFileBytes + 1, "1048577 bytes, more than a file of this kind holds (at most 1048576 bytes)"},
      {own + longLine + "\r\n", 0, ""},
      {own + longLine + "7\r\n", 0, "line 95 is longer than a file of this kind holds (at most 16384 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + " " + std::to_string(c.size));
    messages.clear();
    const std::string path = dir / "bound.csv";
    WriteFile(path, c.text);
    if (c.size) {
      ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
    }
    const bool read = ReadMotorSettingFileFrom(path, 1);
    EXPECT_EQ(read, std::string(c.why).empty());
    if (!read) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "File Open Error.!\n" + path + ": " + c.why + "\nNothing was read.");
    }
  }
}

TEST_F(MotorSettingFileTest, ShortLongAndBrokenFiles) {
  // Fewer lines than 94: only those lines change, the flags are set, and the
  // operator is told what the file lacks.
  r.Set(118, 50);
  EXPECT_TRUE(ReadLines({"Protection,Frequency,50 Hz"}));
  EXPECT_EQ(r.Get(69), 1);
  EXPECT_EQ(r.Get(118), 50);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("93 settings are not in it and keep their values: lines 2 to 94 (TCC to ethernet_Gateway)"),
            std::string::npos) << messages[0];
  // 2000 lines: lines beyond 94 change nothing.
  const std::string own = FormatMotorSettingLines(1);
  std::vector<std::string> many = SplitCrLf(own);
  many[88] = "com setting,Modbus 485_ID,12";
  many.resize(2000, "x,y,77");
  r.Set(0, 1), r.Set(200, 2);
  messages.clear();
  EXPECT_TRUE(ReadLines(many));
  EXPECT_EQ(r.Get(118), 12);
  EXPECT_EQ(r.Get(0), 1);
  EXPECT_EQ(r.Get(200), 2);
  EXPECT_TRUE(messages.empty());
  // A binary file: refused, nothing changes.
  std::string junk;
  for (int i = 0; i < 5000; ++i) junk += char((i * 37) & 0xFF);
  WriteFile(dir / "junk.csv", junk);
  for (int reg = 0; reg < 500; ++reg) m_ORVA_Memory[2].Set(reg, 0xAAAA);
  EXPECT_FALSE(ReadMotorSettingFileFrom(dir / "junk.csv", 2));
  for (int reg = 0; reg < 500; ++reg) ASSERT_EQ(m_ORVA_Memory[2].Get(reg), 0xAAAA);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MotorSettingFileTest, FilesThatCannotBeOpenedOrCreated) {
  r.Set(69, 1);
  EXPECT_FALSE(ReadMotorSettingFileFrom(dir / "missing.csv", 1));
  EXPECT_FALSE(ReadMotorSettingFileFrom(dir.path(), 1));
  EXPECT_FALSE(WriteMotorSettingFileTo(dir / "no/such.csv", 1));
  EXPECT_FALSE(WriteMotorSettingFileTo(dir.path(), 1));
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0], "File Open Error.!");
  EXPECT_EQ(messages[1], "File Open Error.!\n" + dir.path() + ": not a regular file but a folder\nNothing was read.");
  EXPECT_EQ(messages[2], "Create a file fails.!\n" + dir / "no/such.csv" + ": " + std::strerror(ENOENT));
  EXPECT_EQ(messages[3], "Create a file fails.!\n" + dir.path() + ": not a regular file but a folder");
  EXPECT_EQ(r.Get(69), 1);
  EXPECT_EQ(Frame().ReplyFlags[1][3], 0);
}

// Files picked by mistake: each is refused at once with a message that says
// why, changes nothing, and the read never holds more than a little memory.
// The read runs in a child under a time limit, so a reader that blocks on the
// FIFO or reads /dev/zero without end fails the test instead of hanging it.
TEST_F(MotorSettingFileTest, WhatIsNoSettingFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.csv").c_str()), 0);
  // 300 MB without a line end (sparse: it takes no disk).
  WriteFile(dir / "huge.csv", "");
  ASSERT_EQ(::truncate((dir / "huge.csv").c_str(), 300 << 20), 0);
  // Within the size bound, but one line far longer than any setting line.
  WriteFile(dir / "long.csv", "Protection,Frequency," + std::string(kMotorSettingMaxLineBytes + 1, '5') + "\r\n");
  struct Case {
    const char* name;
    const char* why;
  } cases[] = {
      {"fifo.csv", "not a regular file but a FIFO (named pipe)"},
      {"zero.csv", "not a regular file but a device"},
      {"huge.csv", "314572800 bytes, more than a file of this kind holds (at most 1048576 bytes)"},
      {"long.csv", "line 1 is longer than a file of this kind holds (at most 16384 bytes)"},
  };
  for (const Case& c : cases) {
    r.Set(69, 1);
    const std::string path = dir / c.name;
    kdw::test::ChildRun run = kdw::test::RunInChild(
        [&] {
          const bool read = ReadMotorSettingFileFrom(path, 1);
          std::string out = read ? "read" : "refused";
          for (const std::string& m : messages) out += "|" + m;
          return out + "|" + std::to_string(r.Get(69)) + "|" + std::to_string(Frame().ReplyFlags[1][3]);
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(run.finished) << c.name << ": the read did not return";
    if (!run.finished) continue;
    EXPECT_EQ(run.output, "refused|File Open Error.!\n" + path + ": " + c.why + "\nNothing was read.|1|0") << c.name;
    EXPECT_LT(run.peakGrowthKb, 16 * 1024) << c.name;
  }
}

// The bounds leave a file of every line at its widest, and one of 1001 lines
// (the most the reader looks at), well inside them.
TEST_F(MotorSettingFileTest, WidestFileIsReadWithinTheBounds) {
  for (int reg = 68; reg < 132; reg += 2) SetF(r, reg, -3.4e38f);
  for (int reg = 264; reg < 418; reg += 2) SetF(r, reg, -3.4e38f);
  r.Set(99, 30);   // the widest class a file carries
  const std::string own = FormatMotorSettingLines(1);
  size_t longest = 0;
  for (const std::string& l : SplitCrLf(own)) longest = std::max(longest, l.size());
  EXPECT_LT(longest * 16, size_t(kMotorSettingMaxLineBytes));
  std::string text = own;
  while (SplitCrLf(text).size() < size_t(kMotorSettingReadLimit)) text += "Diagnostic,comment," + std::string(60, 'x') + "\r\n";
  EXPECT_LT(text.size() * 8, size_t(kMotorSettingMaxFileBytes));
  WriteFile(dir / "wide.csv", text);
  EXPECT_TRUE(ReadMotorSettingFileFrom(dir / "wide.csv", 2));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(FormatMotorSettingLines(2), own);
}

TEST(OptionIndexTest, MatchesIgnoringCase) {
  const auto& o = GetOptionLists();
  EXPECT_EQ(FindOptionIndex("50 HZ", o.FrequencyOptions), 1);
  EXPECT_EQ(FindOptionIndex("thermal", o.CurveOptions), 2);
  EXPECT_EQ(FindOptionIndex("manual", o.ResetTypeOptions), 1);
  EXPECT_EQ(FindOptionIndex("enable", o.EnableOptions), 1);
  EXPECT_EQ(FindOptionIndex("57600", o.BaudRateOptions), 7);
  EXPECT_EQ(FindOptionIndex("none", o.BaudRateOptions), 0);
  EXPECT_EQ(FindOptionIndex("x", {}), 0);
}

}  // namespace
