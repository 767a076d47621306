// The folder lock: one holder at a time, on the folder itself as on its lock
// file, and a lock file name that something else took is never followed,
// waited on or written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file_writer.h"
#include "platform/folder_lock.h"
#include "platform/line_append.h"
#include "platform/synced_folder.h"
#include "tests/support/temp_dir.h"

namespace {

using State = kdw::FolderLock::State;

TEST(FolderLock, OneHolderAtATimeUntilItLetsGo) {
  kdw::test::TempDir dir;
  kdw::FolderLock a, b;
  EXPECT_EQ(a.Take(dir.path().string()), State::Held);
  EXPECT_EQ(b.Take(dir.path().string()), State::InUse);
  // Moved, it still holds.
  kdw::FolderLock moved = std::move(a);
  EXPECT_EQ(b.Take(dir.path().string()), State::InUse);
  moved.Release();
  EXPECT_EQ(b.Take(dir.path().string()), State::Held);
  EXPECT_EQ(kdw::FolderLock().Take(dir / "missing"), State::NothingToShare);
}

// The folder itself is locked, not only its lock file: a copy that finds the
// lock file gone (or a folder that takes none) still finds the folder in
// use; a file is locked the same way, and the same folder or file reached
// under two names is taken once.
TEST(FolderLock, TheFolderItselfAndAFileAreLockedToo) {
  using Kind = kdw::FolderLock::Kind;
  kdw::test::TempDir dir;
  const std::string folder = dir.path().string(), list = dir / "list.ini";
  kdw::test::WriteWholeFile(list, "[x]\r\n");
  {
    kdw::FolderLock held;
    ASSERT_EQ(held.Take(folder), State::Held);
    ASSERT_EQ(::unlink((dir / kdw::kFolderLockName).c_str()), 0);
    EXPECT_EQ(kdw::FolderLock().Take(folder), State::InUse);
    EXPECT_EQ(kdw::FolderLock().Take(folder, Kind::Folder), State::InUse);
  }
  kdw::FolderLock file;
  ASSERT_EQ(file.Take(list, Kind::File), State::Held);
  EXPECT_EQ(kdw::FolderLock().Take(list, Kind::File), State::InUse);
  EXPECT_EQ(kdw::FolderLock().Take(folder), State::Held);
  // A name that is no regular file is no list: nothing to lock.
  EXPECT_EQ(kdw::FolderLock().Take(folder, Kind::File), State::NothingToShare);
  EXPECT_EQ(kdw::FolderLock().Take(dir / "missing", Kind::File), State::NothingToShare);
  file.Release();

  const std::string alias = dir / "alias";
  ASSERT_EQ(::symlink(folder.c_str(), alias.c_str()), 0);
  kdw::CopyLocks copy;
  EXPECT_EQ(copy.Take({{folder, Kind::FolderWithLockFile}, {alias, Kind::FolderWithLockFile}, {list, Kind::File},
                       {dir / "missing", Kind::Folder}}),
            (std::vector<State>{State::Held, State::Held, State::Held, State::NothingToShare}));
  kdw::CopyLocks second;
  EXPECT_EQ(second.Take({{alias, Kind::Folder}, {list, Kind::File}}), (std::vector<State>{State::InUse, State::InUse}));
  copy.Release();
  EXPECT_EQ(second.Take({{alias, Kind::Folder}, {list, Kind::File}}), (std::vector<State>{State::Held, State::Held}));
}

// A folder made while the copy runs is claimed before it is written: the
// claim locks it for this copy (the same folder under another name is
// held once), a folder another copy holds is refused with the reason, and
// before holding starts every claim is granted.
TEST(FolderLock, AFolderMadeLaterIsClaimedForThisCopy) {
  kdw::test::TempDir dir;
  const std::string trend = dir / "Trend", alias = dir / "alias";
  ASSERT_EQ(::symlink("Trend", alias.c_str()), 0);
  // A link that leads nowhere yet: the folder it names is made.
  ASSERT_TRUE(kdw::MakeFolder(alias));
  ASSERT_TRUE(std::filesystem::is_directory(trend));
  EXPECT_TRUE(kdw::MakeFolder(trend));
  kdw::test::WriteWholeFile(dir / "file", "x");
  EXPECT_FALSE(kdw::MakeFolder(dir / "file"));

  kdw::FolderLock other;
  EXPECT_EQ(kdw::ClaimFolder(trend), "");
  EXPECT_EQ(other.Take(trend, kdw::FolderLock::Kind::Folder), State::Held);
  other.Release();

  kdw::HoldForThisCopy(kdw::CopyLocks());
  EXPECT_EQ(kdw::ClaimFolder(trend), "");
  EXPECT_EQ(kdw::ClaimFolder(alias), "");
  EXPECT_EQ(kdw::ClaimFolder(dir / "missing"), "");
  EXPECT_EQ(other.Take(trend, kdw::FolderLock::Kind::Folder), State::InUse);
  ASSERT_EQ(::mkdir((dir / "Log").c_str(), 0777), 0);
  ASSERT_EQ(other.Take(dir / "Log", kdw::FolderLock::Kind::Folder), State::Held);
  EXPECT_EQ(kdw::ClaimFolder(dir / "Log"), "another copy of this program writes into this folder");
  kdw::LetGoOfHeldPlaces();
  EXPECT_EQ(kdw::ClaimFolder(dir / "Log"), "");
  EXPECT_EQ(kdw::FolderLock().Take(trend, kdw::FolderLock::Kind::Folder), State::Held);
}

// In a shared folder (anyone may write, the sticky bit set) a link that
// leads nowhere, planted by another user, is not followed to make a folder.
TEST(FolderLock, AnotherUsersLinkInASharedFolderMakesNoFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a link to another user";
  kdw::test::TempDir dir;
  const std::string shared = dir / "shared", target = dir / "victim";
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string planted = shared + "/Trend", own = shared + "/Log";
  ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), 1234, 1234), 0);
  EXPECT_FALSE(kdw::MakeFolder(planted));
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(std::filesystem::exists(target));
  // The same link of the folder's owner (here: this user) is followed.
  ASSERT_EQ(::symlink(target.c_str(), own.c_str()), 0);
  EXPECT_TRUE(kdw::MakeFolder(own));
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

