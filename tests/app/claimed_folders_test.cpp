// Trend/, Log/ and Wave/ made again while a copy runs (removed, then made by
// one of its parts or by someone else) are claimed by whichever part of the
// copy makes them or first writes into them, before anything is written:
// a second copy then finds them in use, and a folder a second copy holds
// takes nothing of this one.
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "datafiles/trend_log_thread.h"
#include "platform/folder_lock.h"
#include "tests/support/temp_dir.h"
#include "views/motor_dormant/alarm_wave_model.h"
#include "views/trend/trend_log_file.h"

namespace {

namespace fs = std::filesystem;
using State = kdw::FolderLock::State;

// This process holds its places as a copy of the program does, for the
// life of the object.
struct HoldingCopy {
  HoldingCopy() { kdw::HoldForThisCopy(kdw::CopyLocks()); }
  ~HoldingCopy() { kdw::LetGoOfHeldPlaces(); }
};

// What a second copy finds when it takes the folder.
State SecondCopyTakes(const std::string& folder) {
  return kdw::FolderLock().Take(folder, kdw::FolderLock::Kind::Folder);
}

TEST(ClaimedFolders, AFolderMadeAgainIsClaimedByThePartThatMakesOrFirstWritesIntoIt) {
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cwd(dir.path());
  const std::string trend = fs::current_path() / "Trend";
  HoldingCopy copy;
  kdw::LocalTime hour{};
  hour.year = 2027, hour.month = 3, hour.day = 5, hour.hour = 7;
  std::array<std::string, 10> texts;
  texts[0] = "1";

  // The logger's minute with no device logging makes Trend/ again.
  {
    kdw::TrendLogThread logger;
    logger.Submit(kdw::TrendTickAt(1804230181));
    ASSERT_TRUE(logger.WaitIdle(60000));
    ASSERT_TRUE(fs::is_directory(trend));
    EXPECT_EQ(SecondCopyTakes(trend), State::InUse) << "made by the logger";
  }

  // Made again by someone else: the hourly file claims it before its line.
  fs::remove_all(trend);
  ASSERT_TRUE(fs::create_directory(trend));
  ASSERT_TRUE(kdw::trend::AppendTrendLogLine(0, 1, hour, texts));
  EXPECT_EQ(SecondCopyTakes(trend), State::InUse) << "first written by the hourly file";

  // Made again and taken by a second copy first: no line goes in.
  fs::remove_all(trend);
  ASSERT_TRUE(fs::create_directory(trend));
  kdw::FolderLock second;
  ASSERT_EQ(second.Take(trend, kdw::FolderLock::Kind::Folder), State::Held);
  EXPECT_FALSE(kdw::trend::AppendTrendLogLine(0, 1, hour, texts));
  EXPECT_TRUE(fs::is_empty(trend));
  second.Release();
  std::string report;
  EXPECT_TRUE(kdw::trend::TakeTrendLogFailure(report));
  EXPECT_NE(report.find("another copy of this program writes into this folder"), std::string::npos) << report;
  kdw::trend::ResetTrendLogFailures();

  // Wave/ made again by someone else: claimed before the device's folder is
  // made in it.
  const std::string wave = fs::current_path() / "Wave";
  ASSERT_TRUE(fs::create_directories(wave + "/dev/2027-03-05"));
  EXPECT_NE(kdw::dormant::BuildAlarmWaveFilePath(fs::current_path(), "dev", "2027-03-05_07-00", 0), "");
  EXPECT_EQ(SecondCopyTakes(wave), State::InUse);
}

}  // namespace
