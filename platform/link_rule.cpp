#include "platform/link_rule.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <deque>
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
  if (!S_ISLNK(linkStat.st_mode)) return std::string();
  const uid_t follower = ::geteuid();
  if (linkStat.st_uid == follower) return std::string();
  struct stat dir;
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return std::string();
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

}  // namespace kdw
