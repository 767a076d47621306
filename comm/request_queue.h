#pragma once
// What pages and the device workers exchange about a device: the request
// queue (pages push, the device's worker pops) and the two event rings (the
// worker pushes results and replies, the main frame pops). One of each per
// device slot, in fixed global arrays.
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>

#include "comm/register_image.h"
#include "comm/request_result.h"
#include "comm/request_sequence.h"

// RequestKind values.
enum : uint16_t {
  kReqReadHolding = 100,      // FC3
  kReqWriteMultiple = 110,    // FC16
  kReqCoilOn = 111,           // FC5 0xFF00
  kReqClock6 = 112,           // FC16 clock: Y M D h m s
  kReqWriteSingle = 113,      // FC6
  kReqReadInput = 114,        // FC4
  kReqReadHolding20k = 115,   // FC3, 20000 off addresses >= 20000
  kReqClock8 = 116,           // FC16 clock: 0x7683 Y M D dow h m s
  kReqWriteMultiple20k = 117, // FC16, 20000 off addresses >= 20000
  kReqClock7 = 118,           // FC16 clock: Y M D dow h m s
  kReqWriteMultiple10k = 119, // FC16, 10000 off addresses >= 10000
  kReqCoilOff = 120,          // FC5 0x0000
};

constexpr int kRequestDataWords = 150;
constexpr int kMaxWriteRegisters = 120;

// One request. Header words in host order; data words in wire order (each
// word's high byte first in memory), one per register, from data[0].
struct DeviceRequest {
  uint16_t RequestKind = 0;
  uint16_t address = 0;
  uint16_t count = 0;
  uint16_t reserved = 0;
  uint16_t ReplyMessageCode = 0;   // RequestResult
  uint16_t ReplyTag = 0;
  uint16_t data[kRequestDataWords] = {};
};

// One event of 6 bytes. Result ring: code, device index, ReplyTag. Reply
// ring: ReplyTag and two words without meaning.
struct CommEvent {
  uint16_t code = 0;
  uint16_t device = 0;
  uint16_t tag = 0;
};
static_assert(sizeof(CommEvent) == 6);

constexpr int kQueueSlots = 200;
constexpr int kQueueMaxPending = 100;
constexpr int kRingBytes = 2000;
constexpr int kRingMaxPending = 100;   // a push is refused while more are pending

// One device's request queue: a ring of 200 slots holding at most 100
// pending requests.
class CMemobjControlNew {
 public:
  uint16_t count = 0;
  uint16_t writeIndex = 0;
  uint16_t readIndex = 0;
  DeviceRequest requests[kQueueSlots];   // not "slots": a Qt keyword macro
  SequenceMark marks[kQueueSlots];       // each request's place in what was pushed with it
  uint16_t lastSequence = 0;             // the number of the last sequence pushed
  // The request last taken by the worker, and of its sequence how many
  // pieces were taken and whether any of them writes to the device.
  SequenceMark lastTaken;
  uint16_t takenOfSequence = 0;
  bool sequenceWrites = false;
  bool linkUp = false;                   // the device's link is up for requests (comm/device_link.h)
  std::mutex lock;
};

// One device's event rings: results and replies, each a byte ring.
class CMemobjControl {
 public:
  struct Ring {
    uint16_t count = 0;
    uint16_t writeIndex = 0;   // in bytes
    uint16_t readIndex = 0;    // in bytes
    uint8_t buffer[kRingBytes] = {};
    std::mutex lock;
  };
  Ring results;
  Ring replies;
};

// The queues and rings of the 100 device slots.
extern CMemobjControlNew DeviceRequestQueues[kMaxDevices];
extern CMemobjControl CommEventRings[kMaxDevices];

