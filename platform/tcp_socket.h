#pragma once
// A TCP client socket: non-blocking connect with a bounded wait, receives
// bounded by a time-out. No call blocks for longer than its time-out, and the
// waits can be cut short by the caller's keep-going test.
#include <cstdint>
#include <functional>
#include <string>

namespace kdw {

class TcpSocket {
 public:
  enum ConnectResult { kConnected = 1, kCreateFailed = -1, kRefused = -2, kWaitFailed = -3 };
  enum ReceiveResult { kClosed = 0, kTimeout = -1, kReset = -2, kError = -3 };

  TcpSocket() = default;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket() { Close(); }

  // Connects to a dotted IPv4 address and port, waiting at most timeoutMs for
  // the connection to complete. keepGoing (may be empty) is asked between
  // slices of the wait; when it answers false the attempt fails at once.
  ConnectResult Connect(const std::string& address, int port, int timeoutMs,
                        const std::function<bool()>& keepGoing = {});
  // The receive time-out used when Receive is given none (ms).
  void SetReceiveTimeout(int ms) { receiveTimeoutMs_ = ms; }
  int ReceiveTimeout() const { return receiveTimeoutMs_; }

  // Bytes sent (all of them or part), -1 on an error. Never raises SIGPIPE.
  int Send(const uint8_t* bytes, int length);
  // Bytes received (> 0), kClosed when the peer closed, kTimeout when nothing
  // came within timeoutMs (< 0: the receive time-out), kReset on a reset,
  // kError otherwise.
  int Receive(uint8_t* buffer, int size, int timeoutMs = -1);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  int receiveTimeoutMs_ = 300;
};

}  // namespace kdw
