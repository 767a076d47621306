#include "tools/devsim/links.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tools/devsim/serve.h"

namespace devsim {

namespace {

void SetIndicationTimeout(modbus_t* ctx) {
  // Wake up regularly to notice a stop; a request split across this pause
  // still arrives whole, the byte time-out covers the gaps inside a frame.
  modbus_set_indication_timeout(ctx, 0, 200000);
  modbus_set_byte_timeout(ctx, 0, 500000);
}

// Length of an RTU request from its function code (with CRC), as libmodbus
// reads it; 0 when unknown.
int RtuRequestLength(const uint8_t* req) {
  switch (req[1]) {
    case 1: case 2: case 3: case 4: case 5: case 6:
      return 8;
    case 15: case 16:
      return 9 + req[6];
    default:
      return 0;
  }
}

}  // namespace

int OpenListener(const std::string& address, int port, int& boundPort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 64) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  boundPort = ntohs(sa.sin_port);
  return fd;
}

Links::Links(const Options& options) : options_(options) {}

Links::~Links() { Stop(); }

bool Links::Start() {
  for (int requested : options_.tcpPorts) {
    auto port = std::make_unique<Port>();
    int bound = 0;
    int fd = OpenListener(options_.bindAddress, requested, bound);
    if (fd < 0) {
      std::fprintf(stderr, "devsim: cannot listen on %s:%d: %s\n", options_.bindAddress.c_str(),
                   requested, std::strerror(errno));
      return false;
    }
    port->port = bound;
    port->listenFd = fd;
    port->listening = true;
    ports_.push_back(std::move(port));
  }
  if (!options_.rtuPath.empty()) {
    rtuBase_ = modbus_new_rtu(options_.rtuPath.c_str(), options_.baud, 'N', 8, 1);
    if (rtuBase_ == nullptr || modbus_connect(rtuBase_) != 0) {
      std::fprintf(stderr, "devsim: cannot open %s: %s\n", options_.rtuPath.c_str(),
                   modbus_strerror(errno));
      if (rtuBase_ != nullptr) modbus_free(rtuBase_);
      rtuBase_ = nullptr;
      return false;
    }
    rtuFd_ = modbus_get_socket(rtuBase_);
  }
  if (options_.controlPort >= 0) {
    controlFd_ = OpenListener("127.0.0.1", options_.controlPort, controlPort_);
    if (controlFd_ < 0) {
      std::fprintf(stderr, "devsim: cannot listen for control on %d: %s\n", options_.controlPort,
                   std::strerror(errno));
      return false;
    }
  }
  if (options_.finderPort >= 0) {
    finderFd_ = OpenFinderSocket(options_.finderPort);
    if (finderFd_ < 0) {
      std::fprintf(stderr, "devsim: cannot join the finder group on port %d: %s\n", options_.finderPort,
                   std::strerror(errno));
      return false;
    }
  }
  for (auto& port : ports_) port->thread = std::thread(&Links::AcceptLoop, this, port.get());
  if (rtuBase_ != nullptr) rtuThread_ = std::thread(&Links::RtuLoop, this);
  if (controlFd_ >= 0) controlThread_ = std::thread(&Links::ControlLoop, this);
  if (finderFd_ >= 0) finderThread_ = std::thread(&Links::FinderLoop, this);
  return true;
}

std::vector<int> Links::TcpPorts() const {
  std::vector<int> out;
  for (auto& port : ports_) out.push_back(port->port);
  return out;
}

void Links::Stop() {
  if (stopping_.exchange(true)) return;
  for (auto& port : ports_)
    if (port->thread.joinable()) port->thread.join();
  if (rtuThread_.joinable()) rtuThread_.join();
  if (controlThread_.joinable()) controlThread_.join();
  if (finderThread_.joinable()) finderThread_.join();
  if (finderFd_ >= 0) close(finderFd_);
  finderFd_ = -1;
  CloseClients();
  std::unique_lock<std::mutex> lock(clientsMutex_);
  clientsDone_.wait_for(lock, std::chrono::seconds(5), [this] { return activeThreads_ == 0; });
  if (rtuBase_ != nullptr) {
    modbus_close(rtuBase_);  // restores the line settings found at open
    modbus_free(rtuBase_);
    rtuBase_ = nullptr;
  }
  if (controlFd_ >= 0) close(controlFd_);
  controlFd_ = -1;
}

