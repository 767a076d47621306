// The ZHV alarm event chart over a small SQLite alarm database, and the
// alarm wave view's panes over short and long sample files.
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "controls/chart/chart_control.h"
#include "datafiles/sqlite_db.h"
#include "tests/support/page_fixture.h"
#include "views/motor_dormant/dlg_wave_form_zhv.h"
#include "views/motor_dormant/alarm_chart_model.h"
#include "views/motor_dormant/alarm_wave_model.h"
#include "views/motor_dormant/dlg_wave_form_zhv_alarm_wave.h"

namespace fs = std::filesystem;

namespace {

class AlarmViewsTest : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    cwd = std::make_unique<kdw::test::ScopedCurrentDirectory>(dir.path());
  }
  void TearDown() override {
    PageFixture::TearDown();
    cwd.reset();
  }

  // Table ORVA_DEVICE_03 (device 2): value k of a row is its row number x
  // 100 + k.
  void WriteAlarmDatabase(const std::vector<std::string>& times) {
    fs::create_directories(dir.path() / "DB");
    SqliteDb db;
    db.OpenDatabase((dir.path() / "DB" / "ORVA.db").string());
    std::string columns = "a_time INTEGER";
    for (int k = 1; k <= 16; ++k) columns += ", v" + std::to_string(k) + " INTEGER";
    db.RunSqlQuery("create table ORVA_DEVICE_03 (" + columns + ")");
    for (size_t r = 0; r < times.size(); ++r) {
      std::string values = times[r];
      for (int k = 1; k <= 16; ++k) values += ", " + std::to_string((r + 1) * 100 + size_t(k));
      db.RunSqlQuery("insert into ORVA_DEVICE_03 values (" + values + ")");
    }
  }

  static void WriteSamples(const fs::path& file, const std::vector<uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  std::unique_ptr<kdw::test::ScopedCurrentDirectory> cwd;
};

TEST_F(AlarmViewsTest, AlarmChartChartsTheChosenKindOfTheDaysRecords) {
  SetDevice(2, 0);
  WriteAlarmDatabase({"1907211259", "1907220000", "1907221305", "1907222359", "1907230000"});
  auto* view = Open<CDlgWaveFormZHV>(7, 2);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Document()->OpenViewTable[2][7], view);
  EXPECT_EQ(view->FollowTimer()->interval(), 500);
  const auto& data = view->Chart()->Data();
  // The first search, over today, finds nothing: one point of 0.
  EXPECT_EQ(data.PointCount(), 1);
  EXPECT_EQ(data.Value(0, 0), 0.0);
  EXPECT_EQ(data.Series(0).name, "Drive bearing");

  view->StartDate()->setDate(QDate(2019, 7, 22));
  view->EndDate()->setDate(QDate(2019, 7, 22));
  view->QueryAlarmEvents();
  ASSERT_EQ(data.PointCount(), 3);   // 00:00 to 23:59 of that day
  EXPECT_EQ(view->Chart()->GetPointLabel(0), "2019-07-22_00-00");
  EXPECT_EQ(view->Chart()->GetPointLabel(1), "2019-07-22_13-05");
  EXPECT_EQ(view->Chart()->GetPointLabel(2), "2019-07-22_23-59");
  EXPECT_EQ(data.Value(0, 0), 201.0);   // value 1 of the second row
  EXPECT_EQ(data.Value(0, 2), 401.0);

  // Another kind charts that kind, until the timer returns to the one the
  // status view holds.
  view->KindBox()->setCurrentIndex(3);
  view->QueryAlarmEvents();
  EXPECT_EQ(data.Value(0, 1), 304.0);
  EXPECT_EQ(data.Series(0).name, "Stator Electrical");
  Frame().SelectedAlarmItem[2] = 11;
  view->OnTimer(9085);
  EXPECT_EQ(view->AlarmKindIndex(), 11);
  EXPECT_EQ(view->KindBox()->currentIndex(), 11);
  EXPECT_EQ(data.Value(0, 1), 312.0);
  EXPECT_EQ(data.PointCount(), 3);

  // A start after the end gives no record.
  view->StartDate()->setDate(QDate(2019, 7, 23));
  view->EndDate()->setDate(QDate(2019, 7, 22));
  view->QueryAlarmEvents();
  EXPECT_EQ(data.PointCount(), 1);
  EXPECT_EQ(view->Chart()->GetPointLabel(0), "");

  // Clear: one point of 0 and the alarm band from 15 to 45.
  view->ClearButton()->click();
  ASSERT_EQ(data.ValueBands().size(), 1u);
  EXPECT_EQ(data.ValueBands()[0].from, 15.0);
  EXPECT_EQ(data.ValueBands()[0].to, 45.0);
  EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(AlarmViewsTest, AClickOnAPointOpensItsWaveFilesForTheDevice) {
  SetDevice(2, 0);
  WriteAlarmDatabase({"1907221305"});
  auto* view = Open<CDlgWaveFormZHV>(7, 2);
  ASSERT_NE(view, nullptr);
  view->StartDate()->setDate(QDate(2019, 7, 22));
  view->EndDate()->setDate(QDate(2019, 7, 22));
  view->QueryAlarmEvents();
  view->OnAlarmChartClick(2, 0);   // a click away from the points
  EXPECT_EQ(OpenChildren(), 1);
  view->OnAlarmChartClick(3, 0);
  EXPECT_EQ(Frame().AlarmWaveName[2], "2019-07-22_13-05");
  ASSERT_EQ(OpenChildren(), 2);
  CDevicePage* wave = view->Document()->OpenViewTable[2][9];
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->DeviceIndex(), 2);
  view->OnAlarmChartClick(3, 0);   // already open: only brought to the front
  EXPECT_EQ(OpenChildren(), 2);
}

