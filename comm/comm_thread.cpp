#include "comm/comm_thread.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "comm/comm_log.h"
#include "comm/comm_state.h"
#include "comm/device_link.h"
#include "comm/modbus_frame.h"
#include "comm/poll_lists.h"
#include "platform/clock.h"

namespace {

constexpr int kWorkSlots = 200;
constexpr int kChunkRegisters = 120;
constexpr uint32_t kReplyWindowMs = 2000;

// One device's private working state: the working poll list and the stack of
// requests still to send. The worker takes from the end of both.
struct CommWorkArea {
  PollList working;                 // sent from its last entry
  uint16_t listTag[kWorkSlots] = {};  // always 0 for poll blocks

  int pendingCount = 0;
  uint16_t pendingKind[kWorkSlots] = {};
  uint16_t pendingAddress[kWorkSlots] = {};
  uint16_t pendingCountOf[kWorkSlots] = {};
  uint16_t pendingTag[kWorkSlots] = {};
  uint16_t pendingCode[kWorkSlots] = {};
  SequenceMark pendingMark[kWorkSlots] = {};
  uint8_t pendingChunk[kWorkSlots] = {};   // see ChunkKind
  // The first failure among the chunks of the split request in hand.
  std::optional<PieceOutcome> chunkFailure;
  uint16_t pendingData[kWorkSlots][kRequestDataWords] = {};
};

CommWorkArea g_work[kMaxDevices];
std::atomic<const PollList*> g_override[kMaxDevices];

bool ValidDevice(int device) { return device >= 0 && device < kMaxDevices; }

bool FileFlag(const CCommThread* w) { return w && w->logFileFlag != 0; }

// An event line for the viewer (kind) and the same or another text for the file.
void LogEvent(const CCommThread* w, int device, int kind, const char* fileText) {
  LogCommTraffic(FileFlag(w), device, nullptr, 0, kind);
  if (fileText) AppendCommLog(device, FileFlag(w), fileText);
}

// The worker's pauses. Each sleeps to a deadline in one wait, which a stop
// ends at once. Pauses that follow each other directly are measured from
// where the previous one was due to end, so the small lateness of each
// wake-up does not pile up over a pass; a deferred pause is slept together
// with the next one.
class Pacer {
 public:
  explicit Pacer(CCommThread* w) : w_(w) {}
  // False when the worker was asked to stop.
  bool Pause(int ms) {
    const uint32_t now = kdw::TickCount();
    // Within a millisecond of the last pause's end: carry on from that end.
    const bool chained = valid_ && kdw::TickDiff(now, due_) <= 1;
    due_ = (chained ? due_ : now) + static_cast<uint32_t>(std::max(ms, 0)) + deferred_;
    deferred_ = 0;
    valid_ = true;
    CCommThread* w = w_;
    return w->sleep.SleepUntil(due_, [w] { return !w->Running(); });
  }
  // A pause with nothing to do before the next one: taken by the next Pause.
  void Defer(int ms) { deferred_ += static_cast<uint32_t>(std::max(ms, 0)); }

