#pragma once
// Starts the device simulator (tools/devsim) for a test and talks to its
// control channel. Header-only; usable from any test binary.
//
//   kdw::test::DevSim sim({"1:7460", "2:8620", "3:7240:feeders=5"});
//   ASSERT_TRUE(sim.Ok()) << sim.Error();
//   int port = sim.TcpPort();                 // Modbus TCP on 127.0.0.1
//   sim.Command("exception 1 122 2");         // -> "OK"
//   int v = sim.Get(1, "hold", 122);          // -> register value or -1
//   sim.Command("history 1 clear");           // ... then what was written:
//   sim.Fc16Writes(1);                        // -> {"16:120:25", ...}
//
// Options: several TCP ports, an RTU device path (one end of a PtyPair), the
// baud rate, further arguments. The control commands are listed in
// tools/devsim/README.md. The simulator is stopped (SIGTERM, then SIGKILL)
// and reaped in the destructor; it is also killed when the thread that
// started it ends, so start it from the test's own thread.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace kdw::test {

struct DevSimOptions {
  std::vector<std::string> units;  // "ID:MODEL" or "ID:MODEL:feeders=N"
  int tcpPorts = 1;                // number of TCP ports (each serves every unit)
  std::string rtuPath;             // serial device for RTU; empty: none
  int baud = 115200;
  std::vector<std::string> extraArgs;
};

class DevSim {
 public:
  explicit DevSim(std::vector<std::string> units) : DevSim(DevSimOptions{std::move(units)}) {}

  explicit DevSim(const DevSimOptions& options) { Start(options); }

  ~DevSim() { Stop(); }

  DevSim(const DevSim&) = delete;
  DevSim& operator=(const DevSim&) = delete;

