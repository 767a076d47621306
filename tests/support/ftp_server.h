#pragma once
// Starts a real FTP server (tests/support/ftp_server.py on Debian's
// python3-pyftpdlib) on 127.0.0.1 for one test and stops it again.
//
//   kdw::test::TempDir root;
//   kdw::test::FtpServer ftp(root.path().string(), {{"qump", "qump"}});
//   ASSERT_TRUE(ftp.Ok()) << ftp.Error();
//   ... upload to 127.0.0.1:ftp.Port() ...
//
// Modes (FtpServer::Mode): Normal stores what it is sent; RefuseStor refuses
// every STOR; Mute takes a whole file but never confirms it; Stall stops reading a stored file after 64 KiB and never answers
// again; Slow reads a stored file at 4 KiB a second; StorSilent creates the
// file on STOR and never answers it; StorLate creates it and answers 6 s late. The server is stopped (SIGTERM, then SIGKILL) and reaped in the
// destructor; it is also killed when the thread that started it ends.
// The interpreter is $KDW_PYTHON, else /usr/bin/python3 (Debian's, which has
// the package), else python3 from PATH.
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace kdw::test {

class FtpServer {
 public:
  enum class Mode { Normal, RefuseStor, Mute, Stall, Slow, StorSilent, StorLate };
  using Users = std::vector<std::pair<std::string, std::string>>;  // name, password

  FtpServer(const std::string& root, const Users& users, Mode mode = Mode::Normal) {
    Start(root, users, mode);
  }
  ~FtpServer() { Stop(); }
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  bool Ok() const { return pid_ > 0 && port_ > 0 && error_.empty(); }
  const std::string& Error() const { return error_; }
  int Port() const { return port_; }

  void Stop() {
    StopChild(pid_);
    pid_ = -1;
  }

  static std::string ScriptPath() {
#ifdef KDW_SOURCE_DIR
    return std::string(KDW_SOURCE_DIR) + "/tests/support/ftp_server.py";
#else
    return "tests/support/ftp_server.py";
#endif
  }

 private:
  static std::string Python() {
    const char* env = std::getenv("KDW_PYTHON");
    if (env != nullptr && *env != '\0') return env;
    if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    return "python3";
  }

  void Start(const std::string& root, const Users& users, Mode mode) {
    std::vector<std::string> args = {Python(), ScriptPath(), root, "--mode",
                                     mode == Mode::Normal       ? "normal"
                                     : mode == Mode::RefuseStor ? "refuse-stor"
                                     : mode == Mode::Mute       ? "mute"
                                     : mode == Mode::Stall      ? "stall"
                                     : mode == Mode::Slow       ? "slow"
                                     : mode == Mode::StorSilent ? "stor-silent"
                                                                : "stor-late"};
    for (const auto& [name, password] : users) {
      args.push_back("--user");
      args.push_back(name + ":" + password);
    }
    // "PORT n" then "READY" (bounded: 15 s, python starts slowly on a busy machine).
    const ReadyChild child = StartUntilReady(args, true, std::chrono::seconds(15));
    pid_ = child.pid;
    const bool ready = child.ready;
    for (const std::string& line : child.lines)
      if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    if (!ready || port_ <= 0) {
      error_ = "the FTP server did not start (" + args[0] + " " + ScriptPath() +
               "; is python3-pyftpdlib installed?)";
      Stop();
    }
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace kdw::test
