// devsim command line:
//   devsim [--tcp PORT]... [--rtu DEVICE [--baud N]] [--control PORT]
//          [--bind ADDRESS] [--finder] [--finder-port PORT]
//          [--finder-address ADDRESS] --unit ID:MODEL[:feeders=N]...
// PORT 0 picks a free port. Before "READY" devsim prints one line per link:
// "TCP <port>", "RTU <device>", "CONTROL <port>", "FINDER <port>".
// --finder answers the device finder's multicast query (UDP port 5050 unless
// --finder-port says otherwise); run it only inside a network namespace of
// its own. SIGTERM or SIGINT ends devsim.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "tools/devsim/devsim.h"
#include "tools/devsim/links.h"

namespace devsim {
std::atomic<bool> g_stop{false};
Unit* g_units[256] = {};
}  // namespace devsim

using namespace devsim;

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: devsim [--tcp PORT]... [--rtu DEVICE [--baud N]] [--control PORT]\n"
               "              [--bind ADDRESS] [--finder] [--finder-port PORT]\n"
               "              [--finder-address ADDRESS] --unit ID:MODEL[:feeders=N]...\n"
               "MODEL is 8600, 8620, 7460, 7472 or 7240; PORT 0 picks a free port.\n");
}

bool ParsePort(const char* text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 65535) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseUnit(const std::string& text, std::unique_ptr<Unit>& out) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  char* end = nullptr;
  long id = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + colon || id < 1 || id > 255) return false;
  std::string rest = text.substr(colon + 1);
  std::string modelText = rest, option;
  size_t colon2 = rest.find(':');
  if (colon2 != std::string::npos) {
    modelText = rest.substr(0, colon2);
    option = rest.substr(colon2 + 1);
  }
  Model model;
  if (!ParseModel(modelText, model)) return false;
  int feeders = MaxFeeders(model);
  if (!option.empty()) {
    if (option.rfind("feeders=", 0) != 0 || MaxFeeders(model) == 0) return false;
    long n = std::strtol(option.c_str() + 8, &end, 10);
    if (*end != '\0' || n < 0 || n > 65535) return false;
    feeders = static_cast<int>(n);  // out-of-range counts are allowed on purpose
  }
  out = std::make_unique<Unit>(static_cast<int>(id), model, feeders);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::unique_ptr<Unit>> units;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    int port = 0;
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    }
    if (arg == "--finder") {
      if (options.finderPort < 0) options.finderPort = 5050;
      continue;
    }
    if (value == nullptr) {
      Usage();
      return 2;
    }
    ++i;
    if (arg == "--tcp" && ParsePort(value, port)) {
      options.tcpPorts.push_back(port);
    } else if (arg == "--control" && ParsePort(value, port)) {
      options.controlPort = port;
    } else if (arg == "--rtu") {
      options.rtuPath = value;
    } else if (arg == "--baud") {
      options.baud = std::atoi(value);
    } else if (arg == "--finder-port" && ParsePort(value, port)) {
      options.finderPort = port;
    } else if (arg == "--finder-address") {
      options.finderAddress = value;
    } else if (arg == "--bind") {
      options.bindAddress = value;
    } else if (arg == "--unit") {
      std::unique_ptr<Unit> unit;
      if (!ParseUnit(value, unit)) {
        std::fprintf(stderr, "devsim: bad unit '%s'\n", value);
        return 2;
      }
      if (g_units[unit->id] != nullptr) {
        std::fprintf(stderr, "devsim: unit %d given twice\n", unit->id);
        return 2;
      }
      g_units[unit->id] = unit.get();
      units.push_back(std::move(unit));
    } else {
      std::fprintf(stderr, "devsim: bad argument %s %s\n", arg.c_str(), value);
      Usage();
      return 2;
    }
  }
  if (units.empty() || (options.tcpPorts.empty() && options.rtuPath.empty())) {
    Usage();
    return 2;
  }

  // Signals are taken by the main loop only.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int rc = 0;
  {
    Links links(options);
    if (!links.Start()) {
      rc = 1;
    } else {
      for (int port : links.TcpPorts()) std::printf("TCP %d\n", port);
      if (!options.rtuPath.empty()) std::printf("RTU %s\n", options.rtuPath.c_str());
      if (links.ControlPort() >= 0) std::printf("CONTROL %d\n", links.ControlPort());
      if (links.FinderPort() >= 0) std::printf("FINDER %d\n", links.FinderPort());
      std::printf("READY\n");
      std::fflush(stdout);

      // The main loop moves the values every 200 ms until a signal comes.
      while (!g_stop.load()) {
        timespec wait{0, 200 * 1000 * 1000};
        int sig = sigtimedwait(&signals, nullptr, &wait);
        if (sig == SIGTERM || sig == SIGINT) break;
        if (g_frozen.load()) continue;
        for (auto& unit : units) {
          std::lock_guard<std::mutex> lock(unit->mutex);
          unit->Step();
        }
      }
    }
    g_stop = true;
    links.Stop();
  }
  for (auto& unit : units) g_units[unit->id] = nullptr;
  return rc;
}