 private:
  CCommThread* w_;
  uint32_t due_ = 0;
  uint32_t deferred_ = 0;
  bool valid_ = false;
};

// A list handed in by a test goes out from its first entry to its last.
void LoadOverride(CommWorkArea& a, const PollList& list) {
  a.working.Clear();
  const int n = std::clamp(list.count, 0, kPollListCapacity);
  for (int i = n - 1; i >= 0; --i) a.working.Add(list.address[i], list.regCount[i], list.kind[i]);
  std::fill(std::begin(a.listTag), std::end(a.listTag), 0);
}

// The list at the start of a worker: a meter whose settings were not loaded
// from its CSV file reads its settings area first.
void LoadStartList(const CCommThread* w, CommWorkArea& a) {
  const int d = w->deviceIndex;
  if (const PollList* o = g_override[d].load()) return LoadOverride(a, *o);
  LoadStartWorkingList(w->deviceType, SettingsFromCsvFlag[d].load() != 0, a.working);
  std::fill(std::begin(a.listTag), std::end(a.listTag), 0);
}

void RebuildList(const CCommThread* w, CommWorkArea& a) {
  const int d = w->deviceIndex;
  if (const PollList* o = g_override[d].load()) return LoadOverride(a, *o);
  RebuildWorkingList(d, w->deviceType, w->viewMode, a.working);
  std::fill(std::begin(a.listTag), std::end(a.listTag), 0);
}

bool KnownKind(uint16_t kind) { return FunctionCodeOf(kind) != 0; }
bool IsReadKind(uint16_t kind) {
  return kind == kReqReadHolding || kind == kReqReadInput || kind == kReqReadHolding20k;
}

void LogRefusedRequest(const CCommThread* w, int device, const DeviceRequest& r, const char* why) {
  char text[160];
  std::snprintf(text, sizeof text, "Request Refused (%s) : kind %d address %d count %d", why,
                r.RequestKind, r.address, r.count);
  AppendCommLog(device, FileFlag(w), text);
}

// A request split into chunks reports once, at its last chunk, as its worst
// chunk fared.
enum ChunkKind : uint8_t { kWhole = 0, kChunk = 1, kLastChunk = 2 };

void PushPending(CommWorkArea& a, uint16_t kind, uint16_t address, uint16_t count, uint16_t tag,
                 uint16_t code, const uint16_t* data, const SequenceMark& mark, uint8_t chunk = kWhole) {
  if (a.pendingCount >= kWorkSlots) return;
  int i = a.pendingCount++;
  a.pendingMark[i] = mark;
  a.pendingChunk[i] = chunk;
  a.pendingKind[i] = kind;
  a.pendingAddress[i] = address;
  a.pendingCountOf[i] = count;
  a.pendingTag[i] = tag;
  a.pendingCode[i] = code;
  if (data)
    std::memcpy(a.pendingData[i], data, sizeof a.pendingData[i]);
  else
    std::memset(a.pendingData[i], 0, sizeof a.pendingData[i]);
}

// Puts a queued request on the pending stack, split into 120-register chunks
// when it is a longer read; refuses what cannot be sent as asked.
void PlanRequest(const CCommThread* w, CommWorkArea& a, const DeviceRequest& r,
                 const SequenceMark& mark) {
  const int d = w->deviceIndex;
  if (r.RequestKind == 0 || r.count == 0) return;
  if (!KnownKind(r.RequestKind)) {
    LogRefusedRequest(w, d, r, "unknown kind");
    return;
  }
  if (r.count <= kChunkRegisters || !IsReadKind(r.RequestKind)) {
    if (IsWriteKind(r.RequestKind) && r.count > kMaxWriteRegisters) {
      LogRefusedRequest(w, d, r, "write above 120 registers");
      return;
    }
    PushPending(a, r.RequestKind, r.address, r.count, r.ReplyTag, r.ReplyMessageCode, r.data, mark);
    return;
  }
  const int chunks = (r.count + kChunkRegisters - 1) / kChunkRegisters;
  if (chunks > kWorkSlots - a.pendingCount || int(r.address) + int(r.count) > 65536) {
    LogRefusedRequest(w, d, r, "read too long");
    return;
  }
  // Pushed last chunk first, so chunk 0 is on top and goes out first. Every
  // chunk belongs to the request's sequence; only the last can end it.
  for (int m = chunks - 1; m >= 0; --m) {
    const bool last = m == chunks - 1;
    SequenceMark chunkMark = mark;
    chunkMark.last = mark.last && last;
    const uint16_t addr = static_cast<uint16_t>(r.address + kChunkRegisters * m);
    const uint16_t n = last ? static_cast<uint16_t>(r.count - kChunkRegisters * m)
                            : static_cast<uint16_t>(kChunkRegisters);
    PushPending(a, r.RequestKind, addr, n, last ? r.ReplyTag : 0, last ? r.ReplyMessageCode : 0,
                nullptr, chunkMark, last ? kLastChunk : kChunk);
  }
}

struct CurrentRequest {
  uint16_t kind = 0;
  uint16_t address = 0;
  uint16_t count = 0;
  uint16_t tag = 0;
  uint16_t code = 0;
  SequenceMark mark;
  bool queued = false;    // taken from the device's request queue (a page's Read), not the poll
  bool settled = false;   // its outcome has been reported
  bool answered = false;  // settled by a valid reply
  uint8_t chunk = 0;      // ChunkKind
  uint16_t data[kRequestDataWords] = {};
};

void ClockWriteOf(int deviceType, CurrentRequest& c) {
  c.queued = false;
  c.chunk = kWhole;
  switch (deviceType) {
    case 0:
    case 1: c.kind = kReqClock6; c.address = 132; c.count = 6; break;
    case 2:
    case 4: c.kind = kReqClock8; c.address = 0; c.count = 8; break;
    case 3: c.kind = kReqClock7; c.address = 15001; c.count = 7; break;
    default: c.kind = 0; break;
  }
  c.tag = 0;
}

void TakeListEntry(CommWorkArea& a, CurrentRequest& c) {
  c.queued = false;
  c.chunk = kWhole;
  int i = --a.working.count;
  c.kind = a.working.kind[i];
  c.address = a.working.address[i];
  c.count = a.working.regCount[i];
  c.tag = a.listTag[i];
}

// Takes the pieces still on the pending stack, in the order they would have
// gone out.
std::vector<UnsentPiece> TakePending(CommWorkArea& a) {
  std::vector<UnsentPiece> out;
  for (int i = a.pendingCount - 1; i >= 0; --i)
    out.push_back({a.pendingKind[i], a.pendingAddress[i], a.pendingCountOf[i], a.pendingCode[i], a.pendingMark[i]});
  a.pendingCount = 0;
  a.chunkFailure.reset();
  return out;
}

void PostResult(int device, uint16_t code, uint16_t tag) {
  PushResultEvent(device, CommEvent{code, static_cast<uint16_t>(device), tag});
}

// Reports the outcome of the request last taken from the queue, once: the
// device's reporter says which result, if any, it posts. The code then stays
// current only when it is kResultControlFail and the request was answered or
// went unanswered: the link's death posts it later.
// A queued read that got no data leaves its registers unread, so that no
// Write sends the words an earlier reply left there as if this Read had
// confirmed them (a later reply in the window marks them read again).
// Returns the code posted (0: none); a failure told because the worker
// stops is posted as kResultStoppedUnder.
uint16_t Settle(int device, CurrentRequest& c, PieceOutcome outcome, bool stopping = false) {
  if (c.settled) return 0;
  c.settled = true;
  c.answered = outcome == PieceOutcome::Answered;
  if (c.queued && IsReadKind(c.kind) && outcome != PieceOutcome::Answered)
    m_ORVA_Memory[device].Unhold(c.address, c.count);
  // A split request is told at its last chunk, as its first failed chunk fared.
  CommWorkArea& a = g_work[device];
  if (c.chunk == kChunk && outcome != PieceOutcome::Answered && !a.chunkFailure) a.chunkFailure = outcome;
  if (c.chunk == kLastChunk) {
    if (a.chunkFailure && outcome == PieceOutcome::Answered) outcome = *a.chunkFailure;
    a.chunkFailure.reset();
  }
  uint16_t code = SequenceReporterOf(device).Report(c.mark, c.code, outcome);
  if (stopping && code != kResultNone) code = kResultStoppedUnder;
  if (code != kResultNone) PostResult(device, code, c.tag);
  const bool stays = c.code == kResultControlFail &&
                     (outcome == PieceOutcome::Answered || outcome == PieceOutcome::NoReply);
  if (!stays) c.code = kResultNone;
  return code;
}

// A stop keeps what is queued (a device list change or a disconnect decides
// about it) but takes no more until the device answers a worker again. The
// request in hand is told as it stands: a reply that came has told it; else
// it fails now (a kResultControlFail request that went unanswered too), and
// so does the rest of a Read split into chunks, whose blocks stay unread.
int StopPath(CCommThread* w, CurrentRequest& cur) {
  const int d = w->deviceIndex;
  bool told = false;
  if (!cur.settled) {
    told = Settle(d, cur, PieceOutcome::LinkLost, true) != kResultNone;
  } else if (cur.code == kResultControlFail && !cur.answered) {
    PostResult(d, kResultStoppedUnder, cur.tag);
    cur.code = kResultNone;
    told = true;
  }
  w->stopTold = LinkStopped(d, TakePending(g_work[d]), told);
  CommThreadRunning[d].store(0);
  CloseDeviceLink(w->linkType, d, w);
  return 1;
}

}  // namespace

