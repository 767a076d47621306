// Device finder answers: devsim joins the finder's multicast group and
// answers the query "*get_network_info*" with one datagram per imitated
// device, sent back to the asker:
//   0..3   IPv4 address, first octet first
//   4..9   MAC address, first byte first
//   10..41 host name, NUL padded
//   42..43 Modbus TCP port, low byte first
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/devsim/links.h"

namespace devsim {

namespace {

constexpr char kQuery[] = "*get_network_info*";
constexpr size_t kQueryLength = sizeof kQuery - 1;
constexpr char kGroup[] = "238.0.100.1";

}  // namespace

int OpenFinderSocket(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  ip_mreq group{};
  inet_pton(AF_INET, kGroup, &group.imr_multiaddr);
  group.imr_interface.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Links::FinderLoop() {
  std::string announced = options_.finderAddress;
  if (announced.empty()) announced = options_.bindAddress == "0.0.0.0" ? "127.0.0.1" : options_.bindAddress;
  in_addr address{};
  inet_pton(AF_INET, announced.c_str(), &address);
  const int tcpPort = ports_.empty() ? 0 : ports_.front()->port;

  while (!stopping_.load() && !g_stop.load()) {
    pollfd p{finderFd_, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0 || !(p.revents & POLLIN)) continue;
    uint8_t buffer[512];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t n = recvfrom(finderFd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < static_cast<ssize_t>(kQueryLength) || std::memcmp(buffer, kQuery, kQueryLength) != 0) continue;
    for (Unit* unit : g_units) {
      if (unit == nullptr) continue;
      uint8_t answer[44] = {};
      std::memcpy(answer, &address.s_addr, 4);  // network order: first octet first
      const uint8_t mac[6] = {0x00, 0x1F, 0x0A, 0x0B, 0x0C, static_cast<uint8_t>(unit->id)};
      std::memcpy(answer + 4, mac, 6);
      char name[33];
      std::snprintf(name, sizeof name, "devsim-%s-%d", ModelName(unit->model), unit->id);
      std::memcpy(answer + 10, name, std::strlen(name));
      answer[42] = static_cast<uint8_t>(tcpPort & 0xFF);
      answer[43] = static_cast<uint8_t>(tcpPort >> 8);
      sendto(finderFd_, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
  }
}

}  // namespace devsim
