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
// again. The server is stopped (SIGTERM, then SIGKILL) and reaped in the
// destructor; it is also killed when the thread that started it ends.
// The interpreter is $KDW_PYTHON, else /usr/bin/python3 (Debian's, which has
// the package), else python3 from PATH.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kdw::test {

class FtpServer {
 public:
  enum class Mode { Normal, RefuseStor, Mute, Stall };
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
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitExit(std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      WaitExit(std::chrono::seconds(5));
    }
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
                                                                : "stall"};
    for (const auto& [name, password] : users) {
      args.push_back("--user");
      args.push_back(name + ":" + password);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      error_ = "pipe failed";
      return;
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
      error_ = "fork failed";
      close(out[0]);
      close(out[1]);
      return;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out[1], STDOUT_FILENO);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    // "PORT n" then "READY" (bounded: 15 s, python starts slowly on a busy machine).
    std::string text;
    bool ready = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!ready && std::chrono::steady_clock::now() < until) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;  // the server ended
      text.append(buffer, size_t(n));
      size_t eol;
      while ((eol = text.find('\n')) != std::string::npos) {
        const std::string line = text.substr(0, eol);
        text.erase(0, eol + 1);
        if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
        if (line == "READY") ready = true;
      }
    }
    close(out[0]);
    if (!ready || port_ <= 0) {
      error_ = "the FTP server did not start (" + args[0] + " " + ScriptPath() +
               "; is python3-pyftpdlib installed?)";
      Stop();
    }
  }

  bool WaitExit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || r < 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace kdw::test
