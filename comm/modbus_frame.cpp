#include "comm/modbus_frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "comm/comm_log.h"
#include "comm/comm_state.h"
#include "platform/clock.h"

namespace {

// CRC-16/MODBUS (reflected polynomial 0xA001, initial value 0xFFFF), kept
// as the usual pair of 256-entry tables: the high and the low byte of the
// value to fold in for each index.
struct CrcTables {
  std::array<uint8_t, 256> hi{};
  std::array<uint8_t, 256> lo{};
};

constexpr CrcTables MakeCrcTables() {
  CrcTables t;
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    t.hi[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> 8);
    t.lo[static_cast<size_t>(i)] = static_cast<uint8_t>(crc & 0xFF);
  }
  return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

DeviceFrameState g_frameStates[kMaxDevices];
DeviceLinkHandles g_links[kMaxDevices];
std::mutex g_frameLock;
std::mutex g_sendLock;
// The receive lock: one device receives at a time, and the devices get their
// turns in the order in which they asked for them. A waiter sleeps on its
// link's wakeable sleep until the turn is handed to it or its link is asked
// to stop; nothing polls. A stopping link leaves the queue at once.
class ReceiveTurn {
 public:
  struct Waiter {
    kdw::WakeableSleep* sleep = nullptr;
    std::atomic<bool> granted{false};
    Waiter* prev = nullptr;
    Waiter* next = nullptr;
  };

  // True with the turn held; false when stopped() turned true first.
  bool Acquire(kdw::WakeableSleep& sleep, const std::function<bool()>& stopped) {
    Waiter me;
    me.sleep = &sleep;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!held_) {   // free: nobody waits either, a release hands over directly
        held_ = true;
        return true;
      }
      Append(&me);
    }
    sleep.WaitUntil([&] { return me.granted.load() || (stopped && stopped()); });
    std::lock_guard<std::mutex> lock(mutex_);
    if (me.granted.load()) return true;
    Unlink(&me);
    return false;
  }

  // Hands the turn to the longest waiter, or frees it.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    Waiter* next = head_;
    if (!next) {
      held_ = false;
      return;
    }
    Unlink(next);
    next->granted.store(true);
    // Woken under the lock: the waiter cannot leave Acquire, and so cannot
    // end the worker that owns its sleep, before this call is over.
    next->sleep->Wake();
  }

 private:
  void Append(Waiter* w) {
    w->prev = tail_;
    w->next = nullptr;
    (tail_ ? tail_->next : head_) = w;
    tail_ = w;
  }
  void Unlink(Waiter* w) {
    (w->prev ? w->prev->next : head_) = w->next;
    (w->next ? w->next->prev : tail_) = w->prev;
    w->prev = w->next = nullptr;
  }

  std::mutex mutex_;
  bool held_ = false;
  Waiter* head_ = nullptr;
  Waiter* tail_ = nullptr;
};
ReceiveTurn g_receiveTurn;

// The pause after a write, which a stop cuts short.
void PauseInLock(LinkContext* link, int ms) {
  if (link)
    link->Pause(ms);
  else
    kdw::SleepMs(ms);
}

// TCP sends are paced 10 ms apart, counted from when a send began: the
// write's own time is part of the 10 ms. The next send waits for the 10 ms
// under the send lock, so the lock is held no longer than the pacing needs:
// the sender of the last one leaves the lock as soon as its write is done.
constexpr int kTcpSendSpacingMs = 10;
kdw::Moment g_lastTcpSend;   // when the last TCP send began; under g_sendLock
bool g_tcpSent = false;

// Until 10 ms have passed since `began`; false when a stop cut it short.
bool PauseSince(LinkContext* link, const kdw::Moment& began) {
  if (link) return link->sleep.SleepSince(began, kTcpSendSpacingMs, [link] { return !link->Running(); });
  kdw::WakeableSleep sleep;
  return sleep.SleepSince(began, kTcpSendSpacingMs, nullptr);
}

// Under g_sendLock, before a send on any link: until the last TCP send is
// 10 ms old. False when a stop came meanwhile.
bool AwaitSendSpacing(LinkContext* link) {
  // A send more than the spacing ago (or under another clock) is past.
  if (!g_tcpSent || kdw::TickDiff(kdw::TickCount(), g_lastTcpSend.tick) > uint32_t(kTcpSendSpacingMs))
    return true;
  return PauseSince(link, g_lastTcpSend);
}

