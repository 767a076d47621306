#pragma once
// An IPv4 UDP socket for multicast discovery: join a group on any local
// interface, send a datagram, receive without waiting.
#include <cstdint>
#include <string>

namespace kdw {

class UdpSocket {
 public:
  // Receive results besides a datagram's length (which may be 0).
  enum ReceiveResult { kNothing = -1, kError = -2 };

  UdpSocket() = default;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket() { Close(); }

  // Each step answers false when it fails (the socket stays as it was).
  bool Open();
  bool AllowAddressReuse();
  bool SetNonBlocking();
  // Joins the multicast group (dotted address) on any local interface.
  bool JoinGroup(const std::string& group);
  // Binds to a local port on every interface (0: any port).
  bool Bind(int port);
  // Sends one datagram; the bytes sent or -1.
  int SendTo(const std::string& address, int port, const uint8_t* bytes, int length);
  // Takes one waiting datagram, at most `size` bytes (the rest of a longer
  // one is dropped): its length, kNothing when none waits, kError otherwise.
  int Receive(uint8_t* buffer, int size);
  // The local port the socket is bound to, 0 when unbound.
  int LocalPort() const;
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace kdw
