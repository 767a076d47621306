// Saving a file over an earlier one: the earlier file's permissions and owner
// carry over, a file the saver may not write is refused, a writer given up
// leaves nothing behind, links are followed (but not one another user
// planted in a shared folder), a file the new one could not be all of, and
// one in a folder that takes no new file, is written in place, and what a
// killed save leaves goes (and is told when it wrote in place).
#include "platform/atomic_file_writer.h"
#include "platform/file_copy.h"
#include "platform/line_append.h"
#include "platform/link_rule.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "tests/support/bounded_child.h"
#include "tests/support/link_swapper.h"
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

// A saver who is not the file's owner, but is in its group, cannot give a
// new file the owner: the file is written in place and keeps its owner and
// group, so the owner and the others of the group may still write it.
TEST_F(AtomicFileWriterTest, ANonOwnersSaveKeepsTheOwnerAndGroup) {
  const std::string path = dir_ / "shared.csv";
  WriteWholeFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  struct stat st, before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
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
    EXPECT_EQ(st.st_uid, 65534u);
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
  EXPECT_EQ(st.st_ino, before.st_ino);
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
                            "), and the file has no room for the new contents: " + std::strerror(ENOSPC) +
                            "\nThe file that was there is kept as it was.|kept");
}

// A temporary file left beside a file by a save that was killed goes at the
// next save in its folder of a file of its kind (a report after another
// report), and so does the zip library's own temporary file beside it (a
// report killed while its workbook was written); only names of exactly
// those forms, with the program's mark, for files of that kind, that no
// save under way holds. The operator's own hidden files stay, however like
// a leftover they look (a dated backup, eight hex digits).
TEST_F(AtomicFileWriterTest, AKilledSavesLeftoverGoesAtTheNextSave) {
  const std::string path = dir_ / "list.ini";
  WriteWholeFile(path, "old");
  const std::vector<std::string> leftovers = {
      ".list.ini.kdw-save-0123abcd", ".list.ini.kdw-save-fffff000", ".list.ini.kdw-save-0123abcd.z9xibv",
      ".list.ini.kdw-save-fffff000.A1b2C3", ".list.ini.kdw-save-00c0ffee.000000",
      // Another file of the kind, the extension in capitals too.
      ".other.ini.kdw-save-0123abcd", ".other.ini.kdw-save-0123abcd.z9xibv", ".B.INI.kdw-save-00c0ffee",
      ".save.ini.kdw-save-12345678"};
  const std::vector<std::string> others = {
      // The operator's: dated or numbered hidden copies.
      ".budget.ini.20251201", ".notes.ini.deadbeef", ".x.ini.deadbeef.abc123", ".list.ini.0123abcd",
      ".list.ini.0123abcd.z9xibv", ".B.INI.00c0ffee",
      // Near the program's names but not of them.
      ".list.ini.kdw-save-0123ABCD", ".list.ini.kdw-save-0123abc", ".list.ini.kdw-save-0123abcde",
      ".list.ini.kdw-save-0123abcd.tmp", "list.ini.kdw-save-0123abcd", ".list.ini.kdw-save-0123abcg",
      ".list.ini.kdw-save-locked00", ".list.ini.kdw-save-0123abcd.z9xib", ".list.ini.kdw-save-0123abcd.z9x-bv",
      ".list.ini.kdw-save-0123abcd.z9xibvw", ".list.ini.kdw-save-0123abcd_z9xibv",
      ".list.ini.kdw-save-0123abcg.z9xibv", ".list.ini.kdw-save-0123abcd.00c0ffee", ".list.ini.kdw-sav-0123abcd",
      ".list.ini.kdw_save-0123abcd", ".list.ini-kdw-save-0123abcd", ".list.ini.KDW-SAVE-0123abcd",
      ".list.ini.xkdw-save-0123abcd", ".kdw-save-0123abcd", "..kdw-save-0123abcd",
      // Files of other kinds: another program's may be named so.
      ".other.txt.kdw-save-0123abcd", ".other.txt.kdw-save-0123abcd.z9xibv", ".ini.kdw-save-0123abcd",
      ".list.kdw-save-0123abcd",
      // The zip library's files of the saves under way below.
      ".list.ini.kdw-save-10cced00.q1w2e3", ".other.ini.kdw-save-10cced01.q1w2e3",
  };
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  for (const std::vector<std::string>* names : {&leftovers, &others}) {
    for (const std::string& name : *names) {
      WriteWholeFile(dir_ / name, "left");
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / name).c_str(), old, 0), 0);
    }
  }
  // Saves under way elsewhere hold their files; a fresh one may be filled by name.
  std::vector<int> held;
  for (const char* name : {".list.ini.kdw-save-10cced00", ".other.ini.kdw-save-10cced01"}) {
    WriteWholeFile(dir_ / name, "under way");
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / name).c_str(), old, 0), 0);
    held.push_back(::open((dir_ / name).c_str(), O_RDONLY));
    ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
  }
  WriteWholeFile(dir_ / ".list.ini.kdw-save-00000fe5", "fresh");
  std::filesystem::create_directory(dir_ / ".list.ini.kdw-save-00d1d100");
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / ".list.ini.kdw-save-00d1d100").c_str(), old, 0), 0);

  std::set<std::string> expected = Names(dir_.path());
  for (const std::string& name : leftovers) expected.erase(name);
  ASSERT_TRUE(kdw::ReplaceFileContents(path, "new"));
  for (int fd : held) ::close(fd);
  EXPECT_EQ(Names(dir_.path()), expected);
  EXPECT_EQ(ReadWholeFile(path), "new");
  for (const std::string& name : others) EXPECT_EQ(ReadWholeFile(dir_ / name), "left") << name;
}

