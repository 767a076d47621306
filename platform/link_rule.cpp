#include "platform/link_rule.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace kdw {

namespace {

// Links followed, at most this many on one way (as the system allows).
constexpr int kMaxLinks = 40;

std::string UserText(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  std::string text = "user " + std::to_string(uid);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    text += " (" + std::string(found->pw_name) + ")";
  return text;
}

void PushFront(std::deque<std::string>& parts, const std::string& path) {
  std::vector<std::string> split;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) split.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  parts.insert(parts.begin(), split.begin(), split.end());
}

}  // namespace

std::string LinkRefusal(const std::string& link, const struct stat& linkStat, const std::string& folder) {
  if (!S_ISLNK(linkStat.st_mode) || linkStat.st_uid == ::geteuid()) return std::string();
  struct stat dir;
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return std::string();
  return LinkRefusal(link, linkStat, dir, folder);
}

std::string LinkRefusal(const std::string& link, const struct stat& linkStat, const struct stat& dir,
                        const std::string& folder) {
  if (!S_ISLNK(linkStat.st_mode)) return std::string();
  const uid_t follower = ::geteuid();
  if (linkStat.st_uid == follower) return std::string();
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return std::string();
  if (linkStat.st_uid == dir.st_uid) return std::string();
  const std::string where = folder.empty() ? std::string(".") : folder;
  return "the link " + link + " is not followed: it belongs to " + UserText(linkStat.st_uid) +
         ", and in the shared folder " + where +
         " (anyone may write there, the sticky bit set) only a link of your own or of the folder's owner is "
         "followed";
}

std::string RefusedLinkOnPath(const std::string& path) {
  std::deque<std::string> rest;
  PushFront(rest, path);
  // The way so far, every link on it replaced by what it names: a folder.
  std::string done = !path.empty() && path.front() == '/' ? "/" : "";
  int links = 0;
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    if (part == ".") continue;
    const std::string next = done.empty() ? part : done.back() == '/' ? done + part : done + "/" + part;
    struct stat st;
    if (part != ".." && ::lstat(next.c_str(), &st) != 0) return std::string();  // nothing beyond is reached
    if (part == ".." || !S_ISLNK(st.st_mode)) {
      done = next;
      continue;
    }
    if (++links > kMaxLinks) return std::string();
    if (std::string why = LinkRefusal(next, st, done); !why.empty()) return why;
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size()) return std::string();
    const std::string to(target.data(), size_t(n));
    if (to.front() == '/') done = "/";
    PushFront(rest, to);
  }
  return std::string();
}