// The silence that ends a frame on the line is 3.5 characters; the wait
// for the line to fall quiet after a request without a reply asks for more
// than that at any rate, and gives up after a bounded time on a line that
// never stops talking.
constexpr int kRtuQuietMs = 200;
constexpr int kRtuQuietLimitMs = 1000;

int RtuQuietMs(const LinkContext* link) {
  const int rate = link ? kdw::BaudRateOfIndex(link->baudIndex) : 0;
  // Four characters of 10 bits at the port's rate.
  return rate > 0 ? std::max(kRtuQuietMs, 40000 / rate + 1) : kRtuQuietMs;
}

int Clamp(int device) { return device >= 0 && device < kMaxDevices ? device : 0; }

bool FileFlag(const LinkContext* link) { return link && link->LogsToFile(); }

bool CrcMatches(const uint8_t* frame, int length) {
  if (length < 3) return false;
  uint16_t crc = ModbusCrc16(frame, length - 2);
  return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

// File-only lines, formed only when the device writes its log file.
void LogToFile(LinkContext* link, int device, const char* what) {
  if (!FileFlag(link)) return;
  AppendCommLog(device, true, std::to_string(device) + what);
}

void LogRefused(LinkContext* link, int device) { LogToFile(link, device, " isValidateOK_WORD 실패"); }

void LogSeqError(LinkContext* link, int device, uint16_t sent, uint16_t received) {
  uint8_t ids[2] = {static_cast<uint8_t>(sent & 0xFF), static_cast<uint8_t>(received & 0xFF)};
  LogCommTraffic(FileFlag(link), device, ids, 2, kLogSeqError);
}

void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v & 0xFF);
}

bool NonStandard(const LinkContext* link) { return link && link->modbusMode == 1; }

// One byte into an assembly; returns the length of the frame this byte
// completes, else 0. The caller keeps the bytes.
int StepRtu(RtuAssembly& a, const DeviceFrameState& fs, uint8_t byte) {
  if (a.restart || a.bytesReceived < 0 || a.bytesReceived >= kReceiveBufferBytes) a = RtuAssembly{};
  const int n = ++a.bytesReceived;
  const uint8_t exceptionCode = static_cast<uint8_t>(fs.lastFunctionCode | 0x80);
  if (n == 1) {
    if (byte != fs.lastUnitId) a.restart = 1;
    return 0;
  }
  if (n == 2) {
    a.functionCode = byte;
    if (byte != fs.lastFunctionCode && byte != exceptionCode) a.restart = 1;
    return 0;
  }
  if (n == 3) {
    if (a.functionCode == exceptionCode)
      a.expectedLength = 5;
    else if (fs.lastFunctionCode == 5 || fs.lastFunctionCode == 6 || fs.lastFunctionCode == 16)
      a.expectedLength = 8;
    else
      a.expectedLength = static_cast<int16_t>(byte + 5);
    return 0;
  }
  if (n < a.expectedLength) return 0;
  a.restart = 1;
  return a.expectedLength;
}

// What a reply frame is to the device's last request: a valid reply (1), an
// exception (3) or nothing (2); nothing is stored or logged. For a valid
// reply, where its data start and how many bytes they take.
int JudgeReply(bool nonStandard, int device, const uint8_t* frame, int length, bool isTcp,
               int& byteCount, int& dataStart) {
  const DeviceFrameState& fs = g_frameStates[device];
  const int crcBytes = isTcp ? 0 : 2;
  if (!frame || length < 3 + crcBytes) return kReplyNothing;
  const uint8_t fc = frame[1];
  if (fc == (fs.lastFunctionCode | 0x80)) {
    // An exception reply counts only when it is whole and from the unit asked.
    const bool whole = length == 3 + crcBytes && (isTcp || CrcMatches(frame, length));
    return whole && frame[0] == fs.lastUnitId ? kReplyException : kReplyNothing;
  }
  if (nonStandard) {
    if (length < 4 + crcBytes) return kReplyNothing;
    byteCount = (frame[2] << 8) | frame[3];
    dataStart = 4;
  } else {
    byteCount = frame[2];
    dataStart = 3;
  }
  if (frame[0] != fs.lastUnitId ||
      !isValidateOK_WORD(fc, frame, byteCount, length, device, isTcp, dataStart))
    return kReplyNothing;
  return kReplyStored;
}

