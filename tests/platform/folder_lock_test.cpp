// The folder lock: one holder at a time, and a lock file name that something
// else took is never followed, waited on or written.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/folder_lock.h"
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
  EXPECT_EQ(kdw::FolderLock().Take(dir / "missing"), State::NotWritable);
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
