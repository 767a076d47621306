// The real-time trend views' sampling and hourly files without widgets: every
// quantity of both models from a prepared register image, the sources and
// series names of a selection, and the hourly file's names and lines.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/clock.h"
#include "tests/support/bounded_child.h"
#include "tests/support/device_replies.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"
#include "views/trend/trend_log_file.h"
#include "views/trend/trend_sampling.h"

namespace {

using namespace kdw::trend;

// A register image of its own: 300 KB, so on the heap and cleared per test.
class TrendSamplingTest : public ::testing::Test {
 protected:
  std::unique_ptr<RegisterImage> image = std::make_unique<RegisterImage>();
};

struct QuantityCase {
  int quantity;
  int reg;          // absolute register of the reading
  bool wide;        // a 32-bit pair (else one register)
  uint32_t value;
  const char* text;
};

// 7240 input (source 0): registers of the Part's table.
TEST_F(TrendSamplingTest, Every7240InputQuantityReadsItsRegister) {
  const QuantityCase cases[] = {
      {0, 204, true, 12345, "123.45"},   {1, 206, true, 0xFFFFFF9C, "-100"},
      {2, 208, true, 4321, "4321"},      {3, 210, true, 0x80000000, "-2147483648"},
      {4, 150, true, 0x5A3C, "231.00"},  {5, 154, true, 999, "9.99"},
      {6, 156, true, 11, "11"},          {7, 158, true, 12, "12"},
      {8, 160, true, 13, "13"},          {9, 168, true, 0xFFFFFFFF, "42949672.95"},
      {10, 172, true, 1, "0.01"},        {11, 174, true, 21, "21"},
      {12, 176, true, 22, "22"},         {13, 178, true, 23, "23"},
      {14, 186, true, 22050, "220.50"},  {15, 190, true, 305, "3.05"},
      {16, 192, true, 31, "31"},         {17, 194, true, 32, "32"},
      {18, 196, true, 33, "33"},         {19, 8000, true, 12345, "1234.5"},
      {20, 8006, true, 777, "77.7"},      {21, 8008, true, 888, "88.8"},
  };
  ASSERT_EQ(TrendQuantityTexts(TrendModel::M7240).size(), std::size(cases));
  for (const QuantityCase& c : cases) {
    image->Clear();
    image->Set32(c.reg, c.value);
    EXPECT_EQ(TrendQuantityText(TrendModel::M7240, *image, c.quantity, 0), c.text) << c.quantity;
    // No other quantity reads that register.
    for (int q = 0; q < 22; ++q) {
      if (q == c.quantity) continue;
      EXPECT_EQ(TrendQuantityText(TrendModel::M7240, *image, q, 0).find_first_not_of("0.-"), std::string::npos)
          << c.quantity << " " << q;
    }
  }
}

// 7240 feeder 7: measurement block at 230 + 360, energy block at 8022 + 108.
TEST_F(TrendSamplingTest, Every7240FeederQuantityReadsItsOffset) {
  const int m = 230 + 60 * 6, e = 8022 + 18 * 6;
  const QuantityCase cases[] = {
      {0, m + 42, true, 12345, "123.5"},   {1, m + 44, true, 0xFFFFFF9C, "-100"},
      {2, m + 46, true, 5, "5"},           {3, m + 48, true, 6, "6"},
      {4, m + 0, true, 23100, "231.00"},   {5, m + 2, true, 150, "1.50"},
      {6, m + 4, true, 7, "7"},            {7, m + 6, true, 8, "8"},
      {8, m + 8, true, 9, "9"},            {9, m + 14, true, 23200, "232.00"},
      {10, m + 16, true, 250, "2.50"},     {11, m + 18, true, 17, "17"},
      {12, m + 20, true, 18, "18"},        {13, m + 22, true, 19, "19"},
      {14, m + 28, true, 23300, "233.00"}, {15, m + 30, true, 350, "3.50"},
      {16, m + 32, true, 27, "27"},        {17, m + 34, true, 28, "28"},
      {18, m + 36, true, 29, "29"},        {19, e + 0, true, 12345, "1234.5"},
      {20, e + 2, true, 4294967295u, "429496729.5"}, {21, e + 4, true, 40, "4.0"},
  };
  for (const QuantityCase& c : cases) {
    image->Clear();
    image->Set32(c.reg, c.value);
    EXPECT_EQ(TrendQuantityText(TrendModel::M7240, *image, c.quantity, 7), c.text) << c.quantity;
    EXPECT_EQ(TrendQuantityText(TrendModel::M7240, *image, c.quantity, 6).find_first_not_of("0.-"), std::string::npos);
    EXPECT_EQ(TrendQuantityText(TrendModel::M7240, *image, c.quantity, 8).find_first_not_of("0.-"), std::string::npos);
  }
}

// 7460 feeder 54 (the last): measurement block at 2420 + 64 * 53, energy at
// 8000 + 18 * 53.
TEST_F(TrendSamplingTest, Every7460QuantityReadsItsOffset) {
  const int m = 2420 + 64 * 53, e = 8000 + 18 * 53;
  const QuantityCase cases[] = {
      {0, m + 1, false, 0x8005, "3277.3"}, {1, m + 2, true, 12345, "123.45"},
      {2, m + 4, true, 0xFFFFFF9C, "-100"}, {3, m + 6, true, 3, "3"},
      {4, m + 8, true, 4, "4"},             {5, m + 16, true, 22000, "220.00"},
      {6, m + 18, true, 101, "1.01"},       {7, m + 20, true, 7, "7"},
      {8, m + 22, true, 8, "8"},            {9, m + 24, true, 9, "9"},
      {10, m + 32, true, 22100, "221.00"},  {11, m + 34, true, 102, "1.02"},
      {12, m + 36, true, 12, "12"},         {13, m + 38, true, 13, "13"},
      {14, m + 40, true, 14, "14"},         {15, m + 48, true, 22200, "222.00"},
      {16, m + 50, true, 103, "1.03"},      {17, m + 52, true, 17, "17"},
      {18, m + 54, true, 18, "18"},         {19, m + 56, true, 19, "19"},
      {20, e + 0, true, 12345, "1234.5"},   {21, e + 2, true, 4294967295u, "429496729.5"},
      {22, e + 4, true, 1, "0.1"},
  };
  ASSERT_EQ(TrendQuantityTexts(TrendModel::M7460).size(), std::size(cases));
  for (const QuantityCase& c : cases) {
    image->Clear();
    if (c.wide) {
      image->Set32(c.reg, c.value);
    } else {
      image->Set(c.reg, uint16_t(c.value));
    }
    EXPECT_EQ(TrendQuantityText(TrendModel::M7460, *image, c.quantity, 54), c.text) << c.quantity;
    EXPECT_EQ(TrendQuantityText(TrendModel::M7460, *image, c.quantity, 53).find_first_not_of("0.-"), std::string::npos);
  }
  image->Clear();
  image->Set(m + 1, 0x0005);
  EXPECT_EQ(TrendQuantityText(TrendModel::M7460, *image, 0, 54), "0.5");
}

TEST_F(TrendSamplingTest, OptionTextsAndDefaults) {
  const auto t7240 = TrendQuantityTexts(TrendModel::M7240);
  const auto t7460 = TrendQuantityTexts(TrendModel::M7460);
  EXPECT_STREQ(t7240[0], "Total Current");
  EXPECT_STREQ(t7240[8], "R rea cur");
  EXPECT_STREQ(t7240[21], "kwh last");
  EXPECT_STREQ(t7460[0], "TOTAL:a leakage current");
  EXPECT_STREQ(t7460[19], "VA3");
  EXPECT_STREQ(t7460[22], "KwhLastMonth");
  const char* defaults7240[] = {"Total Current", "Total W", "Total VAR", "Total VA"};
  const char* defaults7460[] = {"TOTAL:current", "TOTAL:W", "TOTAL:VAR", "TOTAL:VA"};
  for (int p = 1; p <= 4; ++p) {
    EXPECT_STREQ(t7240[size_t(DefaultTrendQuantity(TrendModel::M7240, p))], defaults7240[p - 1]);
    EXPECT_STREQ(t7460[size_t(DefaultTrendQuantity(TrendModel::M7460, p))], defaults7460[p - 1]);
  }
  EXPECT_EQ(kTrendSpanPoints, (std::array<int, 5>{300, 120, 360, 720, 17280}));
  EXPECT_EQ(TrendTimerMs(0), 1000);
  for (int s = 1; s < 5; ++s) EXPECT_EQ(TrendTimerMs(s), 5000);
}

TEST_F(TrendSamplingTest, ATickTakesTheInputFirstThenTheFeedersInOrder) {
  TrendSelection sel;
  sel.input = 1;
  sel.feeders[2] = 1;   // feeder 3
  sel.feeders[6] = 1;   // feeder 7
  image->Set(150, 0x0000);
  image->Set(151, 0x5A3C);
  image->Set32(230 + 120, 22950);   // feeder 3 R volt
  image->Set32(230 + 360, 22890);   // feeder 7 R volt
  kdw::test::AsDeviceReplies(*image);
  const TrendSample s = SampleTrend(TrendModel::M7240, *image, 4, sel);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.texts[0], "231.00");
  EXPECT_EQ(s.values[0], 231.0);
  EXPECT_EQ(s.texts[1], "229.50");
  EXPECT_EQ(s.values[1], 229.5);
  EXPECT_EQ(s.texts[2], "228.90");
  for (int k = 3; k < 10; ++k) {
    EXPECT_EQ(s.texts[size_t(k)], "");
    EXPECT_EQ(s.values[size_t(k)], 0.0);
  }
  const auto names = TrendSeriesNames(TrendModel::M7240, sel);
  EXPECT_EQ(names[0], "INPUT");
  EXPECT_EQ(names[1], "3 Feeder");
  EXPECT_EQ(names[2], "7 Feeder");
  EXPECT_EQ(names[9], "Spare");
  // The 7460 has no input: the flag is ignored.
  EXPECT_EQ(TrendSeriesNames(TrendModel::M7460, sel)[0], "3 Feeder");
  EXPECT_EQ(CountSelected(TrendModel::M7460, sel), 2);
  EXPECT_EQ(CountSelected(TrendModel::M7240, sel), 3);
}

