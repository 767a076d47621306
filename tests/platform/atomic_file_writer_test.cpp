// Saving a file over an earlier one: the earlier file's permissions and owner
// carry over, a file the saver may not write is refused, a writer given up
// leaves nothing behind.
#include "platform/atomic_file_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/bounded_child.h"
#include "tests/support/temp_dir.h"

namespace {

using kdw::test::ReadWholeFile;
using kdw::test::WriteWholeFile;

class AtomicFileWriterTest : public ::testing::Test {
 protected:
  int Entries() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) (void)e, ++n;
    return n;
  }
  kdw::test::TempDir dir_;
};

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

}  // namespace
