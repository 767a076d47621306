// A working folder shared by a group: the months one operator's run makes
// are carried on by the next operator's run, because every file of a month
// (the database, its -wal and -shm) takes 0666 less the umask.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "datafiles/sqlite_db.h"
#include "datafiles/trend_month_writer.h"
#include "tests/datafiles/test_util.h"
#include "tests/support/bounded_child.h"

namespace {

using kdwtest::TempDir;

// 5 March 2027, 07:03:01 UTC.
constexpr int64_t kMarch5 = 1804230181;
// The two operators and the group they share (no names needed).
constexpr uid_t kFirstOperator = 4101, kNextOperator = 4102;
constexpr gid_t kSharedGroup = 4100;

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
  return text;
}

// One run of the logger in a child: as `uid` in the shared group where the
// test may change users, with umask 002; it logs the minute at `time` into
// `folder`. What it says: its failures, then the mode of the month and its
// side files while the month is open, one line each.
std::string LogAMinute(const std::string& folder, bool asOtherUser, uid_t uid, int64_t time) {
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&]() -> std::string {
        if (asOtherUser) {
          const gid_t groups[] = {kSharedGroup};
          if (::setgroups(1, groups) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            return "could not become user " + std::to_string(uid);
        }
        ::umask(002);
        kdw::TrendWriter writer;
        kdw::TrendTick tick = kdw::TrendTickAt(time);
        tick.folder = folder;
        kdw::TrendDeviceSnapshot relay;
        relay.device = 0;
        relay.deviceType = 1;
        relay.online = true;
        tick.devices.push_back(relay);
        std::string said;
        for (const std::string& failure : writer.WriteTick(tick)) said += failure + "\n";
        for (const char* side : {"", "-wal", "-shm"}) {
          struct stat st;
          const std::string file = folder + "/Trend/01/2703.db" + side;
          said += "2703.db" + std::string(side) + " " +
                  (::stat(file.c_str(), &st) == 0 ? ModeText(st.st_mode) : std::string("missing")) + "\n";
        }
        return said;
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(run.finished) << "the run did not end";
  return run.output;
}

// The first operator logs a minute and ends; the next one, another user of
// the same group (as root the test runs them as two users; otherwise both
// runs are this user's and the modes show what the group may do), logs
// the next minute into the same month.
TEST(TrendGroupFolder, TheNextOperatorOfAGroupFolderCarriesOnTheMonth) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  TempDir dir;
  const bool asOtherUsers = ::geteuid() == 0;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string shared = dir / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  if (asOtherUsers) {
    ASSERT_EQ(::chown(shared.c_str(), 0, kSharedGroup), 0);
  }
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);

  const std::string open = "2703.db 0664\n2703.db-wal 0664\n2703.db-shm 0664\n";
  EXPECT_EQ(LogAMinute(shared, asOtherUsers, kFirstOperator, kMarch5), open);
  EXPECT_EQ(LogAMinute(shared, asOtherUsers, kNextOperator, kMarch5 + 60), open);

  const std::string month = shared + "/Trend/01/2703.db";
  struct stat st;
  ASSERT_EQ(::stat(month.c_str(), &st), 0);
  EXPECT_EQ(ModeText(st.st_mode), "0664");
  if (asOtherUsers) {
    EXPECT_EQ(st.st_uid, kFirstOperator);
    EXPECT_EQ(st.st_gid, kSharedGroup);
  }
  SqliteDb db;
  db.OpenDatabaseReadOnly(month);
  // 07:03 from the first run and 07:04 from the next, each with its rows.
  const int first = db.RunSqlScalar("select count(*) from orva where Time / 100 = 50703");
  EXPECT_GT(first, 0);
  EXPECT_EQ(db.RunSqlScalar("select count(*) from orva where Time / 100 = 50704"), first);
}

}  // namespace
