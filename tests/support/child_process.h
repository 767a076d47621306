#pragma once
// A helper program that a test starts and stops (the device simulator, the
// FTP server): its standard output comes back on a pipe and is read line by
// line until it prints "READY"; it dies with the thread that started it.
//
//   kdw::test::ReadyChild child = kdw::test::StartUntilReady(args, false, std::chrono::seconds(10));
//   if (!child.ready) ...;                 // child.error says why
//   for (const std::string& line : child.lines) ...;   // what it printed before READY
//   int status = kdw::test::StopChild(child.pid);
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kdw::test {

struct ReadyChild {
  pid_t pid = -1;                   // -1 when it could not be started
  bool ready = false;               // it printed "READY" in time
  std::vector<std::string> lines;   // its lines before "READY"
  std::string error;                // why it is not running, when it is not
};

// Starts args[0] (looked up on PATH when searchPath) and reads its output until
// a line "READY", its end or the limit. A child that never became ready is
// still running (pid set): the caller stops it.
inline ReadyChild StartUntilReady(std::vector<std::string> args, bool searchPath,
                                  std::chrono::seconds limit) {
  ReadyChild child;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    child.error = "pipe failed";
    return child;
  }
  const pid_t parent = getpid();
  child.pid = fork();
  if (child.pid < 0) {
    child.error = "fork failed";
    close(out[0]);
    close(out[1]);
    return child;
  }
  if (child.pid == 0) {
    // Only async-signal-safe calls from here to exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(out[1], STDOUT_FILENO);
    if (searchPath)
      execvp(argv[0], argv.data());
    else
      execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!child.ready && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the child ended
    text.append(buffer, static_cast<size_t>(n));
    size_t eol;
    while (!child.ready && (eol = text.find('\n')) != std::string::npos) {
      std::string line = text.substr(0, eol);
      text.erase(0, eol + 1);
      if (line == "READY")
        child.ready = true;
      else
        child.lines.push_back(std::move(line));
    }
  }
  close(out[0]);  // nothing is read after READY
  if (!child.ready) child.error = "no READY from " + args[0];
  return child;
}

// Waits up to `limit` for the child to end; true when it was reaped (status
// stored when given).
inline bool WaitChildExit(pid_t pid, std::chrono::milliseconds limit, int* status = nullptr) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int s = 0;
    const pid_t r = waitpid(pid, &s, WNOHANG);
    if (r == pid || r < 0) {
      if (status) *status = r == pid ? s : -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// SIGTERM, then SIGKILL after 5 s; the exit status as waitpid reports it, -1
// when unknown.
inline int StopChild(pid_t pid) {
  if (pid <= 0) return -1;
  int status = -1;
  kill(pid, SIGTERM);
  if (!WaitChildExit(pid, std::chrono::seconds(5), &status)) {
    kill(pid, SIGKILL);
    WaitChildExit(pid, std::chrono::seconds(5), &status);
  }
  return status;
}

}  // namespace kdw::test
