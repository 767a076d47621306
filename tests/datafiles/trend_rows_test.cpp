#include "datafiles/trend_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/register_image.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_month_writer.h"
#include "platform/clock.h"
#include "tests/datafiles/test_util.h"
#include "tests/datafiles/trend_test_fixture.h"

namespace {

using namespace trendtest;
using kdwtest::ChangeDir;
using TrendRowsTest = TrendFixture;

TEST_F(TrendRowsTest, EveryModelWritesItsRowsWithEveryColumn) {
  AddDevice(0, 3, 1, 2, 1);   // 7240, two feeders, connected
  AddDevice(1, 2, 1, 1, 2);   // 7460, one feeder, down
  AddDevice(2, 1, 1, 54, 1);  // 8620 relay
  AddDevice(3, 7, 1, 54, 1);  // unknown type: an empty transaction
  AddDevice(4, 3, 2, 54, 1);  // trend flag 2: nothing
  AddDevice(5, 3, 0, 54, 1);  // trend flag 0: nothing
  auto e7240 = Fill7240(m_ORVA_Memory[0]);
  auto e7460 = Fill7460(m_ORVA_Memory[1]);
  auto eRelay = FillRelay(m_ORVA_Memory[2]);

  ChangeDir cd(dir.path());
  LogTrendsForAllDevices();
  EXPECT_TRUE(messages.empty()) << messages[0];

  const int time = 5070301;
  auto rows = ReadRows(dir / "Trend/01/2703.db");
  ASSERT_EQ(rows.size(), 3u);
  ExpectRow(rows[0], time, 0, e7240[0]);
  ExpectRow(rows[1], time, 1, e7240[1]);
  ExpectRow(rows[2], time, 2, e7240[2]);

  rows = ReadRows(dir / "Trend/02/2703.db");
  ASSERT_EQ(rows.size(), 2u);
  ExpectRow(rows[0], time, 0, e7460[0]);  // Data100 0: the device is down
  ExpectRow(rows[1], time, 1, e7460[1]);

  rows = ReadRows(dir / "Trend/03/2703.db");
  ASSERT_EQ(rows.size(), 1u);
  ExpectRow(rows[0], time, 100, eRelay);

  EXPECT_EQ(Scalar(dir / "Trend/04/2703.db", "select count(*) from orva"), "0");
  EXPECT_FALSE(std::filesystem::exists(dir / "Trend/05"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Trend/06"));
  // The table is the fixed one.
  EXPECT_EQ(Scalar(dir / "Trend/01/2703.db", "select count(*) from pragma_table_info('orva')"),
            "102");
  EXPECT_EQ(Scalar(dir / "Trend/01/2703.db",
                   "select type from pragma_table_info('orva') where name='Data82'"),
            "NUMERIC(14,1)");
}

TEST_F(TrendRowsTest, FeederRowsFollowTheCountUpToTheModelsBlocks) {
  struct Case {
    int type;
    int feeders;
    size_t rows;
  } cases[] = {{3, 99, 100}, {3, 150, 100}, {2, 54, 55}, {2, 99, 55}, {4, 54, 13},
               {4, 0, 1},    {2, -3, 1},    {0, 54, 1}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    AddDevice(0, c.type, 1, c.feeders, 1);
    clock.now = kMarch5 + 86400LL * 31 * n++;  // a month file of its own each time
    ChangeDir cd(dir.path());
    LogTrendsForAllDevices();
    kdw::LocalTime lt;
    kdw::ToLocalTime(clock.now, lt);
    auto rows = ReadRows(dir / kdw::TrendFilePath(0, lt.year, lt.month));
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows.back()[1], c.type <= 1 ? "100" : std::to_string(c.rows - 1));
  }
  EXPECT_TRUE(messages.empty());
}

// A worker stores replies non-stop while the minutes are taken: every value
// logged comes from one reply. The worker's reply covers registers 0 .. 67
// with one number k in every word, so the running time (a 32-bit value) is
// k * 65537.
TEST_F(TrendRowsTest, NoLoggedValueIsMadeOfTwoPolls) {
  AddDevice(0, 1, 1, 54, 1);
  std::atomic<bool> stop{false};
  std::atomic<int> replies{0};
  std::thread worker([&] {
    std::array<uint16_t, 68> reply;
    for (uint16_t k = 1; !stop.load(); k = uint16_t(k % 0x7FFF + 1)) {
      reply.fill(k);
      m_ORVA_Memory[0].CopyIn(0, reply.data(), int(reply.size()));
      replies.fetch_add(1);
    }
  });
  while (replies.load() == 0) std::this_thread::yield();
  int mixedCopies = 0, mixedValues = 0;
  kdw::TrendDeviceSnapshot s;
  for (int i = 0; i < 20000; ++i) {
    kdw::TakeTrendDeviceSnapshot(0, s);
    for (int reg = 1; reg < 68; ++reg) {
      if (s.words[size_t(reg)] != s.words[0]) {
        ++mixedCopies;
        break;
      }
    }
    kdw::ForEachTrendRow(s, 0, [&](const kdw::TrendRow& row) {
      const long running = std::strtol(row.data[9].c_str(), nullptr, 10);  // Data10
      if (running % 65537 != 0) ++mixedValues;
    });
  }
  stop = true;
  worker.join();
  EXPECT_GT(replies.load(), 1);
  EXPECT_EQ(mixedCopies, 0);
  EXPECT_EQ(mixedValues, 0);
}

TEST(TrendFormatTest, TimeFileNameAndStatement) {
  EXPECT_EQ(kdw::TrendTimeOf(3, 9, 5, 7), 3090507);
  EXPECT_EQ(kdw::TrendTimeOf(31, 23, 59, 59), 31235959);
  EXPECT_EQ(kdw::TrendFilePath(0, 2026, 12), "./Trend/01/2612.db");
  EXPECT_EQ(kdw::TrendFilePath(99, 2100, 1), "./Trend/100/0001.db");
  kdw::TrendRow row;
  row.time = 5070301;
  row.feeder = 100;
  row.Set(1, "-1.50");
  std::string sql = kdw::TrendInsertStatement(row);
  EXPECT_EQ(sql.rfind("insert into orva VALUES ( '5070301','100','-1.50','0',", 0), 0u);
  EXPECT_EQ(sql.substr(sql.size() - 9), ",'0','0')");
  char buf[kLongSqlTextSize];
  EXPECT_EQ(FormatLongSqlText(buf, "%s %d", "x", 5), 3);
  EXPECT_STREQ(buf, "x 5");
}

// The logger binds the values of its prepared insert as texts; SQLite must
// store them exactly as the quoted texts of the written-out statement.
TEST(TrendFormatTest, BoundInsertStoresWhatTheTextStatementStores) {
  TempDir dir;
  kdw::TrendRow row;
  row.time = 31235959;
  row.feeder = 7;
  const char* values[] = {"-1.50", "12", "0.05", "10000.0", "2147483647", "-5", "654.86", "0.0"};
  for (int i = 0; i < 8; ++i) row.Set(1 + i * 12, values[i]);
  SqliteDb db;
  db.OpenDatabase(dir / "same.db");
  db.CreateTrendTable();
  db.RunSqlQuery(kdw::TrendInsertStatement(row));
  {
    auto insert = db.PrepareRepeated(kdw::TrendInsertTemplate());
    const std::string t = std::to_string(row.time), f = std::to_string(row.feeder);
    insert->BindText(1, t);
    insert->BindText(2, f);
    for (int c = 0; c < 100; ++c) insert->BindText(3 + c, row.data[size_t(c)]);
    insert->Run();
  }
  EXPECT_EQ(db.RunSqlScalar("select count(*) from orva"), 2);
  EXPECT_EQ(db.RunSqlScalar("select count(*) from (select * from orva where rowid = 1 except "
                            "select * from orva where rowid = 2)"),
            0);
  std::string types1, types2;
  for (int rowid : {1, 2}) {
    SqliteQuery q = db.RunSqlQuery("select typeof(Time), typeof(Data01), typeof(Data13), "
                                   "typeof(Data37), typeof(Data85) from orva where rowid = " +
                                   std::to_string(rowid));
    std::string& types = rowid == 1 ? types1 : types2;
    for (int c = 0; c < q.ColumnCount(); ++c) types += std::string(q.ColumnText(c)) + " ";
  }
  EXPECT_EQ(types1, "integer real integer integer integer ");
  EXPECT_EQ(types1, types2);
}

}  // namespace