CCommThread::~CCommThread() {
  RequestStop();
  if (thread.joinable()) thread.join();
}

void CCommThread::CloseAfterReset(int device) { CloseDeviceLink(1, device, this); }

bool ClockWriteDue(int lastClockHour, int hour, int minute) {
  return lastClockHour == -1 || (hour != lastClockHour && minute >= 40);
}

void TakeQueuedRequest(int device, DeviceRequest& out) {
  SequenceMark mark;
  TakeQueuedRequest(device, out, mark);
}

void TakeQueuedRequest(int device, DeviceRequest& out, SequenceMark& mark) {
  out = DeviceRequest{};
  mark = {};
  if (!ValidDevice(device)) return;
  if (g_work[device].pendingCount == 0) PopDeviceRequest(device, out, mark);
}

int ConnectDevice(int linkType, int device, CCommThread* w) {
  LogEvent(w, device, kLogTryConnect, "Try Connect");
  // Down until the device answers on this connection.
  LinkDown(device);
  DeviceLinkHandles& link = LinkHandlesOf(device);
  if (linkType == 0) {
    if (!link.serial.Open(kdw::ComPortPath(w->comPort))) {
      LogEvent(w, device, kLogConnectFailViewer, "Connect Fail");
      return -1;
    }
    if (!link.serial.Configure(w->baudIndex)) {
      link.serial.Close();
      LogEvent(w, device, kLogSetCommStateFail, "Connect Fail(CommState)");
      return -1;
    }
    if (!link.serial.SetReadReturnsAtOnce()) {
      link.serial.Close();
      LogEvent(w, device, kLogSetCommTimeoutsFail, "Connect Fail(SetCommTimeouts)");
      return -1;
    }
    return 1;
  }
  if (linkType == 1) {
    kdw::SleepMs(10);
    auto r = link.tcp.Connect(w->ipAddress, w->tcpPort, 6000, [w] { return w->Running(); });
    if (r == kdw::TcpSocket::kCreateFailed) return -1;
    if (r != kdw::TcpSocket::kConnected) {
      // A wait cut short by a stop is no failure of the device.
      if (w->Running()) LogEvent(w, device, kLogDisConnect, "Connect Fail");
      return -1;
    }
    link.tcp.SetReceiveTimeout(300);
    return 1;
  }
  return 1;
}

