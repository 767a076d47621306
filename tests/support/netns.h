#pragma once
// Runs a piece of a test in a child process inside a network namespace of
// its own, where only the loopback interface exists (up, with multicast
// routed to it). Multicast and broadcast sent there cannot leave the
// machine. Needs root (or CAP_SYS_ADMIN); callers skip when Created is false.
//
//   auto r = kdw::test::RunInLoopbackNamespace([] { ...; return text; });
//   if (!r.created) GTEST_SKIP() << r.error;
//   ASSERT_TRUE(r.finished) << r.error;   // r.output is what the body returned
//
// The body runs after fork: it must not use gtest assertions (report through
// the returned text instead) and should start what it needs itself (a
// DevSim started in the body lives in the namespace too).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace kdw::test {

struct NamespaceRun {
  bool created = false;   // the namespace could be made
  bool finished = false;  // the body ran to its end in time
  std::string output;     // the body's result
  std::string error;
};

inline NamespaceRun RunInLoopbackNamespace(const std::function<std::string()>& body,
                                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  NamespaceRun run;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    run.error = "pipe failed";
    return run;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    run.error = "fork failed";
    return run;
  }
  if (pid == 0) {
    close(pipeFds[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(5);
    if (unshare(CLONE_NEWNET) != 0) _exit(3);
    if (std::system("ip link set lo up && ip link set lo multicast on && "
                    "ip route add 224.0.0.0/4 dev lo") != 0)
      _exit(4);
    std::string out = body();
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = write(pipeFds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(6);
      done += static_cast<size_t>(n);
    }
    close(pipeFds[1]);
    _exit(0);
  }
  close(pipeFds[1]);
  auto until = std::chrono::steady_clock::now() + limit;
  bool eof = false;
  while (!eof && std::chrono::steady_clock::now() < until) {
    pollfd p{pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0)
      eof = true;
    else
      run.output.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  if (!eof) kill(pid, SIGKILL);
  int status = 0;
  for (int i = 0; i < 500; ++i) {  // bounded: 5 s
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) {
      status = -1;
      break;
    }
    if (i == 499) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(status)) {
    run.created = true;
    run.error = eof ? "the namespace child died" : "the namespace child took too long";
    return run;
  }
  switch (WEXITSTATUS(status)) {
    case 0:
      run.created = true;
      run.finished = true;
      break;
    case 3:
      run.error = "no network namespace (needs root)";
      break;
    case 4:
      run.error = "cannot set up loopback in the namespace (is iproute2 installed?)";
      break;
    default:
      run.created = true;
      run.error = "the namespace child failed";
  }
  return run;
}

}  // namespace kdw::test