// Queue operations.
void InitDeviceRequestQueue(CMemobjControlNew& queue);
// 0 when stored, -1 when 100 requests are pending (nothing stored).
int PushDeviceRequest(CMemobjControlNew& queue, const DeviceRequest& request);
// 1 when a request was copied out, -1 when the queue is empty (out unchanged).
int PopDeviceRequest(CMemobjControlNew& queue, DeviceRequest& out);
int PopDeviceRequest(CMemobjControlNew& queue, DeviceRequest& out, SequenceMark& mark);
// Pushes a sequence of requests all or none, under one hold of the queue's
// lock: true when every request was stored in order, false (nothing stored)
// when the queue cannot take them all or the sequence is empty. Two or more
// requests are marked as one sequence, which reports once (request_sequence.h);
// `repeat` marks a sequence that a timer queues again.
bool PushDeviceRequests(CMemobjControlNew& queue, std::span<const DeviceRequest> requests,
                        bool repeat = false);
// Stores at the write index; advances the read index past a slot it would
// overwrite. Called by PushDeviceRequest under the queue's lock.
void StoreDeviceRequest(CMemobjControlNew& queue, const DeviceRequest& request,
                        const SequenceMark& mark = {});

// Ring operations. Pushes return 6 or -1 (more than 100 pending); pops return
// the bytes copied (6) or -1 when the ring is empty.
void InitCommEventRings(CMemobjControl& rings);
int PushResultEvent(CMemobjControl& rings, const CommEvent& event);
int PushReplyEvent(CMemobjControl& rings, const CommEvent& event);
int PopResultEvent(CMemobjControl& rings, CommEvent& out);
int PopReplyEvent(CMemobjControl& rings, CommEvent& out);

// While on, the pushes below refuse (-1, false) a device past the rows in use
// of the device list: no request is ever kept for a position where no device
// stands, to go out later to whichever device comes there. On by default;
// tests that queue for a slot without a device list turn it off.
void SetRequestsNeedListedDevice(bool on);

// While on, a device's queue takes requests only while its link is up
// (comm/device_link.h: from the device's first valid reply on the present
// connection until the link is lost or the worker stops): a request made while
// the device is down is refused at once, never kept to go out whenever the
// device comes back. On by default; tests that queue requests without a
// worker holding the link turn it off (the queue then takes requests at any
// time).
void SetRequestsNeedConnectedDevice(bool on);

// Conveniences on the global arrays; a device outside 0..99 is refused (-1).
int PushDeviceRequest(int device, const DeviceRequest& request);
// The one way pages and the tree queue a command of several requests: all or
// none (false for a device outside 0..99).
bool PushDeviceRequests(int device, std::span<const DeviceRequest> requests);
bool PushDeviceRequests(int device, std::initializer_list<DeviceRequest> requests);
// The same for a sequence that a timer queues again and again (a continuous
// read): while it keeps failing as it failed before, it shows nothing more.
bool PushRepeatedDeviceRequests(int device, std::span<const DeviceRequest> requests);
int PopDeviceRequest(int device, DeviceRequest& out);
int PopDeviceRequest(int device, DeviceRequest& out, SequenceMark& mark);
int PushResultEvent(int device, const CommEvent& event);
int PushReplyEvent(int device, const CommEvent& event);
int PopResultEvent(int device, CommEvent& out);
int PopReplyEvent(int device, CommEvent& out);
// Number of pending requests of a device (0 outside 0..99).
int PendingRequestCount(int device);

// What a device's queue still holds, told apart for the operator when it is
// dropped: the pieces left of a sequence the worker had begun (some of its
// pieces taken, so sent or under way: the device got part of it), and the
// other requests, none of which went out.
struct QueuedLeftovers {
  int cutTaken = 0;        // pieces taken of the begun sequence (0: none begun)
  int cutLeft = 0;         // its pieces still queued
  bool cutWrites = false;  // that sequence writes to the device
  int untouched = 0;       // the other requests still queued
};
QueuedLeftovers QueuedLeftoversOf(int device);

// Initialises the queue and rings of every slot, and drops the stop reports
// their events would have told (comm/stop_report.h).
void InitAllQueuesAndRings();