bool IsWholeRtuReply(const LinkContext* link, int device, const uint8_t* frame, int length) {
  int byteCount = 0;
  int dataStart = 0;
  return length > 0 &&
         JudgeReply(NonStandard(link), device, frame, length, false, byteCount, dataStart) != kReplyNothing;
}

// Whether the request as it went on the line, read as a reply to itself,
// holds a whole valid one: always for a single write, by chance for others.
bool CopyPassesForReply(const LinkContext* link, int device, const uint8_t* wire, int length) {
  RtuAssembly a;
  for (int i = 0; i < length; ++i) {
    const int n = StepRtu(a, g_frameStates[device], wire[i]);
    if (IsWholeRtuReply(link, device, wire + i + 1 - n, n)) return true;
  }
  return false;
}

// The held bytes from `from` on go to a fresh assembly; the result is the
// first whole reply or exception among them, else 2 when a frame was
// refused, else -1.
int ReleaseHeld(LinkContext* link, int device, int from, uint16_t requestAddress) {
  DeviceFrameState& fs = g_frameStates[device];
  fs.holding = false;
  if (link) link->rtu.restart = 1;
  int result = -1;
  for (int i = from; i < fs.held; ++i) {
    const int r = AssembleRtuByte(link, fs.heldBytes[i], device, requestAddress);
    if (r == kReplyStored || r == kReplyException) return r;
    if (r != -1) result = r;
  }
  return result;
}

// The held bytes begin with the request's echo: it shows in the traffic log
// as received, and what follows it is read for the reply.
int ReleaseAfterEcho(LinkContext* link, int device, uint16_t requestAddress) {
  DeviceFrameState& fs = g_frameStates[device];
  LogCommTraffic(FileFlag(link), device, fs.heldBytes, fs.sentLength, kLogReceived);
  fs.lineEchoes = true;
  return ReleaseHeld(link, device, fs.sentLength, requestAddress);
}

// A half-duplex adapter without echo suppression hands back every byte it
// sends before the reply; a device's reply can also begin with the bytes of
// its request (a single write's is a copy of it). So the bytes at the start
// of a reply window that repeat the request are held and read both ways: as
// the reply from the first byte on, and as the echo and what follows it.
// The first reading to give a whole valid reply (or exception) decides;
// bytes that cannot be the reply are the echo. A copy of the request that is
// itself a whole valid reply is taken for the echo only on a line whose last
// copy that could not be a reply came back echoed.
int AcceptRtuByte(LinkContext* link, uint8_t byte, int device, uint16_t requestAddress) {
  DeviceFrameState& fs = g_frameStates[device];
  if (!fs.holding) return AssembleRtuByte(link, byte, device, requestAddress);
  if (fs.held >= kEchoHoldBytes) {
    // Cannot happen: a frame begun within the copy has ended by then.
    ReleaseHeld(link, device, 0, requestAddress);
    return AssembleRtuByte(link, byte, device, requestAddress);
  }
  fs.heldBytes[fs.held++] = byte;
  const int n = fs.held;
  const int replyLength = StepRtu(fs.asReply, fs, byte);
  const bool replyEnds = IsWholeRtuReply(link, device, fs.heldBytes + n - replyLength, replyLength);
  if (n <= fs.sentLength) {
    if (byte != fs.sentWire[n - 1]) {
      // No copy of the request: this one was not echoed.
      if (!fs.sentPassesForReply) fs.lineEchoes = false;
      return ReleaseHeld(link, device, 0, requestAddress);
    }
    if (replyEnds && !fs.lineEchoes) return ReleaseHeld(link, device, n - replyLength, requestAddress);
    // A whole copy is the echo unless a reply begun within it is still open.
    if (n < fs.sentLength || fs.asReply.MidFrame()) return -1;
    return ReleaseAfterEcho(link, device, requestAddress);
  }
  // After a whole copy of the request, with a reply begun within it open.
  const int echoReplyLength = StepRtu(fs.afterEcho, fs, byte);
  const bool echoReplyEnds =
      IsWholeRtuReply(link, device, fs.heldBytes + n - echoReplyLength, echoReplyLength);
  if (echoReplyEnds && (!replyEnds || fs.lineEchoes)) return ReleaseAfterEcho(link, device, requestAddress);
  if (replyEnds) {
    fs.lineEchoes = false;
    return ReleaseHeld(link, device, n - replyLength, requestAddress);
  }
  if (fs.asReply.MidFrame()) return -1;
  // The reply begun within the copy came to nothing: the copy was the echo.
  return ReleaseAfterEcho(link, device, requestAddress);
}

