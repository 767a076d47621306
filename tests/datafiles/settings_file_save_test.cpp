// Saving the relay setting file and the meter settings CSV files: a save that
// succeeds gives the bytes these writers always gave; a save that fails at any
// step leaves the earlier file as it was and nothing beside it; a save of
// settings never read from the device is refused before anything is written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/meter_settings_csv.h"
#include "datafiles/motor_setting_file.h"
#include "datafiles/settings_csv_commands.h"
#include "datafiles/settings_staging.h"
#include "platform/atomic_file_writer.h"
#include "tests/datafiles/test_util.h"
#include "tests/support/bounded_child.h"
#include "tests/support/save_neighbours.h"

namespace {

using kdwtest::ReadFile;
using kdwtest::TempDir;
using kdwtest::WriteFile;

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A register image with a different word in every register the writers read
// (settings texts, numbers, 32-bit values and floats alike).
void FillImage(RegisterImage& image) {
  uint32_t x = 12345;
  for (int reg = 0; reg < 60000; ++reg) {
    x = x * 1103515245u + 12345u;
    image.Set(reg, uint16_t(x >> 16));
  }
}

struct Writer {
  const char* name;
  std::function<bool(const std::string&)> write;
  const char* failureText;
  // The sample file as these writers write it (its size and the FNV-1a
  // digest of its bytes): the meters' as they have always been written, the
  // relay's with every float's decimals.
  size_t size;
  uint64_t digest;
  std::vector<std::pair<int, int>> blocks;   // the registers the file takes: first, count
  const char* readFirst;
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"relay setting file", [](const std::string& p) { return WriteMotorSettingFileTo(p, 1); },
       "Create a file fails.!", 4323, 0x74af39f398bc889cull, {{69, 45}, {114, 18}, {264, 154}},
       kdw::kReadFirstRelayMessage},
      {"7460 settings CSV", [](const std::string& p) { return WriteSettingsCsv7460(p, 1, false); },
       "Create a file fails", 9667, 0xdf8764b04c30ca5cull, {{20120, 120}, {20240, 1080}}, kdw::kReadFirstMessage},
      {"7240 settings CSV", [](const std::string& p) { return WriteSettingsCsv7240(p, 1); },
       "Create a file fails", 12086, 0xb3e4e587716db9d0ull, {{10000, 90}, {10090, 30}, {10120, 3960}},
       kdw::kReadFirstMessage},
  };
  return writers;
}

class SettingsFileSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame().Reset();
    m_ORVA_Memory[1].Clear();
    FillImage(m_ORVA_Memory[1]);
    m_ORVA_Memory[1].Set(99, 12);   // a relay class a file carries (0 to 30)
    previous_ = kdw::SetDataMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(previous_);
    m_ORVA_Memory[1].Clear();
  }
  TempDir dir;
  std::vector<std::string> messages;

 private:
  kdw::DataMessageHandler previous_;
};

// The names in the folder.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kEarlier = "the operator's earlier file\r\nkept, line 2\r\n";

TEST_F(SettingsFileSaveTest, SettingsNeverReadAreRefusedAndTheEarlierFileKept) {
  const std::string path = dir / "settings.csv";
  for (const Writer& w : Writers()) {
    for (auto [first, count] : w.blocks) {
      for (int reg : {first, first + count / 2, first + count - 1}) {
        SCOPED_TRACE(std::string(w.name) + ", register " + std::to_string(reg));
        WriteFile(path, kEarlier);
        messages.clear();
        m_ORVA_Memory[1].Unhold(reg, 1);   // never read, or a Read failed to get it
        EXPECT_FALSE(w.write(path));
        EXPECT_EQ(messages, std::vector<std::string>{w.readFirst});
        EXPECT_EQ(ReadFile(path), kEarlier);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"settings.csv"});
        m_ORVA_Memory[1].Set(reg, m_ORVA_Memory[1].Get(reg));   // read again
        EXPECT_TRUE(w.write(path));
      }
    }
  }
  // With its settings sheet open, a 7460's main block comes from the sheet's
  // copy, which must have been taken from a main block read.
  EXPECT_FALSE(WriteSettingsCsv7460(path, 1, true));
  Frame().MainSettingsCacheRead[1] = true;
  EXPECT_TRUE(WriteSettingsCsv7460(path, 1, true));
}

