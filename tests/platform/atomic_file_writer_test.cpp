// Saving a file over an earlier one: the earlier file's permissions and owner
// carry over, a file the saver may not write is refused, a writer given up
// leaves nothing behind, links are followed, a folder that takes no new file
// sees its file written in place, and a killed save's leftover goes.
#include "platform/atomic_file_writer.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bounded_child.h"
#include "tests/support/temp_dir.h"

namespace {

using kdw::test::ReadWholeFile;
using kdw::test::WriteWholeFile;

class AtomicFileWriterTest : public ::testing::Test {
 protected:
  void TearDown() override { kdw::SetAtomicWriteFault({}); }
  int Entries() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) (void)e, ++n;
    return n;
  }
  std::set<std::string> Names(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
  kdw::test::TempDir dir_;
};

// In a forked child: become the user `uid` of group `gid`, also in the
// groups `more`. Empty when that worked, else why not.
std::string BecomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& more = {}) {
  if (::setgroups(more.size(), more.data()) != 0) return std::string("setgroups: ") + std::strerror(errno);
  if (::setresgid(gid, gid, gid) != 0) return std::string("setresgid: ") + std::strerror(errno);
  if (::setresuid(uid, uid, uid) != 0) return std::string("setresuid: ") + std::strerror(errno);
  return std::string();
}

std::string LinkTarget(const std::string& link) {
  std::error_code ec;
  return std::filesystem::read_symlink(link, ec).string();
}

TEST_F(AtomicFileWriterTest, TheReplacedFilesPermissionsAndOwnerCarryOver) {
  const std::string path = dir_ / "kept.csv";
  WriteWholeFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  ASSERT_TRUE(kdw::ReplaceFileContents(path, "new"));
  EXPECT_EQ(ReadWholeFile(path), "new");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }

  // A new file: the permissions any new file gets.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(kdw::ReplaceFileContents(dir_ / "new.csv", "x"));
  ::umask(mask);
  ASSERT_EQ(::stat((dir_ / "new.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(Entries(), 2);
}

TEST_F(AtomicFileWriterTest, AWriterGivenUpLeavesTheFileAndNothingBeside) {
  const std::string path = dir_ / "kept.csv";
  WriteWholeFile(path, "old");
  {
    kdw::AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.ok());
    EXPECT_EQ(std::filesystem::path(writer.TemporaryPath()).parent_path(), dir_.path());
    EXPECT_TRUE(writer.Write("half a fi"));
    EXPECT_EQ(Entries(), 2);
  }
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(Entries(), 1);
}

// A file the saver may not write is refused as it always was, even in a
// folder where the saver could put a new file under its name.
TEST_F(AtomicFileWriterTest, AFileThatMayNotBeWrittenIsRefused) {
  const std::string path = dir_ / "read-only.csv";
  WriteWholeFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("setuid");
        std::string error;
        return std::string(kdw::ReplaceFileContents(path, "new", &error) ? "saved" : error);
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.output, path + ": Permission denied");
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(Entries(), 1);
}

