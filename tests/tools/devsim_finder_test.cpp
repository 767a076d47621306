// devsim's answers to the device finder query, tried only inside a network
// namespace of the test's own (nothing is sent from the machine's own).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/devsim.h"
#include "tests/support/netns.h"

namespace {

// Sends the query as the finder does and returns every answer as a line of
// hex bytes, after a first line "PORT <tcp port>" or "ERR ...".
std::string AskFinder() {
  kdw::test::DevSimOptions options;
  options.units = {"1:7460", "2:8620", "7:7240"};
  options.extraArgs = {"--finder"};
  kdw::test::DevSim sim(options);
  if (!sim.Ok()) return "ERR " + sim.Error();
  std::string out = "PORT " + std::to_string(sim.TcpPort()) + "\n";

  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ip_mreq group{};
  inet_pton(AF_INET, "238.0.100.1", &group.imr_multiaddr);
  group.imr_interface.s_addr = htonl(INADDR_ANY);
  if (fd < 0 || setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) return "ERR socket";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(5050);
  to.sin_addr = group.imr_multiaddr;
  const char query[] = "*get_network_info*";
  if (sendto(fd, query, sizeof query - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 18) {
    close(fd);
    return "ERR send";
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int answers = 0;
  while (answers < 3 && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    uint8_t buffer[128];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) continue;
    if (n == 18 && std::memcmp(buffer, query, 18) == 0) continue;  // our own query looped back
    char hex[4];
    for (ssize_t i = 0; i < n; ++i) {
      std::snprintf(hex, sizeof hex, "%02x", buffer[i]);
      out += hex;
    }
    out += "\n";
    ++answers;
  }
  close(fd);
  return out;
}

std::vector<uint8_t> FromHex(const std::string& line) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < line.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(DevSimFinder, AnswersTheQueryOncePerDeviceInsideANamespace) {
  auto run = kdw::test::RunInLoopbackNamespace(AskFinder);
  if (!run.created) GTEST_SKIP() << run.error;
  ASSERT_TRUE(run.finished) << run.error;
  std::istringstream lines(run.output);
  std::string first;
  std::getline(lines, first);
  ASSERT_EQ(first.rfind("PORT ", 0), 0u) << run.output;
  const int port = std::stoi(first.substr(5));
  std::set<std::string> names;
  std::set<int> lastMacBytes;
  for (std::string line; std::getline(lines, line);) {
    std::vector<uint8_t> a = FromHex(line);
    ASSERT_EQ(a.size(), 44u);
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 4), (std::vector<uint8_t>{127, 0, 0, 1}));
    EXPECT_EQ(a[4], 0x00);
    EXPECT_EQ(a[5], 0x1F);
    lastMacBytes.insert(a[9]);
    names.insert(std::string(reinterpret_cast<const char*>(a.data() + 10), strnlen(reinterpret_cast<const char*>(a.data() + 10), 32)));
    EXPECT_EQ(a[42] | (a[43] << 8), port);  // low byte first
  }
  EXPECT_EQ(names, (std::set<std::string>{"devsim-7460-1", "devsim-8620-2", "devsim-7240-7"}));
  EXPECT_EQ(lastMacBytes, (std::set<int>{1, 2, 7}));
}

}  // namespace