void Links::CloseClients() {
  std::lock_guard<std::mutex> lock(clientsMutex_);
  for (int fd : clientFds_) shutdown(fd, SHUT_RDWR);
}

bool Links::SetTcpEnabled(bool enabled) {
  tcpEnabled_ = enabled;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  bool done = false;
  while (std::chrono::steady_clock::now() < until) {
    done = true;
    for (auto& port : ports_)
      if (port->listening.load() != enabled) done = false;
    if (done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!enabled) CloseClients();
  return done;
}

void Links::AcceptLoop(Port* port) {
  while (!stopping_.load() && !g_stop.load()) {
    int fd = port->listenFd.load();
    if (!tcpEnabled_.load()) {
      if (fd >= 0) {
        close(fd);
        port->listenFd = -1;
      }
      port->listening = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (fd < 0) {
      int bound = 0;
      fd = OpenListener(options_.bindAddress, port->port, bound);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      port->listenFd = fd;
      port->listening = true;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0 || !(p.revents & POLLIN)) continue;
    int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard<std::mutex> lock(clientsMutex_);
      clientFds_.insert(client);
      ++activeThreads_;
    }
    std::thread(&Links::ClientLoop, this, client).detach();
  }
  int fd = port->listenFd.exchange(-1);
  if (fd >= 0) close(fd);
  port->listening = false;
}

void Links::ClientLoop(int fd) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", 502);
  if (ctx != nullptr) {
    modbus_set_socket(ctx, fd);
    SetIndicationTimeout(ctx);
    uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stopping_.load() && !g_stop.load()) {
      int rc = modbus_receive(ctx, req);
      if (rc > 0) {
        if (!ServeRequest(ctx, req, rc, false)) break;
        continue;
      }
      if (rc == 0 || errno == ETIMEDOUT || errno == EMBBADDATA || errno == EMBXILFUN ||
          errno == EMBMDATA)
        continue;
      break;  // closed, reset or shut down by a control command
    }
    modbus_free(ctx);  // leaves the socket to us
  }
  std::lock_guard<std::mutex> lock(clientsMutex_);
  clientFds_.erase(fd);
  close(fd);
  --activeThreads_;
  clientsDone_.notify_all();
}

void Links::RtuLoop() {
  // The RTU context answers one unit id and passes over frames for others
  // (expecting another device's reply next). When a frame names another of
  // our units, it is checked and answered here, and a fresh context on the
  // same line continues with that unit.
  modbus_t* ctx = nullptr;
  auto useUnit = [&](int unit) {
    modbus_t* next = modbus_new_rtu(options_.rtuPath.c_str(), options_.baud, 'N', 8, 1);
    if (next == nullptr) return;
    modbus_set_socket(next, rtuFd_);
    modbus_set_slave(next, unit);
    SetIndicationTimeout(next);
    if (ctx != nullptr) modbus_free(ctx);
    ctx = next;
  };
  int first = 1;
  for (int u = 1; u < 248; ++u)
    if (g_units[u] != nullptr) {
      first = u;
      break;
    }
  useUnit(first);
  uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
  while (ctx != nullptr && !stopping_.load() && !g_stop.load()) {
    int rc = modbus_receive(ctx, req);
    if (rc > 0) {
      ServeRequest(ctx, req, rc, true);
      continue;
    }
    if (rc == 0) {
      int length = RtuRequestLength(req);
      if (length > 2 && req[0] != 0 && g_units[req[0]] != nullptr &&
          Crc16(req, static_cast<size_t>(length - 2)) == (req[length - 2] | (req[length - 1] << 8))) {
        ServeRequest(ctx, req, length, true);
        useUnit(req[0]);
      } else {
        useUnit(modbus_get_slave(ctx));  // forget the reply it now waits for
      }
      continue;
    }
    if (errno != ETIMEDOUT) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ctx != nullptr) modbus_free(ctx);
}

}  // namespace devsim
