#include "comm/request_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "comm/comm_state.h"
#include "comm/device_link.h"
#include "tests/support/queue_takes_any_time.h"

namespace {

DeviceRequest Request(uint16_t address) {
  DeviceRequest r;
  r.RequestKind = kReqReadHolding;
  r.address = address;
  r.count = 1;
  return r;
}

TEST(RequestQueue, HoldsAtMostHundredPendingAndWrapsItsSlots) {
  kdw::test::QueueTakesAnyTime anyTime{true};   // a queue read back, no worker
  auto queue = std::make_unique<CMemobjControlNew>();
  InitDeviceRequestQueue(*queue);
  // Three rounds through the 200 slots keep order and the cap of 100.
  uint16_t next = 0, expected = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(PushDeviceRequest(*queue, Request(next++)), 0);
    DeviceRequest extra = Request(9999);
    EXPECT_EQ(PushDeviceRequest(*queue, extra), -1);
    DeviceRequest out;
    ASSERT_EQ(PopDeviceRequest(*queue, out), 1);
    EXPECT_EQ(out.address, expected++);
    EXPECT_EQ(PushDeviceRequest(*queue, Request(next++)), 0);  // room again after one pop
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(PopDeviceRequest(*queue, out), 1);
      EXPECT_EQ(out.address, expected++);
    }
  }
  DeviceRequest untouched = Request(4242);
  untouched.data[149] = 0xBEEF;
  EXPECT_EQ(PopDeviceRequest(*queue, untouched), -1);
  EXPECT_EQ(untouched.address, 4242);
  EXPECT_EQ(untouched.data[149], 0xBEEF);
}

TEST(RequestQueue, ASequenceIsPushedAllOrNone) {
  kdw::test::QueueTakesAnyTime anyTime{true};   // a queue read back, no worker
  auto queue = std::make_unique<CMemobjControlNew>();
  InitDeviceRequestQueue(*queue);
  for (int i = 0; i < 97; ++i) ASSERT_EQ(PushDeviceRequest(*queue, Request(uint16_t(i))), 0);
  const DeviceRequest four[] = {Request(500), Request(501), Request(502), Request(503)};
  EXPECT_FALSE(PushDeviceRequests(*queue, four));   // room for three only
  EXPECT_EQ(queue->count, 97);
  EXPECT_FALSE(PushDeviceRequests(*queue, std::span<const DeviceRequest>()));
  EXPECT_TRUE(PushDeviceRequests(*queue, std::span<const DeviceRequest>(four, 3)));
  EXPECT_EQ(queue->count, 100);
  DeviceRequest out;
  for (int i = 0; i < 97; ++i) ASSERT_EQ(PopDeviceRequest(*queue, out), 1);
  for (uint16_t a : {500, 501, 502}) {
    ASSERT_EQ(PopDeviceRequest(*queue, out), 1);
    EXPECT_EQ(out.address, a);
  }
  EXPECT_EQ(PopDeviceRequest(*queue, out), -1);

  InitAllQueuesAndRings();
  EXPECT_FALSE(PushDeviceRequests(100, {Request(1)}));
  EXPECT_FALSE(PushDeviceRequests(-1, {Request(1)}));
  EXPECT_TRUE(PushDeviceRequests(7, {Request(1), Request(2)}));
  EXPECT_EQ(PendingRequestCount(7), 2);
  InitAllQueuesAndRings();
}

TEST(RequestQueue, CopiesTheWholeRecordIncludingALongRead) {
  kdw::test::QueueTakesAnyTime anyTime{true};   // a queue read back, no worker
  InitAllQueuesAndRings();
  DeviceRequest r;
  r.RequestKind = kReqReadInput;
  r.address = 10120;
  r.count = 3960;
  r.ReplyMessageCode = 20;
  r.ReplyTag = 7;
  r.data[0] = 0x1234;
  r.data[149] = 0xABCD;
  ASSERT_EQ(PushDeviceRequest(42, r), 0);
  EXPECT_EQ(PendingRequestCount(42), 1);
  DeviceRequest out;
  ASSERT_EQ(PopDeviceRequest(42, out), 1);
  EXPECT_EQ(out.count, 3960);
  EXPECT_EQ(out.ReplyMessageCode, 20);
  EXPECT_EQ(out.ReplyTag, 7);
  EXPECT_EQ(out.data[0], 0x1234);
  EXPECT_EQ(out.data[149], 0xABCD);
  EXPECT_EQ(PushDeviceRequest(100, r), -1);
  EXPECT_EQ(PushDeviceRequest(-1, r), -1);
}

TEST(EventRings, AcceptTheHundredAndFirstRefuseTheNextAndKeepOrderAcrossTheWrap) {
  auto rings = std::make_unique<CMemobjControl>();
  InitCommEventRings(*rings);
  uint16_t next = 0, expected = 0;
  // 101 events fill 606 bytes; several rounds cross the 2,000-byte end.
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 101; ++i) {
      ASSERT_EQ(PushResultEvent(*rings, CommEvent{next, 3, static_cast<uint16_t>(next + 1)}), 6);
      ++next;
    }
    EXPECT_EQ(PushResultEvent(*rings, CommEvent{1, 1, 1}), -1);
    for (int i = 0; i < 101; ++i) {
      CommEvent e;
      ASSERT_EQ(PopResultEvent(*rings, e), 6);
      EXPECT_EQ(e.code, expected);
      EXPECT_EQ(e.device, 3);
      EXPECT_EQ(e.tag, expected + 1);
      ++expected;
    }
  }
  CommEvent e;
  EXPECT_EQ(PopResultEvent(*rings, e), -1);
  // The reply ring is a ring of its own.
  EXPECT_EQ(PushReplyEvent(*rings, CommEvent{5, 0, 0}), 6);
  EXPECT_EQ(PopResultEvent(*rings, e), -1);
  ASSERT_EQ(PopReplyEvent(*rings, e), 6);
  EXPECT_EQ(e.code, 5);
}

