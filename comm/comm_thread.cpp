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

// A list given in sending order (a list handed in by a test, the minute
// reads) goes out from its first entry to its last.
void LoadInSendingOrder(CommWorkArea& a, const PollList& list) {
  a.working.Clear();
  const int n = std::clamp(list.count, 0, kPollListCapacity);
  for (int i = n - 1; i >= 0; --i) a.working.Add(list.address[i], list.regCount[i], list.kind[i]);
  std::fill(std::begin(a.listTag), std::end(a.listTag), 0);
}

// The list at the start of a worker: a meter whose settings were not loaded
// from its CSV file reads its settings area first.
void LoadStartList(const CCommThread* w, CommWorkArea& a) {
  const int d = w->deviceIndex;
  if (const PollList* o = g_override[d].load()) return LoadInSendingOrder(a, *o);
  LoadStartWorkingList(w->deviceType, SettingsFromCsvFlag[d].load() != 0, a.working);
  std::fill(std::begin(a.listTag), std::end(a.listTag), 0);
}

void RebuildList(const CCommThread* w, CommWorkArea& a) {
  const int d = w->deviceIndex;
  if (const PollList* o = g_override[d].load()) return LoadInSendingOrder(a, *o);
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

// What became of the request in hand: the worker settles it once, by its
// reply, by the end of its reply window, or at its own end, and every stop
// reads it from here.
enum class Fate : uint8_t {
  Unsent,     // not sent yet
  Sent,       // sent; its reply window is open
  Answered,   // a valid reply came in its window
  Failed,     // refused, no valid reply in its window, or lost with the link
  NotKnown,   // sent; a stop cut its reply window: whether the device took it is not known
  NotSent,    // a stop came before it went out
};

bool Settled(Fate f) { return f != Fate::Unsent && f != Fate::Sent; }

struct CurrentRequest {
  uint16_t kind = 0;
  uint16_t address = 0;
  uint16_t count = 0;
  uint16_t tag = 0;
  uint16_t code = 0;
  SequenceMark mark;
  bool queued = false;    // taken from the device's request queue (a page's Read), not the poll
  Fate fate = Fate::Unsent;
  uint8_t chunk = 0;      // ChunkKind
  uint16_t data[kRequestDataWords] = {};
};

// A request of the worker's own (the clock write, a poll block): it carries
// no code and belongs to no page's command, so nothing of a request taken
// before it goes on with it.
void BeginOwnRequest(CurrentRequest& c) {
  c.queued = false;
  c.chunk = kWhole;
  c.code = kResultNone;
  c.mark = {};
  c.fate = Fate::Unsent;
  c.tag = 0;
}

void ClockWriteOf(int deviceType, CurrentRequest& c) {
  BeginOwnRequest(c);
  switch (deviceType) {
    case 0:
    case 1: c.kind = kReqClock6; c.address = 132; c.count = 6; break;
    case 2:
    case 4: c.kind = kReqClock8; c.address = 0; c.count = 8; break;
    case 3: c.kind = kReqClock7; c.address = 15001; c.count = 7; break;
    default: c.kind = 0; break;
  }
}

void TakeListEntry(CommWorkArea& a, CurrentRequest& c) {
  BeginOwnRequest(c);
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

// Settles the request in hand, once: the device's reporter says which
// result, if any, it posts. The request's code ends with it.
// A queued read that got no data leaves its registers unread, so that no
// Write sends the words an earlier reply left there as if this Read had
// confirmed them (a later reply in the window marks them read again).
// `fate` is what a stop made of it (NotKnown, NotSent): then the result is
// not posted, as the stop's report tells it. Returns the code the reporter
// gave (0: none), posted or not.
uint16_t Settle(int device, CurrentRequest& c, PieceOutcome outcome, std::optional<Fate> fate = std::nullopt) {
  if (Settled(c.fate)) return 0;
  c.fate = fate ? *fate : outcome == PieceOutcome::Answered ? Fate::Answered : Fate::Failed;
  if (c.queued && IsReadKind(c.kind) && outcome != PieceOutcome::Answered)
    m_ORVA_Memory[device].Unhold(c.address, c.count);
  // A split request is told at its last chunk, as its first failed chunk fared.
  CommWorkArea& a = g_work[device];
  if (c.chunk == kChunk && outcome != PieceOutcome::Answered && !a.chunkFailure) a.chunkFailure = outcome;
  if (c.chunk == kLastChunk) {
    if (a.chunkFailure && outcome == PieceOutcome::Answered) outcome = *a.chunkFailure;
    a.chunkFailure.reset();
  }
  const uint16_t code = SequenceReporterOf(device).Report(c.mark, c.code, outcome);
  if (code != kResultNone && !fate) PostResult(device, code, c.tag);
  c.code = kResultNone;
  return code;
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
  LinkConnecting(device);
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
}

namespace {

// One run of a device's worker, from its start to its end. Run reads as what
// the worker does; each step below it is one of its parts.
class WorkerRun {
 public:
  explicit WorkerRun(CCommThread* w)
      : w_(w), d_(w->deviceIndex), a_(g_work[w->deviceIndex]), pacer_(w),
        // Seconds; bounded so that every span stays far inside the tick's range.
        scanPeriodS_(std::clamp(w->scanPeriod, 0, 1000000)) {}

  int Run() {
    Begin();
    switch (ConnectWithBackOff()) {
      case Connect::Stopped: return Stop();
      case Connect::GaveUp: return GiveUp();
      case Connect::Open: break;
    }
    StartPolling();
    while (w_->Running()) {
      w_->handStage.store(CCommThread::kHandIdle);
      if (!pacer_.Pause(std::max(w_->scanDelay, 10))) break;
      // A closing stop lets the request in hand finish and takes no other.
      w_->handStage.store(CCommThread::kHandTaking);
      if (w_->finishing.load()) break;
      const bool taken = NextRequest();
      w_->handStage.store(taken && cur_.queued ? CCommThread::kHandWaiting : CCommThread::kHandIdle);
      const bool closed = taken && Exchange() == Exchanged::Closed;
      if (!w_->Running()) break;
      if (closed || DeviceSilent()) return LoseLink();
      pacer_.Defer(10);   // slept with the scan delay at the top of the pass
    }
    return Stop();
  }

 private:
  enum class Connect { Open, Stopped, GaveUp };
  enum class Exchanged { Done, Closed };

  void Begin() {
    a_.pendingCount = 0;
    a_.chunkFailure.reset();
    a_.working.Clear();
    w_->handStage.store(CCommThread::kHandIdle);
    LogEvent(w_, d_, kLogThreadStart, "Thread Start");
    start_ = kdw::TickCount();
  }

  // The first attempt 1 s after the start, then every 5 s after the previous
  // one ended; given up 20 s after the start.
  Connect ConnectWithBackOff() {
    bool attempted = false;
    uint32_t lastAttemptEnd = start_;
    for (;;) {
      if (!w_->Running()) return Connect::Stopped;
      const uint32_t now = kdw::TickCount();
      if (kdw::TickDiff(now, start_) >= 20000) return Connect::GaveUp;
      const bool due = attempted ? kdw::TickDiff(now, lastAttemptEnd) >= 5000
                                 : kdw::TickDiff(now, start_) >= 1000;
      if (due) {
        attempted = true;
        if (ConnectDevice(w_->linkType, d_, w_) == 1) return Connect::Open;
        lastAttemptEnd = kdw::TickCount();
        continue;
      }
      // Sleep until the attempt or the give-up is due; a stop wakes it.
      const uint32_t waited = attempted ? kdw::TickDiff(now, lastAttemptEnd) : kdw::TickDiff(now, start_);
      const uint32_t untilAttempt = (attempted ? 5000u : 1000u) - waited;
      const uint32_t untilGiveUp = 20000u - kdw::TickDiff(now, start_);
      w_->sleep.SleepUntil(now + std::min(untilAttempt, untilGiveUp), [w = w_] { return !w->Running(); });
    }
  }

  void StartPolling() {
    LoadStartList(w_, a_);
    lastGood_ = kdw::TickCount();
    w_->receiveTurnWaitMs = 0;
    pacer_.Pause(10);
  }

  // Puts the next request in hand: a piece of a queued request first, then
  // the clock write when it is due, then the next block of the poll list,
  // which is rebuilt once a scan period has passed. False when there is
  // nothing to send in this pass.
  bool NextRequest() {
    DeviceRequest queued;
    SequenceMark queuedMark;
    TakeQueuedRequest(d_, queued, queuedMark);
    if (queued.RequestKind != 0) CountCommandPiece(queued, queuedMark);
    PlanRequest(w_, a_, queued, queuedMark);
    if (a_.pendingCount > 0) {
      TakePendingPiece();
      DeviceIdleFlag[d_].store(0);
      return true;
    }
    if (a_.working.count > 0) {
      const kdw::LocalTime t = kdw::GetLocalTime();
      if (ClockWriteDue(lastClockHour_, t.hour, t.minute)) {
        ClockWriteOf(w_->deviceType, cur_);
        lastClockHour_ = t.hour;
        return cur_.kind != 0;
      }
      TakeListEntry(a_, cur_);
      return true;
    }
    if (LoadMinuteReads()) {
      DeviceIdleFlag[d_].store(0);
      TakeListEntry(a_, cur_);
      return true;
    }
    const uint32_t now = kdw::TickCount();
    const uint32_t period = static_cast<uint32_t>(scanPeriodS_) * 1000u;
    if (rebuiltOnce_ && kdw::TickDiff(now, lastRebuild_) < period) {
      DeviceIdleFlag[d_].store(1);
      return false;
    }
    DeviceIdleFlag[d_].store(0);
    lastRebuild_ = now;
    rebuiltOnce_ = true;
    RebuildList(w_, a_);
    if (a_.working.count == 0) return false;
    TakeListEntry(a_, cur_);
    return true;
  }

  // The command of several requests the worker is in: how many of its
  // requests it took, whether any of them writes to the device.
  void CountCommandPiece(const DeviceRequest& r, const SequenceMark& mark) {
    if (mark.id == 0 || mark.id != command_.id) command_ = {mark.id, 0, false};
    ++command_.taken;
    command_.writes = command_.writes || !IsReadKind(r.RequestKind);
  }

  // Once in each minute of the calendar (whole minutes: a clock set back or
  // forward makes another minute), as soon as the working list is empty (a
  // scan ended, or none is under way): the blocks the trend rows take that
  // the scan list does not carry, so that none of them is older than a
  // minute and a scan. A list handed in by a test replaces these too.
  bool LoadMinuteReads() {
    const PollList& minute = MinutePollList(w_->deviceType);
    if (minute.count == 0 || g_override[d_].load()) return false;
    const int64_t now = kdw::CurrentTime() / 60;
    if (lastMinuteRead_ == now) return false;
    lastMinuteRead_ = now;
    LoadInSendingOrder(a_, minute);
    return a_.working.count > 0;
  }

  void TakePendingPiece() {
    const int i = --a_.pendingCount;
    cur_.kind = a_.pendingKind[i];
    cur_.address = a_.pendingAddress[i];
    cur_.count = a_.pendingCountOf[i];
    cur_.tag = a_.pendingTag[i];
    cur_.code = a_.pendingCode[i];
    cur_.mark = a_.pendingMark[i];
    cur_.chunk = a_.pendingChunk[i];
    cur_.queued = true;
    cur_.fate = Fate::Unsent;
    // A capture that went unanswered is owed to a lost link only until the
    // operator's next request.
    unansweredCapture_.reset();
    std::memcpy(cur_.data, a_.pendingData[i], sizeof cur_.data);
  }

  // Sends the request in hand and waits for its reply until its window ends,
  // settling it as it fares. A request without a valid reply in its window
  // fails then; a later, unrelated reply never reports it (a
  // kResultSilentUnlessLost request without its reply is reported only when
  // the link is lost or the worker stops). Closed when the far end closed the
  // connection.
  Exchanged Exchange() {
    const int length =
        BuildRequestFrame(d_, w_->unitId, cur_.address, cur_.count, cur_.kind, cur_.data, frame_);
    if (length <= 0) return Exchanged::Done;
    // A stop that came while it waited for the send lock or its turn: it
    // stays unsent, and the stop tells it so.
    if (SendRequestFrame(d_, frame_, length, w_->linkType, w_) == 0 && !w_->Running()) return Exchanged::Done;
    if (w_->linkType == 0) pacer_.Pause(10);
    const uint32_t sendTick = kdw::TickCount();
    cur_.fate = Fate::Sent;
    if (cur_.queued) {
      // Its reply window counts from here, also for a closing stop.
      w_->sentTick.store(sendTick);
      w_->handStage.store(CCommThread::kHandSent);
    }
    pacer_.Pause(10);
    while (w_->Running()) {
      if (kdw::TickDiff(kdw::TickCount(), sendTick) >= kReplyWindowMs) {
        if (cur_.code == kResultSilentUnlessLost) unansweredCapture_ = cur_.tag;
        Settle(d_, cur_, PieceOutcome::NoReply);
        return Exchanged::Done;
      }
      const int r = ReceiveReply(d_, w_->linkType, w_, cur_.address);
      if (r == kReplyStored) {
        TakeReply();
        return Exchanged::Done;
      }
      if (r == kReplyClosed) return Exchanged::Closed;
      if (r == kReplyException) {
        // A block the poll asked for and the device refused is no longer
        // live, and its refusal counts; a page's Read that the device
        // refused makes its words unread as it settles.
        if (IsReadKind(cur_.kind) && !cur_.queued) m_ORVA_Memory[d_].NoteRefused(cur_.address, cur_.count);
        Settle(d_, cur_, PieceOutcome::Refused);
      } else {
        pacer_.Defer(500);
      }
      pacer_.Pause(10);
    }
    return Exchanged::Done;
  }

  // The device took the Write in hand: what it was sent is what it holds.
  void ConfirmWrittenWords() {
    const int n = std::min<int>(cur_.count, kRequestDataWords);
    uint16_t sent[kRequestDataWords];
    // The request carries its words in wire order.
    const auto* bytes = reinterpret_cast<const uint8_t*>(cur_.data);
    for (int i = 0; i < n; ++i) sent[i] = static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    m_ORVA_Memory[d_].ConfirmWrite(cur_.address, sent, n);
  }

  // A valid reply was stored: the pages are told, the request settles, and
  // the link is up for requests (from the first valid reply on). A
  // kResultSilentUnlessLost request (a relay's waveform capture) gives the
  // device 300 ms after its reply, once; its code ends with it.
  void TakeReply() {
    // A split Read whose earlier chunk failed raises no redraw: the page
    // keeps showing what it showed.
    if (cur_.tag != 0 && !(cur_.chunk == kLastChunk && a_.chunkFailure))
      PushReplyEvent(d_, CommEvent{cur_.tag, 0, 0});
    if (IsWriteKind(cur_.kind)) ConfirmWrittenWords();
    if (cur_.code == kResultSilentUnlessLost) pacer_.Pause(300);
    Settle(d_, cur_, PieceOutcome::Answered);
    pacer_.Pause(10);
    lastGood_ = kdw::TickCount();
    w_->receiveTurnWaitMs = 0;
    LinkAnswered(d_);
  }

  // The device's own silence has reached the link check's limit: the time
  // since its last good reply, less the time the worker waited while other
  // devices had their receive turns.
  bool DeviceSilent() const {
    const uint32_t limit =
        scanPeriodS_ < 10 ? 10000u : static_cast<uint32_t>(scanPeriodS_) * 1000u + 5000u;
    const uint32_t sinceGood = kdw::TickDiff(kdw::TickCount(), lastGood_);
    const uint32_t silence = sinceGood > w_->receiveTurnWaitMs ? sinceGood - w_->receiveTurnWaitMs : 0;
    return silence >= limit;
  }

  // The link is lost: the request in hand fails (a kResultSilentUnlessLost
  // request too, and one that went unanswered before it; one that was
  // answered is done with), and what was not sent is dropped and told with
  // it, once. A command of several requests that the loss cut after some of
  // them went out is told by the stop's report in its place (part-written),
  // with the other requests queued as not sent.
  int LoseLink() {
    std::vector<UnsentPiece> rest = TakePending(a_);
    StopReport report;
    report.cause = StopCause::LinkLost;
    bool told = false;
    if (CutCommand(report)) {
      Settle(d_, cur_, PieceOutcome::LinkLost, Fate::Failed);
      if (TellsAnything(report)) {
        report.untouched = PendingRequestCount(d_);
        told = true;
      }
    } else {
      told = !Settled(cur_.fate) && Settle(d_, cur_, PieceOutcome::LinkLost) != kResultNone;
    }
    if (!told && unansweredCapture_) {
      PostResult(d_, kResultControlFail, *unansweredCapture_);
      told = true;
    }
    unansweredCapture_.reset();
    LinkLost(d_, rest, told);
    FileStopReport(d_, report);
    return End();
  }

  // No connection within 20 s: what a device list change left queued for a
  // device that did not come back is told now, never sent later.
  int GiveUp() {
    LinkLost(d_);
    return End();
  }

  // A stop: the request in hand is settled as the stop found it, and the
  // stop's report tells it with what else the stop cut. A request answered
  // (or refused, or unanswered within its window) was told by its result.
  // One sent whose reply window the stop cut is not known to have been
  // taken, unless it was a Read, which failed (its blocks, and those of the
  // rest of a Read split into chunks, stay unread); one not sent yet is told
  // as not sent. A kResultSilentUnlessLost request that went unanswered
  // fails now. The rest of a command of several requests the worker had
  // begun is dropped, never sent by a later worker, and the command is told
  // as cut short, in place of its request in hand; the other requests queued
  // stay (the stopper decides about them) and are counted in the report.
  int Stop() {
    StopReport report;
    report.cause = w_->stopCause.load();
    const bool inHand = cur_.queued && !Settled(cur_.fate);
    // Down; the rest of a Read split into chunks is dropped with its request
    // in hand, and told with it.
    const bool restTold = LinkStopped(d_, TakePending(a_));
    bool told = false;
    if (CutCommand(report)) {
      Settle(d_, cur_, PieceOutcome::LinkLost, Fate::Failed);
    } else if (inHand) {
      const bool sent = cur_.fate == Fate::Sent;
      const bool read = IsReadKind(cur_.kind);
      const Fate fate = !sent ? Fate::NotSent : read ? Fate::Failed : Fate::NotKnown;
      const bool tell = (Settle(d_, cur_, PieceOutcome::LinkLost, fate) != kResultNone) || restTold;
      if (tell && fate == Fate::Failed) PostResult(d_, kResultControlFail, cur_.tag);
      if (tell && fate != Fate::Failed) report.inHand = sent ? InHandFate::NotKnown : InHandFate::NotSent;
      told = true;
    } else {
      Settle(d_, cur_, PieceOutcome::LinkLost);   // a request of the worker's own: nothing to tell
    }
    if (!told && unansweredCapture_) PostResult(d_, kResultControlFail, *unansweredCapture_);
    unansweredCapture_.reset();
    report.untouched = PendingRequestCount(d_);
    FileStopReport(d_, report);
    return End();
  }

  // The command of several requests the worker is in, when a stop or a loss
  // cuts it with some of its requests sent and some not: the rest still
  // queued is dropped (a Read's pieces leave their blocks unread), and the
  // report gets how many went out of how many. A command none of whose
  // requests went out is told as not sent; one that has shown its failure
  // already tells nothing more. True when the command is told (or was), in
  // place of its request in hand.
  bool CutCommand(StopReport& report) {
    // Asked before its dropped pieces end the sequence.
    const bool failed = SequenceReporterOf(d_).HasFailed(command_.id);
    const QueuedLeftovers left = DropCutCommand(d_);
    const bool inHand = cur_.queued && !Settled(cur_.fate);
    const bool inCommand = inHand && cur_.mark.id != 0 && cur_.mark.id == command_.id;
    const int unsent = inCommand && cur_.fate == Fate::Unsent ? 1 : 0;
    int all = 0;
    int sent = 0;
    bool writes = false;
    if (left.cutLeft > 0) {
      all = left.cutTaken + left.cutLeft;
      sent = left.cutTaken - unsent;
      writes = left.cutWrites;
    } else if (inCommand && unsent == 1 && command_.taken > 1) {
      // Its last request was waiting to go out.
      all = command_.taken;
      sent = all - 1;
      writes = command_.writes;
    }
    command_ = {};
    if (all == 0) return false;
    if (failed) {
      // It has shown its failure already: nothing more of it is told.
      if (inHand) Settle(d_, cur_, PieceOutcome::LinkLost, Fate::Failed);
      return true;
    }
    if (sent <= 0) {
      // None of it went out: not sent, the request in hand with it.
      if (inHand) Settle(d_, cur_, PieceOutcome::LinkLost, Fate::NotSent);
      report.inHand = InHandFate::NotSent;
      return true;
    }
    report.commandSent = sent;
    report.commandAll = all;
    report.commandWrites = writes;
    return true;
  }

  int End() {
    w_->handStage.store(CCommThread::kHandIdle);
    CommThreadRunning[d_].store(0);
    CloseDeviceLink(w_->linkType, d_, w_);
    return 1;
  }

  CCommThread* const w_;
  const int d_;
  CommWorkArea& a_;
  Pacer pacer_;
  const int scanPeriodS_;
  CurrentRequest cur_;
  struct Command {
    uint16_t id = 0;   // its sequence; 0: none
    int taken = 0;
    bool writes = false;
  } command_;
  // The tag of a kResultSilentUnlessLost request whose window ended without
  // its reply: a lost link or a stop still tells it.
  std::optional<uint16_t> unansweredCapture_;
  uint32_t start_ = 0;
  uint32_t lastGood_ = 0;
  uint32_t lastRebuild_ = 0;
  bool rebuiltOnce_ = false;
  std::optional<int64_t> lastMinuteRead_;   // the minute of the last minute reads
  int lastClockHour_ = -1;
  uint8_t frame_[kMaxFrameBytes] = {};
};

}  // namespace

int CommWorkerLoop(CCommThread* w) {
  if (!w || !ValidDevice(w->deviceIndex)) return 0;
  return WorkerRun(w).Run();
}

namespace {

void Launch(CCommThread* w, bool resetTransactionId) {
  if (!w || !ValidDevice(w->deviceIndex)) return;
  std::lock_guard<std::mutex> guard(w->threadMutex);
  const int d = w->deviceIndex;
  if (CommThreadRunning[d].load() == 1) return;
  w->runFlag.store(1);
  w->finishing.store(false);
  w->stopCause.store(StopCause::ListChanged);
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
  ClearStopReports();
}

void SetPollListOverride(int device, const PollList* list) {
  if (ValidDevice(device)) g_override[device].store(list);
}