int ReceiveSerial(int device, LinkContext* link, uint16_t requestAddress) {
  kdw::SerialPort& port = g_links[device].serial;
  if (!port.IsOpen()) {
    kdw::SleepMs(10);
    return kReplyNothing;
  }
  const uint32_t start = kdw::TickCount();
  for (;;) {
    uint32_t spent = kdw::TickDiff(kdw::TickCount(), start);
    if (spent >= 300) return kReplyNothing;
    if (link && !link->Running()) return kReplyNothing;
    // A look that finds nothing (also on a hung-up line or a port in error)
    // waits out its slice: the loop never spins.
    uint8_t byte = 0;
    if (port.ReadWithin(&byte, 1, static_cast<int>(std::min<uint32_t>(10, 300 - spent))) <= 0) continue;
    int result = AcceptRtuByte(link, byte, device, requestAddress);
    if (result != -1) return result;
  }
}

int ReceiveTcp(int device, LinkContext* link, uint16_t requestAddress) {
  kdw::TcpSocket& sock = g_links[device].tcp;
  if (!sock.IsOpen()) return kReplyClosed;
  DeviceFrameState& fs = g_frameStates[device];
  uint8_t buffer[kReceiveBufferBytes];
  int room = kReceiveBufferBytes - fs.tcpBytes;
  if (room <= 0) room = kReceiveBufferBytes;   // AcceptTcpBytes drops an overfull buffer
  int n = sock.Receive(buffer, room, 300);
  if (n == kdw::TcpSocket::kReset) {
    if (link)
      link->CloseAfterReset(device);
    else
      sock.Close();
    return kReplyClosed;
  }
  if (n == kdw::TcpSocket::kClosed) return kReplyClosed;
  if (n < 0) return kReplyNothing;
  return AcceptTcpBytes(link, device, buffer, n, requestAddress);
}

}  // namespace

DeviceFrameState& FrameStateOf(int device) { return g_frameStates[Clamp(device)]; }
void ResetFrameState(int device) { g_frameStates[Clamp(device)] = DeviceFrameState{}; }
void ResetAllFrameStates() {
  for (auto& s : g_frameStates) s = DeviceFrameState{};
}
DeviceLinkHandles& LinkHandlesOf(int device) { return g_links[Clamp(device)]; }

void LinkContext::CloseAfterReset(int device) { LinkHandlesOf(device).tcp.Close(); }

std::mutex& FrameLock() { return g_frameLock; }
std::mutex& SendLock() { return g_sendLock; }

uint16_t ModbusCrc16(const uint8_t* bytes, int length) {
  uint8_t hi = 0xFF;   // the CRC's high byte
  uint8_t lo = 0xFF;   // its low byte, sent first
  for (int i = 0; i < length; ++i) {
    size_t index = static_cast<uint8_t>(lo ^ bytes[i]);
    lo = static_cast<uint8_t>(hi ^ kCrc.lo[index]);
    hi = kCrc.hi[index];
  }
  return static_cast<uint16_t>((hi << 8) | lo);
}

