#pragma once
// A pair of connected pseudo-terminals made by socat, for RTU tests:
//
//   kdw::test::PtyPair pty;
//   ASSERT_TRUE(pty.Ok()) << pty.Error();
//   // devsim on pty.A(), the code under test opens pty.B()
//
// Both ends are raw with echo off. socat is stopped and the links removed in
// the destructor. Header-only.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kdw::test {

class PtyPair {
 public:
  PtyPair() { Start(); }
  ~PtyPair() { Stop(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return pid_ > 0 && error_.empty(); }
  const std::string& Error() const { return error_; }
  // Paths of the two ends (symbolic links to /dev/pts/N).
  const std::string& A() const { return a_; }
  const std::string& B() const { return b_; }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!WaitExit(std::chrono::seconds(3))) {
        kill(pid_, SIGKILL);
        WaitExit(std::chrono::seconds(3));
      }
      pid_ = -1;
    }
    if (!dir_.empty()) {
      unlink(a_.c_str());
      unlink(b_.c_str());
      unlink((dir_ + "/socat.log").c_str());
      rmdir(dir_.c_str());
      dir_.clear();
    }
  }

 private:
  void Start() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kdw-pty-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
      error_ = "mkdtemp failed";
      return;
    }
    dir_ = buffer.data();
    a_ = dir_ + "/a";
    b_ = dir_ + "/b";
    std::string log = dir_ + "/socat.log";
    std::string endA = "pty,raw,echo=0,link=" + a_;
    std::string endB = "pty,raw,echo=0,link=" + b_;
    std::vector<std::string> args = {"socat", "-d", "-d", endA, endB};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
      error_ = "fork failed";
      return;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, STDERR_FILENO);
        dup2(fd, STDOUT_FILENO);
      }
      execvp("socat", argv.data());
      _exit(127);
    }
    // Wait (bounded) until both links exist.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    struct stat st;
    while (std::chrono::steady_clock::now() < until) {
      if (stat(a_.c_str(), &st) == 0 && stat(b_.c_str(), &st) == 0) return;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = "socat ended at once (is it installed?)";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error_ = "socat did not create both links";
  }

  bool WaitExit(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || r < 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  pid_t pid_ = -1;
  std::string error_;
  std::string dir_, a_, b_;
};

}  // namespace kdw::test
