#include "comm/request_queue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

DeviceRequest Request(uint16_t address) {
  DeviceRequest r;
  r.RequestKind = kReqReadHolding;
  r.address = address;
  r.count = 1;
  return r;
}

TEST(RequestQueue, HoldsAtMostHundredPendingAndWrapsItsSlots) {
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

}  // namespace
