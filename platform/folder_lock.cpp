#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/link_rule.h"
#include "platform/regular_file.h"
#include "platform/synced_folder.h"

namespace kdw {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept
    : itselfFd_(std::exchange(other.itselfFd_, -1)),
      fileFd_(std::exchange(other.fileFd_, -1)),
      state_(std::exchange(other.state_, State::Unlocked)),
      folder_(std::move(other.folder_)),
      why_(std::move(other.why_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    itselfFd_ = std::exchange(other.itselfFd_, -1);
    fileFd_ = std::exchange(other.fileFd_, -1);
    state_ = std::exchange(other.state_, State::Unlocked);
    folder_ = std::move(other.folder_);
    why_ = std::move(other.why_);
  }
  return *this;
}

void FolderLock::Release() {
  CloseFd(itselfFd_);
  CloseFd(fileFd_);
  state_ = State::Unlocked;
}

// The lock file `path`, the name `name` in the folder `folder` holds open:
// Held, InUse, Failed (why_ set), or NothingToShare when the folder takes
// no file of this copy.
FolderLock::State FolderLock::TakeLockFile(int folder, const std::string& name, const std::string& path) {
  auto fail = [&](const std::string& why) {
    CloseFd(fileFd_);
    why_ = path + ": " + why;
    return State::Failed;
  };
  // Someone may remove or replace the lock file between its open and its
  // lock: the lock counts only on the file that has the name afterwards.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Opened for reading only: a lock file another user made is taken too.
    // Never through a link, and never waiting on a FIFO put under the name.
    // Made as every file of the program, 0666 less the umask: the next
    // operator of a folder shared by a group takes it as this one does.
    fileFd_ = ::openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fileFd_ < 0 && errno == EEXIST) {
      fileFd_ = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fileFd_ < 0) {
        if (errno == ENOENT) continue;  // removed meanwhile
        return fail(errno == ELOOP ? "a link, not the program's lock file" : std::strerror(errno));
      }
    } else if (fileFd_ < 0) {
      if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT || errno == ENOTDIR)
        return State::NothingToShare;
      return fail(std::strerror(errno));
    }
    struct stat opened;
    if (::fstat(fileFd_, &opened) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(opened.st_mode)) return fail(std::string("not a regular file but ") + FileKindText(opened.st_mode));
    if (::flock(fileFd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        CloseFd(fileFd_);
        return State::InUse;
      }
      return fail(std::strerror(errno));
    }
    struct stat named;
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
      return State::Held;
    CloseFd(fileFd_);
  }
  return fail("it keeps being replaced");
}

