// The control channel: one command per line on a loopback TCP port, one
// answer line per command ("OK", "ERR <reason>" or a value).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tools/devsim/links.h"

namespace devsim {

std::atomic<bool> g_frozen{false};

namespace {

bool ParseNumber(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 0);
  return errno == 0 && end != nullptr && *end == '\0';
}

bool ParseSpace(const std::string& text, bool& holding) {
  if (text == "hold" || text == "holding") {
    holding = true;
    return true;
  }
  if (text == "input") {
    holding = false;
    return true;
  }
  return false;
}

}  // namespace

void Links::ControlLoop() {
  while (!stopping_.load() && !g_stop.load()) {
    pollfd p{controlFd_, POLLIN, 0};
    if (poll(&p, 1, kControlPollMs) <= 0 || !(p.revents & POLLIN)) continue;
    int client = accept4(controlFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard<std::mutex> lock(clientsMutex_);
      ++activeThreads_;
    }
    std::thread(&Links::ControlClient, this, client).detach();
  }
}

void Links::ControlClient(int fd) {
  std::string pending;
  char buffer[512];
  while (!stopping_.load() && !g_stop.load()) {
    pollfd p{fd, POLLIN, 0};
    int rc = poll(&p, 1, kControlPollMs);
    if (rc < 0 && errno != EINTR) break;
    if (rc <= 0) continue;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    if (pending.size() > 65536) break;  // nobody sends lines that long
    size_t eol;
    bool failed = false;
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string answer = Execute(line) + "\n";
      if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) {
        failed = true;
        break;
      }
    }
    if (failed) break;
  }
  close(fd);
  std::lock_guard<std::mutex> lock(clientsMutex_);
  --activeThreads_;
  clientsDone_.notify_all();
}