// In a shared folder that anyone may write (the sticky bit set), a link is
// followed only when it is the saver's own or the folder owner's: at every
// step of a chain, for a folder on the way too, for a save, for a copy's
// source (a report's template) and for a log that appends. Elsewhere another
// user's link is followed as before. Root's test plants the links as another
// user and saves as a third; the kernel's own guard may be off, as it is
// where these tests run.
TEST_F(AtomicFileWriterTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to be made";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string shared = dir_ / "shared", closed = dir_ / "closed", open = dir_ / "open";
  const std::string home = dir_ / "b";
  const std::vector<std::pair<std::string, mode_t>> folders = {{shared, 01777}, {closed, 01755}, {open, 0777}, {home, 0700}};
  for (const auto& [folder, mode] : folders) {
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
  }
  ASSERT_EQ(::chown(home.c_str(), 1234, 1234), 0);
  const std::string notes = home + "/notes.txt";
  WriteWholeFile(notes, "B's notes");
  ASSERT_EQ(::chown(notes.c_str(), 1234, 1234), 0);
  ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
  auto link = [](const std::string& target, const std::string& at, uid_t owner) {
    return ::symlink(target.c_str(), at.c_str()) == 0 && ::lchown(at.c_str(), owner, owner) == 0;
  };
  // A (65534) plants; B (1234) saves; the folders are root's.
  ASSERT_TRUE(link(notes, shared + "/report.csv", 65534));
  ASSERT_TRUE(link(shared + "/hop.csv", shared + "/chain.csv", 1234));
  ASSERT_TRUE(link(notes, shared + "/hop.csv", 65534));
  ASSERT_TRUE(link(home, shared + "/dir", 65534));
  ASSERT_TRUE(link(home + "/mine.csv", shared + "/mine.csv", 1234));
  ASSERT_TRUE(link(home + "/roots.csv", shared + "/roots.csv", 0));
  ASSERT_TRUE(link(home + "/closed.csv", closed + "/a.csv", 65534));
  ASSERT_TRUE(link(home + "/open.csv", open + "/a.csv", 65534));

  const std::vector<std::string> saved = {shared + "/report.csv", shared + "/chain.csv", shared + "/dir/notes.txt",
                                          shared + "/mine.csv",   shared + "/roots.csv", closed + "/a.csv",
                                          open + "/a.csv"};
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&] {
        if (std::string why = BecomeUser(1234, 1234); !why.empty()) return why;
        std::string out;
        for (const std::string& path : saved) {
          std::string error;
          out += (kdw::ReplaceFileContents(path, "settings", &error) ? std::string("saved") : error) + "\x1e";
        }
        // The report's template is read through the same rule.
        std::string copyError;
        out += (kdw::CopyFileReplacing(shared + "/report.csv", home + "/copy.csv", &copyError) ? std::string("copied")
                                                                                               : copyError) +
               "\x1e";
        const kdw::AppendOutcome log = kdw::AppendWholeLines(shared + "/report.csv", "line\r\n");
        return out + (log.written ? std::string("appended") : log.why);
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(run.finished);
  std::vector<std::string> got;
  for (size_t at = 0;;) {
    const size_t end = run.output.find('\x1e', at);
    got.push_back(run.output.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ASSERT_EQ(got.size(), saved.size() + 2) << run.output;
  auto refused = [&](const std::string& name, const std::string& planted) {
    return name + ": the link " + planted + " is not followed: it belongs to user 65534";
  };
  EXPECT_EQ(got[0].rfind(refused(saved[0], shared + "/report.csv"), 0), 0u) << got[0];
  EXPECT_EQ(got[1].rfind(refused(saved[1], shared + "/hop.csv"), 0), 0u) << got[1];
  EXPECT_EQ(got[2].rfind(refused(saved[2], shared + "/dir"), 0), 0u) << got[2];
  EXPECT_NE(got[0].find("in the shared folder " + shared), std::string::npos) << got[0];
  for (size_t i = 3; i < saved.size(); ++i) EXPECT_EQ(got[i], "saved") << saved[i];
  EXPECT_EQ(got[saved.size()].rfind(refused(shared + "/report.csv", shared + "/report.csv"), 0), 0u) << got[saved.size()];
  EXPECT_EQ(got.back().rfind("the link " + shared + "/report.csv is not followed", 0), 0u) << got.back();

  EXPECT_EQ(ReadWholeFile(notes), "B's notes");
  for (const char* name : {"mine.csv", "roots.csv", "closed.csv", "open.csv"})
    EXPECT_EQ(ReadWholeFile(home + "/" + name), "settings") << name;
  EXPECT_FALSE(std::filesystem::exists(home + "/copy.csv"));
  EXPECT_EQ(LinkTarget(shared + "/report.csv"), notes);
  EXPECT_EQ(Names(shared), (std::set<std::string>{"report.csv", "chain.csv", "hop.csv", "dir", "mine.csv", "roots.csv"}));
}

// The rule holds also for a link that comes between the look and the open:
// another user keeps swapping, under the name, a plain file of his own with
// a link to the saver's private file, or to a file not made yet. Every
// append (the traffic log) and every copy of a template reaches his plain
// file or is refused; none reaches the private file, none makes the missing
// one.
TEST_F(AtomicFileWriterTest, ALinkSwappedInAfterTheLookIsNotFollowedEither) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to be made";
  if (kdw::test::SystemGuardsLinks())
    GTEST_SKIP() << "fs.protected_symlinks is on: the system refuses his link whatever the program does "
                    "(ALinkPutUnderTheNameAfterTheWalkIsJudgedByTheRule covers the program)";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string shared = dir_ / "shared", secret = dir_ / "secret.txt", missing = dir_ / "missing.txt";
  ASSERT_TRUE(std::filesystem::create_directory(shared));
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  WriteWholeFile(secret, "secret\r\n");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  // What a refusal may say: the link; that the name kept changing; or the
  // system's own refusal to make a file where another user's link stands in
  // a shared folder (the link gone again when looked at).
  auto refusal = [](const std::string& why, const std::string& name) {
    return why.find("the link " + name + " is not followed") != std::string::npos ||
           why.find(std::strerror(ELOOP)) != std::string::npos || why.find(std::strerror(EACCES)) != std::string::npos;
  };
  for (const std::string& target : {secret, missing}) {
    SCOPED_TRACE(target);
    {
      const std::string log = shared + "/01_Log_2026-12-13.txt";
      kdw::test::LinkSwapper other(log, target);
      ASSERT_TRUE(other.ready()) << other.error();
      for (int i = 0; i < 3000; ++i) {
        const kdw::AppendOutcome outcome = kdw::AppendWholeLines(log, "line\r\n");
        if (!outcome.written) {
          EXPECT_TRUE(refusal(outcome.why, log)) << outcome.why;
        }
      }
    }
    {
      const std::string from = shared + "/template.xlsx", to = dir_ / "report.xlsx";
      kdw::test::LinkSwapper other(from, target, "template");
      ASSERT_TRUE(other.ready()) << other.error();
      for (int i = 0; i < 300; ++i) {
        std::string error;
        if (kdw::CopyFileReplacing(from, to, &error)) {
          EXPECT_EQ(ReadWholeFile(to), "template");
        } else {
          EXPECT_TRUE(refusal(error, from)) << error;
        }
      }
    }
    EXPECT_EQ(ReadWholeFile(secret), "secret\r\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
    for (const auto& e : std::filesystem::directory_iterator(shared)) std::filesystem::remove(e.path());
  }
}

// A link put under the name after the walk looked at it (the test's hook
// plants it at that moment) is looked at in turn: another user's is refused,
// the saver's own is followed; for a log that appends and for a copy's
// source. The saver's own link would be followed by the system with its
// guard on or off, so only the program's look stops it.
TEST_F(AtomicFileWriterTest, ALinkPutUnderTheNameAfterTheWalkIsJudgedByTheRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to be made";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string shared = dir_ / "shared", mine = dir_ / "mine.txt";
  ASSERT_TRUE(std::filesystem::create_directory(shared));
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string log = shared + "/log.txt";
  for (const uid_t owner : {uid_t(65534), ::geteuid()}) {
    SCOPED_TRACE(owner);
    std::filesystem::remove(log);
    int planted = 0;
    kdw::SetLinkRuleOpenHook([&](int folder, const std::string& name) {
      if (planted++ == 0) {
        EXPECT_TRUE(::symlinkat(mine.c_str(), folder, name.c_str()) == 0 &&
                    ::fchownat(folder, name.c_str(), owner, owner, AT_SYMLINK_NOFOLLOW) == 0);
      }
    });
    const kdw::AppendOutcome outcome = kdw::AppendWholeLines(log, "line\r\n");
    kdw::SetLinkRuleOpenHook({});
    // The open met the link and the walk looked again: it stopped at the
    // refused link, or followed the own one to its end.
    EXPECT_EQ(planted, owner == ::geteuid() ? 2 : 1);
    if (owner == ::geteuid()) {
      EXPECT_TRUE(outcome.written) << outcome.why;
      EXPECT_EQ(ReadWholeFile(mine), "line\r\n");
    } else {
      EXPECT_FALSE(outcome.written);
      EXPECT_EQ(outcome.why.rfind("the link " + log + " is not followed: it belongs to user 65534", 0), 0u)
          << outcome.why;
      EXPECT_FALSE(std::filesystem::exists(mine));
    }
  }
  // The same for the source of a copy (a report's template) put under its
  // name in place of the template that was looked at.
  const std::string from = shared + "/template.xlsx", to = dir_ / "report.xlsx", other = dir_ / "other.xlsx";
  WriteWholeFile(other, "other");
  for (const uid_t owner : {uid_t(65534), ::geteuid()}) {
    SCOPED_TRACE(owner);
    WriteWholeFile(from, "template");
    std::filesystem::remove(to);
    // The names the source's opens met, the template's first.
    std::vector<std::string> opened;
    kdw::SetLinkRuleOpenHook([&](int folder, const std::string& name) {
      if (name != "template.xlsx" && name != "other.xlsx") return;
      opened.push_back(name);
      if (opened.size() > 1) return;
      EXPECT_TRUE(::symlinkat(other.c_str(), folder, "swap") == 0 &&
                  ::fchownat(folder, "swap", owner, owner, AT_SYMLINK_NOFOLLOW) == 0 &&
                  ::renameat(folder, "swap", folder, name.c_str()) == 0);
    });
    std::string error;
    const bool copied = kdw::CopyFileReplacing(from, to, &error);
    kdw::SetLinkRuleOpenHook({});
    const std::vector<std::string> expected =
        owner == ::geteuid() ? std::vector<std::string>{"template.xlsx", "other.xlsx"}
                             : std::vector<std::string>{"template.xlsx"};
    EXPECT_EQ(opened, expected);
    if (owner == ::geteuid()) {
      EXPECT_TRUE(copied) << error;
      EXPECT_EQ(ReadWholeFile(to), "other");
    } else {
      EXPECT_FALSE(copied);
      EXPECT_NE(error.find("the link " + from + " is not followed: it belongs to user 65534"), std::string::npos)
          << error;
      EXPECT_FALSE(std::filesystem::exists(to));
    }
    std::filesystem::remove(from);
  }
}

// The access list of a file, in the form the system stores it, from entries
// of (tag, permissions, id).
std::string AccessList(const std::vector<std::tuple<uint16_t, uint16_t, uint32_t>>& entries) {
  std::string bytes;
  auto put = [&bytes](uint32_t v, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(char((v >> (8 * i)) & 0xFF));
  };
  put(2, 4);  // version
  for (const auto& [tag, perm, id] : entries) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return bytes;
}

std::string Attribute(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, size_t(n));
}

// A save keeps what was set up around the file: its owner, group,
// permissions, access list, other extended attributes and other names. A new
// file takes the name only when it can be all of that (copied to it);
// otherwise the file is written in place. Root's test saves as a real second
// user; elsewhere only the saver's own files are set up.
TEST_F(AtomicFileWriterTest, ASaveKeepsWhatWasSetUpAroundTheFile) {
  const bool root = ::geteuid() == 0;
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  constexpr uint32_t kAnyone = 0xFFFFFFFF;
  const uid_t me = root ? 1234 : ::geteuid();
  const gid_t myGroup = root ? 1234 : ::getegid();
  // u::rw, u:<me>:rw, u:1235:rw, g::rw, m::rw, o::- (a file of mode 0660).
  const std::string sharedList = AccessList(
      {{0x01, 6, kAnyone}, {0x02, 6, me}, {0x02, 6, 1235}, {0x04, 6, kAnyone}, {0x10, 6, kAnyone}, {0x20, 0, kAnyone}});
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    std::string acl;       // empty: none
    std::string note;      // user.note, empty: none
    bool secondName;       // a hard link beside it
    bool inPlace;          // the file is written in place (same inode)
    bool needsRoot;
  } cases[] = {
      // Its owner's file in a group its owner is not in (G3).
      {"g3.ini", me, 100, 0660, "", "", false, true, true},
      // Another user's file the saver may write through its access list (G5).
      {"g5.ini", 65534, 65534, 0660, sharedList, "", false, true, true},
      // The saver's own file with an access list and a note: a new file takes it all.
      {"own.ini", me, myGroup, 0660, sharedList, "kept", false, false, false},
      // A file with a second name (H1).
      {"h1.ini", me, myGroup, 0644, "", "", true, true, false},
  };
  struct Before {
    ino_t ino;
    std::string acl;
  };
  std::vector<Before> before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / c.name;
    WriteWholeFile(path, "old");
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (!c.acl.empty() && ::setxattr(path.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0)
      GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    if (!c.note.empty() && ::setxattr(path.c_str(), "user.note", c.note.data(), c.note.size(), 0) != 0)
      GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
    if (c.secondName) {
      ASSERT_EQ(::link(path.c_str(), (dir_ / "backup.ini").c_str()), 0);
    }
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    before.push_back({st.st_ino, Attribute(path, "system.posix_acl_access")});
  }
  auto saveAll = [&] {
    std::string out;
    for (const Case& c : cases) {
      if (c.needsRoot && !root) continue;
      std::string error;
      out += kdw::ReplaceFileContents(dir_ / c.name, "new", &error) ? "" : error + ";";
    }
    return out;
  };
  if (root) {
    const kdw::test::ChildRun run = kdw::test::RunInChild(
        [&] {
          if (std::string why = BecomeUser(1234, 1234); !why.empty()) return why;
          return saveAll();
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output, "");
  } else {
    EXPECT_EQ(saveAll(), "");
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (c.needsRoot && !root) continue;
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / c.name;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), before[i].acl);
    EXPECT_EQ(Attribute(path, "user.note"), c.note.empty() ? "(none)" : c.note);
    EXPECT_EQ(st.st_ino == before[i].ino, c.inPlace);
    if (c.secondName) {
      EXPECT_EQ(st.st_nlink, 2u);
      EXPECT_EQ(ReadWholeFile(dir_ / "backup.ini"), "new");
    }
  }
  // Nothing left beside them.
  std::set<std::string> names = {"backup.ini"};
  for (const Case& c : cases) names.insert(c.name);
  EXPECT_EQ(Names(dir_.path()), names);
}