// The same in a shared folder with links that lead somewhere: another
// user's link to a folder of his is no place of this copy. The lock takes
// nothing there (no lock file made through it), no folder is taken as made
// and none is made in his folder; the link of the folder's owner is
// followed as before.
TEST(FolderLock, AnotherUsersLiveLinkInASharedFolderIsNeitherLockedNorMadeInto) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a link to another user";
  using Kind = kdw::FolderLock::Kind;
  kdw::test::TempDir dir;
  const std::string shared = dir / "shared", theirs = dir / "theirs", mine = dir / "mine";
  for (const std::string& f : {shared, theirs, mine}) ASSERT_EQ(::mkdir(f.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 1234, 1234), 0);
  kdw::test::WriteWholeFile(theirs + "/KDW_Config.ini", "[x]\r\n");
  const std::string planted = shared + "/Trend", plantedList = shared + "/KDW_Config.ini", own = shared + "/Log";
  ASSERT_EQ(::symlink(theirs.c_str(), planted.c_str()), 0);
  ASSERT_EQ(::symlink((theirs + "/KDW_Config.ini").c_str(), plantedList.c_str()), 0);
  for (const std::string& link : {planted, plantedList}) ASSERT_EQ(::lchown(link.c_str(), 1234, 1234), 0);
  ASSERT_EQ(::symlink(mine.c_str(), own.c_str()), 0);

  for (const Kind kind : {Kind::FolderWithLockFile, Kind::Folder}) {
    kdw::FolderLock lock;
    EXPECT_EQ(lock.Take(planted, kind), State::NothingToShare);
  }
  kdw::CopyLocks copy;
  EXPECT_EQ(copy.Take({{planted, Kind::Folder}, {plantedList, Kind::File}, {own, Kind::FolderWithLockFile}}),
            (std::vector<State>{State::NothingToShare, State::NothingToShare, State::Held}));
  EXPECT_FALSE(std::filesystem::exists(theirs + "/" + kdw::kFolderLockName));
  EXPECT_EQ(kdw::FolderLock().Take(theirs, Kind::Folder), State::Held);
  EXPECT_EQ(kdw::FolderLock().Take(theirs + "/KDW_Config.ini", Kind::File), State::Held);
  EXPECT_EQ(kdw::FolderLock().Take(mine, Kind::Folder), State::InUse);

  EXPECT_FALSE(kdw::MakeFolder(planted));
  EXPECT_EQ(errno, EACCES);
  std::string why;
  EXPECT_EQ(kdw::MakeSyncedFolder(planted + "/01", &why), EACCES);
  EXPECT_NE(why.find("the link " + planted + " is not followed"), std::string::npos) << why;
  EXPECT_NE(kdw::MakeAndClaimFolder(planted).find("is not followed"), std::string::npos);
  EXPECT_TRUE(kdw::MakeFolder(own));
  EXPECT_EQ(kdw::MakeSyncedFolder(own + "/01"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(mine + "/01"));
  // Nothing made in his folder.
  std::vector<std::string> there;
  for (const auto& entry : std::filesystem::directory_iterator(theirs)) there.push_back(entry.path().filename());
  EXPECT_EQ(there, std::vector<std::string>{"KDW_Config.ini"});
}

