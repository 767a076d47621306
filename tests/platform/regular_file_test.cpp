// Opening operator-named files: only regular files, never a wait on a FIFO,
// and reads bounded in size and line length.
#include "platform/regular_file.h"
#include "platform/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/bounded_child.h"
#include "tests/support/temp_dir.h"

namespace {

using kdw::FileRefusal;
using kdw::test::WriteWholeFile;

class RegularFileTest : public ::testing::Test {
 protected:
  kdw::test::TempDir dir_;
};

TEST_F(RegularFileTest, LinesWithinTheBounds) {
  kdw::TextFileLimits limits;
  limits.maxBytes = 64;
  limits.maxLineBytes = 4;
  struct Case {
    const char* text;
    size_t maxLines;
    FileRefusal refusal;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nbb\ncc", 0, FileRefusal::None, {"a", "bb", "cc"}},       // CR LF, LF, no final line end
      {"", 0, FileRefusal::None, {}},
      {"\n\n", 0, FileRefusal::None, {"", ""}},
      {"abcd\r\nabcd", 0, FileRefusal::None, {"abcd", "abcd"}},       // at the bound, its CR not counted
      {"abcde\n", 0, FileRefusal::LineTooLong, {}},
      {"ab\nabcde", 0, FileRefusal::LineTooLong, {}},                  // the last line, without line end
      {"abcd\r\r\n", 0, FileRefusal::LineTooLong, {}},                 // only one CR is a line end
      {"a\nb\nabcdefgh", 2, FileRefusal::None, {"a", "b"}},           // lines past the last kept are not read
      {"abc\nabc\nabc\nabc\nabc\nabc\nabc\nabc\nabc\nabc\nabc\nabc\nabc\nabc\nabc\nabc\n", 1,   // 64 bytes: the bound
       FileRefusal::None, {"abc"}},
      {"0123456789012345678901234567890123456789012345678901234567890123\n", 0, FileRefusal::TooLarge, {}},
  };
  for (const Case& c : cases) {
    WriteWholeFile(dir_ / "f.txt", c.text);
    limits.maxLines = c.maxLines;
    const kdw::TextFileLines got = kdw::ReadRegularTextFile(dir_ / "f.txt", limits);
    EXPECT_EQ(got.refusal, c.refusal) << c.text;
    EXPECT_EQ(got.lines, c.lines) << c.text;
    EXPECT_EQ(got.error.empty(), c.refusal == FileRefusal::None) << c.text;
  }
  const kdw::TextFileLines missing = kdw::ReadRegularTextFile(dir_ / "none.txt", limits);
  EXPECT_EQ(missing.refusal, FileRefusal::Missing);
  EXPECT_EQ(missing.error, dir_ / "none.txt" + ": no such file");
}

// What is not a regular file is refused at once, for reading and for
// saving, and nothing under the name changes. Each open runs in a child
// under a time limit, so an open that waits on the FIFO fails the test
// instead of hanging it.
TEST_F(RegularFileTest, WhatIsNotARegularFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir_ / "zero").c_str()), 0);
  ASSERT_EQ(::mkdir((dir_ / "folder").c_str(), 0777), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"fifo", "a FIFO (named pipe)"}, {"zero", "a device"}, {"folder", "a folder"}};
  for (const auto& [name, kind] : cases) {
    const std::string path = dir_ / name;
    kdw::test::ChildRun run = kdw::test::RunInChild(
        [&, kind = kind] {
          std::string out;
          kdw::FileRefusal why = FileRefusal::None;
          std::string error;
          out += kdw::OpenRegularFileForRead(path, &why, &error) < 0 && why == FileRefusal::NotRegular &&
                         error == path + ": not a regular file but " + kind
                     ? "read refused;"
                     : "read: " + error + ";";
          error.clear();
          const kdw::AtomicFileWriter writer(path);
          out += !writer.ok() && !writer.error().empty() ? "write refused" : "write opened";
          return out;
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(run.finished) << name << ": the open did not return";
    EXPECT_EQ(run.output, "read refused;write refused") << name;
  }
  struct stat st;
  ASSERT_EQ(::lstat((dir_ / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat((dir_ / "zero").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A FIFO that has a reader is refused for writing just the same.
  const int reader = ::open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(kdw::AtomicFileWriter(dir_ / "fifo").ok());
  ::close(reader);
}

}  // namespace
