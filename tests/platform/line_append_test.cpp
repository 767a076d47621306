// Appending lines that stay whole: a file left mid-line gets its line ended,
// an append cut short takes its piece back, and what is not a regular file is
// refused without waiting.
#include "platform/line_append.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/bounded_child.h"
#include "tests/support/temp_dir.h"

namespace {

using kdw::AppendWholeLines;
using kdw::test::ReadWholeFile;
using kdw::test::WriteWholeFile;

class LineAppendTest : public ::testing::Test {
 protected:
  kdw::test::TempDir dir_;
  const std::string path_ = dir_ / "log.txt";
};

TEST_F(LineAppendTest, TheNewLinesStartOnALineOfTheirOwn) {
  struct Case {
    const char* before;  // nullptr: no file yet
    const char* after;
  };
  const Case cases[] = {
      {nullptr, "new\r\n"},
      {"", "new\r\n"},
      {"old\r\n", "old\r\nnew\r\n"},
      {"old\n", "old\nnew\r\n"},
      {"old\r\nhalf a li", "old\r\nhalf a li\r\nnew\r\n"},
      {"old\r", "old\r\r\nnew\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path_);
    if (c.before) WriteWholeFile(path_, c.before);
    const kdw::AppendOutcome outcome = AppendWholeLines(path_, "new\r\n");
    EXPECT_TRUE(outcome.written) << (c.before ? c.before : "(none)") << ": " << outcome.why;
    EXPECT_EQ(ReadWholeFile(path_), c.after) << (c.before ? c.before : "(none)");
  }
}

// A real full disk in the middle of the lines: the process may make the file
// only 10 bytes larger, so ::write stops part way and then fails.
TEST_F(LineAppendTest, AnAppendCutShortTakesItsPieceBack) {
  WriteWholeFile(path_, "old\r\n");
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 5 + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const kdw::AppendOutcome cut = AppendWholeLines(path_, "12:34:56 - first\r\n12:34:56 - second\r\n");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(cut.written);
  EXPECT_EQ(cut.error, EFBIG);
  EXPECT_EQ(cut.why, std::strerror(EFBIG));
  EXPECT_EQ(ReadWholeFile(path_), "old\r\n");
  ASSERT_TRUE(AppendWholeLines(path_, "next\r\n").written);
  EXPECT_EQ(ReadWholeFile(path_), "old\r\nnext\r\n");
}

// Another writer added to the file between the piece and the failure: its
// bytes are never cut away; the next append ends the line they left.
TEST_F(LineAppendTest, APieceIsKeptWhenAnotherWriterAddedBehindIt) {
  WriteWholeFile(path_, "old\r\n");
  int calls = 0;
  const kdw::AppendOutcome cut = AppendWholeLines(path_, "mine\r\n", [&](int fd, const void* data, size_t size) -> ssize_t {
    if (++calls == 1) return ::write(fd, data, std::min<size_t>(size, 2));
    const std::string other = "other";
    if (::write(fd, other.data(), other.size()) != ssize_t(other.size())) return -2;
    errno = ENOSPC;
    return -1;
  });
  EXPECT_FALSE(cut.written);
  EXPECT_EQ(cut.error, ENOSPC);
  EXPECT_EQ(ReadWholeFile(path_), "old\r\nmiother");
  ASSERT_TRUE(AppendWholeLines(path_, "next\r\n").written);
  EXPECT_EQ(ReadWholeFile(path_), "old\r\nmiother\r\nnext\r\n");
}

// A file the writer may write but not read (an operator's write-only log):
// the lines go in; its end cannot be looked at, so nothing is put before them.
TEST_F(LineAppendTest, AFileThatCannotBeReadIsStillAppendedTo) {
  WriteWholeFile(path_, "old\r\n");
  ASSERT_EQ(::chmod(path_.c_str(), 0222), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&] {
        // Root may read anything: the append runs as nobody where it can.
        if (::geteuid() == 0 && ::setuid(65534) != 0) return std::string("setuid failed");
        const kdw::AppendOutcome outcome = AppendWholeLines(path_, "new\r\n");
        return outcome.written ? std::string("written") : outcome.why;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.output, "written");
  EXPECT_EQ(ReadWholeFile(path_), "old\r\nnew\r\n");
}

// Under the name: a FIFO (no reader), a link to a device, a folder. Each is
// refused and stays as it was; the appends run in a child under a generous
// limit, so one that waits on the FIFO fails the test instead of hanging it.
TEST_F(LineAppendTest, WhatIsNotARegularFileIsRefusedAtOnce) {
  const std::string fifo = dir_ / "fifo.txt", device = dir_ / "device.txt", folder = dir_ / "folder.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&] {
        std::string out;
        for (const std::string& p : {fifo, device, folder}) {
          const kdw::AppendOutcome outcome = AppendWholeLines(p, "line\r\n");
          out += (outcome.written ? "written" : "refused: " + outcome.why) + "\n";
        }
        return out;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(run.finished) << "an append did not return";
  EXPECT_EQ(run.output,
            "refused: not a regular file but a FIFO (named pipe)\n"
            "refused: not a regular file but a device\n"
            "refused: " + std::string(std::strerror(EISDIR)) + "\n");
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(LineAppendTest, AMissingFolderIsReportedAsSuch) {
  const kdw::AppendOutcome outcome = AppendWholeLines(dir_ / "gone/log.txt", "line\r\n");
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(outcome.error, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gone"));
}

}  // namespace
