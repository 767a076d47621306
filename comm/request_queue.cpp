#include "comm/request_queue.h"

#include <atomic>
#include <cstring>

#include "comm/device_list.h"
#include "comm/stop_report.h"

CMemobjControlNew DeviceRequestQueues[kMaxDevices];
CMemobjControl CommEventRings[kMaxDevices];

namespace {

std::atomic<bool> g_needListedDevice{true};
std::atomic<bool> g_needConnectedDevice{true};

// Under the queue's lock.
bool Takes(const CMemobjControlNew& queue) { return queue.linkUp || !g_needConnectedDevice.load(); }

bool Valid(int device) { return device >= 0 && device < kMaxDevices; }

bool WritesToDevice(uint16_t kind) {
  return kind != kReqReadHolding && kind != kReqReadInput && kind != kReqReadHolding20k;
}

// A push goes only to a slot that holds a device (the list is the user
// interface thread's, as are the pushes).
bool Listed(int device) {
  return Valid(device) && (!g_needListedDevice.load() || device < Devices().RowsInUse());
}

void ClearRing(CMemobjControl::Ring& ring) {
  std::lock_guard<std::mutex> guard(ring.lock);
  ring.count = 0;
  ring.writeIndex = 0;
  ring.readIndex = 0;
  std::memset(ring.buffer, 0, sizeof ring.buffer);
}

int PushEvent(CMemobjControl::Ring& ring, const CommEvent& event) {
  std::lock_guard<std::mutex> guard(ring.lock);
  if (ring.count > kRingMaxPending) return -1;
  uint8_t bytes[sizeof(CommEvent)];
  std::memcpy(bytes, &event, sizeof bytes);
  for (uint8_t b : bytes) {
    ring.buffer[ring.writeIndex] = b;
    ring.writeIndex = static_cast<uint16_t>((ring.writeIndex + 1) % kRingBytes);
    if (ring.writeIndex == ring.readIndex)
      ring.readIndex = static_cast<uint16_t>((ring.readIndex + 1) % kRingBytes);
  }
  ++ring.count;
  return static_cast<int>(sizeof bytes);
}

int PopEvent(CMemobjControl::Ring& ring, CommEvent& out) {
  std::lock_guard<std::mutex> guard(ring.lock);
  if (ring.count == 0) return -1;
  uint8_t bytes[sizeof(CommEvent)] = {};
  int copied = 0;
  while (copied < static_cast<int>(sizeof bytes) && ring.readIndex != ring.writeIndex) {
    bytes[copied++] = ring.buffer[ring.readIndex];
    ring.readIndex = static_cast<uint16_t>((ring.readIndex + 1) % kRingBytes);
  }
  std::memcpy(&out, bytes, sizeof bytes);
  --ring.count;
  return copied;
}

}  // namespace

void InitDeviceRequestQueue(CMemobjControlNew& queue) {
  std::lock_guard<std::mutex> guard(queue.lock);
  queue.count = 0;
  queue.writeIndex = 0;
  queue.readIndex = 0;
  queue.linkUp = false;
  for (auto& slot : queue.requests) slot = DeviceRequest{};
  for (auto& mark : queue.marks) mark = SequenceMark{};
  queue.lastTaken = SequenceMark{};
  queue.takenOfSequence = 0;
  queue.sequenceWrites = false;
}

void StoreDeviceRequest(CMemobjControlNew& queue, const DeviceRequest& request,
                        const SequenceMark& mark) {
  queue.requests[queue.writeIndex] = request;
  queue.marks[queue.writeIndex] = mark;
  queue.writeIndex = static_cast<uint16_t>((queue.writeIndex + 1) % kQueueSlots);
  if (queue.writeIndex == queue.readIndex)
    queue.readIndex = static_cast<uint16_t>((queue.readIndex + 1) % kQueueSlots);
}

int PushDeviceRequest(CMemobjControlNew& queue, const DeviceRequest& request) {
  std::lock_guard<std::mutex> guard(queue.lock);
  if (!Takes(queue) || queue.count >= kQueueMaxPending) return -1;
  StoreDeviceRequest(queue, request);
  ++queue.count;
  return 0;
}

bool PushDeviceRequests(CMemobjControlNew& queue, std::span<const DeviceRequest> requests,
                        bool repeat) {
  if (requests.empty()) return false;
  const uint32_t signature = requests.size() > 1 ? SequenceSignature(requests) : 0;
  std::lock_guard<std::mutex> guard(queue.lock);
  if (!Takes(queue) || int(requests.size()) > kQueueMaxPending - queue.count) return false;
  SequenceMark mark;
  if (requests.size() > 1) {
    queue.lastSequence = static_cast<uint16_t>(queue.lastSequence == 0xFFFF ? 1 : queue.lastSequence + 1);
    mark.id = queue.lastSequence;
    mark.repeat = repeat;
    mark.signature = signature;
  }
  for (size_t i = 0; i < requests.size(); ++i) {
    mark.last = mark.id != 0 && i + 1 == requests.size();
    StoreDeviceRequest(queue, requests[i], mark);
    ++queue.count;
  }
  return true;
}