FolderLock::State FolderLock::Take(const std::string& path, Kind kind) {
  Release();
  folder_ = path;
  why_.clear();
  const bool file = kind == Kind::File;
  // The place as this copy's saves and appends reach it: under the link
  // rule (platform/link_rule.h). A link another user planted in a shared
  // folder leads to no place of this copy: nothing is locked (or made)
  // there, as nothing is written there.
  std::string refusal;
  int place = -1;  // the folder, held open (an O_PATH descriptor)
  int error = 0;
  if (file) {
    // The file itself, opened for reading only: a file this copy may read
    // but not change is locked as well as one it may change.
    itselfFd_ = OpenUnderLinkRule(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, &refusal);
  } else {
    place = OpenFolderUnderLinkRule(path, &refusal);
    // The folder itself, opened for reading only, for the same reason.
    itselfFd_ = place < 0 ? -1 : ::openat(place, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  struct PlaceFd {
    int& fd;
    ~PlaceFd() { CloseFd(fd); }
  } closePlace{place};
  if (itselfFd_ < 0) {
    error = errno;
    if (!refusal.empty() || error == ENOENT || error == ENOTDIR) return state_ = State::NothingToShare;
  } else {
    struct stat st;
    if (::fstat(itselfFd_, &st) != 0) {
      error = errno;
      CloseFd(itselfFd_);
    } else if (file && !S_ISREG(st.st_mode)) {
      // No list this copy reads or writes: saving refuses it too.
      CloseFd(itselfFd_);
      return state_ = State::NothingToShare;
    } else if (::flock(itselfFd_, LOCK_EX | LOCK_NB) != 0) {
      error = errno;
      CloseFd(itselfFd_);
      if (error == EWOULDBLOCK) return state_ = State::InUse;
    }
  }
  if (kind == Kind::FolderWithLockFile && place >= 0) {
    switch (TakeLockFile(place, kFolderLockName, path + "/" + kFolderLockName)) {
      case State::InUse:
        Release();
        return state_ = State::InUse;
      case State::Failed:
        Release();
        return state_ = State::Failed;
      default: break;
    }
  }
  if (itselfFd_ >= 0 || fileFd_ >= 0) return state_ = State::Held;
  // Nothing could be locked: that matters only where this copy may write.
  const bool writable = place >= 0 ? ::faccessat(place, ".", W_OK, AT_EACCESS) == 0
                                   : ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  if (!writable) return state_ = State::NothingToShare;
  why_ = path + ": it cannot be locked (" + std::strerror(error) + ")";
  return state_ = State::Failed;
}

namespace {

// What `place` names as a lock of it reaches it (under the link rule);
// false when it reaches nothing.
bool StatPlace(const CopyLocks::Place& place, struct stat& st) {
  const int fd = place.kind == FolderLock::Kind::File ? OpenUnderLinkRule(place.path, O_PATH)
                                                       : OpenFolderUnderLinkRule(place.path);
  if (fd < 0) return false;
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  return known;
}

}  // namespace

std::vector<FolderLock::State> CopyLocks::Take(const std::vector<Place>& places, std::vector<std::string>* whys) {
  std::vector<FolderLock::State> states;
  std::vector<std::pair<dev_t, ino_t>> seen = held_;
  for (const Place& place : places) {
    struct stat st;
    const bool known = StatPlace(place, st);
    bool again = false;
    for (const auto& [dev, ino] : seen) again = again || (known && dev == st.st_dev && ino == st.st_ino);
    if (again) {
      states.push_back(FolderLock::State::Held);
      if (whys) whys->emplace_back();
      continue;
    }
    if (known) seen.emplace_back(st.st_dev, st.st_ino);
    FolderLock lock;
    states.push_back(lock.Take(place.path, place.kind));
    if (whys) whys->push_back(lock.Why());
    if (lock.state() == FolderLock::State::Held) {
      locks_.push_back(std::move(lock));
      if (known) held_.emplace_back(st.st_dev, st.st_ino);
    }
  }
  return states;
}

std::string LinkTargetPath(const std::string& link) {
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n <= 0 || size_t(n) >= target.size()) return {};
  target.resize(size_t(n));
  if (target[0] == '/') return target;
  const size_t slash = link.rfind('/');
  return (slash == std::string::npos ? std::string() : link.substr(0, slash + 1)) + target;
}

bool MakeFolder(const std::string& path) {
  std::string at = path;
  // A link to a link: followed a few steps, as the system follows them.
  for (int step = 0; step < 8; ++step) {
    const int error = MakeSyncedFolder(at);
    if (error == 0) return true;
    errno = error;
    if (error != EEXIST) return false;
    // Something is there: a folder, or a link to one that the link rule
    // lets this copy follow. Another user's link planted in a shared folder
    // is no folder of this copy's, live or not.
    std::string refusal;
    const int fd = OpenFolderUnderLinkRule(at, &refusal);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (!refusal.empty() || errno != ENOENT) return false;
    // A link that leads nowhere: the folder it names.
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      errno = ENOENT;
      return false;
    }
    at = LinkTargetPath(at);
    if (at.empty()) return false;
  }
  errno = ELOOP;
  return false;
}

namespace {

struct HeldPlaces {
  std::mutex mutex;
  bool holding = false;
  CopyLocks locks;
};

HeldPlaces& Held() {
  static HeldPlaces places;
  return places;
}

}  // namespace

void HoldForThisCopy(CopyLocks locks) {
  HeldPlaces& held = Held();
  std::lock_guard<std::mutex> guard(held.mutex);
  held.locks = std::move(locks);
  held.holding = true;
}

void LetGoOfHeldPlaces() {
  HeldPlaces& held = Held();
  std::lock_guard<std::mutex> guard(held.mutex);
  held.locks.Release();
  held.holding = false;
}

std::string ClaimFolder(const std::string& path) {
  HeldPlaces& held = Held();
  std::lock_guard<std::mutex> guard(held.mutex);
  if (!held.holding) return {};
  const std::vector<FolderLock::State> states = held.locks.Take({{path, FolderLock::Kind::Folder}});
  if (states.front() != FolderLock::State::InUse) return {};
  return "another copy of this program writes into this folder";
}

std::string MakeAndClaimFolder(const std::string& path) {
  // Looked at first: a folder that is there (the usual case, a traffic log
  // line after another) is not made again.
  std::string refusal;
  int fd = OpenFolderUnderLinkRule(path, &refusal);
  if (fd < 0 && refusal.empty() && errno == ENOENT) {
    const int error = MakeSyncedFolder(path, &refusal);
    if (error != 0 && error != EEXIST) return refusal.empty() ? std::string(std::strerror(error)) : refusal;
    fd = OpenFolderUnderLinkRule(path, &refusal);
  }
  if (fd < 0) return !refusal.empty() ? refusal : errno == ENOTDIR ? "not a folder" : std::strerror(errno);
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  {
    HeldPlaces& held = Held();
    std::lock_guard<std::mutex> guard(held.mutex);
    if (!held.holding || (known && held.locks.Holds(st.st_dev, st.st_ino))) return {};
  }
  return ClaimFolder(path);
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kdw
