// A trend month in a shared folder is opened in the folder the link rule
// checked, never through a link put under its name (or its side files'
// names) after the check.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "datafiles/sqlite_db.h"
#include "datafiles/sqlite_folder_vfs.h"
#include "datafiles/trend_month_writer.h"
#include "platform/clock.h"
#include "tests/datafiles/test_util.h"
#include "tests/support/bounded_child.h"
#include "tests/support/link_swapper.h"

namespace {

using kdwtest::ReadFile;
using kdwtest::TempDir;

// 5 March 2027, 07:03:01 UTC.
constexpr int64_t kMarch5 = 1804230181;

// The opens SQLite makes through a folder's descriptor, recorded by the
// system call SQLite uses, put in front of the program's own for the life of
// the object: the path, and the descriptor or the errno it gave. `before`,
// when set, runs just before each such open (a test puts something under
// the name there, after every check of the program).
struct DescriptorOpen {
  std::string path;
  int result = 0;
  int error = 0;
};
using OpenCall = int (*)(const char*, int, int);

class OpenShim {
 public:
  explicit OpenShim(std::function<void(const std::string&)> before = {}) {
    OpenFilesWithoutBlocking();
    vfs_ = sqlite3_vfs_find(nullptr);
    if (!vfs_ || !vfs_->xGetSystemCall || !vfs_->xSetSystemCall) return;
    programs_ = reinterpret_cast<OpenCall>(vfs_->xGetSystemCall(vfs_, "open"));
    before_ = std::move(before);
    opens_.clear();
    ok_ = programs_ && vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(&Open)) == SQLITE_OK;
  }
  ~OpenShim() {
    if (ok_) vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(programs_));
    before_ = {};
  }
  OpenShim(const OpenShim&) = delete;
  OpenShim& operator=(const OpenShim&) = delete;
  bool ok() const { return ok_; }
  static std::vector<DescriptorOpen> Opens() {
    std::lock_guard<std::mutex> lock(lock_);
    return opens_;
  }

 private:
  static int Open(const char* path, int flags, int mode) {
    const bool pinned = std::strncmp(path, "/proc/self/fd/", 14) == 0;
    if (pinned && before_) before_(path);
    const int fd = programs_(path, flags, mode);
    const int error = errno;
    if (pinned) {
      std::lock_guard<std::mutex> lock(lock_);
      opens_.push_back({path, fd, fd < 0 ? error : 0});
    }
    errno = error;
    return fd;
  }
  sqlite3_vfs* vfs_ = nullptr;
  bool ok_ = false;
  static inline OpenCall programs_ = nullptr;
  static inline std::function<void(const std::string&)> before_;
  static inline std::mutex lock_;
  static inline std::vector<DescriptorOpen> opens_;
};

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
  if (kdw::test::SystemGuardsLinks())
    GTEST_SKIP() << "fs.protected_symlinks is on: the system refuses his link whatever the program does "
                    "(ALinkPutUnderTheMonthsNameJustBeforeItsOpenIsNotFollowed covers the program)";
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

// A link under the name of one of the month's side files is never
// followed, whoever made it: the month fails and says so. The links here are
// ones the system itself would follow even with its own guard on (the
// folder owner's, in a folder he shares; the writer's own).
TEST_F(TrendMonthLinkTest, LinksUnderTheSideFilesNamesAreNotFollowed) {
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  for (const uid_t owner : {uid_t(65534), ::geteuid()}) {
    for (const char* side : {"-journal", "-wal", "-shm"}) {
      SCOPED_TRACE(std::string(side) + " of user " + std::to_string(owner));
      for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
      const std::string link = month + side;
      ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
      ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
      kdw::TrendWriter writer;
      for (int minute = 0; minute < 2; ++minute) {
        const std::string failure = writer.WriteDevice(tick, relay);
        EXPECT_EQ(failure.rfind("에러발생 : Trend/01/2703.db: SQLITE_", 0), 0u) << failure;
        writer.Close(0);
      }
      ExpectSecretUntouched();
    }
  }
}

