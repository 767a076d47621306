// The trend logger against the device simulator: three workers keep the
// register images of two meters and a relay fresh, and two minute ticks (the
// calendar clock injected) store their rows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "comm/comm_state.h"
#include "comm/comm_thread.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/modbus_frame.h"
#include "comm/poll_lists.h"
#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "datafiles/data_messages.h"
#include "datafiles/trend_month_writer.h"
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

std::string Query(const std::string& file, const std::string& sql) {
  std::string out = RunCommand("sqlite3 -batch -separator '|' " + ShellQuote(file) + " " +
                               ShellQuote(sql) + " 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(TrendEndToEndTest, TwoMetersAndARelayLogOneRowSetPerMinute) {
  setenv("TZ", "UTC0", 1);
  tzset();
  kdw::test::DevSim sim({"1:7460:feeders=4", "2:7240:feeders=3", "3:8620"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");

  ResetCommState();
  ResetAllFrameStates();
  ResetCommWorkAreas();
  InitAllQueuesAndRings();
  FillAllPollTables();
  Frame().Reset();
  for (int d = 0; d < 3; ++d) m_ORVA_Memory[d].Clear();
  CalendarClock clock;
  kdw::SetClockSource(&clock);
  std::vector<std::string> messages;
  auto previous = kdw::SetDataMessageHandler([&](const std::string& t) { messages.push_back(t); });

  DeviceList& list = Devices();
  list.Reset();
  list.DeviceCount = 3;
  const int types[3] = {2, 3, 1};
  std::vector<std::unique_ptr<CCommThread>> workers;
  for (int d = 0; d < 3; ++d) {
    list.Rows[d].DeviceType = types[d];
    list.Rows[d].TrendFlag = 1;
    auto w = std::make_unique<CCommThread>();
    w->deviceIndex = d;
    w->deviceType = types[d];
    w->linkType = 1;
    w->tcpPort = sim.TcpPort();
    w->unitId = d + 1;
    w->scanDelay = 10;
    w->scanPeriod = 1;
    StartCommThread(w.get());
    workers.push_back(std::move(w));
  }
  // The settings blocks tell the feeder counts; the measurements follow,
  // until every word the rows take was sent.
  const bool filled = WaitFor(
      [] {
        if (m_ORVA_Memory[0].Get(20122) != 4 || m_ORVA_Memory[1].Get(10001) != 3) return false;
        // As the frame's feeder count timer would.
        Frame().FeederCount[0] = 4;
        Frame().FeederCount[1] = 3;
        for (int d = 0; d < 3; ++d)
          if (!kdw::TakeTrendDeviceSnapshot(d).online) return false;
        return true;
      },
      20000);
  EXPECT_TRUE(filled);

  TempDir dir;
  {
    ChangeDir cd(dir.path());
    LogTrendsForAllDevices();
    clock.now += 60;
    LogTrendsForAllDevices();
  }
  for (auto& w : workers) StopCommThread(w.get());
  kdw::SetClockSource(nullptr);
  kdw::SetDataMessageHandler(previous);
  EXPECT_TRUE(messages.empty());

  const std::string m7460 = dir / "Trend/01/2703.db";
  const std::string m7240 = dir / "Trend/02/2703.db";
  const std::string relay = dir / "Trend/03/2703.db";
  EXPECT_EQ(Query(m7460, "select Time, count(*) from orva group by Time"), "5070301|5\n5070401|5");
  EXPECT_EQ(Query(m7240, "select Time, count(*) from orva group by Time"), "5070301|4\n5070401|4");
  EXPECT_EQ(Query(relay, "select Time, Feeder from orva"), "5070301|100\n5070401|100");
  EXPECT_EQ(Query(m7460, "select group_concat(Feeder) from orva where Time = 5070401"), "0,1,2,3,4");
  EXPECT_EQ(Query(m7460, "select count(*) from orva where Data100 = 1"), "10");
  // Values as the simulator holds them (frozen): phase S voltage of the 7460
  // input, and the 7240 input's phase R voltage.
  const long v7460 = sim.Get32(1, "input", 2376);
  const long v7240 = sim.Get32(2, "input", 150);
  ASSERT_GT(v7460, 0);
  ASSERT_GT(v7240, 0);
  EXPECT_EQ(Query(m7460, "select cast(round(Data61 * 100) as integer) from orva where Feeder = 0"),
            std::to_string(v7460) + "\n" + std::to_string(v7460));
  EXPECT_EQ(Query(m7240, "select cast(round(Data21 * 100) as integer) from orva where Feeder = 0"),
            std::to_string(v7240) + "\n" + std::to_string(v7240));
  list.Reset();
  for (int d = 0; d < 3; ++d) m_ORVA_Memory[d].Clear();
  ResetCommState();
}

}  // namespace