TEST_F(TrendSamplingTest, TheValueIsTheTextsNumberSoItIsRoundedAsTheTextIs) {
  TrendSelection sel;
  sel.feeders[0] = 1;
  image->Set32(230 + 42, 12345);
  kdw::test::AsDeviceReplies(*image);
  const TrendSample s = SampleTrend(TrendModel::M7240, *image, 0, sel);
  EXPECT_EQ(s.texts[0], "123.5");
  EXPECT_EQ(s.values[0], 123.5);
}

TEST_F(TrendSamplingTest, NeverMoreThanTenSourcesAndOddFlagsAreNotSources) {
  TrendSelection sel;
  sel.input = 1;
  for (int i = 0; i < 99; ++i) sel.feeders[size_t(i)] = 1;
  sel.feeders[0] = 2;   // only 1 marks a source
  const TrendSources src = SourcesOf(TrendModel::M7240, sel);
  EXPECT_EQ(src.count, 10);
  EXPECT_EQ(src.source[0], 0);
  EXPECT_EQ(src.source[1], 2);
  EXPECT_EQ(src.source[9], 10);
  EXPECT_EQ(SampleTrend(TrendModel::M7240, *image, 1, sel).count, 10);
  // Flags beyond the 7460's 54 feeders are never looked at.
  TrendSelection high;
  high.feeders[60] = 1;
  EXPECT_EQ(SourcesOf(TrendModel::M7460, high).count, 0);
  EXPECT_EQ(TrendSeriesNames(TrendModel::M7460, high)[0], "Spare");
}

