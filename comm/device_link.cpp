#include "comm/device_link.h"

#include <mutex>
#include <vector>

#include "comm/comm_state.h"
#include "comm/request_queue.h"

namespace {

bool Valid(int device) { return device >= 0 && device < kMaxDevices; }

bool IsRead(uint16_t kind) {
  return kind == kReqReadHolding || kind == kReqReadInput || kind == kReqReadHolding20k;
}

// A piece that will never be sent: a Read's piece did not get its registers.
// Its outcome goes to the device's reporter as a lost link's; true when it
// would have been told.
bool Drop(int device, const UnsentPiece& p) {
  if (p.kind == 0 || p.count == 0) return false;
  if (IsRead(p.kind)) m_ORVA_Memory[device].Unhold(p.address, p.count);
  return SequenceReporterOf(device).Report(p.mark, p.code, PieceOutcome::LinkLost) != kResultNone;
}

// Sets the link's state and the queue's gate together, under the queue's
// lock: a push sees the link up only once the heading shows it, and none is
// taken after the link went down. With `dropped`, hands back (oldest first)
// and empties what the queue held.
void SetLink(int device, bool up, std::vector<UnsentPiece>* dropped = nullptr) {
  CMemobjControlNew& queue = DeviceRequestQueues[device];
  std::lock_guard<std::mutex> guard(queue.lock);
  queue.linkUp = up;
  DeviceLinkState[device].store(up ? 1 : 2);
  // What the device sent on the link that ends is no longer live: only its
  // replies on the next link are.
  if (!up) m_ORVA_Memory[device].ForgetLive();
  if (!dropped) return;
  while (queue.count > 0) {
    const DeviceRequest& r = queue.requests[queue.readIndex];
    dropped->push_back({r.RequestKind, r.address, r.count, r.ReplyMessageCode, queue.marks[queue.readIndex]});
    --queue.count;
    queue.readIndex = static_cast<uint16_t>((queue.readIndex + 1) % kQueueSlots);
  }
}

}  // namespace

void LinkConnecting(int device) {
  if (Valid(device)) SetLink(device, false);
}

bool LinkStopped(int device, std::span<const UnsentPiece> inHand) {
  if (!Valid(device)) return false;
  SetLink(device, false);
  bool tell = false;
  for (const UnsentPiece& p : inHand) tell |= Drop(device, p);
  return tell;
}

void LinkAnswered(int device) {
  if (Valid(device)) SetLink(device, true);
}

bool LinkUp(int device) {
  if (!Valid(device)) return false;
  CMemobjControlNew& queue = DeviceRequestQueues[device];
  std::lock_guard<std::mutex> guard(queue.lock);
  return queue.linkUp;
}

bool LinkLost(int device, std::span<const UnsentPiece> inHand, bool told) {
  if (!Valid(device)) return told;
  std::vector<UnsentPiece> queued;
  SetLink(device, false, &queued);
  // In the order they would have gone out: the request in hand first.
  bool tell = false;
  for (const UnsentPiece& p : inHand) tell |= Drop(device, p);
  for (const UnsentPiece& p : queued) tell |= Drop(device, p);
  if (tell && !told) {
    PushResultEvent(device, CommEvent{kResultControlFail, static_cast<uint16_t>(device), 0});
    told = true;
  }
  return told;
}

QueuedLeftovers DropCutCommand(int device) {
  const QueuedLeftovers left = QueuedLeftoversOf(device);
  if (left.cutLeft == 0) return left;
  std::vector<UnsentPiece> cut;
  {
    CMemobjControlNew& queue = DeviceRequestQueues[device];
    std::lock_guard<std::mutex> guard(queue.lock);
    // The rest of the begun command is at the head of the queue: it was
    // pushed whole and the worker takes from the front.
    const uint16_t id = queue.lastTaken.id;
    while (queue.count > 0 && queue.marks[queue.readIndex].id == id) {
      const DeviceRequest& r = queue.requests[queue.readIndex];
      cut.push_back({r.RequestKind, r.address, r.count, r.ReplyMessageCode, queue.marks[queue.readIndex]});
      --queue.count;
      queue.readIndex = static_cast<uint16_t>((queue.readIndex + 1) % kQueueSlots);
    }
  }
  // Told by the caller's line, not by a result of its own.
  for (const UnsentPiece& p : cut) Drop(device, p);
  return left;
}
