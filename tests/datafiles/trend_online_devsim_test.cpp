// The minute logger against a slow device simulator: a row marked online
// (Data100 1) holds only what the simulator served since the link last came
// up, at the program's start (the logger ticks while the meter's feeder
// blocks are not read yet) and after an outage during which the simulator's
// values changed (the image still holds the words from before it).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/comm_thread.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/modbus_frame.h"
#include "comm/poll_lists.h"
#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "comm/request_result.h"
#include "datafiles/trend_log_thread.h"
#include "datafiles/trend_rows.h"
#include "platform/clock.h"
#include "tests/datafiles/devsim_trend_support.h"
#include "tests/datafiles/test_util.h"
#include "tests/support/devsim.h"

namespace {

using kdwtest::CalendarClock;
using kdwtest::ChangeDir;
using kdwtest::RunCommand;
using kdwtest::ShellQuote;
using kdwtest::TempDir;
using kdwtest::WaitFor;

// Time|Feeder|Data100|feeder current in hundredths|input Data01, one row a line.
struct Row {
  int time = 0, feeder = 0, online = 0;
  long current = 0, data01 = 0;
};

std::vector<Row> ReadRows(const std::string& file) {
  const std::string out = RunCommand(
      "sqlite3 -batch -separator ' ' " + ShellQuote(file) + " " +
      ShellQuote("select Time, Feeder, Data100, cast(round(Data02 * 100) as integer), cast(round(Data01) as integer) "
                 "from orva order by rowid") +
      " 2>&1");
  std::vector<Row> rows;
  std::istringstream in(out);
  Row r;
  while (in >> r.time >> r.feeder >> r.online >> r.current >> r.data01) rows.push_back(r);
  return rows;
}

TEST(TrendOnlineDevsimTest, ARowIsOnlineOnlyWithWhatTheDeviceSentSinceItsLinkCameUp) {
  setenv("TZ", "UTC0", 1);
  tzset();
  kdw::test::DevSim sim({"1:7460:feeders=3"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  // Served before the outage: input register 0 is 7, feeder 1 carries 12.30 A.
  ASSERT_TRUE(sim.Set(1, "input", 0, 7));
  ASSERT_EQ(sim.Command("set32 1 input 2422 1230"), "OK");
  // Every reply 150 ms late: the start list and the first blocks of the scan
  // take seconds before the feeder blocks are read.
  ASSERT_EQ(sim.Command("delay 1 150"), "OK");

  CalendarClock clock;
  kdw::SetClockSource(&clock);
  CCommThread worker;
  kdwtest::SetUpOneTrendMeter(3, sim.TcpPort(), worker);

  TempDir dir;
  kdw::TrendLogThread logger;
  std::map<int, long> servedCurrent, servedData01;   // by the tick's Time
  int ticksBeforeFeederRead = 0;
  // One minute's tick; true when its rows are marked online.
  auto tick = [&](long current, long data01) {
    clock.now += 60;
    kdw::TrendTick t;
    {
      ChangeDir cd(dir.path());
      t = kdw::TakeTrendTick(clock.now);
    }
    servedCurrent[t.trendTime] = current;
    servedData01[t.trendTime] = data01;
    if (DeviceLinkState[0] == 1 && m_ORVA_Memory[0].Get32(2422) != uint32_t(current)) ++ticksBeforeFeederRead;
    const bool online = t.devices.size() == 1 && t.devices[0].online;
    logger.Submit(std::move(t));
    return online;
  };
  // Ticks from the link's first reply on, until three minutes were online
  // with the image holding what is served now.
  auto tickUntilOnline = [&](long current, long data01) {
    EXPECT_TRUE(WaitFor([] { return DeviceLinkState[0] == 1; }, 20000));
    int online = 0;
    for (int i = 0; i < 600 && online < 3; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const bool served = m_ORVA_Memory[0].Get32(2422) == uint32_t(current) && m_ORVA_Memory[0].Get(0) == data01;
      if (tick(current, data01) && served) ++online;
    }
    EXPECT_EQ(online, 3);
  };

  // The program's start: the logger ticks before the feeder blocks are read.
  StartCommThread(&worker);
  tickUntilOnline(1230, 7);
  const int startTicks = ticksBeforeFeederRead;

  // An outage while the simulator's values change: the image keeps 12.30 A
  // and 7 until the device sends its blocks again.
  ASSERT_EQ(sim.Command("set32 1 input 2422 4560"), "OK");
  ASSERT_TRUE(sim.Set(1, "input", 0, 9));
  ASSERT_EQ(sim.Command("close"), "OK");
  EXPECT_TRUE(WaitFor([] { return CommThreadRunning[0] == 0; }, 20000));
  tick(4560, 9);   // the link is down
  StartCommThread(&worker);
  tickUntilOnline(4560, 9);
  const int outageTicks = ticksBeforeFeederRead - startTicks;

  StopCommThread(&worker);
  logger.Stop();
  kdw::SetClockSource(nullptr);
  const std::vector<std::string> failures = logger.TakeFailures();
  EXPECT_TRUE(failures.empty()) << failures[0];

  // The logger did tick while the link was up and the feeder block was not
  // yet read, after the start and after the outage.
  EXPECT_GE(startTicks, 1);
  EXPECT_GE(outageTicks, 1);
  const std::vector<Row> rows = ReadRows(dir / "Trend/01/2703.db");
  ASSERT_EQ(rows.size(), servedCurrent.size() * 4);   // the input and three feeders a minute
  int online = 0, offline = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.time) + " feeder " + std::to_string(r.feeder));
    if (r.online == 0) {
      ++offline;
      continue;
    }
    ++online;
    if (r.feeder == 0) {
      EXPECT_EQ(r.data01, servedData01[r.time]);
    }
    if (r.feeder == 1) {
      EXPECT_EQ(r.current, servedCurrent[r.time]);
    }
  }
  // The first minutes of each link are written as not online; the rows
  // become online once the device sent what they take.
  EXPECT_GE(offline, 4 * 3);
  EXPECT_GE(online, 4 * 6);
  EXPECT_EQ(rows.back().online, 1);

