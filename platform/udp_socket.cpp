#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kdw {

bool UdpSocket::Open() {
  Close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd_ >= 0;
}

bool UdpSocket::AllowAddressReuse() {
  int one = 1;
  return fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

bool UdpSocket::SetNonBlocking() {
  if (fd_ < 0) return false;
  const int flags = fcntl(fd_, F_GETFL);
  return flags >= 0 && fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool UdpSocket::JoinGroup(const std::string& group) {
  if (fd_ < 0) return false;
  ip_mreq request{};
  if (inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr) != 1) return false;
  request.imr_interface.s_addr = htonl(INADDR_ANY);
  return setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

bool UdpSocket::Bind(int port) {
  if (fd_ < 0 || port < 0 || port > 65535) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  return ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

int UdpSocket::SendTo(const std::string& address, int port, const uint8_t* bytes, int length) {
  if (fd_ < 0 || length < 0 || port < 0 || port > 65535) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return -1;
  const ssize_t n = ::sendto(fd_, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&to), sizeof to);
  return n < 0 ? -1 : static_cast<int>(n);
}

int UdpSocket::Receive(uint8_t* buffer, int size) {
  if (fd_ < 0 || size < 0) return kError;
  const ssize_t n = ::recv(fd_, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kNothing;
  return kError;
}

int UdpSocket::LocalPort() const {
  if (fd_ < 0) return 0;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

void UdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace kdw