namespace {

std::mutex g_hookLock;
std::atomic<bool> g_hookSet{false};
LinkRuleOpenHook g_hook;

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

RuledPath::~RuledPath() { CloseIfOpen(folder_); }

RuledPath::RuledPath(RuledPath&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      error_(other.error_),
      refusal_(std::move(other.refusal_)) {}

RuledPath& RuledPath::operator=(RuledPath&& other) noexcept {
  if (this != &other) {
    CloseIfOpen(folder_);
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
    error_ = other.error_;
    refusal_ = std::move(other.refusal_);
  }
  return *this;
}

RuledPath WalkUnderLinkRule(const std::string& path) { return link_rule_detail::Walk(path, false); }

RuledPath WalkToFolderUnderLinkRule(const std::string& path) { return link_rule_detail::Walk(path, true); }

// The walk to the last name of `path`, or (`toFolder`) to the folder `path`
// itself, every part of it a step and its name left empty.
RuledPath link_rule_detail::Walk(const std::string& path, bool toFolder) {
  RuledPath result;
  auto fail = [&](int error) {
    CloseIfOpen(result.folder_);
    result.error_ = error;
    return std::move(result);
  };
  if (path.empty()) return fail(ENOENT);
  std::deque<std::string> rest;
  PushFront(rest, path);
  const bool absolute = path.front() == '/';
  // The folder reached so far, held open, and its name as the caller knows
  // it (every link on the way replaced by what it names).
  int& dir = result.folder_;
  dir = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail(errno);
  std::string done = absolute ? "/" : "";
  int links = 0;
  // A path that ends in a folder ("x/", "x/.", "x/..") names no file in it.
  if (!toFolder && (rest.empty() || path.back() == '/')) return fail(EISDIR);
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    const bool last = !toFolder && rest.empty();
    if (part == "." || part == "..") {
      if (last) return fail(EISDIR);
      if (part == ".") continue;
    }
    const std::string next = done.empty() ? part : done.back() == '/' ? done + part : done + "/" + part;
    // The step itself, never through a link: what is looked at below is
    // what is held.
    const int step = ::openat(dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (step < 0) {
      const int error = errno;
      if (error == ENOENT && last) {
        result.name_ = part;  // not there (yet): the caller's open makes it
        return result;
      }
      return fail(error);
    }
    struct stat st;
    if (::fstat(step, &st) != 0) {
      const int error = errno;
      ::close(step);
      return fail(error);
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat folderStat;
      std::string why;
      if (++links > kMaxLinks) {
        ::close(step);
        return fail(ELOOP);
      }
      if (::fstat(dir, &folderStat) == 0) why = LinkRefusal(next, st, folderStat, done.empty() ? "." : done);
      if (!why.empty()) {
        ::close(step);
        result.refusal_ = std::move(why);
        return fail(EACCES);
      }
      std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
      const ssize_t n = ::readlinkat(step, "", target.data(), target.size());
      const int error = errno;
      ::close(step);
      if (n <= 0 || size_t(n) >= target.size()) return fail(n < 0 ? error : ELOOP);
      const std::string to(target.data(), size_t(n));
      if (to.front() == '/') {
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return fail(errno);
        ::close(dir);
        dir = root;
        done = "/";
      }
      // A link to a folder ("a -> b/") names no file when it comes last.
      if (last && to.back() == '/') return fail(EISDIR);
      PushFront(rest, to);
      continue;
    }
    if (last) {
      ::close(step);
      result.name_ = part;
      return result;
    }
    if (part == ".." || S_ISDIR(st.st_mode)) {
      ::close(dir);
      dir = step;
      done = next;
      continue;
    }
    ::close(step);
    return fail(ENOTDIR);
  }
  if (toFolder) return result;
  return fail(EISDIR);
}

namespace {

constexpr char kDescriptorFolders[] = "/proc/self/fd/";

}  // namespace

std::string PathThroughDescriptor(int folder, const std::string& name) {
  std::string path = kDescriptorFolders + std::to_string(folder);
  if (!name.empty()) path += "/" + name;
  return path;
}

bool NamesFileThroughDescriptor(const char* path) {
  constexpr size_t n = sizeof kDescriptorFolders - 1;
  if (std::strncmp(path, kDescriptorFolders, n) != 0) return false;
  const char* p = path + n;
  if (*p < '0' || *p > '9') return false;
  while (*p >= '0' && *p <= '9') ++p;
  return *p == '/';
}

std::string DescriptorPathsRefusal(int folder) {
  struct stat st;
  if (::stat(PathThroughDescriptor(folder).c_str(), &st) == 0) return std::string();
  const int error = errno;
  const std::string folders(kDescriptorFolders, sizeof kDescriptorFolders - 2);  // no last slash
  if (::access(folders.c_str(), F_OK) != 0)
    return "no /proc: the folder is reached through " + folders + ", and /proc is not mounted here";
  return "the folder is not reached through " + PathThroughDescriptor(folder) + ": " + std::strerror(error);
}

std::string WalkFailureText(const RuledPath& walked) {
  if (!walked.refusal().empty()) return walked.refusal();
  if (walked.error() == 0) return std::string();
  return std::strerror(walked.error());
}

void SetLinkRuleOpenHook(LinkRuleOpenHook hook) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_hook = std::move(hook);
  g_hookSet = bool(g_hook);
}

int OpenUnderLinkRule(const std::string& path, int flags, mode_t mode, std::string* refusal) {
  // Someone who keeps putting a link under the name and taking it away
  // again is looked at anew each time, a few times over.
  for (int attempt = 0; attempt < 8; ++attempt) {
    RuledPath walked = WalkUnderLinkRule(path);
    if (!walked.ok()) {
      if (refusal) *refusal = walked.refusal();
      errno = walked.error();
      return -1;
    }
    if (g_hookSet) {
      LinkRuleOpenHook hook;
      {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_hook;
      }
      if (hook) hook(walked.folder(), walked.name());
    }
    const int fd = ::openat(walked.folder(), walked.name().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    // A link under the name fails the open: ELOOP, ENOTDIR where a folder
    // was asked for, or EACCES where making a file meets another user's link
    // in a shared folder.
    const int error = errno;
    struct stat st;
    if ((error != ELOOP && error != EACCES && error != ENOTDIR) ||
        ::fstatat(walked.folder(), walked.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      errno = error;
      return -1;
    }
  }
  errno = ELOOP;
  return -1;
}

int OpenFolderUnderLinkRule(const std::string& path, std::string* refusal) {
  RuledPath walked = WalkToFolderUnderLinkRule(path);
  if (!walked.ok()) {
    if (refusal) *refusal = walked.refusal();
    errno = walked.error();
    return -1;
  }
  return ::fcntl(walked.folder(), F_DUPFD_CLOEXEC, 0);
}

}  // namespace kdw
