// The trend folders follow their devices through a change of the device
// list: moved to the new numbers, a removed device's set aside under its
// name, a stray folder at a number a device takes set aside too; the hourly
// text files of the trend pages and the traffic log's files the same way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comm/comm_log.h"
#include "datafiles/trend_folders.h"
#include "platform/folder_lock.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The list of four devices A/B, Relay, Meter, Other changed at 2026-12-13
// 14:05 local time: a chain and a swap (02 -> 01, 04 -> 02, 03 kept, 01
// removed), five devices now.
kdw::DeviceListChange FourDevicesMove(const std::string& folder) {
  kdw::DeviceListChange move;
  move.folder = folder;
  move.moves.fill(-1);
  move.moves[1] = 0;
  move.moves[2] = 2;
  move.moves[3] = 1;
  move.names = {"A/B", "Relay", "Meter", "Other"};
  move.newRows = 5;
  std::tm t{};
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 13, t.tm_hour = 14, t.tm_min = 5, t.tm_isdst = -1;
  move.time = int64_t(std::mktime(&t));
  return move;
}

std::string Marker(const fs::path& folder) {
  std::ifstream in(folder / "who");
  std::string text;
  std::getline(in, text);
  return text;
}

TEST(TrendFolders, FollowTheirDevicesAndSetAsideTheRest) {
  kdw::test::TempDir dir;
  const fs::path trend = dir.path() / "Trend";
  // Old list: A/B (removed), Relay (to 0), Meter (kept at 2), Other (to 1);
  // folder 05 left by no listed device, where the new list puts a device.
  for (const char* name : {"01", "02", "03", "04", "05"}) {
    fs::create_directories(trend / name);
    std::ofstream(trend / name / "who") << name;
  }
  const kdw::DeviceListChange move = FourDevicesMove(dir.path().string());

  EXPECT_TRUE(kdw::MoveTrendFolders(move).empty());
  EXPECT_EQ(Marker(trend / "01"), "02");
  EXPECT_EQ(Marker(trend / "02"), "04");
  EXPECT_EQ(Marker(trend / "03"), "03");
  EXPECT_EQ(Marker(trend / "01 A_B removed 2026-12-13 14.05"), "01");
  EXPECT_EQ(Marker(trend / "05 earlier 2026-12-13 14.05"), "05");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(trend)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"01", "02", "03", "01 A_B removed 2026-12-13 14.05",
                                          "05 earlier 2026-12-13 14.05"}));

  // The same device removed again at the same minute keeps both histories.
  fs::create_directories(trend / "01");
  kdw::DeviceListChange again = move;
  again.moves.fill(-1);
  again.names = {"A/B"};
  again.newRows = 0;
  fs::remove_all(trend / "02");
  fs::remove_all(trend / "03");
  EXPECT_TRUE(kdw::MoveTrendFolders(again).empty());
  EXPECT_TRUE(fs::is_directory(trend / "01 A_B removed 2026-12-13 14.05 (2)"));
  EXPECT_FALSE(fs::exists(trend / "01"));
}

// A device name of 250 bytes: the set-aside name is cut to fit a file name
// (with room for " (N)"), on a character boundary, and the folder is made
// under it, a second one beside it.
TEST(TrendFolders, ALongNamesFolderIsSetAsideUnderItsCutName) {
  // 250 bytes: `lead` and then U+AC00 (three bytes) to the end.
  auto korean = [](std::string lead) {
    while (lead.size() < 250) lead += "\xEA\xB0\x80";
    return lead;
  };
  for (const std::string& name : {std::string(250, 'x'), korean("a"), korean("abcd")}) {
    SCOPED_TRACE(name.substr(0, 8));
    ASSERT_EQ(name.size(), 250u);
    kdw::test::TempDir dir;
    const fs::path trend = dir.path() / "Trend";
    fs::create_directories(trend / "02");
    std::ofstream(trend / "02" / "who") << "02";
    kdw::DeviceListChange move;
    move.folder = dir.path().string();
    move.moves.fill(-1);
    move.names = {"First", name};
    move.moves[0] = 0;
    move.newRows = 1;
    std::tm t{};
    t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 13, t.tm_hour = 14, t.tm_min = 5, t.tm_isdst = -1;
    move.time = int64_t(std::mktime(&t));

    const std::string aside = kdw::SetAsideTrendFolderName(1, name, move.time);
    EXPECT_LE(aside.size() + std::string(" (999)").size(), 255u);
    const std::string head = "02 ", tail = " removed 2026-12-13 14.05";
    ASSERT_EQ(aside.substr(0, head.size()), head);
    ASSERT_EQ(aside.substr(aside.size() - tail.size()), tail);
    const std::string kept = aside.substr(head.size(), aside.size() - head.size() - tail.size());
    EXPECT_EQ(kept, name.substr(0, kept.size()));
    EXPECT_GT(kept.size(), 200u);
    // Cut before a character, never inside one.
    EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80);

    EXPECT_EQ(kdw::MoveTrendFolders(move), std::vector<std::string>{});
    EXPECT_EQ(Marker(trend / aside), "02");
    fs::create_directories(trend / "02");
    EXPECT_EQ(kdw::MoveTrendFolders(move), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(trend / (aside + " (2)")));
    for (const auto& e : fs::directory_iterator(trend))
      EXPECT_NE(e.path().filename().string().front(), '.') << "nothing left in a hidden folder";
  }
}

