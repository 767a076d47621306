#include "comm/modbus_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/link_context.h"
#include "comm/comm_log.h"
#include "platform/clock.h"
#include "tests/comm/fast_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WithCrc(Bytes b) {
  uint16_t crc = ModbusCrc16(b.data(), static_cast<int>(b.size()));
  b.push_back(static_cast<uint8_t>(crc & 0xFF));
  b.push_back(static_cast<uint8_t>(crc >> 8));
  return b;
}

// Request data words as callers fill them: wire order, high byte first in memory.
void PutWireWord(uint16_t* data, int i, uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  std::memcpy(&data[i], b, 2);
}

TEST(ModbusCrc16, KnownVectors) {
  struct Case {
    Bytes bytes;
    uint16_t crc;
  } cases[] = {
      {{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x0A84},   // on the wire: 84 0A
      {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xCDC5},   // c5 cd
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B37},  // the standard check value
      {{}, 0xFFFF},
      {{0x01, 0x83, 0x02}, 0xF1C0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ModbusCrc16(c.bytes.data(), static_cast<int>(c.bytes.size())), c.crc);
}

TEST(BuildRequestFrame, EveryKindAndItsWireAddress) {
  uint16_t data[kRequestDataWords] = {};
  PutWireWord(data, 0, 0x7683);
  PutWireWord(data, 1, 0x0102);
  struct Case {
    uint16_t kind, address, count;
    Bytes frame;
    uint8_t fc;
  } cases[] = {
      {100, 500, 10, {1, 3, 0x01, 0xF4, 0, 10}, 3},
      {114, 2300, 120, {1, 4, 0x08, 0xFC, 0, 120}, 4},
      {115, 20120, 120, {1, 3, 0, 120, 0, 120}, 3},          // 20120 goes out as 120
      {115, 5920, 80, {1, 3, 0x17, 0x20, 0, 80}, 3},         // below 20000: unchanged
      {110, 120, 2, {1, 16, 0, 120, 0, 2, 4, 0x76, 0x83, 1, 2}, 16},
      {117, 20300, 1, {1, 16, 0x01, 0x2C, 0, 1, 2, 0x76, 0x83}, 16},
      {119, 10005, 1, {1, 16, 0, 5, 0, 1, 2, 0x76, 0x83}, 16},
      {119, 9000, 1, {1, 16, 0x23, 0x28, 0, 1, 2, 0x76, 0x83}, 16},
      {113, 7, 1, {1, 6, 0, 7, 0x76, 0x83}, 6},
      {111, 40, 1, {1, 5, 0, 40, 0xFF, 0}, 5},
      {120, 40, 1, {1, 5, 0, 40, 0, 0}, 5},
      {101, 40, 1, {}, 3},        // not a kind: nothing built
      {110, 120, 0, {}, 3},       // a write of nothing
      {110, 120, 121, {}, 3},     // a write beyond 120 registers
  };
  uint8_t out[kMaxFrameBytes];
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.address);
    int n = BuildRequestFrame(5, 1, c.address, c.count, c.kind, data, out);
    ASSERT_EQ(n, static_cast<int>(c.frame.size()));
    EXPECT_EQ(Bytes(out, out + n), c.frame);
    EXPECT_EQ(FrameStateOf(5).lastFunctionCode, c.fc);
    EXPECT_EQ(FrameStateOf(5).lastUnitId, 1);
  }
  // Only the low byte of the unit id is sent.
  ASSERT_EQ(BuildRequestFrame(5, 0x1F7, 0, 1, 100, data, out), 6);
  EXPECT_EQ(out[0], 0xF7);
}

class FixedClock : public kdw::ClockSource {
 public:
  int64_t now = 1710499530;   // a Friday in March 2024
  uint32_t Tick() override { return 0; }
  int64_t Now() override { return now; }
  void Sleep(int) override {}
};

TEST(BuildRequestFrame, ClockWritesCarryTheLocalTime) {
  FixedClock clock;
  kdw::SetClockSource(&clock);
  kdw::LocalTime t;
  ASSERT_TRUE(kdw::ToLocalTime(clock.now, t));
  auto words = [](const uint8_t* p, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back((p[2 * i] << 8) | p[2 * i + 1]);
    return v;
  };
  uint8_t out[kMaxFrameBytes];
  ASSERT_EQ(BuildRequestFrame(0, 1, 132, 6, kReqClock6, nullptr, out), 19);
  EXPECT_EQ(Bytes(out, out + 7), (Bytes{1, 16, 0, 132, 0, 6, 12}));
  EXPECT_EQ(words(out + 7, 6),
            (std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}));
  ASSERT_EQ(BuildRequestFrame(0, 1, 0, 8, kReqClock8, nullptr, out), 23);
  EXPECT_EQ(words(out + 7, 8), (std::vector<int>{0x7683, t.year, t.month, t.day, t.dayOfWeek,
                                                 t.hour, t.minute, t.second}));
  ASSERT_EQ(BuildRequestFrame(0, 1, 15001, 7, kReqClock7, nullptr, out), 21);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 16, 0x3A, 0x99}));
  EXPECT_EQ(words(out + 7, 7), (std::vector<int>{t.year, t.month, t.day, t.dayOfWeek, t.hour,
                                                 t.minute, t.second}));
  EXPECT_EQ(FrameStateOf(0).lastFunctionCode, 16);
  kdw::SetClockSource(nullptr);
}