std::string Links::Execute(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.empty()) return "ERR empty command";
  const std::string& cmd = w[0];

  if (cmd == "ping") return "OK";
  if (cmd == "close" && w.size() == 1) {
    CloseClients();
    return "OK";
  }
  if (cmd == "tcp" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
    return SetTcpEnabled(w[1] == "on") ? "OK" : "ERR ports did not follow";
  }
  if (cmd == "freeze" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
    g_frozen = w[1] == "on";
    return "OK";
  }
  if (cmd == "reset" && w.size() == 1) {
    for (Unit* u : g_units)
      if (u != nullptr) u->Reset();
    g_frozen = false;
    return "OK";
  }
  if (cmd == "units" && w.size() == 1) {
    std::string out;
    for (Unit* u : g_units)
      if (u != nullptr) out += (out.empty() ? "" : " ") + std::to_string(u->id) + ":" + ModelName(u->model);
    return out;
  }

  // Everything else names a unit.
  if (w.size() < 2) return "ERR unknown command: " + line;
  long unitId;
  if (!ParseNumber(w[1], unitId) || unitId < 0 || unitId > 255 || g_units[unitId] == nullptr)
    return "ERR no unit " + w[1];
  Unit& u = *g_units[unitId];
  std::lock_guard<std::mutex> lock(u.mutex);

  if (cmd == "exception" && w.size() == 4) {
    long addr, code;
    if (!ParseNumber(w[2], addr) || addr < 0 || addr > 65535) return "ERR bad address";
    if (!ParseNumber(w[3], code) || code < 0 || code >= MODBUS_EXCEPTION_MAX)
      return "ERR bad exception code";
    if (code == 0)
      u.exceptions.erase(static_cast<uint16_t>(addr));
    else
      u.exceptions[static_cast<uint16_t>(addr)] = static_cast<int>(code);
    return "OK";
  }
  if (cmd == "silent" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
    u.silent = w[2] == "on";
    return "OK";
  }
  if (cmd == "delay" && w.size() == 3) {
    long ms;
    if (!ParseNumber(w[2], ms) || ms < 0 || ms > 600000) return "ERR bad delay";
    u.delayMs = static_cast<int>(ms);
    return "OK";
  }
  if (cmd == "count" && w.size() == 2) return std::to_string(u.served);
  if (cmd == "last" && w.size() == 2)
    return std::to_string(u.lastFunction) + " " + std::to_string(u.lastAddress) + " " +
           std::to_string(u.lastCount);
  if (cmd == "history" && w.size() == 2) {
    // "FC:ADDRESS:COUNT" of the last requests, oldest first, blank-separated.
    std::string out;
    for (const auto& seen : u.history)
      out += (out.empty() ? "" : " ") + std::to_string(seen.function) + ":" + std::to_string(seen.address) +
             ":" + std::to_string(seen.count);
    return out;
  }
  if (cmd == "history" && w.size() == 3 && w[2] == "clear") {
    u.history.clear();
    return "OK";
  }
  if (cmd == "split" && w.size() == 3) {
    long ms;
    if (!ParseNumber(w[2], ms) || ms < 0 || ms > 60000) return "ERR bad time";
    u.splitMs = static_cast<int>(ms);
    return "OK";
  }
  if (cmd == "garbage" && w.size() == 3) {
    long bytes;
    if (!ParseNumber(w[2], bytes) || bytes < 0 || bytes > 256) return "ERR bad byte count";
    u.garbage = static_cast<int>(bytes);
    return "OK";
  }
  if (cmd == "coil" && w.size() == 3) {
    long addr;
    if (!ParseNumber(w[2], addr) || addr < 0 || addr > 65535) return "ERR bad address";
    return u.map->tab_bits[addr] ? "1" : "0";
  }

  bool holding = true;
  long reg = 0, value = 0;
  const bool wide = cmd == "get32" || cmd == "set32";
  const bool isGet = cmd == "get" || cmd == "get32";
  const bool isSet = cmd == "set" || cmd == "set32";
  if ((isGet && w.size() == 4) || (isSet && w.size() == 5)) {
    if (!ParseSpace(w[2], holding)) return "ERR space must be hold or input";
    if (!ParseNumber(w[3], reg) || reg < 0 || reg > (wide ? 65534 : 65535)) return "ERR bad register";
    if (isGet) {
      if (!wide) return std::to_string(u.Get(holding, static_cast<int>(reg)));
      uint32_t v = (static_cast<uint32_t>(u.Get(holding, static_cast<int>(reg))) << 16) |
                   u.Get(holding, static_cast<int>(reg) + 1);
      return std::to_string(v);
    }
    if (!ParseNumber(w[4], value)) return "ERR bad value";
    if (wide) {
      if (value < INT32_MIN || value > static_cast<long>(UINT32_MAX)) return "ERR bad value";
      uint32_t v = static_cast<uint32_t>(value);
      u.Set(holding, static_cast<int>(reg), static_cast<uint16_t>(v >> 16));
      u.Set(holding, static_cast<int>(reg) + 1, static_cast<uint16_t>(v));
    } else {
      if (value < -32768 || value > 65535) return "ERR bad value";
      u.Set(holding, static_cast<int>(reg), static_cast<uint16_t>(value));
    }
    return "OK";
  }
  if (cmd == "getf" && w.size() == 3) {
    if (!ParseNumber(w[2], reg) || reg < 0 || reg > 65534) return "ERR bad register";
    uint32_t bits = (static_cast<uint32_t>(u.Get(true, static_cast<int>(reg))) << 16) |
                    u.Get(true, static_cast<int>(reg) + 1);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(f));
    return text;
  }
  if (cmd == "setf" && w.size() == 4) {
    if (!ParseNumber(w[2], reg) || reg < 0 || reg > 65534) return "ERR bad register";
    char* end = nullptr;
    float f = std::strtof(w[3].c_str(), &end);
    if (end == nullptr || *end != '\0') return "ERR bad value";
    u.SetFloat(static_cast<int>(reg), f);
    return "OK";
  }
  return "ERR unknown command: " + line;
}

}  // namespace devsim