int PopDeviceRequest(CMemobjControlNew& queue, DeviceRequest& out) {
  SequenceMark mark;
  return PopDeviceRequest(queue, out, mark);
}

int PopDeviceRequest(CMemobjControlNew& queue, DeviceRequest& out, SequenceMark& mark) {
  std::lock_guard<std::mutex> guard(queue.lock);
  if (queue.count == 0) return -1;
  out = queue.requests[queue.readIndex];
  mark = queue.marks[queue.readIndex];
  const bool sameSequence = mark.id != 0 && mark.id == queue.lastTaken.id;
  queue.takenOfSequence = sameSequence ? uint16_t(queue.takenOfSequence + 1) : uint16_t(mark.id != 0 ? 1 : 0);
  queue.sequenceWrites = (sameSequence && queue.sequenceWrites) || WritesToDevice(out.RequestKind);
  queue.lastTaken = mark;
  --queue.count;
  queue.readIndex = static_cast<uint16_t>((queue.readIndex + 1) % kQueueSlots);
  return 1;
}

void InitCommEventRings(CMemobjControl& rings) {
  ClearRing(rings.results);
  ClearRing(rings.replies);
}

int PushResultEvent(CMemobjControl& rings, const CommEvent& event) {
  return PushEvent(rings.results, event);
}
int PushReplyEvent(CMemobjControl& rings, const CommEvent& event) {
  return PushEvent(rings.replies, event);
}
int PopResultEvent(CMemobjControl& rings, CommEvent& out) { return PopEvent(rings.results, out); }
int PopReplyEvent(CMemobjControl& rings, CommEvent& out) { return PopEvent(rings.replies, out); }

void SetRequestsNeedListedDevice(bool on) { g_needListedDevice = on; }
void SetRequestsNeedConnectedDevice(bool on) { g_needConnectedDevice = on; }

int PushDeviceRequest(int device, const DeviceRequest& request) {
  return Listed(device) ? PushDeviceRequest(DeviceRequestQueues[device], request) : -1;
}
bool PushDeviceRequests(int device, std::span<const DeviceRequest> requests) {
  return Listed(device) && PushDeviceRequests(DeviceRequestQueues[device], requests);
}
bool PushDeviceRequests(int device, std::initializer_list<DeviceRequest> requests) {
  return PushDeviceRequests(device, std::span<const DeviceRequest>(requests.begin(), requests.size()));
}
bool PushRepeatedDeviceRequests(int device, std::span<const DeviceRequest> requests) {
  return Listed(device) && PushDeviceRequests(DeviceRequestQueues[device], requests, true);
}
int PopDeviceRequest(int device, DeviceRequest& out) {
  return Valid(device) ? PopDeviceRequest(DeviceRequestQueues[device], out) : -1;
}
int PopDeviceRequest(int device, DeviceRequest& out, SequenceMark& mark) {
  return Valid(device) ? PopDeviceRequest(DeviceRequestQueues[device], out, mark) : -1;
}
int PushResultEvent(int device, const CommEvent& event) {
  return Valid(device) ? PushResultEvent(CommEventRings[device], event) : -1;
}
int PushReplyEvent(int device, const CommEvent& event) {
  return Valid(device) ? PushReplyEvent(CommEventRings[device], event) : -1;
}
int PopResultEvent(int device, CommEvent& out) {
  return Valid(device) ? PopResultEvent(CommEventRings[device], out) : -1;
}
int PopReplyEvent(int device, CommEvent& out) {
  return Valid(device) ? PopReplyEvent(CommEventRings[device], out) : -1;
}

int PendingRequestCount(int device) {
  if (!Valid(device)) return 0;
  std::lock_guard<std::mutex> guard(DeviceRequestQueues[device].lock);
  return DeviceRequestQueues[device].count;
}

QueuedLeftovers QueuedLeftoversOf(int device) {
  QueuedLeftovers left;
  if (!Valid(device)) return left;
  CMemobjControlNew& queue = DeviceRequestQueues[device];
  std::lock_guard<std::mutex> guard(queue.lock);
  const SequenceMark& taken = queue.lastTaken;
  const bool begun = taken.id != 0 && !taken.last;
  bool writes = begun && queue.sequenceWrites;
  for (int i = 0; i < queue.count; ++i) {
    const int slot = (queue.readIndex + i) % kQueueSlots;
    if (begun && queue.marks[slot].id == taken.id) {
      ++left.cutLeft;
      writes = writes || WritesToDevice(queue.requests[slot].RequestKind);
    } else {
      ++left.untouched;
    }
  }
  if (left.cutLeft > 0) {
    left.cutTaken = queue.takenOfSequence;
    left.cutWrites = writes;
  }
  return left;
}

void InitAllQueuesAndRings() {
  for (int i = 0; i < kMaxDevices; ++i) {
    InitDeviceRequestQueue(DeviceRequestQueues[i]);
    InitCommEventRings(CommEventRings[i]);
  }
  // A report is told through its ring's event: none outlives the rings.
  ClearStopReports();
}
