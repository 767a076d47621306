#pragma once
// Runs one test of the running test program again, in a child process inside
// a mount namespace of its own, where the test may mount what it needs (a
// folder made read-only by a read-only bind mount, which binds root too,
// while a folder or file inside it stays writable). Nothing mounted there is
// seen outside, and it all goes with the child. Needs root (or
// CAP_SYS_ADMIN); the caller skips when `created` is false.
//
//   // The outer test:
//   const auto run = kdw::test::RunTestInMountNamespace("Suite.DISABLED_Inside");
//   if (!run.created) GTEST_SKIP() << run.error;
//   EXPECT_TRUE(run.passed) << run.output;
//   // The inner test, disabled so that it runs only when asked for:
//   TEST(Suite, DISABLED_Inside) {
//     if (!kdw::test::InMountNamespace()) GTEST_SKIP();
//     kdw::test::ReadOnlyBind readOnly(folder, {folder + "/Trend"});
//     ASSERT_EQ(readOnly.Error(), "");
//     ...
//   }
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace kdw::test {

inline constexpr const char* kMountNamespaceVariable = "KDW_TEST_IN_MOUNT_NAMESPACE";

struct MountNamespaceRun {
  bool created = false;  // the namespace could be made and the test started there
  bool passed = false;   // the test ran to its end there and passed
  std::string output;    // what the test printed
  std::string error;
};

// Whether this process is the child that RunTestInMountNamespace started.
inline bool InMountNamespace() {
  const char* value = std::getenv(kMountNamespaceVariable);
  return value && std::string(value) == "1";
}

inline MountNamespaceRun RunTestInMountNamespace(const std::string& test,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(120)) {
  MountNamespaceRun run;
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {std::string(kMountNamespaceVariable) + "=1"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, kMountNamespaceVariable, std::strlen(kMountNamespaceVariable)) != 0) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    run.error = "pipe failed";
    return run;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    run.error = "fork failed";
    return run;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(3);
    // Nothing mounted inside reaches the namespace the child came from.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(3);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  const auto until = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0)
      ended = true;
    else
      run.output.append(buffer, size_t(n));
  }
  ::close(out[0]);
  if (!ended) ::kill(pid, SIGKILL);
  int status = -1;
  if (!WaitChildExit(pid, std::chrono::seconds(10), &status)) {
    ::kill(pid, SIGKILL);
    WaitChildExit(pid, std::chrono::seconds(10), &status);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    run.error = "no mount namespace of its own (needs root)";
    return run;
  }
  run.created = true;
  if (!ended) run.error = "the test in the mount namespace took too long";
  run.passed = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               run.output.find("[  PASSED  ] 1 test") != std::string::npos;
  return run;
}

// In the mount namespace, for the life of the object: `folder` becomes
// read-only (to root too) while each of `writable` inside it (a folder or a
// file) stays as it was. Error() is empty when that worked, else says why.
// Keep it after the temporary folder it works in, so that the folder is
// itself again before it is removed.
class ReadOnlyBind {
 public:
  ReadOnlyBind(const std::string& folder, const std::vector<std::string>& writable) {
    auto failed = [this](const std::string& what) { error_ = what + ": " + std::strerror(errno); };
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      failed("bind " + folder);
      return;
    }
    mounted_.push_back(folder);
    for (const std::string& inside : writable) {
      if (::mount(inside.c_str(), inside.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        failed("bind " + inside);
        return;
      }
      mounted_.push_back(inside);
    }
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      failed("read-only " + folder);
  }
  ~ReadOnlyBind() {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  }
  ReadOnlyBind(const ReadOnlyBind&) = delete;
  ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;
  const std::string& Error() const { return error_; }

 private:
  std::vector<std::string> mounted_;
  std::string error_;
};

}  // namespace kdw::test