// The link of a device for requests: a push is refused while it is down,
// taken from the first valid reply, and on loss every request still queued is
// dropped (its Reads' blocks left unread) and told once. A stop keeps what is
// queued but takes no more.
TEST(DeviceLink, TakesRequestsFromTheFirstReplyAndDropsAndTellsOnceOnLoss) {
  constexpr int d = 7;
  InitAllQueuesAndRings();
  ResetCommState();
  ResetSequenceReporters();
  SetRequestsNeedListedDevice(false);   // no device list here
  struct Restore {
    ~Restore() {
      SetRequestsNeedListedDevice(true);
      InitAllQueuesAndRings();
      ResetCommState();
      m_ORVA_Memory[d].Clear();
    }
  } restore;
  DeviceRequest write = Request(300);
  write.RequestKind = kReqWriteMultiple;
  write.ReplyMessageCode = 2;
  DeviceRequest read = Request(500);
  read.count = 10;
  read.ReplyMessageCode = 20;

  EXPECT_EQ(PushDeviceRequest(d, write), -1) << "before the first attempt";
  LinkConnecting(d);   // connecting: the port is open, the device has not answered
  EXPECT_EQ(DeviceLinkState[d].load(), 2);
  EXPECT_FALSE(LinkUp(d));
  EXPECT_EQ(PushDeviceRequest(d, write), -1);
  EXPECT_FALSE(PushDeviceRequests(d, {write, read}));

  LinkAnswered(d);
  EXPECT_EQ(DeviceLinkState[d].load(), 1);
  EXPECT_TRUE(LinkUp(d));
  ASSERT_EQ(PushDeviceRequest(d, write), 0);
  ASSERT_TRUE(PushDeviceRequests(d, {write, read}));
  for (int r = 500; r < 510; ++r) m_ORVA_Memory[d].Set(r, 7);

  // A stop: down, the queue kept as it was, nothing told.
  LinkStopped(d, {});
  EXPECT_EQ(PendingRequestCount(d), 3);
  CommEvent e;
  EXPECT_EQ(PopResultEvent(d, e), -1);
  EXPECT_EQ(PushDeviceRequest(d, write), -1);
  LinkAnswered(d);

  // Lost: all of it dropped, one "Control Fail" (12) for it.
  EXPECT_TRUE(LinkLost(d));
  EXPECT_EQ(DeviceLinkState[d].load(), 2);
  EXPECT_EQ(PendingRequestCount(d), 0);
  EXPECT_EQ(PushDeviceRequest(d, write), -1);
  ASSERT_EQ(PopResultEvent(d, e), 6);
  EXPECT_EQ(e.code, 12);
  EXPECT_EQ(e.device, d);
  EXPECT_EQ(PopResultEvent(d, e), -1) << "told once";
  EXPECT_FALSE(m_ORVA_Memory[d].Held(500, 1));
  EXPECT_EQ(m_ORVA_Memory[d].Get(505), 7) << "the words stay as they were";

  // Nothing to tell, or told already by the worker: nothing posted.
  EXPECT_FALSE(LinkLost(d));
  LinkAnswered(d);
  ASSERT_EQ(PushDeviceRequest(d, write), 0);
  EXPECT_TRUE(LinkLost(d, {}, true));
  EXPECT_EQ(PopResultEvent(d, e), -1);
}

// What the device sent is live only on the link it came on: a new attempt,
// a stop and a loss each leave no word live (and no block refused), while
// what was read stays read for the Writes; an answer does not take the marks.
TEST(DeviceLink, OnlyTheRepliesOfThePresentLinkAreLive) {
  constexpr int d = 8;
  InitAllQueuesAndRings();
  ResetCommState();
  struct Restore {
    ~Restore() {
      InitAllQueuesAndRings();
      ResetCommState();
      m_ORVA_Memory[d].Clear();
    }
  } restore;
  const uint16_t reply[10] = {1, 2, 3};
  const std::pair<const char*, std::function<void()>> downs[] = {
      {"connecting", [] { LinkConnecting(d); }},
      {"stopped", [] { LinkStopped(d, {}); }},
      {"lost", [] { LinkLost(d); }},
  };
  for (const auto& [what, down] : downs) {
    SCOPED_TRACE(what);
    m_ORVA_Memory[d].CopyInReply(500, reply, 10);
    m_ORVA_Memory[d].NoteRefused(600, 5);
    m_ORVA_Memory[d].NoteRefused(600, 5);   // refused at two polls in a row
    LinkAnswered(d);
    EXPECT_TRUE(m_ORVA_Memory[d].Live(500, 10));
    EXPECT_TRUE(m_ORVA_Memory[d].Refused(600));
    down();
    EXPECT_FALSE(m_ORVA_Memory[d].Live(500, 1));
    EXPECT_FALSE(m_ORVA_Memory[d].Refused(600));
    EXPECT_TRUE(m_ORVA_Memory[d].Held(500, 10));
    EXPECT_EQ(m_ORVA_Memory[d].Get(501), 2);
  }
}

}  // namespace
