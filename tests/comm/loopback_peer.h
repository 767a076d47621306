#pragma once
// A TCP listener on 127.0.0.1 with one accepted peer, for tests that play the
// device side of a link by hand.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace kdw::test {

class LoopbackPeer {
 public:
  LoopbackPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::listen(listener_, 4) == 0) {
      socklen_t len = sizeof sa;
      getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
      port_ = ntohs(sa.sin_port);
    }
  }
  ~LoopbackPeer() {
    if (peer_ >= 0) ::close(peer_);
    if (listener_ >= 0) ::close(listener_);
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  int Port() const { return port_; }
  // Accepts the pending connection (waits at most timeoutMs).
  bool Accept(int timeoutMs = 2000) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }
  void Send(const std::vector<uint8_t>& bytes) {
    if (peer_ >= 0) (void)::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Reads what arrives within timeoutMs (at least `atLeast` bytes if they come).
  std::vector<uint8_t> Read(size_t atLeast, int timeoutMs = 2000) {
    std::vector<uint8_t> out;
    uint8_t buf[1024];
    while (out.size() < atLeast) {
      pollfd p{peer_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) break;
      ssize_t n = ::recv(peer_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
  // Closes the accepted connection; with reset, the peer sees a reset.
  void ClosePeer(bool reset = false) {
    if (peer_ < 0) return;
    if (reset) {
      linger l{1, 0};
      setsockopt(peer_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(peer_);
    peer_ = -1;
  }
  void CloseListener() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

 private:
  int listener_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

}  // namespace kdw::test