  Devices().Reset();
  m_ORVA_Memory[0].Clear();
  ResetCommState();
}

// A meter that answers every poll of its feeder block with an exception:
// its link is up, its rows are never marked online, and the logger names
// the device and the block once.
TEST(TrendOnlineDevsimTest, ABlockRefusedAtEveryPollKeepsTheRowsOfflineAndIsToldOnce) {
  setenv("TZ", "UTC0", 1);
  tzset();
  kdw::test::DevSim sim({"1:7460:feeders=1"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("exception 1 2420 2"), "OK");

  CalendarClock clock;
  kdw::SetClockSource(&clock);
  CCommThread worker;
  kdwtest::SetUpOneTrendMeter(1, sim.TcpPort(), worker);
  StartCommThread(&worker);
  // Refused by the scan, while every other block the rows take was sent.
  EXPECT_TRUE(WaitFor(
      [] {
        const RegisterImage& image = m_ORVA_Memory[0];
        return DeviceLinkState[0] == 1 && image.Refused(2420) && image.Live(0, 63) && image.Live(2364, 24) &&
               image.Live(8000, 18);
      },
      20000));

  TempDir dir;
  kdw::TrendLogThread logger;
  std::vector<bool> online;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      // The next poll of the block, refused again.
      const long count = sim.Count(1);
      EXPECT_TRUE(WaitFor([&] { return sim.Count(1) > count + 8 && m_ORVA_Memory[0].Refused(2420); }, 20000));
    }
    clock.now += 60;
    ChangeDir cd(dir.path());
    kdw::TrendTick t = kdw::TakeTrendTick(clock.now);
    online.push_back(t.devices.at(0).online);
    logger.Submit(std::move(t));
  }
  StopCommThread(&worker);
  logger.Stop();
  kdw::SetClockSource(nullptr);
  EXPECT_EQ(online, std::vector<bool>(3, false));
  const std::vector<std::string> failures = logger.TakeFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0],
            "에러발생 : Trend/01/2703.db: Board A answers every poll of registers 2420-2483 with an "
            "exception: its trend rows take them, so they are written as not online (Data100 0) "
            "until the device sends them");
  EXPECT_EQ(RunCommand("sqlite3 " + ShellQuote(dir / "Trend/01/2703.db") +
                       " 'select count(*), sum(Data100) from orva'"),
            "6|0\n");
  Devices().Reset();
  m_ORVA_Memory[0].Clear();
  ResetCommState();
}

