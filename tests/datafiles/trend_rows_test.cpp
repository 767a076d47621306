#include "datafiles/trend_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/device_moves.h"
#include "comm/poll_lists.h"
#include "comm/register_image.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_month_writer.h"
#include "datafiles/trend_refused_blocks.h"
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

// A device's rows are marked online only while its link is up and every word
// they take was sent by the device since the link last came up, and no Read
// failed to get it since; whatever else the image holds (the zeros of the
// start, words from before an outage or from another slot, an edit) makes
// them rows of a device that is not online.
TEST_F(TrendRowsTest, RowsAreOnlineOnlyWhileEveryWordTheyTakeWasSentOnThisLink) {
  auto& image = m_ORVA_Memory[0];
  struct Case {
    const char* what;
    int type, feeders;
    std::function<void()> make;  // after the device sent all it has
    bool online;
  } cases[] = {
      {"everything sent", 2, 2, [] {}, true},
      {"the feeder count grew beyond what was sent", 2, 3, [] {}, false},
      {"the link went down and came up again", 2, 2, [&] { image.ForgetLive(); }, false},
      {"a Read failed to get feeder 2", 2, 2, [&] { image.Unhold(2420 + 64, 64); }, false},
      {"the device refused the energy block", 2, 2, [&] { image.NoteRefused(8000, 36); }, false},
      {"an edit of the input block", 2, 2, [&] { image.Set(2370, 5); }, false},
      {"a block the rows do not take failed", 2, 2, [&] { image.Unhold(2388, 32); }, true},
      {"a 7240's feeder block failed", 3, 2, [&] { image.Unhold(230 + 60, 60); }, false},
      {"a 7240, everything sent", 3, 2, [] {}, true},
      {"a relay's settings word the rows do not take", 1, 0, [&] { image.Set(270, 1); }, true},
      {"a relay's harmonic selection edited", 1, 0, [&] { image.Set(321, 1); }, false},
      {"the image moved to another slot and back", 2, 2,
       [&] {
         std::array<int, kMaxDevices> origins;
         for (int d = 0; d < kMaxDevices; ++d) origins[size_t(d)] = d;
         origins[0] = 1, origins[1] = 0;
         MoveDeviceSlots(origins);
         MoveDeviceSlots(origins);
         DeviceLinkState[0] = 1;
       },
       false},
  };
  kdw::TrendDeviceSnapshot snapshot;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image.Clear();
    AddDevice(0, c.type, 1, c.feeders, 1);
    EXPECT_FALSE(kdw::TakeTrendDeviceSnapshot(0).online);   // nothing sent yet: zeros
    kdw::test::AsDeviceReplies(image, 0, 2420 + 64 * 2);      // up to feeder 1 of a 7460
    kdw::test::AsDeviceReplies(image, 8000, 18 * 2 + 22 + 18 * 2);
    c.make();
    kdw::TakeTrendDeviceSnapshot(0, snapshot);
    EXPECT_EQ(snapshot.online, c.online);
    int rows = 0;
    kdw::ForEachTrendRow(snapshot, 0, [&](const kdw::TrendRow& row) {
      EXPECT_EQ(row.data[99], c.online ? "1" : "0");
      ++rows;
    });
    EXPECT_EQ(rows, c.type == 1 ? 1 : c.feeders + 1);   // one row each, online or not
    DeviceLinkState[0] = 2;
    EXPECT_FALSE(kdw::TakeTrendDeviceSnapshot(0).online);
  }
}

// A block the polling asked for and the device answered with an exception at
// two polls in a row, with no reply between, keeps the rows offline; the
// logger names the device and the block once, and again only after the rows
// were live in between. One passing exception is never told, however many
// minutes it lasts (a long scan period), nor one with a reply between.
TEST_F(TrendRowsTest, ABlockRefusedForGoodIsToldOnceWithTheDeviceAndTheBlock) {
  auto& image = m_ORVA_Memory[0];
  AddDevice(0, 2, 1, 2, 1);
  Devices().Rows[0].Name = "Board A";
  kdw::test::AsDeviceReplies(image, 0, 2420 + 64 * 2);
  kdw::TrendRefusedBlocks refused;
  auto tick = [&] {
    kdw::TrendTick t;
    t.year = 2027, t.month = 3;
    t.devices.push_back(kdw::TakeTrendDeviceSnapshot(0));
    return refused.Notice(t);
  };
  image.NoteRefused(8000, 36);   // one poll of the energy block refused
  EXPECT_FALSE(kdw::TakeTrendDeviceSnapshot(0).online);
  EXPECT_TRUE(tick().empty());
  EXPECT_TRUE(tick().empty());
  kdw::test::AsDeviceReplies(image, 8000, 36);   // the next poll answered
  image.NoteRefused(8000, 36);
  EXPECT_TRUE(tick().empty());
  image.NoteRefused(8000, 36);   // two polls in a row
  std::vector<std::string> told = tick();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "에러발생 : Trend/01/2703.db: Board A answers every poll of registers 8000-8035 with an "
            "exception: its trend rows take them, so they are written as not online (Data100 0) "
            "until the device sends them");
  EXPECT_TRUE(tick().empty());
  // A new link that is refused the same: not told again.
  image.ForgetLive();
  image.NoteRefused(8000, 36);
  image.NoteRefused(8000, 36);
  EXPECT_TRUE(tick().empty());
  // A block that is only not read yet is not told.
  image.ForgetLive();
  EXPECT_TRUE(tick().empty());
  // Live in between: the next refusal for good is told again.
  kdw::test::AsDeviceReplies(image, 0, 9000);
  EXPECT_TRUE(tick().empty());
  image.NoteRefused(2420, 64);
  EXPECT_TRUE(tick().empty());
  image.NoteRefused(2420, 64);
  told = tick();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("registers 2420-2483"), std::string::npos) << told[0];
}

// Every word a device's rows take is read again by its polling: by each of
// its scans, or, where the scan list does not carry it (the 8600's harmonic
// selection index), by the reads made once a minute besides the scans. A
// word no poll reads again would keep the rows offline after one failed
// Read, and a value changed on the device would never reach them.
TEST(TrendPollingTest, EveryWordTheRowsTakeIsReadAgainByThePolling) {
  FillAllPollTables();
  constexpr int kSpare = 99;
  const struct Case {
    int type, feeders;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {2, 7}, {2, 54}, {4, 6}, {4, 12}, {3, 1}, {3, 5}, {3, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " with " + std::to_string(c.feeders) + " feeders");
    m_ORVA_Memory[kSpare].Clear();
    m_ORVA_Memory[kSpare].Set(c.type == 3 ? 10001 : 20122, uint16_t(c.feeders));
    PollList scan;
    RebuildWorkingList(kSpare, c.type, 0, scan);
    std::vector<bool> read(size_t(kRegisterCount), false);
    for (const PollList* list : {static_cast<const PollList*>(&scan), &MinutePollList(c.type)})
      for (int i = 0; i < list->count; ++i)
        for (int r = list->address[i]; r < list->address[i] + list->regCount[i]; ++r) read[size_t(r)] = true;
    const auto taken = kdw::TrendTakenRegisters(c.type, c.feeders);
    ASSERT_FALSE(taken.empty());
    for (const auto& [first, end] : taken)
      for (int r = first; r < end; ++r) ASSERT_TRUE(read[size_t(r)]) << "register " << r;
  }
  m_ORVA_Memory[kSpare].Clear();
  ResetPollLists();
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