// A reply to a request of the given kind at 500 (2 registers) on device 7.
struct ReplyCase {
  const char* name;
  uint16_t kind;
  int mode;            // 0 Standard, 1 NonStandard
  Bytes reply;         // serial: without its CRC (added unless badCrc); TCP: MBAP included
  int result;
  bool badCrc = false;
  std::vector<uint16_t> stored = {};   // registers 500.. after the reply
  int garbage = 0;     // serial: leading bytes outside the frame and its CRC
};

class ReplyTest : public testing::Test {
 protected:
  static constexpr int kDevice = 7;
  void SetUp() override {
    ResetAllFrameStates();
    ResetCommState();
    m_ORVA_Memory[kDevice].Clear();
  }
  void Request(uint16_t kind, int mode, uint16_t address = 500, uint16_t count = 2) {
    worker.modbusMode = mode;
    uint8_t out[kMaxFrameBytes];
    uint16_t data[kRequestDataWords] = {};
    ASSERT_GT(BuildRequestFrame(kDevice, 1, address, count, kind, data, out), 0);
  }
  int FeedSerial(const Bytes& bytes, uint16_t address = 500) {
    int result = kReplyNothing;
    for (uint8_t b : bytes) {
      int r = AssembleRtuByte(&worker, b, kDevice, address);
      if (r != -1) result = r;
    }
    return result;
  }
  LinkContext worker;
};