// An 8600's rows take its harmonic selection index (registers 320-321, in
// its diagnosis block), which its scan list does not read: the worker reads
// it once a minute besides its scans. A GET SETTING of the diagnosis block
// that the relay refuses once makes the index unread; the rows are online
// again at the second minute after it, and no block is told as refused (no
// poll was). An index changed on the relay shows in the rows at the second
// minute after the change.
TEST(TrendOnlineDevsimTest, AnEightySixHundredsRowsFollowItsHarmonicIndexPastARefusedGetSetting) {
  setenv("TZ", "UTC0", 1);
  tzset();
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_EQ(sim.Command("setf 1 320 3"), "OK");

  CalendarClock clock;
  kdw::SetClockSource(&clock);
  CCommThread worker;
  kdwtest::SetUpOneTrendDevice(0, 0, sim.TcpPort(), worker);
  const auto taken = kdw::TrendTakenRegisters(0, 0);
  auto allLive = [&taken] {
    for (const auto& [first, end] : taken)
      if (!m_ORVA_Memory[0].Live(first, end - first)) return false;
    return true;
  };
  StartCommThread(&worker);
  ASSERT_TRUE(WaitFor([&] { return DeviceLinkState[0] == 1 && allLive(); }, 20000));

  auto history = [&sim] { return " " + sim.Command("history 1") + " "; };
  TempDir dir;
  kdw::TrendLogThread logger;
  std::vector<int> times;
  std::vector<bool> online;
  // The index as the relay serves it.
  auto served = [&sim] { return std::make_pair(sim.Get(1, "hold", 320), sim.Get(1, "hold", 321)); };
  // The next minute's tick, then the worker's read of the index in that
  // minute (it reads it at the end of a scan, once a minute) until its
  // reply is stored.
  auto minute = [&] {
    ASSERT_EQ(sim.Command("history 1 clear"), "OK");
    clock.now += 60;
    kdw::TrendTick t;
    {
      ChangeDir cd(dir.path());
      t = kdw::TakeTrendTick(clock.now);
    }
    ASSERT_EQ(t.devices.size(), 1u);
    times.push_back(t.trendTime);
    online.push_back(t.devices[0].online);
    logger.Submit(std::move(t));
    EXPECT_TRUE(WaitFor(
        [&] {
          const RegisterImage& image = m_ORVA_Memory[0];
          return history().find(" 3:320:2 ") != std::string::npos && image.Live(320, 2) &&
                 std::make_pair(long(image.Get(320)), long(image.Get(321))) == served();
        },
        20000))
        << history();
  };
  minute();   // [0]
  EXPECT_TRUE(online[0]);

  // GET SETTING, refused once by the relay.
  ASSERT_EQ(sim.Command("exception 1 264 2"), "OK");
  DeviceRequest read;
  read.RequestKind = kReqReadHolding;
  read.address = 264;
  read.count = 126;
  read.ReplyMessageCode = kResultQuiet;
  read.ReplyTag = 23;
  ASSERT_EQ(PushDeviceRequest(0, read), 0);
  EXPECT_TRUE(WaitFor([&] { return !m_ORVA_Memory[0].Live(320, 2); }, 20000));
  ASSERT_EQ(sim.Command("exception 1 264 0"), "OK");
  EXPECT_NE(history().find(" 3:264:120 "), std::string::npos);   // its first piece
  minute();   // [1]: the index may not be read again yet
  minute();   // [2]: read again in the minute before
  EXPECT_TRUE(online[2]);

  // The index changed on the relay (its panel, another tool).
  ASSERT_EQ(sim.Command("setf 1 320 7"), "OK");
  minute();   // [3]
  minute();   // [4]
  EXPECT_TRUE(online[4]);

  StopCommThread(&worker);
  logger.Stop();
  kdw::SetClockSource(nullptr);
  // No refused block is told: only a page's Read was refused.
  const std::vector<std::string> failures = logger.TakeFailures();
  EXPECT_TRUE(failures.empty()) << failures[0];

  // Time, the index (Data61) and Data100 of each minute's row.
  const std::string out = RunCommand("sqlite3 -batch -separator ' ' " + ShellQuote(dir / "Trend/01/2703.db") +
                                     " 'select Time, Data61, Data100 from orva order by rowid' 2>&1");
  std::map<int, std::pair<int, int>> rows;
  std::istringstream in(out);
  int time = 0, index = 0, isOnline = 0;
  while (in >> time >> index >> isOnline) rows[time] = {index, isOnline};
  ASSERT_EQ(rows.size(), times.size()) << out;
  EXPECT_EQ(rows[times[0]], std::make_pair(3, 1));
  EXPECT_EQ(rows[times[2]], std::make_pair(3, 1));
  EXPECT_EQ(rows[times[4]], std::make_pair(7, 1));

  Devices().Reset();
  m_ORVA_Memory[0].Clear();
  ResetCommState();
}

}  // namespace
