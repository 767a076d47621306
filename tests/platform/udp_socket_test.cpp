// The UDP socket on loopback (unicast only; multicast is tried by the finder
// tests inside a network namespace of their own).
#include <gtest/gtest.h>

#include <vector>

#include "platform/udp_socket.h"

namespace {

TEST(UdpSocket, ReceivesWithoutWaitingAndCutsLongDatagrams) {
  kdw::UdpSocket receiver, sender;
  ASSERT_TRUE(receiver.Open());
  ASSERT_TRUE(receiver.AllowAddressReuse());
  ASSERT_TRUE(receiver.SetNonBlocking());
  ASSERT_TRUE(receiver.Bind(0));
  const int port = receiver.LocalPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(sender.Open());

  uint8_t buffer[8];
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer), kdw::UdpSocket::kNothing);

  const uint8_t shortOne[] = {1, 2, 3};
  std::vector<uint8_t> longOne(20, 9);
  ASSERT_EQ(sender.SendTo("127.0.0.1", port, shortOne, 3), 3);
  ASSERT_EQ(sender.SendTo("127.0.0.1", port, longOne.data(), 20), 20);
  ASSERT_EQ(sender.SendTo("127.0.0.1", port, nullptr, 0), 0);

  int n = kdw::UdpSocket::kNothing;
  for (int i = 0; i < 200 && n == kdw::UdpSocket::kNothing; ++i) n = receiver.Receive(buffer, sizeof buffer);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer), 8);  // the rest of the 20 is dropped
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer), 0);  // an empty datagram
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer), kdw::UdpSocket::kNothing);
}

TEST(UdpSocket, RefusesBadAddressesAndClosedSockets) {
  kdw::UdpSocket socket;
  uint8_t byte = 0;
  EXPECT_EQ(socket.SendTo("127.0.0.1", 9, &byte, 1), -1);  // not open
  EXPECT_EQ(socket.Receive(&byte, 1), kdw::UdpSocket::kError);
  EXPECT_FALSE(socket.JoinGroup("238.0.100.1"));
  ASSERT_TRUE(socket.Open());
  EXPECT_EQ(socket.SendTo("not an address", 9, &byte, 1), -1);
  EXPECT_EQ(socket.SendTo("127.0.0.1", 70000, &byte, 1), -1);
  EXPECT_FALSE(socket.JoinGroup("238.0.300.1"));
  socket.Close();
  EXPECT_FALSE(socket.IsOpen());
}

}  // namespace
