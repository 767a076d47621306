#pragma once
// The device worker: one CCommThread per connected device, one thread running
// CommWorkerLoop. The worker opens the link, sends the device's queued
// requests, writes its clock once an hour, walks its poll list to keep the
// register image fresh and posts the outcomes on the device's event rings.
//
// Stopping never kills a thread: every wait of the worker is bounded and looks
// at the run flag, and StopCommThread joins.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "comm/modbus_frame.h"
#include "comm/request_queue.h"
#include "platform/clock.h"

struct PollList;

class CCommThread {
 public:
  CCommThread() = default;
  CCommThread(const CCommThread&) = delete;
  CCommThread& operator=(const CCommThread&) = delete;
  ~CCommThread();

  void* owner = nullptr;        // the main frame that created it
  std::atomic<int> runFlag{0};  // 1 while the worker may run
  int unitId = 1;               // low byte is the Modbus unit id
  int linkType = 1;             // 0 serial (RTU), 1 TCP
  int comPort = 0;              // n of "COM n"
  int baudIndex = 12;           // 0..14
  int dataBits = 1;             // carried, not applied to the port
  int parity = 0;
  int stopBits = 0;
  std::string ipAddress = "127.0.0.1";
  int tcpPort = 502;
  int deviceIndex = 0;          // 0..99
  int deviceType = 0;           // 0 8600, 1 8620, 2 7460, 3 7240, 4 7472
  int modbusMode = 0;           // 0 Standard, 1 NonStandard
  int viewMode = 0;             // 0 Full, 1 Simple
  // RTU reply assembler; survives from one receive call to the next.
  RtuAssembly rtu;
  int scanPeriod = 5;           // seconds
  int scanDelay = 100;          // milliseconds
  int logFileFlag = 0;

  // Time the worker waited for other devices' receive turns, before looks
  // that found an answer, since its last good reply; the link check does not
  // count it as the device's silence.
  // Touched by the worker's thread only.
  uint32_t receiveTurnWaitMs = 0;
  // Every pause and wait of the worker sleeps here; RequestStop wakes it.
  kdw::WakeableSleep sleep;

  // The thread and its exit code (1 when the loop ended, 0 for a bad index).
  std::thread thread;
  std::atomic<int> exitCode{0};
  std::atomic<bool> threadEnded{true};
  std::mutex threadMutex;       // serialises launch and stop on this object

  bool Running() const { return runFlag.load(std::memory_order_relaxed) != 0; }
  // Clears the run flag and wakes the worker from whatever it waits for.
  void RequestStop() {
    runFlag.store(0);
    sleep.Wake();
  }
};

// The thread function: 0 at once for a device index outside 0..99, else 1
// when the worker ends.
int CommWorkerLoop(CCommThread* worker);
// One attempt to open the link: 1 when open, -1 when it failed.
int ConnectDevice(int linkType, int device, CCommThread* worker);
// Closes the link, logs its end and takes the link down (LinkDown).
void CloseDeviceLink(int linkType, int device, CCommThread* worker);
// Clears out and, only when the device's pending stack is empty, pops one
// queued request into it.
void TakeQueuedRequest(int device, DeviceRequest& out);
// The same with the request's place in its sequence.
void TakeQueuedRequest(int device, DeviceRequest& out, SequenceMark& mark);

// The device's clock is written at once, then once an hour: when the local
// hour differs from that of the last write and the minute is 40 or more.
bool ClockWriteDue(int lastClockHour, int hour, int minute);

// Resets the transaction id of the device, sets the run flag and launches.
void StartCommThread(CCommThread* worker);
// Starts the thread unless the device's worker is already running.
void LaunchCommThread(CCommThread* worker);
// Clears the run flag and joins the thread (its waits are bounded).
void StopCommThread(CCommThread* worker);

// Clears every device's pending stack, working list, poll-list override and
// sequence reporting state; for tests.
void ResetCommWorkAreas();

// Tests may hand a device's worker its poll list: while set, the worker loads
// this list (blocks sent from the first entry to the last) at start and at
// every rebuild in place of its DeviceType's lists. nullptr removes it.
void SetPollListOverride(int device, const PollList* list);