// The hourly trend text files (Trend/) and the traffic log's files (Log/)
// follow their devices by one rule.
TEST(TrendFolders, HourlyTextFilesAndTrafficLogsFollowTheirDevicesAndSetAsideTheRest) {
  struct Kind {
    const char* sub;
    std::function<std::string(const std::string& number, int which)> name;  // a device's two files
    std::string extra;    // a file of device 5, which no old device left
    std::string other;    // a file of another shape: no device's
    std::function<std::vector<std::string>(const kdw::DeviceListChange&)> move;
  };
  const Kind kinds[] = {
      {"Trend", [](const std::string& n, int which) { return n + "_Trend_01_20261213_" + (which ? "14" : "13") + ".txt"; },
       "05_Trend_02_20261213_14.txt", "02_Trend_01_notes.txt", kdw::MoveTrendLogFiles},
      {"Log", [](const std::string& n, int which) { return n + "_Log_2026121" + (which ? "3" : "2") + ".txt"; },
       "05_Log_20261213.txt", "02_Log_notes.txt", MoveCommLogFiles},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.sub);
    kdw::test::TempDir dir;
    const fs::path folder = dir.path() / kind.sub;
    fs::create_directories(folder);
    // Two files of each of the four old devices; one of a device 5 that no
    // old device left; a file of another shape is no device's.
    auto file = [&folder](const std::string& name) { std::ofstream(folder / name) << name; };
    for (const char* n : {"01", "02", "03", "04"})
      for (int which : {0, 1}) file(kind.name(n, which));
    file(kind.extra);
    file(kind.other);
    const kdw::DeviceListChange move = FourDevicesMove(dir.path().string());

    EXPECT_TRUE(kind.move(move).empty());
    auto text = [&folder](const std::string& name) {
      std::ifstream in(folder / name);
      std::string line;
      std::getline(in, line);
      return line;
    };
    auto removed = [](const std::string& name) {
      return name.substr(0, name.size() - 4) + " A_B removed 2026-12-13 14.05.txt";
    };
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    std::set<std::string> expected = {kind.other, kind.extra.substr(0, kind.extra.size() - 4) + " earlier 2026-12-13 14.05.txt"};
    for (const char* n : {"01", "02", "03"})
      for (int which : {0, 1}) expected.insert(kind.name(n, which));
    for (int which : {0, 1}) expected.insert(removed(kind.name("01", which)));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(text(kind.name("01", 1)), kind.name("02", 1));
    EXPECT_EQ(text(kind.name("02", 0)), kind.name("04", 0));
    EXPECT_EQ(text(kind.name("03", 1)), kind.name("03", 1));
    EXPECT_EQ(text(removed(kind.name("01", 1))), kind.name("01", 1));
    EXPECT_EQ(text(kind.other), kind.other);
  }
}

// A list change moves nothing in a Trend/ or Log/ that another copy made
// again and holds, nor through another user's link planted in a shared
// folder: each says so once, and every file stays where it was.
TEST(TrendFolders, NothingIsMovedInAFolderThisCopyMayNotWriteInto) {
  struct Case {
    const char* what;
    bool planted;  // else held by another copy
  };
  for (const Case& c : {Case{"held by another copy", false}, Case{"another user's link", true}}) {
    SCOPED_TRACE(c.what);
    if (c.planted && ::geteuid() != 0) continue;  // the link must be another user's
    kdw::test::TempDir dir;
    const fs::path work = dir.path() / "work", theirs = dir.path() / "theirs";
    fs::create_directories(work);
    const std::vector<std::string> files = {"Trend/02/who", "Trend/02_Trend_01_20261213_14.txt",
                                            "Log/02_Log_20261213.txt"};
    std::vector<kdw::FolderLock> others;
    for (const char* sub : {"Trend", "Log"}) {
      const fs::path place = c.planted ? theirs / sub : work / sub;
      fs::create_directories(place);
      if (c.planted) {
        fs::create_directory_symlink(place, work / sub);
        ASSERT_EQ(::lchown((work / sub).c_str(), 1234, 1234), 0);
      } else {
        others.emplace_back();
        ASSERT_EQ(others.back().Take(place, kdw::FolderLock::Kind::Folder), kdw::FolderLock::State::Held);
      }
    }
    if (c.planted) {
      ASSERT_EQ(::chmod(work.c_str(), 01777), 0);
    }
    const fs::path home = c.planted ? theirs : work;
    fs::create_directories(home / "Trend/02");
    for (const std::string& f : files) std::ofstream(home / f) << f;
    kdw::HoldForThisCopy(kdw::CopyLocks());
    const kdw::DeviceListChange move = FourDevicesMove(work.string());
    const std::string why = c.planted ? "is not followed" : "another copy of this program writes into this folder";
    const std::vector<std::string> folders = kdw::MoveTrendFolders(move), hourly = kdw::MoveTrendLogFiles(move),
                                   logs = MoveCommLogFiles(move);
    kdw::LetGoOfHeldPlaces();
    for (const auto& [told, start] : {std::pair{folders, "에러발생 : Trend: no device folder was moved: "},
                                      std::pair{hourly, "에러발생 : Trend: no file in it was moved: "},
                                      std::pair{logs, "에러발생 : Log: no file in it was moved: "}}) {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].rfind(start, 0), 0u) << told[0];
      EXPECT_NE(told[0].find(why), std::string::npos) << told[0];
    }
    for (const std::string& f : files) EXPECT_EQ(kdw::test::ReadWholeFile(home / f), f);
  }
}

}  // namespace
