// A trend month in a shared folder is opened in the folder the link rule
// checked, never through a link put under its name (or its side files'
// names) after the check.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "datafiles/sqlite_db.h"
#include "datafiles/trend_logger.h"
#include "platform/clock.h"
#include "tests/datafiles/test_util.h"
#include "tests/support/link_swapper.h"

namespace {

using kdwtest::ReadFile;
using kdwtest::TempDir;

// 5 March 2027, 07:03:01 UTC.
constexpr int64_t kMarch5 = 1804230181;

class TrendMonthLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to be made";
    setenv("TZ", "UTC0", 1);
    tzset();
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The saver's private database beside the shared folder.
    {
      SqliteDb db;
      db.OpenDatabase(secret);
      db.RunSqlQuery("create table notes(x)");
      db.RunSqlQuery("insert into notes values('private')");
    }
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    secretBytes = ReadFile(secret);
    // Trend/01 open to everyone, as the shared folder it lies in.
    std::filesystem::create_directories(folder);
    for (const std::string& f : {dir / "shared", dir / "shared/Trend", folder}) ASSERT_EQ(::chmod(f.c_str(), 01777), 0);
    tick = kdw::TrendTickAt(kMarch5);
    tick.folder = dir / "shared";
    relay.device = 0;
    relay.deviceType = 1;
    relay.online = true;
  }
  // The private database is as it was, with nothing made beside it.
  void ExpectSecretUntouched() {
    EXPECT_TRUE(ReadFile(secret) == secretBytes) << "the private database was written";
    for (const char* side : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(std::filesystem::exists(secret + side)) << side;
  }

  TempDir dir;
  const std::string secret = dir / "private.db", folder = dir / "shared/Trend/01";
  const std::string month = folder + "/2703.db";
  std::string secretBytes;
  kdw::TrendTick tick;
  kdw::TrendDeviceSnapshot relay;
};

// Another user keeps swapping, under the name of the month not made yet, an
// empty file of his own with a link to the private database. Each open of
// the month takes his file (he made it) or fails; none reaches the private
// database.
TEST_F(TrendMonthLinkTest, ALinkSwappedInAfterTheLookIsNeverOpened) {
  {
    kdw::test::LinkSwapper other(month, secret, "");
    ASSERT_TRUE(other.ready()) << other.error();
    kdw::TrendWriter writer;
    for (int i = 0; i < 300; ++i) {
      writer.WriteDevice(tick, relay);
      writer.Close(0);
    }
  }
  ExpectSecretUntouched();
}

// Links of his under the names of the month's side files: the month fails
// and says so; none is followed.
TEST_F(TrendMonthLinkTest, LinksUnderTheSideFilesNamesAreNotFollowed) {
  for (const char* side : {"-journal", "-wal", "-shm"}) {
    SCOPED_TRACE(side);
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
    const std::string link = month + side;
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    kdw::TrendWriter writer;
    for (int minute = 0; minute < 2; ++minute) {
      writer.WriteDevice(tick, relay);
      writer.Close(0);
    }
    ExpectSecretUntouched();
  }
}

}  // namespace