// A link saves the file at the end of its chain and stays a link, also
// when that file is not made yet; a relative target counts from the folder
// of the link that names it. A chain that never ends is refused.
TEST_F(AtomicFileWriterTest, ASaveFollowsEveryLinkAlsoToAFileNotMadeYet) {
  std::filesystem::create_directories(dir_ / "shared");
  std::filesystem::create_directories(dir_ / "other");
  struct Case {
    std::string saved;                             // the name the save is given
    std::vector<std::pair<std::string, std::string>> links;  // link, its target as written
    std::string file;                              // the file that must hold the bytes
  } cases[] = {
      {dir_ / "meter1.csv", {{dir_ / "meter1.csv", "shared/meter1.csv"}}, dir_ / "shared/meter1.csv"},
      {dir_ / "abs.csv", {{dir_ / "abs.csv", dir_ / "shared/abs.csv"}}, dir_ / "shared/abs.csv"},
      // a -> other/b (relative to a's folder), b -> ../shared/c (relative to b's folder)
      {dir_ / "a.csv",
       {{dir_ / "a.csv", "other/b.csv"}, {dir_ / "other/b.csv", "../shared/c.csv"}},
       dir_ / "shared/c.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    for (const auto& [link, target] : c.links) ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_FALSE(std::filesystem::exists(c.file));
    std::string error;
    ASSERT_TRUE(kdw::ReplaceFileContents(c.saved, "first", &error)) << error;
    EXPECT_EQ(ReadWholeFile(c.file), "first");
    ASSERT_TRUE(kdw::ReplaceFileContents(c.saved, "second", &error)) << error;
    EXPECT_EQ(ReadWholeFile(c.file), "second");
    for (const auto& [link, target] : c.links) EXPECT_EQ(LinkTarget(link), target);
  }
  EXPECT_EQ(Names(dir_ / "shared"), (std::set<std::string>{"meter1.csv", "abs.csv", "c.csv"}));

  ASSERT_EQ(::symlink("loop2", (dir_ / "loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", (dir_ / "loop2").c_str()), 0);
  std::string error;
  EXPECT_FALSE(kdw::ReplaceFileContents(dir_ / "loop1", "x", &error));
  EXPECT_EQ(error, dir_ / "loop1: " + std::strerror(ELOOP));
  EXPECT_EQ(LinkTarget(dir_ / "loop1"), "loop2");
}

// A saver who is not the file's owner, but is in its group, cannot give the
// new file the owner; it keeps the group, so the others of the group may
// still write it.
TEST_F(AtomicFileWriterTest, ANonOwnersSaveKeepsTheGroup) {
  const std::string path = dir_ / "shared.csv";
  WriteWholeFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  struct stat st;
  if (::geteuid() == 0) {
    // File 65534:100, the saver 1234:1234 also in group 100.
    ASSERT_EQ(::chown(path.c_str(), 65534, 100), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    const kdw::test::ChildRun run = kdw::test::RunInChild(
        [&] {
          if (std::string why = BecomeUser(1234, 1234, {100}); !why.empty()) return why;
          std::string error;
          return std::string(kdw::ReplaceFileContents(path, "new", &error) ? "saved" : error);
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.output, "saved");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);  // not the saver's to give away
    EXPECT_EQ(st.st_gid, 100u);
  } else {
    // Not root: the file in one of the saver's other groups, and the fault
    // seam refuses the owner and group together as the system refuses them
    // to someone who is not the owner.
    std::vector<gid_t> groups(size_t(::getgroups(0, nullptr)));
    groups.resize(size_t(::getgroups(int(groups.size()), groups.data())));
    gid_t other = ::getegid();
    for (gid_t g : groups)
      if (g != ::getegid()) other = g;
    if (other == ::getegid()) GTEST_SKIP() << "the test user is in no second group";
    ASSERT_EQ(::chown(path.c_str(), uid_t(-1), other), 0);
    kdw::SetAtomicWriteFault([](kdw::AtomicWriteStep s) { return s == kdw::AtomicWriteStep::Owner ? EPERM : 0; });
    ASSERT_TRUE(kdw::ReplaceFileContents(path, "new"));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, other);
  }
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(Entries(), 1);
}

// Runs `work` as a user other than the folder's owner (root's tests), in a
// child, or as it is with the fault seam making the folder refuse the
// temporary file (everyone else's). Its result, or why it could not run.
std::string InFolderThatTakesNoNewFile(const std::string& folder, const std::function<std::string()>& work,
                                       int reserveFault = 0) {
  if (::geteuid() != 0) {
    kdw::SetAtomicWriteFault([reserveFault](kdw::AtomicWriteStep s) {
      return s == kdw::AtomicWriteStep::MakeTemporary ? EACCES
             : s == kdw::AtomicWriteStep::Reserve     ? reserveFault
                                                      : 0;
    });
    std::string out = work();
    kdw::SetAtomicWriteFault({});
    return out;
  }
  if (::chmod(folder.c_str(), 0555) != 0) return "chmod";
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&] {
        if (std::string why = BecomeUser(65534, 65534); !why.empty()) return why;
        return work();
      },
      std::chrono::seconds(20));
  ::chmod(folder.c_str(), 0755);
  return run.finished ? run.output : "the child did not finish";
}

