#pragma once
// Runs a piece of work in a forked child under a time limit, so that a test
// of something that may hang or eat memory (a reader handed a FIFO or a link
// to /dev/zero) fails instead of hanging the test run:
//
//   kdw::test::ChildRun run = kdw::test::RunInChild([] { return Work(); }, std::chrono::seconds(5));
//   EXPECT_TRUE(run.finished);        // false: it was still running at the limit and was killed
//   EXPECT_EQ(run.output, "...");     // what the work returned
//   EXPECT_LT(run.peakGrowthKb, ...); // how far its peak resident memory grew during the work
//
// Call it while the test process runs no other threads of its own (the child
// carries on with only the calling thread).
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace kdw::test {

struct ChildRun {
  bool finished = false;   // the work returned within the limit
  std::string output;      // what it returned
  long peakGrowthKb = 0;   // growth of the peak resident set during the work
  double seconds = 0;      // how long the work ran (until the limit, when it did not finish)
};

inline ChildRun RunInChild(const std::function<std::string()>& work, std::chrono::milliseconds limit) {
  ChildRun run;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return run;
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::close(pipeFds[0]);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    std::string out = work();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    out = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + out;
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(pipeFds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string got;
  bool ended = false;
  for (;;) {
    const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start);
    if (left.count() <= 0) break;
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) {
      ended = true;
      break;
    }
    got.append(buffer, size_t(n));
  }
  ::close(pipeFds[0]);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const size_t cut = got.find('\n');
  run.finished = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && cut != std::string::npos;
  if (cut != std::string::npos) {
    run.peakGrowthKb = std::atol(got.substr(0, cut).c_str());
    run.output = got.substr(cut + 1);
  }
  return run;
}

}  // namespace kdw::test