TEST_F(TrendSamplingTest, AQuantityOutsideTheTableGivesEmptyTextsAndZero) {
  image->Set32(2420 + 2, 500);
  kdw::test::AsDeviceReplies(*image);
  const TrendSelection sel = DefaultTrendSelection();
  for (int q : {-1, 23, 1000}) {
    const TrendSample s = SampleTrend(TrendModel::M7460, *image, q, sel);
    EXPECT_EQ(s.count, 10);
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(s.texts[size_t(k)], "");
      EXPECT_EQ(s.values[size_t(k)], 0.0);
    }
  }
  EXPECT_EQ(SampleTrend(TrendModel::M7240, *image, 22, sel).texts[0], "");
  EXPECT_EQ(TrendQuantityText(TrendModel::M7460, *image, 1, 0), "");    // no input on the 7460
  EXPECT_EQ(TrendQuantityText(TrendModel::M7460, *image, 1, 55), "");
  EXPECT_EQ(TrendQuantityText(TrendModel::M7240, *image, 1, 100), "");
}

// A source shows a reading only once every register its quantities are read
// from was sent by the device on its present link: before its first reply,
// after a Read that failed to get them, after the link went down, and for
// words that are no reply (a file, an edit), the text is empty and the value
// no number, so neither the chart nor the hourly file shows the zeros or the
// old words of the image as the device's.
TEST_F(TrendSamplingTest, ASourceShowsNoReadingUntilTheDeviceSentItsRegisters) {
  TrendSelection sel;
  sel.input = 1;
  sel.feeders[0] = 1;
  sel.feeders[1] = 1;
  auto sample = [&] { return SampleTrend(TrendModel::M7240, *image, 5, sel); };   // "R current"
  auto expectNone = [](const TrendSample& s, int k) {
    EXPECT_EQ(s.texts[size_t(k)], "") << k;
    EXPECT_TRUE(std::isnan(s.values[size_t(k)])) << k;
  };
  TrendSample s = sample();
  ASSERT_EQ(s.count, 3);
  for (int k = 0; k < 3; ++k) expectNone(s, k);   // nothing read yet: no zeros

  // The input's measurement and energy records and feeder 1's, as replies;
  // feeder 2's measurement record only.
  image->Set32(154, 1234);
  image->Set32(230 + 2, 567);
  kdw::test::AsDeviceReplies(*image, 120, 110);
  kdw::test::AsDeviceReplies(*image, 8000, 40);
  kdw::test::AsDeviceReplies(*image, 230, 120);
  s = sample();
  EXPECT_EQ(s.texts[0], "12.34");
  EXPECT_EQ(s.texts[1], "5.67");
  expectNone(s, 2);   // its energy record was never sent

  struct Case {
    const char* what;
    std::function<void()> make;
    int unread;   // the series that has no reading then
  } cases[] = {
      {"a failed Read", [&] { image->Unhold(230, 60); }, 1},
      {"a poll the device refused", [&] { image->NoteRefused(8022, 18); }, 1},
      {"an edit", [&] { image->Set(200, 1); }, 0},
      {"a file's words", [&] { image->CopyIn(8000, std::array<uint16_t, 2>{1, 2}.data(), 2); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kdw::test::AsDeviceReplies(*image, 0, 10000);
    ASSERT_EQ(sample().texts[1], "5.67");
    c.make();
    s = sample();
    expectNone(s, c.unread);
    EXPECT_FALSE(s.texts[1 - c.unread].empty());
  }
  // The link went down: nothing is the device's until it sends again, though
  // the image keeps its words.
  kdw::test::AsDeviceReplies(*image, 0, 10000);
  image->ForgetLive();
  s = sample();
  for (int k = 0; k < 3; ++k) expectNone(s, k);
  EXPECT_EQ(TrendQuantityText(TrendModel::M7240, *image, 5, 0), "12.34");
}

// ---------------------------------------------------------------------------
// Hourly files.

kdw::LocalTime At(int year, int month, int day, int h, int m, int s) {
  kdw::LocalTime t;
  t.year = year, t.month = month, t.day = day, t.hour = h, t.minute = m, t.second = s;
  return t;
}

TEST(TrendLogFile, NamesAndLines) {
  EXPECT_EQ(TrendLogFileName(0, 3, At(2024, 3, 5, 12, 0, 0)), "01_Trend_03_20240305_12.txt");
  EXPECT_EQ(TrendLogFileName(99, 1, At(2024, 12, 31, 23, 59, 59)), "100_Trend_01_20241231_23.txt");
  EXPECT_EQ(TrendLogFilePath("/x/y", 4, 2, At(2025, 1, 9, 0, 1, 2)), "/x/y/Trend/05_Trend_02_20250109_00.txt");
  std::array<std::string, 10> texts;
  EXPECT_EQ(TrendLogLine(At(2024, 3, 5, 9, 5, 7), texts), "090507,,,,,,,,,,\r\n");
  texts[0] = "231.05", texts[1] = "229.87", texts[2] = "230.40";
  EXPECT_EQ(TrendLogLine(At(2024, 3, 5, 12, 0, 0), texts), "120000,231.05,229.87,230.40,,,,,,,\r\n");
}

TEST(TrendLogFile, AppendsAndMakesTheFolderAgainWhenItIsGone) {
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cd(dir.path());
  std::array<std::string, 10> texts;
  texts[0] = "-1";
  const auto t = At(2024, 3, 5, 12, 0, 0);
  // No folder yet: the tick makes it rather than lose its line.
  ASSERT_TRUE(AppendTrendLogLine(0, 3, t, texts));
  ASSERT_TRUE(AppendTrendLogLine(0, 3, t, texts));
  const std::string path = dir / "Trend/01_Trend_03_20240305_12.txt";
  EXPECT_EQ(kdw::test::ReadWholeFile(path), "120000,-1,,,,,,,,,\r\n120000,-1,,,,,,,,,\r\n");
  std::filesystem::remove_all(dir.path() / "Trend");
  EXPECT_TRUE(EnsureTrendFolder());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Trend"));
  EXPECT_TRUE(EnsureTrendFolder());   // already there
}

TEST(TrendLogFile, AFolderThatCannotBeMadeDropsTheLineWithoutFailing) {
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cd(dir.path());
  kdw::test::WriteWholeFile(dir / "Trend", "a file where the folder should be");
  std::array<std::string, 10> texts;
  EXPECT_FALSE(AppendTrendLogLine(0, 1, At(2024, 3, 5, 12, 0, 0), texts));
  EXPECT_FALSE(EnsureTrendFolder());
  EXPECT_EQ(kdw::test::ReadWholeFile(dir / "Trend"), "a file where the folder should be");
  kdw::trend::ResetTrendLogFailures();
}

// A full disk in the middle of a line (here: the process may not make the
// file larger than 10 bytes beyond its size, so the write stops part way):
// the piece is taken back, the failure is reported once however many ticks
// fail, and the next line after space returns is whole and on its own line.
TEST(TrendLogFile, AnAppendCutShortLeavesWholeLinesAndIsReportedOnce) {
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cd(dir.path());
  kdw::trend::ResetTrendLogFailures();
  ASSERT_TRUE(EnsureTrendFolder());
  std::array<std::string, 10> texts;
  texts[0] = "231.05";
  const std::string path = dir / "Trend/01_Trend_02_20240305_12.txt";
  const std::string line1 = "120000,231.05,,,,,,,,,\r\n", line3 = "120003,231.05,,,,,,,,,\r\n";
  ASSERT_TRUE(AppendTrendLogLine(0, 2, At(2024, 3, 5, 12, 0, 0), texts));
  std::string report;
  EXPECT_FALSE(kdw::trend::TakeTrendLogFailure(report));

  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto cutAt = [&](off_t size) {
    rlimit small = old;
    small.rlim_cur = rlim_t(size);
    return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  };
  ASSERT_TRUE(cutAt(off_t(line1.size()) + 10));
  const bool second = AppendTrendLogLine(0, 2, At(2024, 3, 5, 12, 0, 1), texts);
  const bool otherPane = AppendTrendLogLine(0, 3, At(2024, 3, 5, 12, 0, 1), texts);  // a new file: 10 bytes fit
  const bool third = AppendTrendLogLine(0, 2, At(2024, 3, 5, 12, 0, 2), texts);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(second);
  EXPECT_TRUE(otherPane);
  EXPECT_FALSE(third);
  EXPECT_EQ(kdw::test::ReadWholeFile(path), line1);
  ASSERT_TRUE(kdw::trend::TakeTrendLogFailure(report));
  EXPECT_EQ(report, "The hourly trend file could not be written:\n" + path + ": " + std::strerror(EFBIG) +
                        "\nTrend lines are dropped until it can be written again.");
  EXPECT_FALSE(kdw::trend::TakeTrendLogFailure(report));  // once

  ASSERT_TRUE(AppendTrendLogLine(0, 2, At(2024, 3, 5, 12, 0, 3), texts));
  EXPECT_EQ(kdw::test::ReadWholeFile(path), line1 + line3);
  EXPECT_FALSE(kdw::trend::TakeTrendLogFailure(report));

  // A file left ending mid-line (a write cut short that could not be taken
  // back, a program that died while writing): the next line starts on a
  // line of its own.
  kdw::test::WriteWholeFile(path, line1 + "120001,23");
  ASSERT_TRUE(AppendTrendLogLine(0, 2, At(2024, 3, 5, 12, 0, 3), texts));
  EXPECT_EQ(kdw::test::ReadWholeFile(path), line1 + "120001,23\r\n" + line3);

  // After every file worked again, a new failure is reported again.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_FALSE(AppendTrendLogLine(0, 2, At(2024, 3, 5, 12, 0, 4), texts));
  ASSERT_TRUE(kdw::trend::TakeTrendLogFailure(report));
  EXPECT_NE(report.find(path + ": "), std::string::npos);
  kdw::trend::ResetTrendLogFailures();
}

// A FIFO or a device under the hour's name is refused at once (the line is
// dropped) and stays as it was. The append runs in a child under a time
// limit, so one that waits on the FIFO fails the test instead of hanging it.
TEST(TrendLogFile, WhatIsNotARegularFileIsRefusedAtOnce) {
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cd(dir.path());
  ASSERT_TRUE(EnsureTrendFolder());
  const auto t = At(2024, 3, 5, 12, 0, 0);
  ASSERT_EQ(::mkfifo((dir / "Trend/01_Trend_01_20240305_12.txt").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "Trend/01_Trend_02_20240305_12.txt").c_str()), 0);
  for (int pane : {1, 2}) {
    kdw::test::ChildRun run = kdw::test::RunInChild(
        [&] {
          std::array<std::string, 10> texts;
          return std::string(AppendTrendLogLine(0, pane, t, texts) ? "written" : "refused");
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(run.finished) << "pane " << pane << ": the append did not return";
    EXPECT_EQ(run.output, "refused") << "pane " << pane;
  }
  struct stat st;
  ASSERT_EQ(::lstat((dir / "Trend/01_Trend_01_20240305_12.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
