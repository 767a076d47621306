#include "platform/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using kdw::ProfileFile;

TEST(ProfileFile, SectionsAndKeysMatchWithoutCaseAndKeysAreWrittenAsTheyStand) {
  ProfileFile f;
  f.WriteString("Device-1", "Trend       ", "1");
  f.WriteString("Device-1", "Device  Name", "Pump 3");
  EXPECT_EQ(f.Text(), "[Device-1]\r\nTrend       =1\r\nDevice  Name=Pump 3\r\n");
  EXPECT_EQ(f.GetInt("DEVICE-1", "trend       ", 0), 1);
  EXPECT_EQ(f.GetString("device-1", "DEVICE  NAME", ""), "Pump 3");
  // Inner blanks are part of the name; blanks around it are not.
  EXPECT_EQ(f.GetString("Device-1", "Device Name", "none"), "none");
  EXPECT_EQ(f.GetInt("Device-1", "Trend", 0), 1);
  // Rewriting a key keeps the file's spelling of it.
  f.WriteString("DEVICE-1", "TREND", "0");
  EXPECT_EQ(f.Text(), "[Device-1]\r\nTrend       =0\r\nDevice  Name=Pump 3\r\n");
}

TEST(ProfileFile, ReadsLfAndCrLfAndKeepsJunkLines) {
  ProfileFile f;
  f.Parse("junk before\n[ORVA]\r\n  FONT  Size = 12 \r\n; comment=3\nno equals sign\n[other]\nx=1");
  EXPECT_EQ(f.GetInt("ORVA", "FONT  Size", 0), 12);
  EXPECT_EQ(f.GetInt("ORVA", "; comment", 7), 7);
  EXPECT_FALSE(f.HasKey("ORVA", "no equals sign"));
  EXPECT_EQ(f.GetInt("other", "x", 0), 1);
  ProfileFile bom;
  bom.Parse("\xEF\xBB\xBF[ORVA]\r\nORVA Count=3\r\n");
  EXPECT_EQ(bom.GetInt("ORVA", "ORVA Count", 0), 3);
  // Two marks read like one: a save never uncovers the second.
  bom.Parse("\xEF\xBB\xBF\xEF\xBB\xBF[ORVA]\r\nORVA Count=4\r\n");
  EXPECT_EQ(bom.GetInt("ORVA", "ORVA Count", 0), 4);
  EXPECT_EQ(bom.Text(), "[ORVA]\r\nORVA Count=4\r\n");
  f.WriteInt("ORVA", "ORVA Count", 2);
  EXPECT_EQ(f.Text(),
            "junk before\r\n[ORVA]\r\n  FONT  Size = 12 \r\n; comment=3\r\nno equals sign\r\n"
            "ORVA Count=2\r\n[other]\r\nx=1\r\n");
}

// A CR alone ends a line as LF and CR LF do (the files of some old
// editors); a save writes CR LF lines and reads back as itself.
TEST(ProfileFile, ACarriageReturnAloneEndsALine) {
  ProfileFile f;
  f.Parse("[ORVA]\rFONT  Size=9\rORVA Count=2\r\r[Device-1]\r\nDevice  Name=A\rx=\"q\"\n[b]\ry=1\r");
  EXPECT_EQ(f.GetInt("ORVA", "FONT  Size", 0), 9);
  EXPECT_EQ(f.GetInt("ORVA", "ORVA Count", 0), 2);
  EXPECT_EQ(f.GetString("Device-1", "Device  Name", ""), "A");
  EXPECT_EQ(f.GetString("Device-1", "x", ""), "q");
  EXPECT_EQ(f.GetInt("b", "y", 0), 1);
  const std::string text = "[ORVA]\r\nFONT  Size=9\r\nORVA Count=2\r\n\r\n[Device-1]\r\nDevice  Name=A\r\n"
                           "x=\"q\"\r\n[b]\r\ny=1\r\n";
  EXPECT_EQ(f.Text(), text);
  ProfileFile again;
  again.Parse(text);
  EXPECT_EQ(again.Text(), text);
}

TEST(ProfileFile, IntegersReadLikeTheWindowsProfileFunctions) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"12", 12},          {" -5 ", -5},        {"abc", 0},
                        {"12abc", 12},        {"", 0},             {"0x1F", 31},
                        {"+7", 7},            {"99999999999", INT_MAX},
                        {"-99999999999", INT_MIN}, {"\"42\"", 42}};
  for (const Case& c : cases) {
    ProfileFile f;
    f.Parse(std::string("[s]\nk=") + c.text + "\n");
    EXPECT_EQ(f.GetInt("s", "k", -1), c.value) << "\"" << c.text << "\"";
  }
  ProfileFile empty;
  EXPECT_EQ(empty.GetInt("s", "k", 77), 77);
}

TEST(ProfileFile, StringsKeepWhatWasWrittenAndAreCut) {
  ProfileFile f;
  const std::string values[] = {"  leading and trailing  ", "\"quoted\"", "'single'", "a=b", ""};
  for (const std::string& v : values) {
    f.WriteString("s", "k", v);
    ProfileFile g;
    g.Parse(f.Text());
    EXPECT_EQ(g.GetString("s", "k", "default"), v);
  }
  f.WriteString("s", "k", "two\r\nlines");
  EXPECT_EQ(f.GetString("s", "k", ""), "two  lines");
  EXPECT_EQ(f.Text(), "[s]\r\nk=two  lines\r\n");

  f.WriteString("s", "long", std::string(300, 'x'));
  EXPECT_EQ(f.GetString("s", "long", "").size(), 255u);
  // 127 two-byte characters and a third byte: never half a character.
  std::string utf8;
  for (int i = 0; i < 130; ++i) utf8 += "\xc3\xa9";  // é
  f.WriteString("s", "utf8", utf8);
  EXPECT_EQ(f.GetString("s", "utf8", "").size(), 254u);
  EXPECT_EQ(f.GetString("s", "missing", std::string(300, 'y')).size(), 255u);
}