// A link put under the month's name after every look of the program, just
// before SQLite opens it (his own link, which the system would follow with
// its guard on or off), is not followed: the minute fails, the private
// database stays as it was. For a month made at that minute, and for one
// made before.
TEST_F(TrendMonthLinkTest, ALinkPutUnderTheMonthsNameJustBeforeItsOpenIsNotFollowed) {
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "a month made before" : "a new month");
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
    if (made) {
      kdw::TrendWriter writer;
      ASSERT_EQ(writer.WriteDevice(tick, relay), "");
    }
    int planted = 0;
    std::string failure;
    {
      OpenShim shim([&](const std::string& path) {
        if (planted > 0 || path.size() < 8 || path.compare(path.size() - 8, 8, "/2703.db") != 0) return;
        const std::string swap = month + ".swap";
        planted = ::symlink(secret.c_str(), swap.c_str()) == 0 && ::rename(swap.c_str(), month.c_str()) == 0 ? 1 : -1;
      });
      ASSERT_TRUE(shim.ok());
      kdw::TrendWriter writer;
      failure = writer.WriteDevice(tick, relay);
    }
    EXPECT_EQ(planted, 1);
    EXPECT_EQ(failure.rfind("에러발생 : Trend/01/2703.db: SQLITE_CANTOPEN[14]: ", 0), 0u) << failure;
    ExpectSecretUntouched();
  }
}

// A new month is made, and its -wal made, in the folder the link rule
// walked; SQLite then opens that folder itself to sync the name it made, so
// the month survives a power cut. The folder opens (it is reached through
// its descriptor, a link to follow), while the files in it never follow a
// link.
TEST(TrendMonthFolderTest, ANewMonthsFolderIsOpenedForItsSync) {
  TempDir dir;
  setenv("TZ", "UTC0", 1);
  tzset();
  kdw::TrendTick tick = kdw::TrendTickAt(kMarch5);
  tick.folder = dir.path();
  std::filesystem::create_directory(dir / "Trend");
  kdw::TrendDeviceSnapshot relay;
  relay.deviceType = 1;
  std::string failure;
  std::vector<DescriptorOpen> opens;
  {
    OpenShim shim;
    ASSERT_TRUE(shim.ok());
    kdw::TrendWriter writer;
    failure = writer.WriteDevice(tick, relay);
    opens = OpenShim::Opens();
  }
  EXPECT_EQ(failure, "");
  std::vector<std::string> folders, files;
  for (const DescriptorOpen& open : opens) {
    const bool folderItself = open.path.find('/', 14) == std::string::npos;
    (folderItself ? folders : files).push_back(open.path + ": " + (open.result >= 0 ? "opened" : std::strerror(open.error)));
  }
  ASSERT_FALSE(folders.empty()) << "the month's folder was never opened for a sync";
  for (const std::string& f : folders) EXPECT_NE(f.find(": opened"), std::string::npos) << f;
  EXPECT_FALSE(files.empty());
  for (const std::string& f : files) EXPECT_NE(f.find(": opened"), std::string::npos) << f;
  EXPECT_TRUE(std::filesystem::exists(dir / "Trend/01/2703.db"));
}

// A month that cannot be reached says why: the step of its path that is no
// folder, the links that loop, or no /proc (SQLite reaches the checked folder
// through /proc/self/fd), besides SQLite's own words.
TEST(TrendMonthFolderTest, AMonthThatCannotBeReachedSaysWhy) {
  setenv("TZ", "UTC0", 1);
  tzset();
  kdw::TrendDeviceSnapshot relay;
  relay.deviceType = 1;
  auto write = [&](const std::string& folder) {
    kdw::TrendTick tick = kdw::TrendTickAt(kMarch5);
    tick.folder = folder;
    kdw::TrendWriter writer;
    return writer.WriteDevice(tick, relay);
  };
  const std::string cantOpen = "에러발생 : Trend/01/2703.db: SQLITE_CANTOPEN[14]: unable to open database file: ";
  {
    TempDir dir;
    std::filesystem::create_directory(dir / "Trend");
    kdwtest::WriteFile(dir / "Trend/01", "not a folder");
    EXPECT_EQ(write(dir.path()), cantOpen + std::strerror(ENOTDIR));
  }
  {
    TempDir dir;
    std::filesystem::create_directory(dir / "Trend");
    ASSERT_EQ(::symlink("02", (dir / "Trend/01").c_str()), 0);
    ASSERT_EQ(::symlink("01", (dir / "Trend/02").c_str()), 0);
    EXPECT_EQ(write(dir.path()), cantOpen + std::strerror(ELOOP));
  }
  // In a mount namespace of its own, /proc hidden under an empty folder.
  TempDir dir;
  std::filesystem::create_directory(dir / "Trend");
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
          return "no namespace";
        return write(dir.path());
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(run.finished);
  if (run.output == "no namespace") GTEST_SKIP() << "no mount namespace of its own can be made here";
  EXPECT_EQ(run.output, cantOpen + "no /proc: the folder is reached through /proc/self/fd, and /proc is not mounted here");
  EXPECT_FALSE(std::filesystem::exists(dir / "Trend/01/2703.db"));
}

}  // namespace