void CloseDeviceLink(int linkType, int device, CCommThread* w) {
  if (!ValidDevice(device)) return;
  DeviceLinkHandles& link = LinkHandlesOf(device);
  if (linkType == 0) {
    kdw::SleepMs(100);
    link.serial.Close();
  } else if (linkType == 1) {
    link.tcp.Close();
  }
  LogEvent(w, device, kLogDisConnect, "Connect Fail");
  LinkDown(device);
}

int CommWorkerLoop(CCommThread* w) {
  if (!w || !ValidDevice(w->deviceIndex)) return 0;
  const int d = w->deviceIndex;
  CommWorkArea& a = g_work[d];
  a.pendingCount = 0;
  a.chunkFailure.reset();
  a.working.Clear();
  LogEvent(w, d, kLogThreadStart, "Thread Start");
  const uint32_t start = kdw::TickCount();
  uint32_t lastGood = start;
  CurrentRequest cur;
  w->stopTold = false;

  // Connect: first attempt after 1 s, then every 5 s after the previous one
  // ended; give up 20 s after the start.
  bool attempted = false;
  uint32_t lastAttemptEnd = start;
  for (;;) {
    if (!w->Running()) return StopPath(w, cur);
    const uint32_t now = kdw::TickCount();
    if (kdw::TickDiff(now, start) >= 20000) {
      // What a device list change left queued for a device that did not
      // come back is told now, never sent later.
      LinkLost(d);
      CommThreadRunning[d].store(0);
      CloseDeviceLink(w->linkType, d, w);
      return 1;
    }
    const bool due = attempted ? kdw::TickDiff(now, lastAttemptEnd) >= 5000
                               : kdw::TickDiff(now, start) >= 1000;
    if (due) {
      attempted = true;
      if (ConnectDevice(w->linkType, d, w) == 1) break;
      lastAttemptEnd = kdw::TickCount();
      continue;
    }
    // Sleep until the attempt or the give-up is due; a stop wakes it.
    const uint32_t waited = attempted ? kdw::TickDiff(now, lastAttemptEnd) : kdw::TickDiff(now, start);
    const uint32_t untilAttempt = (attempted ? 5000u : 1000u) - waited;
    const uint32_t untilGiveUp = 20000u - kdw::TickDiff(now, start);
    w->sleep.SleepUntil(now + std::min(untilAttempt, untilGiveUp), [w] { return !w->Running(); });
  }

  LoadStartList(w, a);
  lastGood = kdw::TickCount();
  w->receiveTurnWaitMs = 0;
  uint32_t lastRebuild = 0;
  bool rebuiltOnce = false;
  int lastClockHour = -1;
  bool linkLost = false;
  uint8_t frame[kMaxFrameBytes];
  Pacer pacer(w);
  // Seconds; bounded so that every span stays far inside the tick's range.
  const int scanPeriodS = std::clamp(w->scanPeriod, 0, 1000000);
  pacer.Pause(10);

  while (w->Running()) {
    if (!pacer.Pause(std::max(w->scanDelay, 10))) break;

    DeviceRequest queued;
    SequenceMark queuedMark;
    TakeQueuedRequest(d, queued, queuedMark);
    PlanRequest(w, a, queued, queuedMark);

    bool send = false;
    if (a.pendingCount > 0) {
      int i = --a.pendingCount;
      cur.kind = a.pendingKind[i];
      cur.address = a.pendingAddress[i];
      cur.count = a.pendingCountOf[i];
      cur.tag = a.pendingTag[i];
      cur.code = a.pendingCode[i];
      cur.mark = a.pendingMark[i];
      cur.chunk = a.pendingChunk[i];
      cur.queued = true;
      cur.settled = false;
      cur.answered = false;
      std::memcpy(cur.data, a.pendingData[i], sizeof cur.data);
      DeviceIdleFlag[d].store(0);
      send = true;
    } else {
      const kdw::LocalTime t = kdw::GetLocalTime();
      if (a.working.count > 0 && ClockWriteDue(lastClockHour, t.hour, t.minute)) {
        ClockWriteOf(w->deviceType, cur);
        lastClockHour = t.hour;
        send = cur.kind != 0;
      } else if (a.working.count > 0) {
        TakeListEntry(a, cur);
        send = true;
      } else {
        const uint32_t now = kdw::TickCount();
        const uint32_t period = static_cast<uint32_t>(scanPeriodS) * 1000u;
        if (!rebuiltOnce || kdw::TickDiff(now, lastRebuild) >= period) {
          DeviceIdleFlag[d].store(0);
          lastRebuild = now;
          rebuiltOnce = true;
          RebuildList(w, a);
          if (a.working.count > 0) {
            TakeListEntry(a, cur);
            send = true;
          }
        } else {
          DeviceIdleFlag[d].store(1);
        }
      }
    }

    if (send) {
      const int length =
          BuildRequestFrame(d, w->unitId, cur.address, cur.count, cur.kind, cur.data, frame);
      if (length > 0) {
        SendRequestFrame(d, frame, length, w->linkType, w);
        if (w->linkType == 0) pacer.Pause(10);
        const uint32_t sendTick = kdw::TickCount();
        pacer.Pause(10);
        bool answered = false;
        bool windowOver = false;
        while (w->Running()) {
          if (kdw::TickDiff(kdw::TickCount(), sendTick) >= kReplyWindowMs) {
            windowOver = true;
            break;
          }
          const int r = ReceiveReply(d, w->linkType, w, cur.address);
          if (r == kReplyStored) {
            // A split Read whose earlier chunk failed raises no redraw: the
            // page keeps showing what it showed.
            if (cur.tag != 0 && !(cur.chunk == kLastChunk && a.chunkFailure))
              PushReplyEvent(d, CommEvent{cur.tag, 0, 0});
            if (cur.code == kResultControlFail) pacer.Pause(300);
            Settle(d, cur, PieceOutcome::Answered);
            pacer.Pause(10);
            lastGood = kdw::TickCount();
            w->receiveTurnWaitMs = 0;
            // Requests are taken from the first valid reply on.
            LinkAnswered(d);
            answered = true;
            break;
          }
          if (r == kReplyClosed) {
            linkLost = true;
            break;
          }
          if (r == kReplyException) {
            Settle(d, cur, PieceOutcome::Refused);
          } else {
            pacer.Defer(500);
          }
          pacer.Pause(10);
        }
        // A request without a valid reply in its window fails now; a later,
        // unrelated reply never reports it (a kResultControlFail request is
        // reported only when the link is given up).
        if (windowOver && !answered) Settle(d, cur, PieceOutcome::NoReply);
      }
    }

    if (!w->Running()) break;
    const uint32_t limit =
        scanPeriodS < 10 ? 10000u : static_cast<uint32_t>(scanPeriodS) * 1000u + 5000u;
    // The device's own silence: the time since its last good reply, less the
    // time the worker waited while other devices had their receive turns.
    const uint32_t sinceGood = kdw::TickDiff(kdw::TickCount(), lastGood);
    const uint32_t silence = sinceGood > w->receiveTurnWaitMs ? sinceGood - w->receiveTurnWaitMs : 0;
    if (linkLost || silence >= limit) {
      // No request is taken from here on: the link goes down first; what
      // was not sent is dropped and told below.
      LinkDown(d);
      bool told = false;
      if (!cur.settled) {
        told = Settle(d, cur, PieceOutcome::LinkLost) != kResultNone;
      } else if (cur.code == kResultControlFail) {
        PostResult(d, kResultControlFail, cur.tag);
        told = true;
      }
      LinkLost(d, TakePending(a), told);
      CommThreadRunning[d].store(0);
      CloseDeviceLink(w->linkType, d, w);
      return 1;
    }
    pacer.Defer(10);   // slept with the scan delay at the top of the pass
  }
  return StopPath(w, cur);
}