// A file the saver may write, in a folder that takes no new file of theirs,
// is written in place: same file (inode, owner), new bytes, cut to their
// length. A new file there is refused with the folder named.
TEST_F(AtomicFileWriterTest, AFolderThatTakesNoNewFileSeesItsFileWrittenInPlace) {
  const std::string folder = dir_ / "shared";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string path = folder + "/list.ini";
  WriteWholeFile(path, std::string(5000, 'o'));
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  struct stat before, after;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  const std::string out = InFolderThatTakesNoNewFile(folder, [&] {
    std::string result, error;
    for (const std::string& bytes : {std::string(9000, 'n'), std::string("short")}) {
      result += kdw::ReplaceFileContents(path, bytes, &error) ? "saved;" : error + ";";
    }
    kdw::AtomicFileWriter fresh(folder + "/new.ini");
    result += fresh.ok() ? std::string("made") : fresh.error();
    return result;
  });
  EXPECT_EQ(out, "saved;saved;" + folder + "/new.ini: the folder " + folder + "/ takes no new file (" +
                     std::strerror(EACCES) + ")");
  EXPECT_EQ(ReadWholeFile(path), "short");
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(Names(folder), std::set<std::string>{"list.ini"});

  // A folder that lets the saver make files but not take another's name
  // (the sticky bit): written in place too.
  kdw::SetAtomicWriteFault([](kdw::AtomicWriteStep s) { return s == kdw::AtomicWriteStep::Rename ? EPERM : 0; });
  EXPECT_TRUE(kdw::ReplaceFileContents(path, "sticky"));
  kdw::SetAtomicWriteFault({});
  EXPECT_EQ(ReadWholeFile(path), "sticky");
  EXPECT_EQ(Names(folder), std::set<std::string>{"list.ini"});
}

// On a full disk a save in place is refused before a byte is overwritten:
// the message names the folder, the file and why, and the file is as it
// was. Root's test fills a small file system of its own; elsewhere the
// fault seam refuses the room.
TEST_F(AtomicFileWriterTest, AFullDiskRefusesASaveInPlaceWhole) {
  const std::string folder = dir_ / "disk";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string path = folder + "/list.ini";
  const std::string old(4000, 'o');
  const bool root = ::geteuid() == 0;
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&]() -> std::string {
        if (root) {
          // A 64 KB file system of its own, seen by this child only, filled up.
          if (::unshare(CLONE_NEWNS) != 0) return "unshare";
          if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "private";
          if (::mount("kdw-test", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return "mount";
        }
        WriteWholeFile(path, old);
        if (::chmod(path.c_str(), 0666) != 0) return "chmod";
        if (root) {
          const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
          const std::string block(4096, 'f');
          while (::write(filler, block.data(), block.size()) > 0) {
          }
          ::close(filler);
        }
        const std::string out = InFolderThatTakesNoNewFile(
            folder,
            [&] {
              std::string error;
              return kdw::ReplaceFileContents(path, std::string(40000, 'n'), &error) ? std::string("saved") : error;
            },
            ENOSPC);
        return out + "|" + (ReadWholeFile(path) == old ? "kept" : "changed");
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(run.finished);
  if (root && (run.output == "unshare" || run.output == "private" || run.output == "mount"))
    GTEST_SKIP() << "no file system of its own: " << run.output;
  EXPECT_EQ(run.output, path + ": the folder " + folder + "/ takes no new file (" + std::strerror(EACCES) +
                            "), and the file has no room for the new contents: " + std::strerror(ENOSPC) + "|kept");
}

// A temporary file left beside a file by a save that was killed goes at the
// next save of that file; only names of exactly that form, for that file,
// that no save under way holds.
TEST_F(AtomicFileWriterTest, AKilledSavesLeftoverGoesAtTheNextSave) {
  const std::string path = dir_ / "list.ini";
  WriteWholeFile(path, "old");
  const std::vector<std::string> leftovers = {".list.ini.0123abcd", ".list.ini.fffff000"};
  const std::vector<std::string> others = {
      ".list.ini.0123ABCD",  ".list.ini.0123abc", ".list.ini.0123abcde", ".list.ini.0123abcd.tmp",
      ".other.ini.0123abcd", "list.ini.0123abcd", ".list.ini.0123abcg",  ".list.ini.locked00",
  };
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  for (const std::vector<std::string>* names : {&leftovers, &others}) {
    for (const std::string& name : *names) {
      WriteWholeFile(dir_ / name, "left");
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / name).c_str(), old, 0), 0);
    }
  }
  // A save under way elsewhere holds its file; a fresh one may be filled by name.
  ASSERT_EQ(::rename((dir_ / ".list.ini.locked00").c_str(), (dir_ / ".list.ini.10cced00").c_str()), 0);
  const int held = ::open((dir_ / ".list.ini.10cced00").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  WriteWholeFile(dir_ / ".list.ini.00000fe5", "fresh");
  std::filesystem::create_directory(dir_ / ".list.ini.00d1d100");
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / ".list.ini.00d1d100").c_str(), old, 0), 0);

  std::set<std::string> expected = Names(dir_.path());
  for (const std::string& name : leftovers) expected.erase(name);
  ASSERT_TRUE(kdw::ReplaceFileContents(path, "new"));
  ::close(held);
  EXPECT_EQ(Names(dir_.path()), expected);
  EXPECT_EQ(ReadWholeFile(path), "new");
}

}  // namespace