TEST_F(ReplyTest, SerialReplies) {
  const ReplyCase cases[] = {
      {"read stored at the request address", 100, 0, {1, 3, 4, 0, 10, 0, 20}, 1, false, {10, 20}},
      {"input registers", 114, 0, {1, 4, 4, 0x12, 0x34, 0xFF, 0xFE}, 1, false, {0x1234, 0xFFFE}},
      {"bad CRC", 100, 0, {1, 3, 4, 0, 10, 0, 20}, 2, true, {0, 0}},
      {"exception", 100, 0, {1, 0x83, 2}, 3},
      {"exception with a bad CRC", 100, 0, {1, 0x83, 2}, 2, true},
      {"garbage before the frame", 100, 0, {0xAA, 0x55, 0x00, 1, 3, 4, 0, 10, 0, 20}, 1, false,
       {10, 20}, 3},
      {"fewer registers than asked", 100, 0, {1, 3, 2, 0, 10}, 2, false, {0, 0}},
      {"more registers than asked", 100, 0, {1, 3, 6, 0, 10, 0, 20, 0, 30}, 2, false, {0, 0}},
      {"answer of another function", 100, 0, {1, 4, 4, 0, 10, 0, 20}, 2, false, {0, 0}},
      {"write acknowledged", 110, 0, {1, 16, 1, 0xF4, 0, 2}, 1},
      {"coil acknowledged", 111, 0, {1, 5, 1, 0xF4, 0xFF, 0}, 1},
      {"NonStandard read reply is sized by byte 3 and fails", 100, 1,
       {1, 3, 0, 4, 0, 10, 0, 20}, 2, false, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Request(c.kind, c.mode);
    Bytes wire(c.reply.begin(), c.reply.begin() + c.garbage);
    Bytes frame = WithCrc(Bytes(c.reply.begin() + c.garbage, c.reply.end()));
    wire.insert(wire.end(), frame.begin(), frame.end());
    if (c.badCrc) wire.back() ^= 0x55;
    EXPECT_EQ(FeedSerial(wire), c.result);
    for (size_t i = 0; i < c.stored.size(); ++i)
      EXPECT_EQ(m_ORVA_Memory[kDevice].Get(500 + static_cast<int>(i)), c.stored[i]);
    EXPECT_EQ(DeviceRxFlag[kDevice].load(), c.result == 1 ? 1 : 0);
  }
}

TEST_F(ReplyTest, SerialFramesAcrossCallsAndAfterAForeignUnit) {
  Request(100, 0);
  Bytes good = WithCrc({1, 3, 4, 0, 10, 0, 20});
  // A whole frame from unit 2 is dropped byte by byte, then ours is taken.
  Bytes other = WithCrc({2, 3, 4, 0, 1, 0, 2});
  EXPECT_EQ(FeedSerial(other), kReplyNothing);
  EXPECT_EQ(FeedSerial(Bytes(good.begin(), good.begin() + 4)), kReplyNothing);
  EXPECT_EQ(FeedSerial(Bytes(good.begin() + 4, good.end())), kReplyStored);
  EXPECT_EQ(m_ORVA_Memory[kDevice].Get(501), 20);
}

TEST_F(ReplyTest, TcpReplies) {
  const ReplyCase cases[] = {
      {"read", 100, 0, {0, 7, 0, 0, 0, 7, 1, 3, 4, 0, 10, 0, 20}, 1, false, {10, 20}},
      {"foreign transaction id", 100, 0, {0, 6, 0, 0, 0, 7, 1, 3, 4, 0, 10, 0, 20}, 2, false,
       {0, 0}},
      {"protocol id not 0", 100, 0, {0, 7, 0, 1, 0, 7, 1, 3, 4, 0, 10, 0, 20}, 2, false, {0, 0}},
      {"12 bytes where the header says 7", 100, 0, {0, 7, 0, 0, 0, 7, 1, 3, 4, 0, 10, 0}, 2,
       false, {0, 0}},
      {"byte count past the frame", 100, 0, {0, 7, 0, 0, 0, 5, 1, 3, 4, 0, 10}, 2, false, {0, 0}},
      {"byte count not twice the registers", 100, 0, {0, 7, 0, 0, 0, 5, 1, 3, 2, 0, 10}, 2,
       false, {0, 0}},
      {"exception", 100, 0, {0, 7, 0, 0, 0, 3, 1, 0x83, 2}, 3},
      {"exception of another unit", 100, 0, {0, 7, 0, 0, 0, 3, 9, 0x83, 2}, 2},
      {"truncated exception", 100, 0, {0, 7, 0, 0, 0, 2, 1, 0x83}, 2},
      {"header length beyond any frame", 100, 0, {0, 7, 0, 0, 0x07, 0xD0, 1, 3}, 2},
      {"write acknowledged", 110, 0, {0, 7, 0, 0, 0, 6, 1, 16, 1, 0xF4, 0, 2}, 1},
      {"write acknowledgement cut short", 110, 0, {0, 7, 0, 0, 0, 3, 1, 16, 1}, 2},
      {"NonStandard read", 100, 1, {0, 7, 0, 0, 0, 8, 1, 3, 0, 4, 0, 10, 0, 20}, 1, false,
       {10, 20}},
      {"NonStandard byte count 520", 100, 1, {0, 7, 0, 0, 0, 8, 1, 3, 0x02, 0x08, 0, 10, 0, 20},
       2, false, {0, 0}},
      {"NonStandard write echo above register 512", 110, 1,
       {0, 7, 0, 0, 0, 6, 1, 16, 0x03, 0x00, 0, 2}, 2},
      {"Standard write echo above register 512", 110, 0,
       {0, 7, 0, 0, 0, 6, 1, 16, 0x03, 0x00, 0, 2}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Request(c.kind, c.mode);
    FrameStateOf(kDevice).transactionId = 7;
    EXPECT_EQ(AcceptTcpBytes(&worker, kDevice, c.reply.data(), static_cast<int>(c.reply.size()),
                             500),
              c.result);
    for (size_t i = 0; i < c.stored.size(); ++i)
      EXPECT_EQ(m_ORVA_Memory[kDevice].Get(500 + static_cast<int>(i)), c.stored[i]);
  }
}

TEST_F(ReplyTest, TcpReplyInPiecesAndBehindALateOne) {
  Request(100, 0);
  FrameStateOf(kDevice).transactionId = 7;
  const Bytes reply = {0, 7, 0, 0, 0, 7, 1, 3, 4, 0, 10, 0, 20};
  for (size_t split : {1, 3, 6, 9, 12}) {
    SCOPED_TRACE(split);
    m_ORVA_Memory[kDevice].Clear();
    EXPECT_EQ(AcceptTcpBytes(&worker, kDevice, reply.data(), static_cast<int>(split), 500), 2);
    EXPECT_EQ(AcceptTcpBytes(&worker, kDevice, reply.data() + split,
                             static_cast<int>(reply.size() - split), 500),
              1);
    EXPECT_EQ(m_ORVA_Memory[kDevice].Get(500), 10);
  }
  // The late reply to the previous transaction is skipped; ours behind it counts.
  Bytes both = {0, 6, 0, 0, 0, 7, 1, 3, 4, 0, 99, 0, 99};
  both.insert(both.end(), reply.begin(), reply.end());
  m_ORVA_Memory[kDevice].Clear();
  EXPECT_EQ(AcceptTcpBytes(&worker, kDevice, both.data(), static_cast<int>(both.size()), 500), 1);
  EXPECT_EQ(m_ORVA_Memory[kDevice].Get(500), 10);
}

TEST_F(ReplyTest, ReadRepliesNeverWritePastTheImage) {
  // The highest request address: the registers beyond the image are dropped.
  Request(100, 0, 65535, 2);
  FrameStateOf(kDevice).transactionId = 1;
  const Bytes reply = {0, 1, 0, 0, 0, 7, 1, 3, 4, 0, 10, 0, 20};
  EXPECT_EQ(AcceptTcpBytes(&worker, kDevice, reply.data(), static_cast<int>(reply.size()), 65535),
            1);
  EXPECT_EQ(m_ORVA_Memory[kDevice].Get(65535), 10);
  EXPECT_EQ(m_ORVA_Memory[kDevice].Get(65536), 20);
  EXPECT_EQ(m_ORVA_Memory[kDevice + 1].Get(0), 0);
}

TEST_F(ReplyTest, RefusedAndStoredRepliesLeaveTheirLinesInTheTrafficLog) {
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cwd(dir.path());
  worker.logFileFlag = 1;
  Request(100, 0);
  FrameStateOf(kDevice).transactionId = 7;
  const Bytes bad = {0, 7, 0, 0, 0, 5, 1, 3, 2, 0, 10};
  const Bytes good = {0, 7, 0, 0, 0, 7, 1, 3, 4, 0, 10, 0, 20};
  EXPECT_EQ(AcceptTcpBytes(&worker, kDevice, bad.data(), static_cast<int>(bad.size()), 500), 2);
  EXPECT_EQ(AcceptTcpBytes(&worker, kDevice, good.data(), static_cast<int>(good.size()), 500), 1);
  const std::string log = kdw::test::ReadWholeFile(CommLogPath(kDevice));
  EXPECT_NE(log.find(" - RX :  00 07 00 00 00 05 01 03 02 00 0a\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" - 7 isValidateOK_WORD 실패\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" - 7 m_ORVA_Memory 에 쓰기\r\n"), std::string::npos) << log;
  EXPECT_LT(log.find("실패"), log.find("쓰기"));
}

TEST(SwapBytes, WordsAndBuffers) {
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  uint8_t b[5] = {1, 2, 3, 4, 5};
  SwapWordBuffer(5, b);
  EXPECT_EQ(Bytes(b, b + 5), (Bytes{2, 1, 4, 3, 5}));
}

}  // namespace

#include "tests/comm/loopback_peer.h"

namespace {

TEST(SendRequestFrame, TcpTransactionIdsSkip0xFFFFAndReceiveSeesTheConnectionEnd) {
  ResetAllFrameStates();
  kdw::test::LoopbackPeer peer;
  ASSERT_GT(peer.Port(), 0);
  const int device = 11;
  DeviceLinkHandles& link = LinkHandlesOf(device);
  ASSERT_EQ(link.tcp.Connect("127.0.0.1", peer.Port(), 2000), kdw::TcpSocket::kConnected);
  ASSERT_TRUE(peer.Accept());
  LinkContext worker;
  worker.runFlag = 1;
  uint8_t frame[kMaxFrameBytes];
  const int n = BuildRequestFrame(device, 1, 0, 1, kReqReadHolding, nullptr, frame);
  // After a reset the first id is 1; 0xFFFE is followed by 0.
  struct Step {
    uint16_t before, sent;
  } steps[] = {{0, 1}, {1, 2}, {0xFFFD, 0xFFFE}, {0xFFFE, 0}, {0, 1}};
  for (const auto& s : steps) {
    FrameStateOf(device).transactionId = s.before;
    ASSERT_EQ(SendRequestFrame(device, frame, n, 1, &worker), n + 6);
    Bytes wire = peer.Read(12);
    ASSERT_EQ(wire.size(), 12u);
    EXPECT_EQ((wire[0] << 8) | wire[1], s.sent);
    EXPECT_EQ(Bytes(wire.begin() + 2, wire.end()), (Bytes{0, 0, 0, 6, 1, 3, 0, 0, 0, 1}));
  }
  EXPECT_EQ(TakeTxFlag(device), 1);
  EXPECT_EQ(SendRequestFrame(device, frame, n, 2, &worker), 0);   // no such link type

  // The reply comes in two pieces across two receive attempts.
  peer.Send({0, 1, 0, 0, 0, 5});
  EXPECT_EQ(ReceiveReply(device, 1, &worker, 300), kReplyNothing);
  peer.Send({1, 3, 2, 0x12, 0x34});
  EXPECT_EQ(ReceiveReply(device, 1, &worker, 300), kReplyStored);
  EXPECT_EQ(m_ORVA_Memory[device].Get(300), 0x1234);
  // Nothing more: the attempt ends after its 300 ms.
  EXPECT_EQ(ReceiveReply(device, 1, &worker, 300), kReplyNothing);
  peer.ClosePeer();
  EXPECT_EQ(ReceiveReply(device, 1, &worker, 300), kReplyClosed);
  link.tcp.Close();
}

// A worker asked to stop while it queued for the send lock sends nothing and
// does not pause once it has the lock: a full stop does not wait for the
// queue of senders.
TEST(SendRequestFrame, AWorkerStoppedWhileQueuedForTheSendLockSendsNothing) {
  ResetAllFrameStates();
  kdw::test::LoopbackPeer peer;
  ASSERT_GT(peer.Port(), 0);
  const int device = 13;
  DeviceLinkHandles& link = LinkHandlesOf(device);
  ASSERT_EQ(link.tcp.Connect("127.0.0.1", peer.Port(), 2000), kdw::TcpSocket::kConnected);
  ASSERT_TRUE(peer.Accept());
  TakeTxFlag(device);
  LinkContext worker;
  worker.runFlag = 1;
  uint8_t frame[kMaxFrameBytes];
  const int n = BuildRequestFrame(device, 1, 0, 1, kReqReadHolding, nullptr, frame);
  int sent = -1;
  {
    std::unique_lock<std::mutex> held(SendLock());
    std::thread sender([&] { sent = SendRequestFrame(device, frame, n, 1, &worker); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    worker.RequestStop();
    held.unlock();
    sender.join();
  }
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(TakeTxFlag(device), 0);
  EXPECT_TRUE(peer.Read(1, 200).empty()) << "the frame went out after the stop";
  link.tcp.Close();
}

// TCP sends are paced 10 ms apart from when each began, and the sender of one
// leaves the send lock once its write is done: the next sender takes the
// lock and waits there for the rest of the 10 ms, while the first sits out
// its own 10 ms outside it. Time runs so slowly here that 10 ms last hours:
// the second sender, stopped while it waits for its turn, comes back at once
// (it held the lock) and sends nothing; the first, still in its own pause,
// has sent its frame.
TEST(SendRequestFrame, TheNextSenderWaitsForTheSpacingAndTheFirstHoldsNoLockMeanwhile) {
  ResetAllFrameStates();
  kdw::test::RateClock clock;
  kdw::SetClockSource(&clock);
  kdw::test::LoopbackPeer peerA, peerB;
  ASSERT_GT(peerA.Port(), 0);
  ASSERT_GT(peerB.Port(), 0);
  const int a = 21, b = 22;
  ASSERT_EQ(LinkHandlesOf(a).tcp.Connect("127.0.0.1", peerA.Port(), 2000), kdw::TcpSocket::kConnected);
  ASSERT_TRUE(peerA.Accept());
  ASSERT_EQ(LinkHandlesOf(b).tcp.Connect("127.0.0.1", peerB.Port(), 2000), kdw::TcpSocket::kConnected);
  ASSERT_TRUE(peerB.Accept());
  LinkContext workerA, workerB;
  workerA.runFlag = 1;
  workerB.runFlag = 1;
  uint8_t frame[kMaxFrameBytes];
  const int n = BuildRequestFrame(a, 1, 0, 1, kReqReadHolding, nullptr, frame);
  clock.SetRate(1, 1000000);   // a tick every 1000 s

  std::atomic<int> sentA{-1}, sentB{-1};
  std::thread first([&] { sentA = SendRequestFrame(a, frame, n, 1, &workerA); });
  EXPECT_FALSE(peerA.Read(12, 20000).empty()) << "the first send went out";
  std::thread second([&] { sentB = SendRequestFrame(b, frame, n, 1, &workerB); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  workerB.RequestStop();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sentB.load() < 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(sentB.load(), 0) << "the second sender was not waiting in the lock";
  EXPECT_EQ(sentA.load(), -1) << "the first sender's own 10 ms were cut short";
  workerA.RequestStop();
  first.join();
  second.join();
  EXPECT_GT(sentA.load(), 0);
  EXPECT_TRUE(peerB.Read(1, 200).empty()) << "the stopped sender sent";
  kdw::SetClockSource(nullptr);
  LinkHandlesOf(a).tcp.Close();
  LinkHandlesOf(b).tcp.Close();
}

}  // namespace

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "tests/support/fake_clock.h"

namespace {

// A pseudo-terminal as a device's serial line: the port opens the slave end,
// the test plays the line's far end on the master.
class PtyLine {
 public:
  explicit PtyLine(int device) : device_(device) {
    ResetFrameState(device);
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    ::close(slave);
    kdw::SerialPort& port = Port();
    if (!port.Open(name) || !port.Configure(12) || !port.SetReadReturnsAtOnce()) HangUp();
    worker.baudIndex = 12;
    worker.runFlag = 1;
  }
  ~PtyLine() {
    Port().Close();
    HangUp();
  }
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  bool Ok() const { return master_ >= 0; }
  kdw::SerialPort& Port() { return LinkHandlesOf(device_).serial; }
  // The far end goes away: the line is hung up.
  void HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void Put(const Bytes& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the port has sent (waits up to 1 s for it).
  Bytes Sent() {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return {};
    uint8_t buf[kMaxFrameBytes + 8];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    return n > 0 ? Bytes(buf, buf + n) : Bytes{};
  }
  // Whether the port has sent something (waiting up to waitMs for it).
  bool SentSomething(int waitMs = 0) {
    pollfd p{master_, POLLIN, 0};
    return ::poll(&p, 1, waitMs) > 0;
  }
  // Builds and sends a request of unit 1; returns the frame as it went out.
  Bytes Send(uint16_t kind, uint16_t address, uint16_t count, const uint16_t* data = nullptr) {
    const int sent = SendOnly(kind, address, count, data);
    return sent > 0 ? Sent() : Bytes{};
  }
  int SendOnly(uint16_t kind, uint16_t address, uint16_t count, const uint16_t* data = nullptr) {
    uint8_t frame[kMaxFrameBytes];
    const int n = BuildRequestFrame(device_, 1, address, count, kind, data, frame);
    return n > 0 ? SendRequestFrame(device_, frame, n, 0, &worker) : 0;
  }
  int Receive(uint16_t address) { return ReceiveReply(device_, 0, &worker, address); }

  LinkContext worker;

 private:
  int device_;
  int master_ = -1;
};

TEST(SendRequestFrame, SerialFramesCarryTheirCrcAndRepliesArriveInPieces) {
  const int device = 12;
  PtyLine line(device);
  ASSERT_TRUE(line.Ok());
  EXPECT_EQ(line.Send(kReqReadHolding, 0, 1), (Bytes{1, 3, 0, 0, 0, 1, 0x84, 0x0A}));

  // Nothing arrives: the attempt gives up after its 300 ms.
  const uint32_t start = kdw::TickCount();
  EXPECT_EQ(line.Receive(40), kReplyNothing);
  EXPECT_GE(kdw::TickDiff(kdw::TickCount(), start), 295u);
  // Noise, then the reply split over two attempts.
  const Bytes reply = WithCrc({1, 3, 2, 0x43, 0x21});
  Bytes first = {0xEE, 0xFF};
  first.insert(first.end(), reply.begin(), reply.begin() + 3);
  line.Put(first);
  EXPECT_EQ(line.Receive(40), kReplyNothing);
  line.Put(Bytes(reply.begin() + 3, reply.end()));
  EXPECT_EQ(line.Receive(40), kReplyStored);
  EXPECT_EQ(m_ORVA_Memory[device].Get(40), 0x4321);
}

// After a request without a reply, the next one goes out only once the line
// has fallen quiet, and what arrived meanwhile (its late reply) is thrown
// away; after a request that got its reply, the next one goes out at once.
// The quiet wait runs on a test clock that moves only when the test moves
// it: the late reply comes a piece every 20 ms of it, and the next request
// must not go out before 200 ms (of it) have passed without a piece, however
// slowly the machine runs the two threads.
TEST(SendRequestFrame, AfterARequestWithoutAReplyTheLineFallsQuietFirst) {
  const int device = 13;
  PtyLine line(device);
  ASSERT_TRUE(line.Ok());
  const Bytes late = WithCrc({1, 3, 2, 0x0B, 0xAD});

  // The first request gets no reply in its window.
  ASSERT_EQ(line.Send(kReqReadHolding, 0, 1).size(), 8u);
  {
    kdw::test::FakeClock clock;
    clock.tick = 1000;
    kdw::test::ScopedClock scoped(&clock);
    std::atomic<int> sent{-1};
    std::thread sender([&] { sent = line.SendOnly(kReqReadHolding, 50, 1); });
    // Its reply comes late, a piece every 20 ms. The clock moves on only once
    // the port has read the piece off the line (or sent too early).
    auto readOff = [&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      for (;;) {
        pollfd p{line.Port().Fd(), POLLIN, 0};
        if (::poll(&p, 1, 0) == 0 || line.SentSomething()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    uint32_t lastPiece = 0;
    for (int i = 0; i < 15; ++i) {
      line.Put(Bytes{late[i % late.size()]});
      lastPiece = clock.tick;
      ASSERT_TRUE(readOff());
      EXPECT_FALSE(line.SentSomething()) << "sent while the late reply still came, piece " << i;
      clock.tick += 20;
    }
    // Quiet from here: the clock moves on in steps of 10 ms until the request
    // has gone out. It went out at or before the tick the step looked at (the
    // only tick the sender moves itself is the pause after its write).
    uint32_t sentAt = 0;
    for (uint32_t now = clock.tick; now - lastPiece < 60000; now = (clock.tick += 10)) {
      if (line.SentSomething(5)) {
        sentAt = now;
        break;
      }
    }
    sender.join();
    EXPECT_EQ(sent, 8);
    ASSERT_NE(sentAt, 0u) << "never sent";
    EXPECT_GE(sentAt - lastPiece, 200u) << "sent before the line fell quiet";
  }
  ASSERT_EQ(line.Sent().size(), 8u);
  // Nothing of the late reply is left to be taken for this request's.
  EXPECT_EQ(line.Receive(50), kReplyNothing);
  line.Put(WithCrc({1, 3, 2, 0x12, 0x34}));
  EXPECT_EQ(line.Receive(50), kReplyStored);
  EXPECT_EQ(m_ORVA_Memory[device].Get(50), 0x1234);

  // Answered: the next request does not wait for a quiet line.
  line.Put(late);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point before = Clock::now();
  ASSERT_EQ(line.Send(kReqReadHolding, 60, 1).size(), 8u);
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(150));
  EXPECT_EQ(line.Receive(60), kReplyNothing);   // the waiting bytes went
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// A line whose far end has gone (an adapter pulled out, a pseudo-terminal
// whose master closed) is hung up: the port reads as readable at once and a
// read gives nothing. Neither the quiet wait before a request that follows
// an unanswered one nor the reply window spins on it: the worker's thread
// uses a small part of each wait in CPU time.
TEST(SendRequestFrame, AHungUpLineIsWaitedOnNotSpunOn) {
  const int device = 14;
  PtyLine line(device);
  ASSERT_TRUE(line.Ok());
  ASSERT_EQ(line.Send(kReqReadHolding, 0, 1).size(), 8u);   // unanswered
  line.HangUp();
  struct Spent {
    uint32_t wallMs;
    double cpuMs;
  };
  auto measure = [](const std::function<void()>& wait) {
    const double cpu = ThreadCpuMs();
    const uint32_t start = kdw::TickCount();
    wait();
    return Spent{kdw::TickDiff(kdw::TickCount(), start), ThreadCpuMs() - cpu};
  };
  const Spent quiet = measure([&] { line.SendOnly(kReqReadHolding, 10, 1); });
  const Spent window = measure([&] { EXPECT_EQ(line.Receive(10), kReplyNothing); });
  EXPECT_GE(quiet.wallMs, 200u);
  EXPECT_LT(quiet.cpuMs, quiet.wallMs / 5.0) << "CPU ms in the quiet wait of " << quiet.wallMs << " ms";
  EXPECT_GE(window.wallMs, 295u);
  EXPECT_LT(window.cpuMs, window.wallMs / 5.0) << "CPU ms in the reply window of " << window.wallMs << " ms";
}

// An RS-485 adapter without echo suppression hands back every byte it sends
// before the device's reply. A whole copy of the request at the start of the
// reply window is that echo and goes; what follows is the reply. A single
// write (FC 5, 6) is answered with a copy of itself: on a line whose last
// read or block write came back echoed, its first copy is the echo and only
// a second one answers it; elsewhere its first copy is the reply.
TEST(ReceiveReply, AnAdaptersEchoOfTheRequestIsNoReply) {
  const int device = 15;
  PtyLine line(device);
  ASSERT_TRUE(line.Ok());
  uint16_t data[kRequestDataWords] = {};
  PutWireWord(data, 0, 0x1234);
  PutWireWord(data, 1, 0x5678);
  enum class Answer { Read, WriteAck, Copy, Exception, None };
  const struct Step {
    const char* name;
    uint16_t kind;
    bool echo;
    Answer answer;
    int result;
  } steps[] = {
      {"read, no echo", kReqReadHolding, false, Answer::Read, kReplyStored},
      {"single write, no echo: its copy is its reply", kReqWriteSingle, false, Answer::Copy, kReplyStored},
      {"read, echoed", kReqReadHolding, true, Answer::Read, kReplyStored},
      {"input read, echoed", kReqReadInput, true, Answer::Read, kReplyStored},
      {"block write, echoed", kReqWriteMultiple, true, Answer::WriteAck, kReplyStored},
      {"single write, echoed, then answered", kReqWriteSingle, true, Answer::Copy, kReplyStored},
      {"single write, echoed, never answered", kReqWriteSingle, true, Answer::None, kReplyNothing},
      {"coil, echoed, then answered", kReqCoilOn, true, Answer::Copy, kReplyStored},
      {"exception after the echo", kReqReadHolding, true, Answer::Exception, kReplyException},
      {"read on a line that echoes no more", kReqReadHolding, false, Answer::Read, kReplyStored},
      {"single write, no echo again", kReqWriteSingle, false, Answer::Copy, kReplyStored},
  };
  // Address 2300: the echo's third byte (8) once sized a 13-byte "reply"
  // that swallowed the real one.
  constexpr uint16_t kAddress = 2300;
  uint16_t word = 0x0100;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const uint16_t count = step.kind == kReqWriteSingle || step.kind == kReqCoilOn ? 1 : 2;
    const Bytes request = line.Send(step.kind, kAddress, count, data);
    ASSERT_FALSE(request.empty());
    const uint8_t fc = request[1];
    Bytes reply;
    switch (step.answer) {
      case Answer::Read:
        ++word;
        reply = WithCrc({1, fc, 4, uint8_t(word >> 8), uint8_t(word & 0xFF), 0, 7});
        break;
      case Answer::WriteAck: reply = WithCrc(Bytes(request.begin(), request.begin() + 6)); break;
      case Answer::Copy: reply = request; break;
      case Answer::Exception: reply = WithCrc({1, uint8_t(fc | 0x80), 2}); break;
      case Answer::None: break;
    }
    Bytes onTheLine = step.echo ? request : Bytes{};
    onTheLine.insert(onTheLine.end(), reply.begin(), reply.end());
    if (!onTheLine.empty()) line.Put(onTheLine);
    EXPECT_EQ(line.Receive(kAddress), step.result);
    if (step.answer == Answer::Read) {
      EXPECT_EQ(m_ORVA_Memory[device].Get(kAddress), word);
      EXPECT_EQ(m_ORVA_Memory[device].Get(kAddress + 1), 7);
    }
  }
}

// A reply can begin with the bytes of its request. A read of 3 registers at
// 0x0610 goes out as 01 03 06 10 00 03 04 86; a device holding 0x1000,
// 0x0304, 0x8601 there answers 01 03 06 10 00 03 04 86 01 c1 c0. A block
// write to an address whose acknowledgement is the request's first 8 bytes
// is answered by those bytes. On a line that does not echo such a reply is
// the reply, and the line is not taken for one that echoes: the single write
// after it is answered by its copy. Behind an echoing adapter the same
// replies come after the echo, whole or in pieces, a single write is
// confirmed only by a second copy, and a request whose reply is lost after
// its echo is never told as answered.
TEST(ReceiveReply, AReplyThatBeginsWithItsRequestIsTheReply) {
  // A block write of one word whose acknowledgement's CRC is the request's
  // byte count (2) and the high byte of its word.
  uint32_t ackAddress = 0x10000;
  uint8_t ackCrcHigh = 0;
  for (uint32_t a = 0; a <= 0xFFFF && ackAddress > 0xFFFF; ++a) {
    const Bytes ack = WithCrc({1, 16, uint8_t(a >> 8), uint8_t(a & 0xFF), 0, 1});
    if (ack[6] == 2) {
      ackAddress = a;
      ackCrcHigh = ack[7];
    }
  }
  ASSERT_LE(ackAddress, 0xFFFFu);
  uint16_t data[kRequestDataWords] = {};
  PutWireWord(data, 0, static_cast<uint16_t>(ackCrcHigh << 8 | 0x55));

  enum class Answer { Registers, Ack, Copy, None };
  const struct Step {
    const char* name;
    uint16_t kind;
    bool echo;
    Answer answer;
    int result;
    size_t firstPiece = 0;   // bytes on the line before the first look, when not all
  } lines[2][6] = {
      {
          {"read answered with the request's bytes first", kReqReadHolding, false, Answer::Registers, kReplyStored},
          {"single write after it", kReqWriteSingle, false, Answer::Copy, kReplyStored},
          {"block write acknowledged with the request's first bytes", kReqWriteMultiple, false, Answer::Ack, kReplyStored},
          {"single write after that", kReqWriteSingle, false, Answer::Copy, kReplyStored},
      },
      {
          {"echoed read answered with the request's bytes first", kReqReadHolding, true, Answer::Registers, kReplyStored},
          {"single write, echoed, then answered", kReqWriteSingle, true, Answer::Copy, kReplyStored},
          {"echoed read, answered in pieces", kReqReadHolding, true, Answer::Registers, kReplyStored, 10},
          {"echoed read whose reply is lost", kReqReadHolding, true, Answer::None, kReplyNothing},
          {"single write, echoed, never answered", kReqWriteSingle, true, Answer::None, kReplyNothing},
          {"block write, echoed, never answered", kReqWriteMultiple, true, Answer::None, kReplyNothing},
      },
  };
  int device = 16;
  for (const auto& steps : lines) {
    PtyLine line(device);
    ASSERT_TRUE(line.Ok());
    for (const Step& step : steps) {
      if (!step.name) break;
      SCOPED_TRACE(step.name);
      m_ORVA_Memory[device].Clear();
      const uint16_t address = step.kind == kReqReadHolding ? 0x0610 : step.kind == kReqWriteMultiple ? uint16_t(ackAddress) : uint16_t(7);
      const uint16_t count = step.kind == kReqReadHolding ? 3 : 1;
      const Bytes request = line.Send(step.kind, address, count, data);
      ASSERT_FALSE(request.empty());
      Bytes reply;
      switch (step.answer) {
        case Answer::Registers: reply = WithCrc({1, 3, 6, 0x10, 0x00, 0x03, 0x04, 0x86, 0x01}); break;
        case Answer::Ack: reply = WithCrc(Bytes(request.begin(), request.begin() + 6)); break;
        case Answer::Copy: reply = request; break;
        case Answer::None: break;
      }
      if (step.answer == Answer::Registers || step.answer == Answer::Ack) {
        ASSERT_EQ(Bytes(request.begin(), request.begin() + 8), Bytes(reply.begin(), reply.begin() + 8));
      }
      Bytes onTheLine = step.echo ? request : Bytes{};
      onTheLine.insert(onTheLine.end(), reply.begin(), reply.end());
      const size_t first = step.firstPiece ? step.firstPiece : onTheLine.size();
      if (first > 0) line.Put(Bytes(onTheLine.begin(), onTheLine.begin() + first));
      if (first < onTheLine.size()) {
        EXPECT_EQ(line.Receive(address), kReplyNothing);
        line.Put(Bytes(onTheLine.begin() + first, onTheLine.end()));
      }
      EXPECT_EQ(line.Receive(address), step.result);
      if (step.answer == Answer::Registers) {
        EXPECT_EQ(m_ORVA_Memory[device].Get(0x0610), 0x1000);
        EXPECT_EQ(m_ORVA_Memory[device].Get(0x0611), 0x0304);
        EXPECT_EQ(m_ORVA_Memory[device].Get(0x0612), 0x8601);
      }
    }
    ++device;
  }
}

}  // namespace

namespace {

// Real time; each sleep is logged with the device of the thread that sleeps,
// and the first one lasts firstHoldMs.
thread_local int t_device = -1;
class TurnClock : public kdw::ClockSource {
 public:
  explicit TurnClock(int firstHoldMs) : firstHoldMs_(firstHoldMs) {}
  uint32_t Tick() override {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
  int64_t RealMicroseconds(int ms) override { return int64_t(ms) * 1000; }
  void Sleep(int ms) override {
    bool first;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      first = sleepers_.empty();
      sleepers_.push_back(t_device);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(first ? firstHoldMs_ : ms));
  }
  std::vector<int> Sleepers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleepers_;
  }

 private:
  const int firstHoldMs_;
  std::mutex mutex_;
  std::vector<int> sleepers_;
};

// The devices' receive attempts take turns first come, first served: a
// device that lets go of the turn and asks again at once queues behind the
// device that was waiting. A serial device whose port is not open holds the
// turn for one sleep; the first such sleep is stretched so that the second
// device surely waits for it.
TEST(ReceiveReply, TurnsGoFirstComeFirstServed) {
  TurnClock clock(500);
  kdw::SetClockSource(&clock);
  LinkContext a, b;
  a.runFlag = 1;
  b.runFlag = 1;
  std::thread first([&] {
    t_device = 20;
    ReceiveReply(20, 0, &a, 0);
    ReceiveReply(20, 0, &a, 0);
  });
  while (clock.Sleepers().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread second([&] {
    t_device = 21;
    ReceiveReply(21, 0, &b, 0);
  });
  first.join();
  second.join();
  kdw::SetClockSource(nullptr);
  EXPECT_EQ(clock.Sleepers(), (std::vector<int>{20, 21, 20}));
  // b waited for a's turn and then found nothing: its own silence, which the
  // link check counts.
  EXPECT_EQ(b.receiveTurnWaitMs, 0u);
}

}  // namespace