// A leftover the saver may remove but not read (another user's, private, in
// a folder open to all; or its own without read permission) goes too, once
// it is old and no save under way holds it. Root's test removes them as a
// real second user (root reads everything).
TEST_F(AtomicFileWriterTest, ALeftoverTheSaverMayRemoveButNotReadGoesToo) {
  const bool root = ::geteuid() == 0;
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  const std::string path = dir_ / "list.ini";
  WriteWholeFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  const uid_t other = root ? 65534 : ::geteuid();
  const uid_t saver = root ? 1234 : ::geteuid();
  struct Leftover {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool old, held, goes;
  } leftovers[] = {
      {".list.ini.kdw-save-0000a001", other, 0600, true, false, true},
      {".list.ini.kdw-save-0000a002", saver, 0200, true, false, true},
      {".list.ini.kdw-save-0000a003", saver, 0000, true, false, true},
      {".list.ini.kdw-save-0000a004", other, 0000, true, true, false},   // a save under way holds it
      {".list.ini.kdw-save-0000a005", other, 0000, false, false, false},  // just made
      {".list.ini.0000a006", other, 0600, true, false, false},  // the operator's
  };
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  int held = -1;
  for (const Leftover& l : leftovers) {
    const std::string name = dir_ / l.name;
    WriteWholeFile(name, "left");
    if (l.held) {
      held = ::open(name.c_str(), O_RDONLY);
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    if (root) {
      ASSERT_EQ(::chown(name.c_str(), l.owner, l.owner), 0);
    }
    ASSERT_EQ(::chmod(name.c_str(), l.mode), 0);
    if (l.old) {
      ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), old, 0), 0);
    }
  }
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&] {
        if (root) {
          if (std::string why = BecomeUser(1234, 1234); !why.empty()) return why;
        }
        std::string error;
        return kdw::ReplaceFileContents(path, "new", &error) ? std::string("saved") : error;
      },
      std::chrono::seconds(20));
  ::close(held);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.output, "saved");
  EXPECT_EQ(ReadWholeFile(path), "new");
  std::set<std::string> expected = {"list.ini"};
  for (const Leftover& l : leftovers)
    if (!l.goes) expected.insert(l.name);
  EXPECT_EQ(Names(dir_.path()), expected);
}