TEST_F(AlarmViewsTest, WavePanesPlotShortAndLongFilesToTheKindsCount) {
  SetDevice(1, 0).Name = "M1";
  auto* view = Open<CDlgWaveFormZHV_AlarmWave>(9, 1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Document()->OpenViewTable[1][9], view);
  const fs::path date = dir.path() / "Wave" / "M1" / "2019-07-22";
  // HighSpeed_V1: 100 samples, the first 0xFFFF; LowSpeed: 60 samples.
  std::vector<uint8_t> shortFile(200, 0);
  shortFile[0] = 0xFF, shortFile[1] = 0xFF;
  shortFile[198] = 0x34, shortFile[199] = 0x12;
  WriteSamples(date / "HighSpeed_V1" / "2019-07-22_13-05.dat", shortFile);
  std::vector<uint8_t> longFile(120, 0);
  for (size_t i = 0; i < 60; ++i) longFile[2 * i] = uint8_t(i + 1);
  WriteSamples(date / "LowSpeed" / "2019-07-22_13-05.dat", longFile);
  fs::permissions(date / "LowSpeed" / "2019-07-22_13-05.dat", fs::perms::owner_read, fs::perm_options::replace);

  // No record chosen yet: choosing a kind changes nothing.
  view->KindBox(1)->setCurrentIndex(6);
  view->OnWaveKindChange(1);
  EXPECT_EQ(view->Chart(1)->Data().PointCount(), 1);

  Frame().AlarmWaveName[1] = "2019-07-22_13-05";
  view->OnWaveKindChange(1);
  const auto& a = view->Chart(1)->Data();
  ASSERT_EQ(a.PointCount(), 280);
  EXPECT_EQ(a.Value(0, 0), -1.0);
  EXPECT_EQ(a.Value(0, 99), double(0x1234));
  EXPECT_EQ(a.Value(0, 100), 0.0);
  EXPECT_EQ(a.Value(0, 279), 0.0);

  view->KindBox(2)->setCurrentIndex(4);   // a read-only file is read too
  view->OnWaveKindChange(2);
  const auto& b = view->Chart(2)->Data();
  ASSERT_EQ(b.PointCount(), 50);
  EXPECT_EQ(b.Value(0, 49), 50.0);

  // A record whose date folder is missing makes the Wave and device folders
  // but plots nothing; a device name that leaves its folder makes nothing.
  Frame().AlarmWaveName[1] = "2019-07-23_10-00";
  view->LoadAlarmWavePane(1, 4);
  EXPECT_EQ(a.PointCount(), 280);
  Devices().Rows[1].Name = "../M1";
  Frame().AlarmWaveName[1] = "2019-07-22_13-05";
  view->LoadAlarmWavePane(3, 6);
  EXPECT_EQ(view->Chart(3)->Data().PointCount(), 1);
  EXPECT_FALSE(fs::exists(dir.path() / "M1"));

  // A maximized pane fills the view; a double-click on the background
  // shows all four again.
  const int paneWidth = view->Chart(2)->width();
  const int paneHeight = view->Chart(2)->height();
  view->MaximizeWavePane(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_TRUE(view->KindBox(1)->isHidden());
  EXPECT_FALSE(view->KindBox(2)->isHidden());
  EXPECT_TRUE(view->Chart(1)->isHidden());
  // (Panes standing one under another in a narrow view grow down only.)
  EXPECT_GE(view->Chart(2)->width(), paneWidth);
  EXPECT_GT(view->Chart(2)->width() * view->Chart(2)->height(), paneWidth * paneHeight);
  view->RestoreWavePanes();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (int p = 1; p <= 4; ++p) {
    EXPECT_FALSE(view->KindBox(p)->isHidden()) << p;
    EXPECT_FALSE(view->Chart(p)->isHidden()) << p;
    EXPECT_GT(view->Chart(p)->width(), 0) << p;
  }
  EXPECT_EQ(view->Chart(2)->width(), paneWidth);
}

// A table holding a_time as text compares it as text: "24030449" passes a
// query for March 1st to 20th, 2024. Only rows of the days asked for come
// back.
TEST(AlarmSearch, RowsOutsideTheDaysAskedForArePassedOver) {
  kdw::test::TempDir dir;
  fs::create_directories(dir.path() / "DB");
  {
    SqliteDb db;
    db.OpenDatabase((dir.path() / "DB" / "ORVA.db").string());
    std::string columns = "a_time TEXT";
    for (int k = 1; k <= 16; ++k) columns += ", v" + std::to_string(k) + " INTEGER";
    db.RunSqlQuery("create table ORVA_DEVICE_01 (" + columns + ")");
    std::string values;
    for (int k = 1; k <= 16; ++k) values += ", " + std::to_string(k);
    for (const char* time : {"'2403051200'", "'24030449'", "'2403202359'", "'2403210000'"})
      db.RunSqlQuery(std::string("insert into ORVA_DEVICE_01 values (") + time + values + ")");
  }
  const auto found = kdw::dormant::SearchAlarmRecords(dir.path().string(), 0, {2024, 3, 1}, {2024, 3, 20});
  EXPECT_TRUE(found.ran);
  EXPECT_TRUE(found.complete);
  std::vector<uint32_t> times;
  for (const auto& r : found.records) times.push_back(r.time);
  EXPECT_EQ(times, (std::vector<uint32_t>{2403051200u, 2403202359u}));
}

// Names that would reach another folder than the record's own: "." (the
// Wave folder itself), a record whose date part is empty or "." (the device
// folder), a NUL byte (the system sees the path cut short at it, here at the
// device folder). None gives a path.
TEST(AlarmWavePath, NamesThatLeaveTheRecordsFolderGiveNoPath) {
  kdw::test::TempDir dir;
  const std::string root = dir.path().string();
  fs::create_directories(dir.path() / "Wave" / "2024-03-15");
  fs::create_directories(dir.path() / "Wave" / "dev" / "2024-03-15");
  EXPECT_NE(kdw::dormant::BuildAlarmWaveFilePath(root, "dev", "2024-03-15_12-00", 0), "");
  struct Case {
    std::string device, record;
  } cases[] = {
      {".", "2024-03-15_12-00"},
      {"dev", std::string("\0_12-00", 7)},
      {std::string("dev\0x", 5), "2024-03-15_12-00"},
      {"dev", std::string("2024-03-15_1\0", 13)},
      {"dev", "_12-00"},
      {"dev", "._12-00"},
      {"..", "2024-03-15_12-00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kdw::dormant::BuildAlarmWaveFilePath(root, c.device, c.record, 0), "") << c.device << " " << c.record;
}

}  // namespace
