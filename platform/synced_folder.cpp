#include "platform/synced_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/link_rule.h"

namespace kdw {
namespace {

std::mutex g_syncLock;
FolderSync g_sync;

// The folder that holds `path`: what comes before its last name ("/" for
// a name at the root, "." for a bare name), trailing slashes left out.
std::string ParentOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int MakeSyncedFolder(const std::string& path, std::string* refusal) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || trimmed == "/") return EEXIST;
  const std::string parent = ParentOf(trimmed);
  // The folder that holds the new one is reached under the link rule: no
  // link another user planted in a shared folder on the way is followed.
  // The new name itself is never followed (mkdir makes no folder through a
  // link; whatever is there is left as it is).
  RuledPath holder = WalkToFolderUnderLinkRule(parent);
  if (!holder.ok()) {
    if (refusal) *refusal = holder.refusal();
    return holder.error();
  }
  if (::mkdirat(holder.folder(), name.c_str(), 0777) != 0) return errno;
  FolderSync sync;
  {
    std::lock_guard<std::mutex> lock(g_syncLock);
    sync = g_sync;
  }
  if (sync) {
    sync(parent);
  } else if (const int fd = ::openat(holder.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return 0;
}

void SetFolderSync(FolderSync sync) {
  std::lock_guard<std::mutex> lock(g_syncLock);
  g_sync = std::move(sync);
}

}  // namespace kdw