// The private folder of saves in place, for one test.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& folder) {
    if (const char* was = std::getenv("TMPDIR")) old_ = was, had_ = true;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (had_)
      ::setenv("TMPDIR", old_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  std::string old_;
  bool had_ = false;
};

// What a save in place gathered, left by a save that was killed, goes at a
// later save: only the saver's own, named as saves name them, old, and held
// by no save under way.
TEST_F(AtomicFileWriterTest, AKilledSavesGatheredCopyGoesAtALaterSave) {
  const std::string tmp = dir_ / "tmp";
  std::filesystem::create_directory(tmp);
  const ScopedTmpdir scope(tmp);
  const bool root = ::geteuid() == 0;
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  struct Copy {
    const char* name;
    bool old, held, mine, goes;
  } copies[] = {
      {"kdw-save-Ab12Cd", true, false, true, true},   {"kdw-save-zz0099", true, false, true, true},
      {"kdw-save-Ef34Gh", false, false, true, false},  // just made
      {"kdw-save-Ij56Kl", true, true, true, false},    // a save under way holds it
      {"kdw-save-Mn78", true, false, true, false},     {"kdw-save-Op90Qr.x", true, false, true, false},
      {"other-Ab12Cd", true, false, true, false},      {"kdw-save-St12Uv", true, false, !root, !root},
  };
  int held = -1;
  for (const Copy& c : copies) {
    const std::string name = tmp + "/" + c.name;
    WriteWholeFile(name, "gathered");
    if (!c.mine) {
      ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    }
    if (c.old) {
      ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), old, 0), 0);
    }
    if (c.held) {
      held = ::open(name.c_str(), O_RDONLY);
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
  }
  ASSERT_TRUE(kdw::ReplaceFileContents(dir_ / "list.ini", "new"));
  ::close(held);
  std::set<std::string> expected;
  for (const Copy& c : copies)
    if (!c.goes) expected.insert(c.name);
  EXPECT_EQ(Names(tmp), expected);
}