  bool Ok() const { return pid_ > 0 && error_.empty(); }
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }

  // Modbus TCP port i (on 127.0.0.1), or 0 when there is none.
  int TcpPort(size_t i = 0) const { return i < tcpPorts_.size() ? tcpPorts_[i] : 0; }
  int ControlPort() const { return controlPort_; }

  static std::string BinaryPath() {
    const char* dir = std::getenv("KDW_BINARY_DIR");
#ifdef KDW_BINARY_DIR
    if (dir == nullptr || *dir == '\0') dir = KDW_BINARY_DIR;
#endif
    return std::string(dir != nullptr ? dir : ".") + "/tools/devsim/devsim";
  }

  // Sends one control command and returns the answer line (without the
  // newline), or "ERR no answer" when the channel failed. Bounded: 5 s.
  std::string Command(const std::string& line) {
    if (controlFd_ < 0 && !ConnectControl()) return "ERR no control channel";
    std::string out = line + "\n";
    if (send(controlFd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
      CloseControl();
      return "ERR no answer";
    }
    std::string answer;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      size_t eol = controlBuffer_.find('\n');
      if (eol != std::string::npos) {
        answer = controlBuffer_.substr(0, eol);
        controlBuffer_.erase(0, eol + 1);
        return answer;
      }
      pollfd p{controlFd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      ssize_t n = recv(controlFd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      controlBuffer_.append(buffer, static_cast<size_t>(n));
    }
    CloseControl();
    return "ERR no answer";
  }

  bool Set(int unit, const std::string& space, int reg, long value) {
    return Command("set " + std::to_string(unit) + " " + space + " " + std::to_string(reg) + " " +
                   std::to_string(value)) == "OK";
  }
  // The register's value, or -1 when the simulator refused the command.
  long Get(int unit, const std::string& space, int reg) { return Number(Command("get " + std::to_string(unit) + " " + space + " " + std::to_string(reg))); }
  long Get32(int unit, const std::string& space, int reg) { return Number(Command("get32 " + std::to_string(unit) + " " + space + " " + std::to_string(reg))); }
  // Requests received for the unit so far, or -1.
  long Count(int unit) { return Number(Command("count " + std::to_string(unit))); }

  // The FC16 requests (write multiple registers) the unit received since its
  // history was last cleared, oldest first, each as "16:ADDRESS:COUNT".
  std::vector<std::string> Fc16Writes(int unit) {
    std::vector<std::string> out;
    const std::string h = Command("history " + std::to_string(unit));
    size_t at = 0;
    while (at < h.size()) {
      size_t end = h.find(' ', at);
      if (end == std::string::npos) end = h.size();
      const std::string item = h.substr(at, end - at);
      if (item.rfind("16:", 0) == 0) out.push_back(item);
      at = end + 1;
    }
    return out;
  }

  // The FC16 writes of the unit since its history was cleared, oldest first,
  // without the clock writes a worker sends on its own: the meters' 16:0:8
  // and the 7240's 16:15001:7 after each connect (a reconnect after slow
  // replies sends them again) and every hour, the relays' 16:132:6.
  std::vector<std::string> PageWrites(int unit) {
    std::vector<std::string> out = Fc16Writes(unit);
    std::erase_if(out, [](const std::string& w) { return w == "16:0:8" || w == "16:15001:7" || w == "16:132:6"; });
    return out;
  }
  // The distinct blocks of PageWrites, in the order each first came: what a
  // page's Write sent, which neither the worker's clock nor a slow machine
  // changes. Count these, not frames.
  std::vector<std::string> BlocksWritten(int unit) {
    std::vector<std::string> out;
    for (std::string& w : PageWrites(unit))
      if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(std::move(w));
    return out;
  }

  // Stops the simulator and waits for it (bounded).
  void Stop() {
    CloseControl();
    if (pid_ <= 0) return;
    exitStatus_ = StopChild(pid_);
    pid_ = -1;
  }

  // Exit status after Stop() (as waitpid reports it), -1 when unknown.
  int ExitStatus() const { return exitStatus_; }

 private:
  static long Number(const std::string& text) {
    if (text.empty() || text.rfind("ERR", 0) == 0) return -1;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return (end != nullptr && *end == '\0') ? v : -1;
  }

  void Start(const DevSimOptions& options) {
    std::vector<std::string> args = {BinaryPath(), "--control", "0"};
    for (int i = 0; i < options.tcpPorts; ++i) {
      args.push_back("--tcp");
      args.push_back("0");
    }
    if (!options.rtuPath.empty()) {
      args.push_back("--rtu");
      args.push_back(options.rtuPath);
      args.push_back("--baud");
      args.push_back(std::to_string(options.baud));
    }
    for (const auto& u : options.units) {
      args.push_back("--unit");
      args.push_back(u);
    }
    for (const auto& a : options.extraArgs) args.push_back(a);
    // The port lines, then READY (bounded: 10 s).
    const ReadyChild child = StartUntilReady(args, false, std::chrono::seconds(10));
    pid_ = child.pid;
    const bool ready = child.ready;
    for (const std::string& line : child.lines) {
      if (line.rfind("TCP ", 0) == 0) tcpPorts_.push_back(std::atoi(line.c_str() + 4));
      if (line.rfind("CONTROL ", 0) == 0) controlPort_ = std::atoi(line.c_str() + 8);
    }
    if (!ready) {
      error_ = "devsim did not become ready (" + BinaryPath() + ")";
      Stop();
      return;
    }
    if (!ConnectControl()) error_ = "cannot reach the control channel";
  }

  bool ConnectControl() {
    if (controlPort_ <= 0) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(controlPort_));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      close(fd);
      return false;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    controlFd_ = fd;
    controlBuffer_.clear();
    return true;
  }

  void CloseControl() {
    if (controlFd_ >= 0) close(controlFd_);
    controlFd_ = -1;
    controlBuffer_.clear();
  }


  pid_t pid_ = -1;
  int exitStatus_ = -1;
  std::string error_;
  std::vector<int> tcpPorts_;
  int controlPort_ = -1;
  int controlFd_ = -1;
  std::string controlBuffer_;
};

}  // namespace kdw::test