TEST_F(SettingsFileSaveTest, SampleFilesKeepTheirBytes) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    // Written new, and written over an earlier file: the same bytes.
    const std::string path = dir / "sample.csv";
    ::unlink(path.c_str());
    ASSERT_TRUE(w.write(path));
    std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.size(), w.size);
    EXPECT_EQ(Fnv1a(bytes), w.digest);
    WriteFile(path, kEarlier);
    ASSERT_TRUE(w.write(path));
    bytes = ReadFile(path);
    EXPECT_EQ(bytes.size(), w.size);
    EXPECT_EQ(Fnv1a(bytes), w.digest);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"sample.csv"});
  }
  EXPECT_TRUE(messages.empty());
}

// A save keeps the operator's hidden files beside the file whole, however
// like a save's leftover they are named, and removes what a killed save of
// the file left.
TEST_F(SettingsFileSaveTest, ASaveKeepsTheOperatorsHiddenFilesBeside) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const TempDir folder;
    const std::string path = folder.path() + "/settings.csv";
    WriteFile(path, kEarlier);
    const kdw::test::SaveNeighbours around = kdw::test::PlantSaveNeighbours(path);
    ASSERT_TRUE(w.write(path));
    EXPECT_EQ(around.Faults(), "");
    EXPECT_EQ(Fnv1a(ReadFile(path)), w.digest);
  }
  EXPECT_TRUE(messages.empty());
}

// A save that fails at any step, from making the file beside it to taking
// the file's name, keeps the earlier file byte for byte, leaves nothing
// beside it, and says so; it never reports success.
TEST_F(SettingsFileSaveTest, AFailedSaveKeepsTheEarlierFile) {
  const struct {
    kdw::AtomicWriteStep step;
    int error;
  } faults[] = {
      {kdw::AtomicWriteStep::Create, EACCES}, {kdw::AtomicWriteStep::Write, ENOSPC},
      {kdw::AtomicWriteStep::Sync, EIO},      {kdw::AtomicWriteStep::Close, EDQUOT},
      {kdw::AtomicWriteStep::Rename, EXDEV},
  };
  for (const Writer& w : Writers()) {
    for (const auto& f : faults) {
      SCOPED_TRACE(std::string(w.name) + ", step " + std::to_string(int(f.step)));
      const std::string path = dir / "settings.csv";
      WriteFile(path, kEarlier);
      ::chmod(path.c_str(), 0640);
      messages.clear();
      kdw::SetAtomicWriteFault([&](kdw::AtomicWriteStep step) { return step == f.step ? f.error : 0; });
      const bool saved = w.write(path);
      kdw::SetAtomicWriteFault({});
      EXPECT_FALSE(saved);
      EXPECT_EQ(ReadFile(path), kEarlier);
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"settings.csv"});
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], std::string(w.failureText) + "\n" + path + ": " + std::strerror(f.error) +
                                 "\nThe file that was there is kept as it was.");
      struct stat st;
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
  }
}

// The same with a real write error and no seam: the process may not write a
// file beyond 1000 bytes, so the write itself fails (EFBIG) part way.
TEST_F(SettingsFileSaveTest, AWriteThatStopsPartWayKeepsTheEarlierFile) {
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string path = dir / "settings.csv";
    WriteFile(path, kEarlier);
    messages.clear();
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = w.write(path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), kEarlier);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"settings.csv"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(std::strerror(EFBIG)), std::string::npos) << messages[0];
  }
  std::signal(SIGXFSZ, oldHandler);
}

// What is not a regular file is refused untouched, at once; a link to a
// file saves the file and stays a link. The save to the FIFO runs in a child
// under a time limit, so a writer that waits on it fails the test instead of
// hanging it.
TEST_F(SettingsFileSaveTest, WhatIsNoFileIsRefusedAndALinkIsFollowed) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string fifo = dir / "fifo.csv";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const kdw::test::ChildRun run = kdw::test::RunInChild(
        [&] {
          messages.clear();
          const bool saved = w.write(fifo);
          return std::string(saved ? "saved" : "refused") + (messages.size() == 1 ? ": " + messages[0] : "");
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(run.finished) << "the save to a FIFO did not return";
    EXPECT_EQ(run.output,
              "refused: " + std::string(w.failureText) + "\n" + fifo + ": not a regular file but a FIFO (named pipe)");
    messages.clear();
    EXPECT_FALSE(w.write(dir.path()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string(w.failureText) + "\n" + dir.path() + ": not a regular file but a folder");
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const std::string target = dir / "target.csv", link = dir / "link.csv";
    WriteFile(target, kEarlier);
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink("target.csv", link.c_str()), 0);
    ASSERT_TRUE(w.write(link));
    EXPECT_EQ(Fnv1a(ReadFile(target)), w.digest);
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fifo.csv", "link.csv", "target.csv"}));
  }
}

}  // namespace
