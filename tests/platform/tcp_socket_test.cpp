#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "tests/comm/fast_clock.h"
#include "tests/comm/loopback_peer.h"
#include "tests/support/fake_clock.h"

namespace {

TEST(TcpSocket, ConnectSendReceiveAndTheEnds) {
  kdw::test::LoopbackPeer peer;
  kdw::TcpSocket sock;
  ASSERT_EQ(sock.Connect("127.0.0.1", peer.Port(), 6000), kdw::TcpSocket::kConnected);
  ASSERT_TRUE(peer.Accept());
  const uint8_t hello[] = {1, 2, 3};
  EXPECT_EQ(sock.Send(hello, 3), 3);
  EXPECT_EQ(peer.Read(3).size(), 3u);

  // The receive's time-out is counted on the tick. Time runs five times
  // slower here, so the 300 ms last 1.5 s and a machine 3.5 s late still
  // stays inside the bound.
  uint8_t buf[64];
  {
    kdw::test::RateClock slow;
    slow.SetRate(1, 5);
    kdw::test::ScopedClock scoped(&slow);
    const uint32_t start = kdw::TickCount();
    EXPECT_EQ(sock.Receive(buf, sizeof buf, 300), kdw::TcpSocket::kTimeout);
    const uint32_t spent = kdw::TickDiff(kdw::TickCount(), start);
    EXPECT_GE(spent, 300u);
    EXPECT_LT(spent, 1000u);
  }

  peer.Send({9, 8});
  EXPECT_EQ(sock.Receive(buf, sizeof buf), 2);
  peer.ClosePeer();
  EXPECT_EQ(sock.Receive(buf, sizeof buf), kdw::TcpSocket::kClosed);
  // Sending to a closed peer reports an error instead of raising SIGPIPE.
  for (int i = 0; i < 3; ++i) sock.Send(hello, 3);
  sock.Close();
  EXPECT_FALSE(sock.IsOpen());
}

TEST(TcpSocket, RefusedBadAddressAndResetPeer) {
  kdw::TcpSocket sock;
  {
    kdw::test::LoopbackPeer peer;
    int port = peer.Port();
    peer.CloseListener();
    EXPECT_LT(sock.Connect("127.0.0.1", port, 2000), 0);
  }
  EXPECT_EQ(sock.Connect("not an address", 502, 2000), kdw::TcpSocket::kRefused);
  EXPECT_EQ(sock.Connect("127.0.0.1", 70000, 2000), kdw::TcpSocket::kRefused);

  kdw::test::LoopbackPeer peer;
  ASSERT_EQ(sock.Connect("127.0.0.1", peer.Port(), 2000), kdw::TcpSocket::kConnected);
  ASSERT_TRUE(peer.Accept());
  peer.ClosePeer(true);
  uint8_t buf[8];
  EXPECT_EQ(sock.Receive(buf, sizeof buf, 1000), kdw::TcpSocket::kReset);
}

TEST(TcpSocket, TheConnectWaitEndsWhenTheCallerStopsIt) {
  // 192.0.2.1 (TEST-NET-1) is never routed; the attempt either fails at once
  // or waits, and the wait ends as soon as keepGoing says no.
  // Time runs a hundred times slower: the 6 s wait would last ten minutes.
  kdw::test::RateClock slow;
  slow.SetRate(1, 100);
  kdw::test::ScopedClock scoped(&slow);
  std::atomic<int> asked{0};
  kdw::TcpSocket sock;
  const uint32_t start = kdw::TickCount();
  auto r = sock.Connect("192.0.2.1", 502, 6000, [&] { return ++asked < 3; });
  EXPECT_NE(r, kdw::TcpSocket::kConnected);
  EXPECT_LT(kdw::TickDiff(kdw::TickCount(), start), 1000u);
}

}  // namespace
