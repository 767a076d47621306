#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/regular_file.h"

namespace kdw {

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, State::Unlocked)),
      folder_(std::move(other.folder_)),
      why_(std::move(other.why_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, State::Unlocked);
    folder_ = std::move(other.folder_);
    why_ = std::move(other.why_);
  }
  return *this;
}

void FolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  state_ = State::Unlocked;
}

FolderLock::State FolderLock::Take(const std::string& folder) {
  Release();
  folder_ = folder;
  why_.clear();
  const std::string path = folder + "/" + kFolderLockName;
  auto fail = [&](const std::string& why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    why_ = path + ": " + why;
    return state_ = State::Failed;
  };
  // Someone may remove or replace the lock file between its open and its
  // lock: the lock counts only on the file that has the name afterwards.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Opened for reading only: a lock file another user made is taken too.
    // Never through a link, and never waiting on a FIFO put under the name.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd_ >= 0) {
      // Whoever shares the folder must be able to open it to take it.
      (void)::fchmod(fd_, 0644);
    } else if (errno == EEXIST) {
      fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fd_ < 0) {
        if (errno == ENOENT) continue;  // removed meanwhile
        return fail(errno == ELOOP ? "a link, not the program's lock file" : std::strerror(errno));
      }
    } else if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT || errno == ENOTDIR) {
      return state_ = State::NotWritable;
    } else {
      return fail(std::strerror(errno));
    }
    struct stat opened;
    if (::fstat(fd_, &opened) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(opened.st_mode)) return fail(std::string("not a regular file but ") + FileKindText(opened.st_mode));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        ::close(fd_);
        fd_ = -1;
        return state_ = State::InUse;
      }
      return fail(std::strerror(errno));
    }
    struct stat named;
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      return state_ = State::Held;
    ::close(fd_);
    fd_ = -1;
  }
  return fail("it keeps being replaced");
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kdw
