// The trend folders follow their devices through a change of the device
// list: moved to the new numbers, a removed device's set aside under its
// name, a stray folder at a number a device takes set aside too.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "datafiles/trend_folders.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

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
  kdw::TrendFolderMove move;
  move.folder = dir.path().string();
  move.moves.fill(-1);
  move.moves[1] = 0;
  move.moves[2] = 2;
  move.moves[3] = 1;
  move.names = {"A/B", "Relay", "Meter", "Other"};
  move.newRows = 5;
  std::tm t{};
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 13, t.tm_hour = 14, t.tm_min = 5, t.tm_isdst = -1;
  move.time = int64_t(std::mktime(&t));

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
  kdw::TrendFolderMove again = move;
  again.moves.fill(-1);
  again.names = {"A/B"};
  again.newRows = 0;
  fs::remove_all(trend / "02");
  fs::remove_all(trend / "03");
  EXPECT_TRUE(kdw::MoveTrendFolders(again).empty());
  EXPECT_TRUE(fs::is_directory(trend / "01 A_B removed 2026-12-13 14.05 (2)"));
  EXPECT_FALSE(fs::exists(trend / "01"));
}

}  // namespace
