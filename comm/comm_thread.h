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

#include "comm/link_context.h"
#include "comm/request_queue.h"
#include "comm/stop_report.h"
#include "platform/clock.h"

struct PollList;

// The run flag, the sleep, the line's rate and Modbus mode, the log-file
// flag, the reply assembly and the receive-turn waits are the worker's
// LinkContext, which is all the frame code sees of it. The worker counts
// receiveTurnWaitMs from the device's last good reply: the link check does
// not count it as the device's silence.
class CCommThread : public LinkContext {
 public:
  CCommThread() = default;
  CCommThread(const CCommThread&) = delete;
  CCommThread& operator=(const CCommThread&) = delete;
  ~CCommThread();

  void* owner = nullptr;        // the main frame that created it
  int unitId = 1;               // low byte is the Modbus unit id
  int linkType = 1;             // 0 serial (RTU), 1 TCP
  int comPort = 0;              // n of "COM n"
  int dataBits = 1;             // carried, not applied to the port
  int parity = 0;
  int stopBits = 0;
  std::string ipAddress = "127.0.0.1";
  int tcpPort = 502;
  int deviceIndex = 0;          // 0..99
  int deviceType = 0;           // 0 8600, 1 8620, 2 7460, 3 7240, 4 7472
  int viewMode = 0;             // 0 Full, 1 Simple
  int scanPeriod = 5;           // seconds
  int scanDelay = 100;          // milliseconds

  // The thread and its exit code (1 when the loop ended, 0 for a bad index).
  std::thread thread;
  std::atomic<int> exitCode{0};
  std::atomic<bool> threadEnded{true};
  std::mutex threadMutex;       // serialises launch and stop on this object
  // Where the page's request the worker has in hand stands, for a stop that
  // lets it have its reply (the program's close): kHandIdle (none: a request
  // of the worker's own is cut at once), kHandTaking (it may be taking one),
  // kHandWaiting (taken, not sent yet: it waits for the send lock or its
  // turn) or kHandSent (sent at `sentTick`, its reply window open). The
  // worker stores `sentTick` before kHandSent, and kHandTaking before it
  // looks at `finishing` (all sequentially consistent): a stop that set
  // `finishing` and then sees kHandIdle knows no request goes out.
  enum HandStage : int { kHandIdle = 0, kHandTaking = 1, kHandWaiting = 2, kHandSent = 3 };
  std::atomic<int> handStage{kHandIdle};
  std::atomic<uint32_t> sentTick{0};
  // Set by a stop that lets the request in hand finish: the worker takes no
  // further request.
  std::atomic<bool> finishing{false};
  // Why the worker is stopped, set by whoever stops it before the stop: the
  // worker's report of what the stop cut says so (comm/stop_report.h).
  std::atomic<StopCause> stopCause{StopCause::ListChanged};

  // Closes the link as any close of the worker does (CloseDeviceLink).
  void CloseAfterReset(int device) override;
};

// The thread function: 0 at once for a device index outside 0..99, else 1
// when the worker ends.
int CommWorkerLoop(CCommThread* worker);
// One attempt to open the link: 1 when open, -1 when it failed.
int ConnectDevice(int linkType, int device, CCommThread* worker);
// Closes the link and logs its end. The link's state for requests is the
// caller's to set (comm/device_link.h), for the event that closed it.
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
