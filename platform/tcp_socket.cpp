#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/fd_write.h"

namespace kdw {

namespace {
constexpr int kSliceMs = 20;
}

TcpSocket::ConnectResult TcpSocket::Connect(const std::string& address, int port, int timeoutMs,
                                            const std::function<bool()>& keepGoing) {
  Close();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (port < 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
    return kRefused;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return kCreateFailed;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return kRefused;
  }
  uint32_t start = TickCount();
  for (;;) {
    if (keepGoing && !keepGoing()) break;
    uint32_t spent = TickDiff(TickCount(), start);
    if (spent >= static_cast<uint32_t>(timeoutMs)) break;
    int slice = static_cast<int>(std::min<uint32_t>(kSliceMs, timeoutMs - spent));
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, slice);
    if (r < 0 && errno != EINTR) break;
    if (r > 0) {
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) break;
      fd_ = fd;
      return kConnected;
    }
  }
  ::close(fd);
  return kWaitFailed;
}

int TcpSocket::Send(const uint8_t* bytes, int length) {
  if (fd_ < 0 || length < 0) return -1;
  return kdw::WriteAllBounded(fd_, bytes, length, [this](const uint8_t* b, size_t n) {
    return ::send(fd_, b, n, MSG_NOSIGNAL);
  });
}

int TcpSocket::Receive(uint8_t* buffer, int size, int timeoutMs) {
  if (fd_ < 0 || size <= 0) return kError;
  if (timeoutMs < 0) timeoutMs = receiveTimeoutMs_;
  uint32_t start = TickCount();
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, static_cast<size_t>(size), 0);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return kClosed;
    if (errno == ECONNRESET) return kReset;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return kError;
    uint32_t spent = TickDiff(TickCount(), start);
    if (spent >= static_cast<uint32_t>(timeoutMs)) return kTimeout;
    int slice = static_cast<int>(std::min<uint32_t>(kSliceMs, timeoutMs - spent));
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, slice);
  }
}

void TcpSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace kdw
