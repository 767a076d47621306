#include "datafiles/sqlite_folder_vfs.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datafiles/sqlite_exception.h"
#include "platform/link_rule.h"

namespace {

// The mode SQLite's unix layer gives a database it makes when it was built
// without a mode of its own (SQLITE_DEFAULT_FILE_PERMISSIONS).
constexpr int kSqliteDefaultFileMode = 0644;

int OpenNonBlocking(const char* path, int flags, int mode) {
  // A file of the folder VFS (the database and its side files) is opened in
  // its folder without following a link under its name; the folder itself
  // is reached through its descriptor, which is a link to follow.
  if (kdw::NamesFileThroughDescriptor(path)) flags |= O_NOFOLLOW;
  // A database made here takes 0666 less the umask, as every file of the
  // program, not SQLite's fixed 0644: in a folder shared by a group (umask
  // 002) the next operator writes the months this one began. Its -wal,
  // -journal and -shm take the database's own mode (SQLite sets them to it
  // after they are made), so they follow; a file SQLite keeps private
  // (0600) stays so.
  if ((flags & O_CREAT) && mode == kSqliteDefaultFileMode) mode = 0666;
  return ::open(path, flags | O_NONBLOCK, mode);
}

// The default VFS resolves every link in a name before it opens the file;
// the folder VFS takes its names as they are (a relative one from the
// current folder).
int FolderFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  std::string full = name;
  if (name[0] != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return SQLITE_CANTOPEN;
    full = std::string(cwd) + "/" + name;
  }
  if (full.size() + 1 > size_t(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return SQLITE_OK;
}

// One folder VFS for each VFS that has been the default (a test puts its own
// in front), kept for the life of the process as every registered VFS.
struct FolderVfsOf {
  sqlite3_vfs vfs;
  std::string name;
};
std::mutex g_folderVfsLock;
std::map<sqlite3_vfs*, std::unique_ptr<FolderVfsOf>> g_folderVfses;

}  // namespace

void OpenFilesWithoutBlocking() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall)
      vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&OpenNonBlocking));
  });
}

sqlite3_vfs* FolderVfs() {
  OpenFilesWithoutBlocking();
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (!base) return nullptr;
  std::lock_guard<std::mutex> lock(g_folderVfsLock);
  std::unique_ptr<FolderVfsOf>& made = g_folderVfses[base];
  if (!made) {
    // The default VFS in all but its name and its full path names (its
    // methods find their own data through pAppData, copied too).
    made = std::make_unique<FolderVfsOf>();
    made->name = "kdw-folder-" + std::to_string(g_folderVfses.size());
    made->vfs = *base;
    made->vfs.zName = made->name.c_str();
    made->vfs.pNext = nullptr;
    made->vfs.xFullPathname = FolderFullPathname;
    sqlite3_vfs_register(&made->vfs, 0);
  }
  return &made->vfs;
}

std::string PinnedFileName(int folder, const std::string& name) {
  return kdw::PathThroughDescriptor(folder, name);
}

void WriteNewFileInFolder(int folder, const std::string& name, const std::string& bytes,
                          const char* what) {
  const std::string unable = std::string("unable to make ") + what;
  sqlite3_vfs* vfs = FolderVfs();
  if (!vfs) throw SqliteException(SQLITE_ERROR, unable.c_str());
  // Zeros after the name: SQLite looks for parameters there.
  std::vector<char> full(size_t(vfs->mxPathname) + 8, '\0');
  int rc = vfs->xFullPathname(vfs, PinnedFileName(folder, name).c_str(), vfs->mxPathname + 1,
                              full.data());
  if (rc != SQLITE_OK) throw SqliteException(rc, unable.c_str());
  std::vector<sqlite3_int64> storage(size_t(vfs->szOsFile) / sizeof(sqlite3_int64) + 1, 0);
  auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
  int flags = 0;
  rc = vfs->xOpen(vfs, full.data(), file,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB, &flags);
  if (rc == SQLITE_OK) rc = file->pMethods->xWrite(file, bytes.data(), int(bytes.size()), 0);
  if (rc == SQLITE_OK) rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
  if (file->pMethods) file->pMethods->xClose(file);
  if (rc != SQLITE_OK) throw SqliteException(rc, unable.c_str());
}

bool SyncFolder(int folder) {
  sqlite3_vfs* vfs = FolderVfs();
  using OpenCall = int (*)(const char*, int, int);
  OpenCall open = vfs && vfs->iVersion >= 3 && vfs->xGetSystemCall
                      ? reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"))
                      : nullptr;
  if (!open) open = &OpenNonBlocking;
  const int fd = open(kdw::PathThroughDescriptor(folder).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}
