#include "platform/synced_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace kdw {
namespace {

std::mutex g_syncLock;
FolderSync g_sync;

void SyncByPath(const std::string& parent) {
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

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

int MakeSyncedFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return errno;
  FolderSync sync;
  {
    std::lock_guard<std::mutex> lock(g_syncLock);
    sync = g_sync;
  }
  const std::string parent = ParentOf(path);
  if (sync)
    sync(parent);
  else
    SyncByPath(parent);
  return 0;
}

void SetFolderSync(FolderSync sync) {
  std::lock_guard<std::mutex> lock(g_syncLock);
  g_sync = std::move(sync);
}

}  // namespace kdw
