#include "platform/synced_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Gathers the folders synced while it lives.
class SyncedFolders {
 public:
  SyncedFolders() {
    kdw::SetFolderSync([this](const std::string& parent) { synced.push_back(parent); });
  }
  ~SyncedFolders() { kdw::SetFolderSync(nullptr); }
  std::vector<std::string> synced;
};

// A folder made syncs the folder that holds it, once; one already there, a
// file under the name or a missing parent syncs nothing and says why.
TEST(SyncedFolder, AFolderMadeSyncsItsParentAndNothingElseDoes) {
  kdw::test::TempDir dir;
  const std::string root = dir.path().string();
  std::ofstream(dir / "file") << "x";
  struct Case {
    std::string path;
    int result;
    std::vector<std::string> synced;
  } cases[] = {
      {root + "/Trend", 0, {root}},
      {root + "/Trend/01", 0, {root + "/Trend"}},
      {root + "/Trend/02/", 0, {root + "/Trend"}},
      {root + "/Trend", EEXIST, {}},
      {root + "/file", EEXIST, {}},
      {root + "/missing/01", ENOENT, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SyncedFolders folders;
    EXPECT_EQ(kdw::MakeSyncedFolder(c.path), c.result);
    EXPECT_EQ(folders.synced, c.synced);
  }
  EXPECT_TRUE(fs::is_directory(dir / "Trend/02"));
  EXPECT_TRUE(fs::is_regular_file(dir / "file"));
}

TEST(SyncedFolder, ABareNameSyncsTheCurrentFolder) {
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cwd(dir.path());
  SyncedFolders folders;
  EXPECT_EQ(kdw::MakeSyncedFolder("Log"), 0);
  EXPECT_EQ(folders.synced, std::vector<std::string>{"."});
}

// Without a hook the folder that holds the new one is synced for real.
TEST(SyncedFolder, TheRealSyncMakesTheFolder) {
  kdw::test::TempDir dir;
  EXPECT_EQ(kdw::MakeSyncedFolder(dir / "Wave"), 0);
  EXPECT_TRUE(fs::is_directory(dir / "Wave"));
}

}  // namespace
