#pragma once
// The links devsim serves: TCP ports (each with any number of clients), one
// RTU serial device, and the loopback control channel.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/devsim/devsim.h"

namespace devsim {

constexpr int kControlPollMs = 50;
constexpr int kPollMs = 50;

class Links {
 public:
  explicit Links(const Options& options);
  ~Links();

  // Opens every listener; false (with a message on stderr) when one fails.
  bool Start();
  // Ports in use (port 0 on the command line becomes the chosen port).
  std::vector<int> TcpPorts() const;
  int ControlPort() const { return controlPort_; }
  int FinderPort() const { return finderFd_ >= 0 ? options_.finderPort : -1; }
  // Stops every thread and closes every link.
  void Stop();

  // Control actions.
  void CloseClients();
  bool SetTcpEnabled(bool enabled);  // waits (bounded) until done

 private:
  struct Port {
    int port = 0;
    std::atomic<int> listenFd{-1};
    std::atomic<bool> listening{false};
    std::thread thread;
  };

  void AcceptLoop(Port* port);
  void ClientLoop(int fd);
  void RtuLoop();
  void ControlLoop();
  void FinderLoop();
  void ControlClient(int fd);
  std::string Execute(const std::string& line);

  Options options_;
  std::vector<std::unique_ptr<Port>> ports_;
  std::atomic<bool> tcpEnabled_{true};
  std::atomic<bool> stopping_{false};

  std::mutex clientsMutex_;
  std::condition_variable clientsDone_;
  std::set<int> clientFds_;  // open client sockets (TCP and control)
  int activeThreads_ = 0;    // detached client threads still running

  int rtuFd_ = -1;
  modbus_t* rtuBase_ = nullptr;
  std::thread rtuThread_;

  int finderFd_ = -1;
  std::thread finderThread_;

  int controlFd_ = -1;
  int controlPort_ = -1;
  std::thread controlThread_;
};

// Opens a listening TCP socket on address:port (port 0: any free port);
// returns the socket or -1 and stores the bound port in boundPort.
int OpenListener(const std::string& address, int port, int& boundPort);
// Opens the UDP socket of the device finder: bound to port on every
// interface and joined to the finder's multicast group; -1 on failure.
int OpenFinderSocket(int port);

}  // namespace devsim