TEST(ProfileFile, RemovingSectionsAndKeys) {
  ProfileFile f;
  f.Parse("[a]\r\nx=1\r\n[B]\r\ny=2\r\nz=3\r\n[c]\r\n");
  f.RemoveSection("b");
  f.RemoveKey("a", "X");
  f.RemoveSection("missing");
  EXPECT_EQ(f.Text(), "[a]\r\n[c]\r\n");
  EXPECT_FALSE(f.HasSection("B"));
  EXPECT_TRUE(f.HasSection("C"));
}

TEST(ProfileFile, PathFormsAndSaveThroughATemporaryFile) {
  kdw::test::TempDir dir;
  const std::string path = dir / "x.ini";
  EXPECT_EQ(kdw::GetPrivateProfileInt("s", "k", 5, path), 5);  // no file
  ASSERT_TRUE(kdw::WritePrivateProfileString("s", "k", "9", path));
  ASSERT_TRUE(kdw::WritePrivateProfileString("t", "k", "x", path));
  EXPECT_EQ(kdw::GetPrivateProfileInt("S", "K", 0, path), 9);
  EXPECT_EQ(kdw::GetPrivateProfileString("t", "k", "", path), "x");
  ASSERT_TRUE(kdw::WritePrivateProfileString("s", nullptr, nullptr, path));
  ASSERT_TRUE(kdw::WritePrivateProfileString("t", "k", nullptr, path));
  EXPECT_EQ(kdw::test::ReadWholeFile(path), "[t]\r\n");
  // Only the file itself is left: the temporary ones were renamed over it.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  ProfileFile f;
  f.WriteInt("s", "k", 1);
  EXPECT_FALSE(f.Save(dir / "no-such-folder/x.ini"));
  EXPECT_FALSE(f.Load(dir / "no-such-file.ini"));
}

// A save replaces the file a link leads to, keeps the link, and keeps the
// permissions the operator gave the file.
TEST(ProfileFile, ASaveKeepsALinkAndTheFilesPermissions) {
  kdw::test::TempDir dir;
  const std::string target = dir / "list.ini", link = dir / "KDW_Config.ini";
  kdw::test::WriteWholeFile(target, "[t]\r\nk=0\r\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("list.ini", link.c_str()), 0);
  ProfileFile f;
  f.WriteInt("t", "k", 1);
  ASSERT_TRUE(f.Save(link));
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(kdw::test::ReadWholeFile(target), "[t]\r\nk=1\r\n");
}

// A file far larger than any profile (one picked by mistake) is not read
// into memory, and nothing writes over it.
TEST(ProfileFile, AFileLargerThanAnyProfileIsUnreadableAndKept) {
  kdw::test::TempDir dir;
  const std::string path = dir / "big.ini";
  kdw::test::WriteWholeFile(path, "[t]\r\nk=1\r\n");
  const off_t size = off_t(ProfileFile::kMaxBytes) + 1;
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
  ProfileFile f;
  EXPECT_EQ(f.Read(path), ProfileFile::ReadResult::Unreadable);
  EXPECT_FALSE(f.HasSection("t"));
  EXPECT_FALSE(kdw::WritePrivateProfileString("t", "k", "2", path));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
}

// A file that opens but cannot be read (a folder, a read error) is an error
// the caller sees; the path forms never write over such a file.
TEST(ProfileFile, UnreadableFilesAreAnErrorNeverAnException) {
  kdw::test::TempDir dir;
  const std::string folder = dir / "KDW_Config.ini";
  std::filesystem::create_directory(folder);
  // /proc/self/mem opens, but reading its first page fails.
  for (const std::string& path : {folder, std::string("/proc/self/mem")}) {
    SCOPED_TRACE(path);
    ProfileFile f;
    f.Parse("[s]\r\nk=1\r\n");
    ProfileFile::ReadResult result = ProfileFile::ReadResult::Loaded;
    EXPECT_NO_THROW(result = f.Read(path));
    EXPECT_EQ(result, ProfileFile::ReadResult::Unreadable);
    EXPECT_FALSE(f.HasSection("s"));  // nothing half-read is kept
    EXPECT_NO_THROW(EXPECT_FALSE(f.Load(path)));
    EXPECT_NO_THROW(EXPECT_EQ(kdw::GetPrivateProfileInt("s", "k", 7, path), 7));
    EXPECT_NO_THROW(EXPECT_FALSE(kdw::WritePrivateProfileString("s", "k", "2", path)));
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  ProfileFile f;
  EXPECT_EQ(f.Read(dir / "none.ini"), ProfileFile::ReadResult::Missing);
  ASSERT_TRUE(kdw::WritePrivateProfileString("s", "k", "3", dir / "x.ini"));
  EXPECT_EQ(f.Read(dir / "x.ini"), ProfileFile::ReadResult::Loaded);
  EXPECT_EQ(f.GetInt("s", "k", 0), 3);
}

}  // namespace
