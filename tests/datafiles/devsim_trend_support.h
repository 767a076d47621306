// What the trend tests that run a worker against the simulator share: a
// calendar the test moves by hand beside real ticks and sleeps, a bounded
// wait, and one device set up as the only device of the list.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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
#include "platform/clock.h"

namespace kdwtest {

// Real ticks and sleeps for the workers; the calendar time is the test's.
class CalendarClock : public kdw::ClockSource {
 public:
  std::atomic<int64_t> now{1804230181};  // 5 March 2027, 07:03:01 UTC
  uint32_t Tick() override {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  int64_t Now() override { return now.load(); }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

inline bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Device 0 the list's only device: a device of `deviceType` (a meter with
// `feeders` feeders) named "Board A" that logs trends, with every comm state
// fresh; `worker` set up to poll it at unit 1 of the simulator's TCP port.
inline void SetUpOneTrendDevice(int deviceType, int feeders, int tcpPort, CCommThread& worker) {
  ResetCommState();
  ResetAllFrameStates();
  ResetCommWorkAreas();
  InitAllQueuesAndRings();
  FillAllPollTables();
  Frame().Reset();
  m_ORVA_Memory[0].Clear();
  DeviceList& list = Devices();
  list.Reset();
  list.DeviceCount = 1;
  list.Rows[0].DeviceType = deviceType;
  list.Rows[0].TrendFlag = 1;
  list.Rows[0].Name = "Board A";
  Frame().FeederCount[0] = feeders;
  worker.deviceIndex = 0;
  worker.deviceType = deviceType;
  worker.linkType = 1;
  worker.tcpPort = tcpPort;
  worker.unitId = 1;
  worker.scanDelay = 10;
  worker.scanPeriod = 1;
}

// The same for a 7460 of `feeders` feeders.
inline void SetUpOneTrendMeter(int feeders, int tcpPort, CCommThread& worker) {
  SetUpOneTrendDevice(2, feeders, tcpPort, worker);
}

}  // namespace kdwtest
