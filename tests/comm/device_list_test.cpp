#include "comm/device_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "tests/support/save_neighbours.h"
#include "tests/support/temp_dir.h"

namespace {

using kdw::test::ReadWholeFile;
using kdw::test::WriteWholeFile;

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Every field of row i off its default and different from row to row.
DeviceConfig Varied(int i) {
  DeviceConfig d;
  d.Name = "Feeder panel " + std::to_string(i) + (i % 3 == 0 ? "  two  blanks" : "");
  d.UnitId = 2 + i;
  d.DeviceType = 1 + i % 4;
  d.LinkType = i % 2 == 0 ? 0 : 2;
  d.IpAddress = "10.0." + std::to_string(i / 10) + "." + std::to_string(i + 1);
  d.TcpPort = 5020 + i;
  d.ComPort = 100 + i;
  d.BaudIndex = i % 12;
  d.DataBits = 0;
  d.Parity = 1 + i % 2;
  d.StopBits = 1;
  d.ModbusMode = 1;
  d.ViewMode = 1;
  d.CsvFileName = "/data/settings dev" + std::to_string(i) + ".csv";
  d.ReadAtStart = 1;
  d.ScanPeriod = 6 + i;
  d.ScanDelay = 101 + i;
  d.TrendFlag = 1;
  d.LogFileFlag = 1;
  return d;
}

class DeviceListTest : public ::testing::Test {
 protected:
  kdw::test::TempDir dir_;
  std::string path_ = dir_ / "KDW_Config.ini";
  DeviceList list_;
};

// The reader's bound, 16 MB: a list file of exactly that size (its tail
// past the last section sparse, so it takes no disk) loads; one byte more is
// unreadable and kept.
TEST_F(DeviceListTest, AListFileOfExactlyTheBoundLoadsAndOneByteMoreDoesNot) {
  list_.DeviceCount = 2;
  list_.Rows[0] = Varied(0);
  list_.Rows[1] = Varied(1);
  for (const off_t size : {off_t(kdw::ProfileFile::kMaxBytes), off_t(kdw::ProfileFile::kMaxBytes) + 1}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(SaveDeviceList(path_, list_));
    ASSERT_EQ(::truncate(path_.c_str(), size), 0);
    DeviceList loaded;
    const bool read = LoadDeviceList(path_, loaded);
    if (size == off_t(kdw::ProfileFile::kMaxBytes)) {
      EXPECT_TRUE(read);
      EXPECT_EQ(loaded.UnreadableFault, DeviceListFault::None);
      EXPECT_EQ(loaded.DeviceCount, 2);
      EXPECT_EQ(loaded.Rows[1], Varied(1));
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(loaded.UnreadableFault, DeviceListFault::CouldNotRead);
      EXPECT_EQ(loaded.UnreadablePath, path_);
      EXPECT_FALSE(SaveDeviceList(path_, loaded));
      struct stat st;
      ASSERT_EQ(::stat(path_.c_str(), &st), 0);
      EXPECT_EQ(st.st_size, size);
    }
  }
}

TEST_F(DeviceListTest, HundredVariedDevicesRoundTrip) {
  for (int i = 0; i < kDeviceRows; ++i) list_.Rows[i] = Varied(i);
  list_.DeviceCount = 100;
  list_.FontSize = 11;
  ASSERT_TRUE(SaveDeviceList(path_, list_));

  DeviceList loaded;
  ASSERT_TRUE(LoadDeviceList(path_, loaded));
  EXPECT_EQ(loaded.DeviceCount, 100);
  EXPECT_EQ(loaded.FontSize, 11);
  for (int i = 0; i < kDeviceRows; ++i) {
    EXPECT_EQ(loaded.Rows[i], Varied(i)) << "row " << i;
  }
  const std::string text = ReadWholeFile(path_);
  EXPECT_NE(text.find("\r\nTrend       =1\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nDevice  Name=Feeder panel 3  two  blanks\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_EQ(text.rfind("[ORVA]\r\nFONT  Size=11\r\nORVA Count=100\r\n[Device-1]\r\n", 0), 0u);
}

TEST_F(DeviceListTest, SavedFileHasTheWindowsLayout) {
  list_.Rows[0] = DeviceConfig::DefaultDevice();
  list_.DeviceCount = 1;
  ASSERT_TRUE(SaveDeviceList(path_, list_));
  EXPECT_EQ(ReadWholeFile(path_),
            CrLf({"[ORVA]", "FONT  Size=8", "ORVA Count=1", "[Device-1]", "Device  Name=Device_1",
                  "Device    ID=1", "Device  Type=2", "Com     Type=1", "IP   Address=127.0.0.1",
                  "TCP/IP  Port=502", "COM     Port=0", "COM Baudrate=12", "COM  Databit=1",
                  "COM   Parity=0", "COM     Stop=0", "Modbus  Mode=0", "View    Mode=0",
                  "CSV FileName=", "File    Read=0", "Comm   Cycle=5", "CommWaitTime=100",
                  "Trend       =0", "FileSaveFlag=0"}));
}

TEST_F(DeviceListTest, LoadsAFileWrittenByTheWindowsProgram) {
  // As the Windows program writes it, then edited by hand: a lower-case
  // section, keys in another order and case, blanks around "=".
  WriteWholeFile(path_, CrLf({
      "[ORVA]", "FONT  Size=9", "ORVA Count=2",
      "[Device-1]", "Device  Name=Main Incomer", "Device    ID=7", "Device  Type=3",
      "Com     Type=0", "IP   Address=192.168.0.20", "TCP/IP  Port=503", "COM     Port=4",
      "COM Baudrate=6", "COM  Databit=0", "COM   Parity=2", "COM     Stop=1",
      "Modbus  Mode=1", "View    Mode=1", "CSV FileName=C:\\KDW\\main 7240.csv",
      "File    Read=1", "Comm   Cycle=12", "CommWaitTime=250", "Trend       =1",
      "FileSaveFlag=1",
      "[device-2]", "fileSaveFlag = 0", "TREND       =0", "commwaittime=100",
      "Comm   Cycle=5", "File    Read=0", "CSV FileName=", "View    Mode=0",
      "Modbus  Mode=0", "COM     Stop=0", "COM   Parity=0", "COM  Databit=1",
      "COM Baudrate=12", "COM     Port=1", "TCP/IP  Port=502", "IP   Address=10.1.1.5",
      "Com     Type=1", "Device  Type=1", "Device    ID=3", "device  name = Motor 8620 #2",
  }));
  ASSERT_TRUE(LoadDeviceList(path_, list_));
  EXPECT_EQ(list_.FontSize, 9);
  EXPECT_EQ(list_.DeviceCount, 2);
  const DeviceConfig& a = list_.Rows[0];
  EXPECT_EQ(a.Name, "Main Incomer");
  EXPECT_EQ(a.UnitId, 7);
  EXPECT_EQ(a.DeviceType, 3);
  EXPECT_EQ(a.LinkType, 0);
  EXPECT_EQ(a.IpAddress, "192.168.0.20");
  EXPECT_EQ(a.TcpPort, 503);
  EXPECT_EQ(a.ComPort, 4);
  EXPECT_EQ(a.BaudIndex, 6);
  EXPECT_EQ(a.DataBits, 0);
  EXPECT_EQ(a.Parity, 2);
  EXPECT_EQ(a.StopBits, 1);
  EXPECT_EQ(a.ModbusMode, 1);
  EXPECT_EQ(a.ViewMode, 1);
  EXPECT_EQ(a.CsvFileName, "C:\\KDW\\main 7240.csv");
  EXPECT_EQ(a.ReadAtStart, 1);
  EXPECT_EQ(a.ScanPeriod, 12);
  EXPECT_EQ(a.ScanDelay, 250);
  EXPECT_EQ(a.TrendFlag, 1);
  EXPECT_EQ(a.LogFileFlag, 1);
  const DeviceConfig& b = list_.Rows[1];
  EXPECT_EQ(b.Name, "Motor 8620 #2");
  EXPECT_EQ(b.UnitId, 3);
  EXPECT_EQ(b.DeviceType, 1);
  EXPECT_EQ(b.LinkType, 1);
  EXPECT_EQ(b.IpAddress, "10.1.1.5");
  EXPECT_EQ(b.TcpPort, 502);
  EXPECT_EQ(b.ComPort, 1);
  EXPECT_EQ(b.BaudIndex, 12);
  EXPECT_EQ(b.DataBits, 1);
  EXPECT_EQ(b.Parity, 0);
  EXPECT_EQ(b.StopBits, 0);
  EXPECT_EQ(b.ModbusMode, 0);
  EXPECT_EQ(b.ViewMode, 0);
  EXPECT_EQ(b.CsvFileName, "");
  EXPECT_EQ(b.ReadAtStart, 0);
  EXPECT_EQ(b.ScanPeriod, 5);
  EXPECT_EQ(b.ScanDelay, 100);
  EXPECT_EQ(b.TrendFlag, 0);
  EXPECT_EQ(b.LogFileFlag, 0);
}

TEST_F(DeviceListTest, FontSizeRules) {
  struct Case {
    const char* line;
    int font;
  };
  const Case cases[] = {{"FONT  Size=3", 5}, {"FONT  Size=0", 10}, {"", 10},
                        {"FONT  Size=-4", 5}, {"FONT  Size=5", 5}, {"font  size=14", 14},
                        // Pages add to the size: no number of the file reaches them unbounded.
                        {"FONT  Size=72", 72}, {"FONT  Size=73", 72}, {"FONT  Size=2147483647", 72},
                        {"FONT  Size=99999999999999", 72}, {"FONT  Size=-2147483648", 5}};
  for (const Case& c : cases) {
    WriteWholeFile(path_, CrLf({"[ORVA]", c.line, "ORVA Count=0"}));
    LoadDeviceList(path_, list_);
    EXPECT_EQ(list_.FontSize, c.font) << c.line;
  }
  list_.FontSize = 3;
  ASSERT_TRUE(SaveDeviceList(path_, list_));
  EXPECT_EQ(list_.FontSize, 5);
  EXPECT_NE(ReadWholeFile(path_).find("FONT  Size=5\r\n"), std::string::npos);
  list_.FontSize = 2147483647;
  ASSERT_TRUE(SaveDeviceList(path_, list_));
  EXPECT_EQ(list_.FontSize, 72);
  EXPECT_NE(ReadWholeFile(path_).find("FONT  Size=72\r\n"), std::string::npos);
}

// The other numbers are bounded where they are used, so a load and a save
// write back what the file said, however odd.
TEST_F(DeviceListTest, OddNumbersSurviveALoadAndASave) {
  const std::vector<std::string> lines = {
      "[ORVA]",           "FONT  Size=12",          "ORVA Count=1",        "[Device-1]",
      "Device  Name=x",   "Device    ID=2147483647", "Device  Type=-7",      "Com     Type=9",
      "IP   Address=1.2.3.4", "TCP/IP  Port=-2147483648", "COM     Port=2147483647", "COM Baudrate=99",
      "COM  Databit=-1",  "COM   Parity=5",         "COM     Stop=3",       "Modbus  Mode=2",
      "View    Mode=-1",  "CSV FileName=a.csv",     "File    Read=7",       "Comm   Cycle=2147483647",
      "CommWaitTime=-2147483648", "Trend       =2",   "FileSaveFlag=-1"};
  WriteWholeFile(path_, CrLf(lines));
  ASSERT_TRUE(LoadDeviceList(path_, list_));
  ASSERT_TRUE(SaveDeviceList(path_, list_));
  EXPECT_EQ(ReadWholeFile(path_), CrLf(lines));
}

// The same list with its lines ended the ways editors end them: CR LF, LF,
// a CR alone (old editors), or a mix. Each loads every device, and a save
// writes the very file the CR LF list gives (CR LF lines), so no device is
// lost through a save.
TEST_F(DeviceListTest, LineEndsOfEveryKindReadAlikeAndASaveKeepsTheDevices) {
  std::vector<std::string> lines = {"[ORVA]", "FONT  Size=9", "ORVA Count=3"};
  for (int i = 0; i < 3; ++i) {
    const DeviceConfig d = Varied(i);
    const std::string s = "[Device-" + std::to_string(i + 1) + "]";
    lines.insert(lines.end(), {s, "Device  Name=" + d.Name, "Device    ID=" + std::to_string(d.UnitId),
                               "Device  Type=" + std::to_string(d.DeviceType),
                               "IP   Address=" + d.IpAddress, "CSV FileName=" + d.CsvFileName});
  }
  auto joined = [&](const std::vector<const char*>& ends) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i % ends.size()];
    return text;
  };
  WriteWholeFile(path_, joined({"\r\n"}));
  DeviceList reference;
  ASSERT_TRUE(LoadDeviceList(path_, reference));
  ASSERT_EQ(reference.DeviceCount, 3);
  ASSERT_TRUE(SaveDeviceList(path_, reference));
  const std::string saved = ReadWholeFile(path_);

  const std::pair<const char*, std::string> cases[] = {
      {"LF", joined({"\n"})},
      {"CR alone", joined({"\r"})},
      {"CR alone, no end on the last line", joined({"\r"}).substr(0, joined({"\r"}).size() - 1)},
      {"mixed", joined({"\r", "\n", "\r\n"})},
      {"CR alone with blank lines", joined({"\r\r", "\r"})},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    WriteWholeFile(path_, text);
    DeviceList list;
    list.DeviceListPath = path_;
    ASSERT_TRUE(LoadDeviceList(path_, list));
    EXPECT_EQ(list.UnreadablePath, "");
    EXPECT_EQ(list.FontSize, 9);
    ASSERT_EQ(list.DeviceCount, 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(list.Rows[i], reference.Rows[i]) << "row " << i;
      EXPECT_EQ(list.Rows[i].Name, Varied(i).Name);
      EXPECT_EQ(list.Rows[i].CsvFileName, Varied(i).CsvFileName);
    }
    ASSERT_TRUE(SaveDeviceList(path_, list));
    EXPECT_EQ(ReadWholeFile(path_), saved);
  }
}

TEST_F(DeviceListTest, CountDecidesTheRowsRead) {
  list_.Rows[2].Name = "kept";
  list_.Rows[2].UnitId = 42;
  WriteWholeFile(path_, CrLf({"[ORVA]", "ORVA Count=2", "[Device-1]", "Device  Name=A",
                              "[Device-2]", "Device  Name=B", "[Device-3]", "Device  Name=C",
                              "Device    ID=9"}));
  LoadDeviceList(path_, list_);
  EXPECT_EQ(list_.Rows[0].Name, "A");
  EXPECT_EQ(list_.Rows[1].Name, "B");
  // Missing keys read as 0 or empty, not as the row defaults.
  EXPECT_EQ(list_.Rows[1].TcpPort, 0);
  EXPECT_EQ(list_.Rows[1].IpAddress, "");
  EXPECT_EQ(list_.Rows[2].Name, "kept");
  EXPECT_EQ(list_.Rows[2].UnitId, 42);
}

TEST_F(DeviceListTest, MissingFileGivesTheDefaultDevice) {
  list_.Rows[1].Name = "kept";
  EXPECT_FALSE(LoadDeviceList(dir_ / "absent.ini", list_));
  EXPECT_EQ(list_.FontSize, 8);
  EXPECT_EQ(list_.DeviceCount, 1);
  EXPECT_EQ(list_.Rows[0], DeviceConfig::DefaultDevice());
  EXPECT_EQ(list_.Rows[0].DeviceType, 2);
  EXPECT_EQ(list_.Rows[0].IpAddress, "127.0.0.1");
  EXPECT_EQ(list_.Rows[0].TcpPort, 502);
  EXPECT_EQ(list_.Rows[1].Name, "kept");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent.ini"));
}

TEST_F(DeviceListTest, MalformedFilesLoadWithinTheTable) {
  std::string lines100;
  for (int i = 1; i <= 101; ++i) {
    lines100 += "[Device-" + std::to_string(i) + "]\r\nDevice  Name=N" + std::to_string(i) + "\r\n";
  }
  struct Case {
    std::string text;
    int count, rowsInUse, workerRows;
  };
  const Case cases[] = {
      {"", 0, 0, 0},
      {"\xEF\xBB\xBF \r\n\t\r\r\n", 0, 0, 0},   // blanks only: an empty list
      {CrLf({"[ORVA]", "ORVA Count=3", "[Device-1]", "Device  Name=only"}), 3, 3, 3},
      {CrLf({"[ORVA]", "ORVA Count=99999999999999"}) + lines100, 2147483647, 100, 0},
      {CrLf({"[ORVA]", "ORVA Count=101"}) + lines100, 101, 100, 0},
      {CrLf({"[ORVA]", "ORVA Count=-5"}) + lines100, -5, 0, 0},
      {CrLf({"[ORVA]", "ORVA Count=1", "[Device-1]", "Device  Name=" + std::string(5000, 'n'),
             "IP   Address=" + std::string(300, '1'), "this line is junk", "[[[", "=novalue"}),
       1, 1, 1},
  };
  for (const Case& c : cases) {
    DeviceList list;
    WriteWholeFile(path_, c.text);
    ASSERT_TRUE(LoadDeviceList(path_, list));
    EXPECT_EQ(list.DeviceCount, c.count);
    EXPECT_EQ(list.RowsInUse(), c.rowsInUse);
    EXPECT_EQ(list.WorkerRows(), c.workerRows);
    EXPECT_LE(list.Rows[0].Name.size(), 255u);
    EXPECT_LE(list.Rows[0].IpAddress.size(), 255u);
    if (c.rowsInUse == 100) {
      EXPECT_EQ(list.Rows[99].Name, "N100");
    }
  }
  // A missing section reads as zeros and empty strings.
  DeviceList list;
  WriteWholeFile(path_, cases[2].text);
  LoadDeviceList(path_, list);
  EXPECT_EQ(list.Rows[0].Name, "only");
  EXPECT_EQ(list.Rows[2].Name, "");
  EXPECT_EQ(list.Rows[2].UnitId, 0);
  EXPECT_EQ(list.Rows[2].ScanDelay, 0);
}

TEST_F(DeviceListTest, SaveReplacesTheOldFileAndWritesAtMostTheTable) {
  WriteWholeFile(path_, "[old]\r\nx=1\r\n");
  for (int i = 0; i < kDeviceRows; ++i) list_.Rows[i].Name = "D" + std::to_string(i + 1);
  list_.DeviceCount = 150;
  ASSERT_TRUE(SaveDeviceList(path_, list_));
  const std::string text = ReadWholeFile(path_);
  EXPECT_EQ(text.find("[old]"), std::string::npos);
  EXPECT_NE(text.find("ORVA Count=150\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Device-100]\r\nDevice  Name=D100\r\n"), std::string::npos);
  EXPECT_EQ(text.find("[Device-101]"), std::string::npos);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  // A save that cannot be written reports it and leaves nothing behind.
  EXPECT_FALSE(SaveDeviceList(dir_ / "missing/KDW_Config.ini", list_));
}

// A save of the list keeps the operator's hidden files beside it whole,
// however like a save's leftover they are named, and removes what a save of
// the list that was killed left.
TEST_F(DeviceListTest, ASaveKeepsTheOperatorsHiddenFilesBesideTheList) {
  ASSERT_TRUE(SaveDeviceList(path_, list_));
  const kdw::test::SaveNeighbours around = kdw::test::PlantSaveNeighbours(path_);
  list_.DeviceCount = 1;
  list_.Rows[0].Name = "saved beside";
  ASSERT_TRUE(SaveDeviceList(path_, list_));
  EXPECT_EQ(around.Faults(), "");
  EXPECT_NE(ReadWholeFile(path_).find("Device  Name=saved beside\r\n"), std::string::npos);
}

// An operator's list that the program could not read is never replaced by the
// empty list it loaded. Root reads every file, so the file without read
// permission is loaded and saved by a process that has given up root.
TEST_F(DeviceListTest, AListWithoutReadPermissionIsNeverWrittenOver) {
  const std::string original =
      CrLf({"[ORVA]", "FONT  Size=9", "ORVA Count=1", "[Device-1]", "Device  Name=kept"});
  WriteWholeFile(path_, original);
  ASSERT_EQ(chmod(path_.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  const std::string path = path_;
  EXPECT_EXIT(
      {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(10);
        DeviceList list;
        list.DeviceListPath = path;
        LoadDeviceList(path, list);
        if (list.UnreadablePath != path) std::_Exit(11);
        std::_Exit(SaveDeviceList(path, list) ? 12 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  EXPECT_EQ(ReadWholeFile(path_), original);
}

// A folder in the list's place (or any file that opens but cannot be read)
// loads no devices and is refused as a save target until it was read.
TEST_F(DeviceListTest, ASaveOverAListThatCouldNotBeReadIsRefusedUntilItIsRead) {
  std::filesystem::create_directory(path_);
  list_.DeviceListPath = path_;
  EXPECT_NO_THROW(EXPECT_FALSE(LoadDeviceList(path_, list_)));
  EXPECT_EQ(list_.UnreadablePath, path_);
  EXPECT_EQ(list_.DeviceCount, 0);
  EXPECT_FALSE(SaveDeviceList(path_, list_));
  EXPECT_FALSE(SaveDeviceList(dir_ / "./KDW_Config.ini", list_));  // the same file
  EXPECT_TRUE(std::filesystem::is_directory(path_));
  // Another file takes the list; the unreadable one stays guarded.
  list_.DeviceCount = 1;
  list_.Rows[0].Name = "elsewhere";
  ASSERT_TRUE(SaveDeviceList(dir_ / "other.ini", list_));
  EXPECT_FALSE(SaveDeviceList(path_, list_));
  // Once the file was read, saves go to it again.
  std::filesystem::remove(path_);
  std::filesystem::copy_file(dir_ / "other.ini", path_);
  ASSERT_TRUE(LoadDeviceList(path_, list_));
  EXPECT_EQ(list_.UnreadablePath, "");
  EXPECT_EQ(list_.Rows[0].Name, "elsewhere");
  EXPECT_TRUE(SaveDeviceList(path_, list_));
}

// A file that holds something other than a device list (text without an
// [ORVA] section, a list in UTF-16, any other file picked by mistake) loads
// no devices and is never written over: a save would replace it with an
// empty list. A file of blanks is an empty list and takes the next save.
TEST_F(DeviceListTest, AFileThatHoldsNoDeviceListIsNeverWrittenOver) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[ORVA]\r\nORVA Count=1\r\n")) utf16 += std::string{c, '\0'};
  static constexpr char kSqliteHeader[] = "SQLite format 3\0\x10\0\x01\x01";
  const std::string cases[] = {
      "garbage\x01\x02 without structure\n===\n[\n]\n",
      CrLf({"ORVA Count=2", "[Device-1]", "Device  Name=A", "[Device-2]", "Device  Name=B"}),
      CrLf({"; the plant's list, kept by hand"}),
      CrLf({"[ORV]", "ORVA Count=1", "[ORVA2]"}),
      utf16,
      // A database's header (its length taken from the literal, embedded NULs and all).
      std::string(kSqliteHeader, sizeof kSqliteHeader - 1) + std::string(100, '\0'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(::testing::PrintToString(text));
    WriteWholeFile(path_, text);
    DeviceList list;
    list.DeviceListPath = path_;
    list.Rows[0].Name = "kept";
    EXPECT_FALSE(LoadDeviceList(path_, list));
    EXPECT_EQ(list.UnreadablePath, path_);
    EXPECT_EQ(list.UnreadableFault, DeviceListFault::NoList);
    EXPECT_EQ(list.DeviceCount, 0);
    EXPECT_TRUE(IsUnreadableDeviceList(path_, list));
    EXPECT_FALSE(SaveDeviceList(path_, list));
    list.DeviceCount = 1;
    EXPECT_FALSE(SaveDeviceList((dir_.path() / "." / "KDW_Config.ini").string(), list));
    EXPECT_EQ(ReadWholeFile(path_), text);
    // Another file takes the list.
    EXPECT_TRUE(SaveDeviceList(dir_ / "other.ini", list));
    // Once the file reads as a list, saves go to it again.
    WriteWholeFile(path_, CrLf({"[ORVA]", "ORVA Count=0"}));
    ASSERT_TRUE(LoadDeviceList(path_, list));
    EXPECT_EQ(list.UnreadablePath, "");
    EXPECT_EQ(list.UnreadableFault, DeviceListFault::None);
    EXPECT_TRUE(SaveDeviceList(path_, list));
  }
  // Blanks, or nothing at all, are an empty list.
  for (const std::string text : {"", "\r\n\r\n", " \t\r", "\xEF\xBB\xBF"}) {
    WriteWholeFile(path_, text);
    DeviceList list;
    EXPECT_TRUE(LoadDeviceList(path_, list));
    EXPECT_EQ(list.UnreadablePath, "");
    EXPECT_EQ(list.DeviceCount, 0);
    list.DeviceCount = 1;
    EXPECT_TRUE(SaveDeviceList(path_, list));
    EXPECT_NE(ReadWholeFile(path_).find("ORVA Count=1\r\n"), std::string::npos);
  }
}

// The names of the device sections of a list file, as the reader matches
// them (any case), one per section.
std::vector<std::string> DeviceSectionNames(const std::string& text) {
  kdw::ProfileFile f;
  f.Parse(text);
  std::vector<std::string> names;
  for (const auto& [name, body] : f.SectionTexts()) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("device-", 0) == 0) names.push_back(lower);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A list whose count is missing or no number, but which holds devices, is
// not read as a list: it loads no devices and is never saved over. A count
// that reads as a number decides the rows read as always, and a save keeps
// every device section no row was read from, as it stood, so no save drops
// a device the file holds.
TEST_F(DeviceListTest, NoSaveDropsADeviceSectionTheFileHolds) {
  const std::string devices = CrLf({"[Device-1]", "Device  Name=A", "Device    ID=7", "[Device-2]",
                                    "Device  Name=B", "[Device-3]", "Device  Name=C", "Device  Type=3"});
  std::string sections101;
  for (int i = 1; i <= 101; ++i) {
    sections101 += "[Device-" + std::to_string(i) + "]\r\nDevice  Name=N" + std::to_string(i) + "\r\n";
  }
  struct Case {
    std::string text;
    bool guarded;     // not read as a list: no devices, never saved over
    int count;        // DeviceCount loaded
    std::string row0; // the first row's name when a row is read
  };
  const Case cases[] = {
      {CrLf({"[ORVA]", "FONT  Size=9"}) + devices, true, 0, ""},
      {CrLf({"[ORVA]", "ORVA Count="}) + devices, true, 0, ""},
      {CrLf({"[ORVA]", "ORVA Count=three"}) + devices, true, 0, ""},
      {CrLf({"[ORVA]", "ORVA Count=- 3"}) + devices, true, 0, ""},
      {CrLf({"[ORVA]", "ORVA Count=x3"}) + CrLf({"[device-9]", "Device  Name=Z"}), true, 0, ""},
      // A count that reads as a number holds, however few rows it covers.
      {CrLf({"[ORVA]", "ORVA Count=2"}) + devices, false, 2, "A"},
      {CrLf({"[ORVA]", "ORVA Count=2 devices"}) + devices, false, 2, "A"},
      {CrLf({"[ORVA]", "ORVA Count=0"}) + devices, false, 0, ""},
      {CrLf({"[ORVA]", "ORVA Count=-1"}) + devices, false, -1, ""},
      {CrLf({"[ORVA]", "ORVA Count=150"}) + sections101, false, 150, "N1"},
      // Sections no row reads: a second one of a name, "Device-0", "Device-01".
      {CrLf({"[ORVA]", "ORVA Count=1"}) + devices +
           CrLf({"[DEVICE-1]", "Device  Name=second", "[Device-0]", "x=1", "[Device-01]", "y=2"}),
       false, 1, "A"},
      // No count and no devices: an empty list, as a new file.
      {CrLf({"[ORVA]", "FONT  Size=9", "[Other]", "Device  Name=A"}), false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    WriteWholeFile(path_, c.text);
    DeviceList list;
    list.Rows[0].Name = "before";
    EXPECT_EQ(LoadDeviceList(path_, list), !c.guarded);
    EXPECT_EQ(list.DeviceCount, c.count);
    if (list.RowsInUse() > 0) {
      EXPECT_EQ(list.Rows[0].Name, c.row0);
    }
    if (c.guarded) {
      EXPECT_EQ(list.UnreadablePath, path_);
      EXPECT_EQ(list.UnreadableFault, DeviceListFault::NoCount);
      list.DeviceCount = 1;
      EXPECT_FALSE(SaveDeviceList(path_, list));
      EXPECT_EQ(ReadWholeFile(path_), c.text);
      continue;
    }
    EXPECT_EQ(list.UnreadablePath, "");
    ASSERT_TRUE(SaveDeviceList(path_, list));
    const std::string written = ReadWholeFile(path_);
    // Every device section is still there, and those no row was read from
    // stand as they stood.
    std::vector<std::string> before = DeviceSectionNames(c.text), after = DeviceSectionNames(written);
    EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
    for (const std::string& kept : list.KeptDeviceSections) EXPECT_NE(written.find(kept), std::string::npos);
    DeviceList again;
    ASSERT_TRUE(LoadDeviceList(path_, again));
    EXPECT_EQ(again.DeviceCount, list.DeviceCount);
    for (int i = 0; i < list.RowsInUse(); ++i) EXPECT_EQ(again.Rows[i], list.Rows[i]);
    EXPECT_EQ(again.KeptDeviceSections, list.KeptDeviceSections);
    ASSERT_TRUE(SaveDeviceList(path_, again));
    EXPECT_EQ(ReadWholeFile(path_), written);
  }
  // A well-formed list keeps no extra section, and is written as before.
  WriteWholeFile(path_, CrLf({"[ORVA]", "FONT  Size=9", "ORVA Count=3"}) + devices);
  ASSERT_TRUE(LoadDeviceList(path_, list_));
  EXPECT_TRUE(list_.KeptDeviceSections.empty());
}

// A device added over a section past the count is the device the operator
// made; the section that stood there stays in the file behind it and comes
// back, past the count again, once that device is removed.
TEST_F(DeviceListTest, ADeviceAddedOverAStoredSectionKeepsThatSection) {
  const std::string hidden = "[Device-3]\r\nDevice  Name=C\r\nDevice  Type=3\r\n";
  WriteWholeFile(path_, CrLf({"[ORVA]", "ORVA Count=2", "[Device-1]", "Device  Name=A", "[Device-2]",
                              "Device  Name=B"}) + hidden);
  ASSERT_TRUE(LoadDeviceList(path_, list_));
  list_.DeviceCount = 3;
  list_.Rows[2] = DeviceConfig::DefaultRow(2);
  list_.Rows[2].Name = "added";
  ASSERT_TRUE(SaveDeviceList(path_, list_));
  EXPECT_NE(ReadWholeFile(path_).find(hidden), std::string::npos);
  DeviceList read;
  ASSERT_TRUE(LoadDeviceList(path_, read));
  EXPECT_EQ(read.DeviceCount, 3);
  EXPECT_EQ(read.Rows[2].Name, "added");
  read.DeviceCount = 2;
  ASSERT_TRUE(SaveDeviceList(path_, read));
  const std::string text = ReadWholeFile(path_);
  EXPECT_EQ(text.find("added"), std::string::npos);
  EXPECT_NE(text.find(hidden), std::string::npos);
}

// The list file in a shared folder (anyone may write, the sticky bit set)
// is reached under the rule the program's folders keep: another user's link
// there, to his list or to none yet, as the file itself or as a folder on
// the way, loads no device, and no save writes through it; a link of the
// follower's own or of the folder's owner is followed. The program looks
// itself: the system's own guard is off here or not.
TEST(DeviceListLinks, AnotherUsersLinkInASharedFolderIsNeitherReadNorWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a link to another user";
  constexpr uid_t kOther = 1234;
  struct Case {
    const char* name;
    uid_t linkOwner, folderOwner;
    bool throughFolder;  // the link is the folder the list lies in
    bool listThere;      // the link leads to a list (else to no file yet)
    bool followed;
  };
  for (const Case& c : {Case{"another user's link", kOther, 0, false, true, false},
                        Case{"another user's link to no file yet", kOther, 0, false, false, false},
                        Case{"another user's link to his folder", kOther, 0, true, true, false},
                        Case{"a link of one's own", 0, 0, false, true, true},
                        Case{"a link of the folder's owner", kOther, kOther, false, true, true}}) {
    SCOPED_TRACE(c.name);
    kdw::test::TempDir dir;
    const std::string shared = dir / "shared", theirs = dir / "theirs";
    for (const std::string& f : {shared, theirs}) ASSERT_EQ(::mkdir(f.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    const std::string theirList = theirs + "/KDW_Config.ini";
    const std::string text = CrLf({"[ORVA]", "ORVA Count=2", "[Device-1]", "Device  Name=his A", "[Device-2]",
                                   "Device  Name=his B"});
    if (c.listThere) WriteWholeFile(theirList, text);
    const std::string planted = c.throughFolder ? shared + "/list" : shared + "/KDW_Config.ini";
    const std::string path = c.throughFolder ? planted + "/KDW_Config.ini" : planted;
    ASSERT_EQ(::symlink((c.throughFolder ? theirs : theirList).c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);

    DeviceList list;
    list.DeviceListPath = path;
    const bool loaded = LoadDeviceList(path, list);
    if (c.followed) {
      EXPECT_TRUE(loaded);
      EXPECT_EQ(list.DeviceCount, 2);
      EXPECT_EQ(list.UnreadablePath, "");
      continue;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(list.DeviceCount, 0);
    EXPECT_EQ(list.UnreadablePath, path);
    EXPECT_EQ(list.UnreadableFault, DeviceListFault::RefusedLink);
    EXPECT_NE(list.UnreadableReason.find("the link " + planted + " is not followed: it belongs to user 1234"),
              std::string::npos)
        << list.UnreadableReason;
    list.DeviceCount = 1;
    std::string error;
    EXPECT_FALSE(SaveDeviceList(path, list, &error));
    EXPECT_NE(error.find("the link " + planted + " is not followed"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::exists(theirList), c.listThere);
    if (c.listThere) {
      EXPECT_EQ(ReadWholeFile(theirList), text);
    }
    std::vector<std::string> there;
    for (const auto& entry : std::filesystem::directory_iterator(theirs)) there.push_back(entry.path().filename());
    EXPECT_EQ(there.size(), c.listThere ? 1u : 0u) << "a file was made in the other user's folder";
  }
}

TEST(DeviceListPaths, ProgramDirectoryIsTheTestBinarysFolder) {
  const std::string dir = GetProgramDirectory();
  EXPECT_TRUE(std::filesystem::exists(dir + "/test_comm"));
  EXPECT_EQ(DefaultDeviceListPath(), dir + "/KDW_Config.ini");
}

TEST(DeviceListRows, DefaultsOfEveryRow) {
  DeviceList list;
  list.Rows[5].Name = "x";
  list.DeviceCount = 3;
  list.Reset();
  EXPECT_EQ(list.DeviceCount, 0);
  EXPECT_EQ(list.FontSize, 8);
  EXPECT_EQ(list.Rows[5].Name, "");
  EXPECT_EQ(list.Rows[5].ComPort, 5);
  EXPECT_EQ(list.Rows[5].UnitId, 1);
  EXPECT_EQ(list.Rows[5].LinkType, 1);
  EXPECT_EQ(list.Rows[5].BaudIndex, 12);
  EXPECT_EQ(list.Rows[5].ScanDelay, 100);
}

}  // namespace