// Every file the program makes takes 0666 less the operator's umask, as its
// folders take 0777 less it: the lock file, a line appended to a new log, a
// new file saved. (A save over a file keeps that file's mode.)
TEST(FolderLock, EveryFileMadeTakesItsModeFromTheUmask) {
  for (const mode_t mask : {mode_t(002), mode_t(027)}) {
    SCOPED_TRACE(mask);
    kdw::test::TempDir dir;
    const mode_t old = ::umask(mask);
    kdw::FolderLock lock;
    const State taken = lock.Take(dir.path().string());
    const bool appended = kdw::AppendWholeLines(dir / "01_Log_20270305.txt", "x\r\n").written;
    const bool saved = kdw::ReplaceFileContents(dir / "list.ini", "[x]\r\n");
    const int made = kdw::MakeSyncedFolder(dir / "Trend");
    ::umask(old);
    ASSERT_EQ(taken, State::Held);
    ASSERT_TRUE(appended);
    ASSERT_TRUE(saved);
    ASSERT_EQ(made, 0);
    for (const char* name : {kdw::kFolderLockName, "01_Log_20270305.txt", "list.ini", "Trend"}) {
      struct stat st;
      ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 07777, (S_ISDIR(st.st_mode) ? 0777u : 0666u) & ~mask) << name;
    }
  }
}

TEST(FolderLock, ALockNameThatIsNoPlainFileIsRefusedUntouched) {
  kdw::test::TempDir dir;
  const std::string victim = dir / "victim", missing = dir / "missing";
  kdw::test::WriteWholeFile(victim, "keep");
  struct Case {
    const char* what;
    std::function<int(const std::string&)> plant;
    const char* why;
  };
  const Case cases[] = {
      {"link to a file", [&](const std::string& p) { return ::symlink(victim.c_str(), p.c_str()); },
       "a link, not the program's lock file"},
      {"link to nothing", [&](const std::string& p) { return ::symlink(missing.c_str(), p.c_str()); },
       "a link, not the program's lock file"},
      {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666); }, "not a regular file but a FIFO (named pipe)"},
      {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0777); }, "not a regular file but a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kdw::test::TempDir folder;
    const std::string name = folder / kdw::kFolderLockName;
    ASSERT_EQ(c.plant(name), 0);
    kdw::FolderLock lock;
    EXPECT_EQ(lock.Take(folder.path().string()), State::Failed);
    EXPECT_EQ(lock.Why(), name + ": " + c.why);
  }
  EXPECT_EQ(kdw::test::ReadWholeFile(victim), "keep");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
