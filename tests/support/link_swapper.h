#pragma once
// Another user in a shared folder who keeps swapping, under a name the
// program is about to open, a plain file of his own with a link of his own
// to `target` (rename with exchange, so the name is never missing), as fast
// as he can until the object dies. The program's checks see one, its open
// may meet the other. Needs root (the other user is uid 65534); the folder
// must let that user make files (mode 1777).
//
//   kdw::test::LinkSwapper swapper(folder + "/log.txt", victim);
//   ASSERT_TRUE(swapper.ready()) << swapper.error();
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace kdw::test {

// Whether the system itself refuses another user's link in a shared folder
// (fs.protected_symlinks on): a test of such a link then shows nothing of
// the program, which must be tested through a link the system would follow.
inline bool SystemGuardsLinks() {
  std::ifstream in("/proc/sys/fs/protected_symlinks");
  int on = 0;
  return bool(in >> on) && on != 0;
}

class LinkSwapper {
 public:
  LinkSwapper(const std::string& name, const std::string& target, const std::string& plainContent = "plain\r\n") {
    const std::string link = name + ".swap";
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
      error_ = "fork failed";
      return;
    }
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(65534, 65534, 65534) != 0)
        ::_exit(126);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd < 0 || ::fchmod(fd, 0666) != 0 ||
          ::write(fd, plainContent.data(), plainContent.size()) != ssize_t(plainContent.size()))
        ::_exit(125);
      ::close(fd);
      if (::symlink(target.c_str(), link.c_str()) != 0) ::_exit(124);
      for (;;) ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE);
    }
    // Ready once both are there.
    struct stat st;
    for (int i = 0; i < 1000; ++i) {
      if (::lstat(link.c_str(), &st) == 0) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = "the other user could not start: " + std::to_string(WEXITSTATUS(status));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error_ = "the other user did not start in time";
  }
  ~LinkSwapper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LinkSwapper(const LinkSwapper&) = delete;
  LinkSwapper& operator=(const LinkSwapper&) = delete;

  bool ready() const { return pid_ > 0 && error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace kdw::test