// A save killed while it wrote over its file in place is told at the next
// save (and at the program's start), naming the file; once.
TEST_F(AtomicFileWriterTest, ASaveKilledWhileItWroteInPlaceIsToldNext) {
  const std::string tmp = dir_ / "tmp";
  std::filesystem::create_directory(tmp);
  const ScopedTmpdir scope(tmp);
  const std::string path = dir_ / "list.ini";
  WriteWholeFile(path, std::string(3000, 'o'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The folder takes no new file; the save dies at its first write over the file.
    bool reserved = false;
    kdw::SetAtomicWriteFault([&reserved](kdw::AtomicWriteStep s) {
      if (s == kdw::AtomicWriteStep::MakeTemporary) return EACCES;
      if (s == kdw::AtomicWriteStep::Reserve) reserved = true;
      if (s == kdw::AtomicWriteStep::Write && reserved) ::_exit(0);
      return 0;
    });
    kdw::ReplaceFileContents(path, std::string(5000, 'n'));
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was not under way in place";

  // A save that ends is told nothing.
  EXPECT_TRUE(kdw::TakeInterruptedSaveNotices().empty());
  ASSERT_TRUE(kdw::ReplaceFileContents(dir_ / "other.ini", "x"));
  const std::vector<std::string> notices = kdw::TakeInterruptedSaveNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "A save was interrupted while it wrote over the file\n" + path +
                            "\nThe file may hold part of the new contents and part of the earlier ones; save it "
                            "again.");
  kdw::LookForInterruptedSaves();
  ASSERT_TRUE(kdw::ReplaceFileContents(dir_ / "other.ini", "y"));
  EXPECT_TRUE(kdw::TakeInterruptedSaveNotices().empty());
}

}  // namespace