namespace {

void Launch(CCommThread* w, bool resetTransactionId) {
  if (!w || !ValidDevice(w->deviceIndex)) return;
  std::lock_guard<std::mutex> guard(w->threadMutex);
  const int d = w->deviceIndex;
  if (CommThreadRunning[d].load() == 1) return;
  w->runFlag.store(1);
  // A thread that ended on its own is gathered before the next one starts,
  // so two threads never share the device's link or frame state.
  if (w->thread.joinable()) w->thread.join();
  if (resetTransactionId) FrameStateOf(d).transactionId = 0;
  CommThreadRunning[d].store(1);
  w->threadEnded.store(false);
  w->thread = std::thread([w] {
    // The worker's pace is set by its short pauses; keep the kernel from
    // stretching each of them by its default timer slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    w->exitCode.store(CommWorkerLoop(w));
    w->threadEnded.store(true);
  });
}

}  // namespace

void LaunchCommThread(CCommThread* w) { Launch(w, false); }

// The transaction id restarts with each start; it is reset only once no
// thread of this worker runs any more.
void StartCommThread(CCommThread* w) { Launch(w, true); }

void StopCommThread(CCommThread* w) {
  if (!w) return;
  std::lock_guard<std::mutex> guard(w->threadMutex);
  if (ValidDevice(w->deviceIndex)) CommThreadRunning[w->deviceIndex].store(0);
  w->RequestStop();
  if (w->thread.joinable()) w->thread.join();
}

void ResetCommWorkAreas() {
  for (int i = 0; i < kMaxDevices; ++i) {
    g_work[i].working.Clear();
    g_work[i].pendingCount = 0;
    g_work[i].chunkFailure.reset();
    g_override[i].store(nullptr);
  }
  ResetSequenceReporters();
}

void SetPollListOverride(int device, const PollList* list) {
  if (ValidDevice(device)) g_override[device].store(list);
}