uint16_t SwapBytes16(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

void SwapWordBuffer(int length, uint8_t* buffer) {
  for (int i = 0; i + 1 < length; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

uint16_t WireAddress(uint16_t kind, uint16_t address) {
  switch (kind) {
    case kReqReadHolding20k:
    case kReqWriteMultiple20k:
      return address >= 20000 ? static_cast<uint16_t>(address - 20000) : address;
    case kReqWriteMultiple10k:
      return address >= 10000 ? static_cast<uint16_t>(address - 10000) : address;
    default:
      return address;
  }
}

uint8_t FunctionCodeOf(uint16_t kind) {
  switch (kind) {
    case kReqReadHolding:
    case kReqReadHolding20k: return 3;
    case kReqReadInput: return 4;
    case kReqCoilOn:
    case kReqCoilOff: return 5;
    case kReqWriteSingle: return 6;
    case kReqWriteMultiple:
    case kReqWriteMultiple20k:
    case kReqWriteMultiple10k:
    case kReqClock6:
    case kReqClock8:
    case kReqClock7: return 16;
    default: return 0;
  }
}

bool IsWriteKind(uint16_t kind) {
  return kind == kReqWriteMultiple || kind == kReqWriteSingle || kind == kReqWriteMultiple20k ||
         kind == kReqWriteMultiple10k;
}

int BuildRequestFrame(int device, int unitId, uint16_t address, uint16_t count, uint16_t kind,
                      const uint16_t* data, uint8_t* out) {
  std::lock_guard<std::mutex> guard(g_frameLock);
  const uint8_t unit = static_cast<uint8_t>(unitId & 0xFF);
  uint8_t fc = FunctionCodeOf(kind);
  int length = 0;
  out[0] = unit;
  out[1] = fc;
  PutWord(out + 2, WireAddress(kind, address));
  switch (kind) {
    case kReqReadHolding:
    case kReqReadHolding20k:
    case kReqReadInput:
      PutWord(out + 4, count);
      length = 6;
      break;
    case kReqCoilOn:
    case kReqCoilOff:
      out[4] = kind == kReqCoilOn ? 0xFF : 0x00;
      out[5] = 0x00;
      length = 6;
      break;
    case kReqWriteSingle:
      // One word for count 1; a larger count copies that many words.
      if (count == 0 || count > kMaxWriteRegisters || !data) break;
      std::memcpy(out + 4, data, size_t(count) * 2);
      length = count * 2 + 4;
      break;
    case kReqWriteMultiple:
    case kReqWriteMultiple20k:
    case kReqWriteMultiple10k:
      if (count == 0 || count > kMaxWriteRegisters || !data) break;
      PutWord(out + 4, count);
      out[6] = static_cast<uint8_t>(count * 2);
      std::memcpy(out + 7, data, size_t(count) * 2);
      length = count * 2 + 7;
      break;
    case kReqClock6:
    case kReqClock8:
    case kReqClock7: {
      kdw::LocalTime t = kdw::GetLocalTime();
      uint16_t words[8];
      int n = 0;
      if (kind == kReqClock8) words[n++] = 0x7683;
      words[n++] = static_cast<uint16_t>(t.year);
      words[n++] = static_cast<uint16_t>(t.month);
      words[n++] = static_cast<uint16_t>(t.day);
      if (kind != kReqClock6) words[n++] = static_cast<uint16_t>(t.dayOfWeek);
      words[n++] = static_cast<uint16_t>(t.hour);
      words[n++] = static_cast<uint16_t>(t.minute);
      words[n++] = static_cast<uint16_t>(t.second);
      count = static_cast<uint16_t>(n);
      PutWord(out + 4, count);
      out[6] = static_cast<uint8_t>(n * 2);
      for (int i = 0; i < n; ++i) PutWord(out + 7 + 2 * i, words[i]);
      length = n * 2 + 7;
      break;
    }
    default:
      break;
  }
  DeviceFrameState& fs = g_frameStates[Clamp(device)];
  fs.lastUnitId = unit;
  fs.lastFunctionCode = length > 0 ? fc : 3;
  fs.lastCount = length > 0 ? count : 0;
  return length;
}

int SendRequestFrame(int device, const uint8_t* frame, int length, int linkType,
                     LinkContext* link) {
  if (linkType != 0 && linkType != 1) return 0;
  if (length <= 0 || length > kMaxFrameBytes) return 0;
  device = Clamp(device);
  DeviceFrameState& fs = g_frameStates[device];
  uint8_t wire[kMaxFrameBytes + 8];
  int wireLength = 0;
  int sent = 0;
  kdw::Moment began;
  if (linkType == 0 && fs.replyOutstanding) {
    // The last request went without a reply: its answer may still be on its
    // way. Let the line fall quiet first, throwing away what arrives, so that
    // a late reply is not taken for this request's.
    const int quiet = RtuQuietMs(link);
    g_links[device].serial.WaitQuiet(quiet, std::max(kRtuQuietLimitMs, 5 * quiet),
                                     [link] { return link && !link->Running(); });
  }
  {
    std::lock_guard<std::mutex> guard(g_sendLock);
    // A stop that came while it queued for the lock or waited for its turn:
    // nothing goes out.
    if (link && !link->Running()) return 0;
    if (!AwaitSendSpacing(link)) return 0;
    if (linkType == 0) {
      std::memcpy(wire, frame, size_t(length));
      uint16_t crc = ModbusCrc16(frame, length);
      wire[length] = static_cast<uint8_t>(crc & 0xFF);
      wire[length + 1] = static_cast<uint8_t>(crc >> 8);
      wireLength = length + 2;
      // A reply begins after this request: whatever came before it (a reply
      // sent twice, one that came after its request's window) is no reply.
      g_links[device].serial.DiscardInput();
      if (link) link->rtu.restart = 1;
      fs.replyOutstanding = true;
      std::memcpy(fs.sentWire, wire, size_t(wireLength));
      fs.sentLength = wireLength;
      fs.sentPassesForReply = CopyPassesForReply(link, device, wire, wireLength);
      fs.holding = true;
      fs.held = 0;
      fs.asReply = RtuAssembly{};
      fs.afterEcho = RtuAssembly{};
      sent = g_links[device].serial.Write(wire, wireLength);
      PauseInLock(link, 20);
    } else {
      fs.transactionId = static_cast<uint16_t>(fs.transactionId + 1);
      if (fs.transactionId == 0xFFFF) fs.transactionId = 0;
      PutWord(wire, fs.transactionId);
      PutWord(wire + 2, 0);
      PutWord(wire + 4, static_cast<uint16_t>(length));
      std::memcpy(wire + 6, frame, size_t(length));
      wireLength = length + 6;
      fs.tcpBytes = 0;   // a new transaction: nothing older is its reply
      began = kdw::MomentNow();
      sent = g_links[device].tcp.Send(wire, wireLength);
      g_lastTcpSend = began;
      g_tcpSent = true;
    }
  }
  // The sender's own 10 ms after its TCP send, counted from its start.
  if (linkType == 1) PauseSince(link, began);
  RaiseTxFlag(device);
  LogCommTraffic(FileFlag(link), device, wire, wireLength, kLogSent);
  return sent;
}

int ReceiveReply(int device, int linkType, LinkContext* link, uint16_t requestAddress) {
  if (device < 0 || device >= kMaxDevices) return kReplyNothing;
  if (linkType != 0 && linkType != 1) return kReplyNothing;
  bool turn;
  uint32_t waited = 0;
  if (link) {
    const uint32_t asked = kdw::TickCount();
    turn = g_receiveTurn.Acquire(link->sleep, [link] { return !link->Running(); });
    waited = kdw::TickDiff(kdw::TickCount(), asked);
    // A stop that came while it waited: the turn goes on to the next device.
    if (turn && !link->Running()) {
      g_receiveTurn.Release();
      return kReplyNothing;
    }
  } else {
    kdw::WakeableSleep sleep;
    turn = g_receiveTurn.Acquire(sleep, nullptr);
  }
  if (!turn) return kReplyNothing;
  const int result = linkType == 0 ? ReceiveSerial(device, link, requestAddress)
                                   : ReceiveTcp(device, link, requestAddress);
  if (result == kReplyStored || result == kReplyException) g_frameStates[device].replyOutstanding = false;
  g_receiveTurn.Release();
  // The wait for the turn is the device's own silence only when the look that
  // follows finds nothing: its reply had all that time to arrive. A device
  // that answers is never held to account for the other devices' turns.
  if (link && result != kReplyNothing) link->receiveTurnWaitMs += waited;
  return result;
}

int AssembleRtuByte(LinkContext* link, uint8_t byte, int device, uint16_t requestAddress) {
  if (!link) return -1;
  device = Clamp(device);
  DeviceFrameState& fs = g_frameStates[device];
  const int length = StepRtu(link->rtu, fs, byte);
  fs.receiveBuffer[link->rtu.bytesReceived - 1] = byte;
  if (length == 0) return -1;
  LogCommTraffic(FileFlag(link), device, fs.receiveBuffer, length, kLogReceived);
  return StoreReply(link, device, fs.receiveBuffer, length, requestAddress, false);
}

int AcceptTcpBytes(LinkContext* link, int device, const uint8_t* bytes, int length,
                   uint16_t requestAddress) {
  device = Clamp(device);
  DeviceFrameState& fs = g_frameStates[device];
  if (length < 0) length = 0;
  if (fs.tcpBytes < 0 || fs.tcpBytes > kReceiveBufferBytes) fs.tcpBytes = 0;
  if (fs.tcpBytes + length > kReceiveBufferBytes) {
    // More than any reply can hold: refuse the lot.
    LogCommTraffic(FileFlag(link), device, bytes, length, kLogReceived);
    LogRefused(link, device);
    fs.tcpBytes = 0;
    return kReplyNothing;
  }
  std::memcpy(fs.tcpBuffer + fs.tcpBytes, bytes, size_t(length));
  fs.tcpBytes += length;

  int result = kReplyNothing;
  while (fs.tcpBytes >= 2) {
    const uint8_t* p = fs.tcpBuffer;
    const uint16_t id = static_cast<uint16_t>((p[0] << 8) | p[1]);
    if (fs.tcpBytes < 6) {
      if (id == fs.transactionId) break;   // wait for the rest of the header
    }
    const uint16_t protocol = fs.tcpBytes >= 4 ? static_cast<uint16_t>((p[2] << 8) | p[3]) : 0;
    const int declared = fs.tcpBytes >= 6 ? (p[4] << 8) | p[5] : 0;
    const bool headerSane = fs.tcpBytes >= 6 && protocol == 0 && declared >= 2 &&
                            declared <= kMaxFrameBytes;
    if (!headerSane) {
      // A header that cannot be followed to the next frame: drop everything.
      if (id != fs.transactionId) LogSeqError(link, device, fs.transactionId, id);
      LogCommTraffic(FileFlag(link), device, fs.tcpBuffer, fs.tcpBytes, kLogReceived);
      if (id == fs.transactionId) LogRefused(link, device);
      fs.tcpBytes = 0;
      break;
    }
    const int total = declared + 6;
    if (fs.tcpBytes < total) break;   // the rest is still on its way
    LogCommTraffic(FileFlag(link), device, fs.tcpBuffer, total, kLogReceived);
    int r = kReplyNothing;
    if (id == fs.transactionId)
      r = StoreReply(link, device, fs.tcpBuffer + 6, declared, requestAddress, true);
    else
      LogSeqError(link, device, fs.transactionId, id);   // a late or foreign reply
    fs.tcpBytes -= total;
    std::memmove(fs.tcpBuffer, fs.tcpBuffer + total, size_t(fs.tcpBytes));
    if (r != kReplyNothing) {
      result = r;
      break;
    }
  }
  return result;
}

bool isValidateOK_WORD(uint8_t functionCode, const uint8_t* frame, int byteCount, int length,
                       int device, bool isTcp, int dataStart) {
  const DeviceFrameState& fs = g_frameStates[Clamp(device)];
  if (functionCode != fs.lastFunctionCode) return false;
  const bool known = functionCode == 3 || functionCode == 4 || functionCode == 5 ||
                     functionCode == 6 || functionCode == 16;
  if (byteCount == 0 && !known) return false;
  if (byteCount < 0 || byteCount > 512) return false;
  const int body = length - (isTcp ? 0 : 2);   // frame without its CRC
  if (functionCode == 3 || functionCode == 4) {
    if (byteCount != 2 * fs.lastCount) return false;
    if (body != dataStart + byteCount) return false;
  } else if (functionCode == 5 || functionCode == 6 || functionCode == 16) {
    if (body != 6) return false;
  }
  if (!isTcp && !CrcMatches(frame, length)) return false;
  return true;
}

int StoreReply(LinkContext* link, int device, const uint8_t* frame, int length,
               uint16_t requestAddress, bool isTcp) {
  device = Clamp(device);
  int byteCount = 0;
  int dataStart = 0;
  const int verdict = JudgeReply(NonStandard(link), device, frame, length, isTcp, byteCount, dataStart);
  if (verdict == kReplyNothing) LogRefused(link, device);
  if (verdict != kReplyStored) return verdict;
  const uint8_t fc = frame[1];
  RaiseRxFlag(device);
  if (fc == 3 || fc == 4) {
    // Wire words are big-endian; the image holds host order.
    uint16_t words[kMaxFrameBytes / 2];
    for (int i = 0; i < byteCount / 2; ++i)
      words[i] = static_cast<uint16_t>((frame[dataStart + 2 * i] << 8) | frame[dataStart + 2 * i + 1]);
    LogToFile(link, device, " m_ORVA_Memory 에 쓰기");
    // Registers past the end of the image are dropped, never written.
    m_ORVA_Memory[device].CopyInReply(requestAddress, words, byteCount / 2);
  }
  return kReplyStored;
}
