#include "platform/atomic_file_writer.h"
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

namespace kdw {

namespace {

std::mutex g_faultLock;
AtomicWriteFault g_fault;

// The errno the test seam injects at this step, or 0.
int Injected(AtomicWriteStep step) {
  AtomicWriteFault fault;
  {
    std::lock_guard<std::mutex> lock(g_faultLock);
    fault = g_fault;
  }
  return fault ? fault(step) : 0;
}

// The file a link points to (the link itself stays); the path as it is when
// it is no link or the link leads nowhere (the save then makes the file).
std::string Resolved(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out = real;
  std::free(real);
  return out;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);  // with its "/" ("/" for the root)
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for the temporary file that no file has yet: hidden, after the
// file it will replace, so one left by a crash says what it was.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  const std::string name = NameOf(path);
  const std::string stem = name.size() <= 200 ? name : std::string("save");
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%05x%03x", (seed ^ unsigned(::getpid()) * 2654435761u) & 0xFFFFF,
                (counter.fetch_add(1) + attempt) & 0xFFF);
  return FolderOf(path) + "." + stem + tail;
}

}  // namespace

AtomicWriteFault SetAtomicWriteFault(AtomicWriteFault fault) {
  std::lock_guard<std::mutex> lock(g_faultLock);
  return std::exchange(g_fault, std::move(fault));
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(Resolved(path)) {
  if (path_.empty() || path_.back() == '/') {
    Fail("no file name");
    return;
  }
  // What is there now. Opened for writing without emptying it and without
  // waiting (a FIFO with no reader fails at once), so a file that may not be
  // written is refused as it always was.
  const int existing = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (existing >= 0) {
    struct stat st;
    const bool known = ::fstat(existing, &st) == 0;
    ::close(existing);
    if (!known) {
      Fail(std::strerror(errno));
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      Fail(std::string("not a regular file but ") + FileKindText(st.st_mode));
      return;
    }
    replaces_ = true;
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
  } else if (errno != ENOENT) {
    const int e = errno;
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      Fail(std::string("not a regular file but ") + FileKindText(st.st_mode));
    } else {
      Fail(e == ENXIO ? std::string("not a regular file") : std::string(std::strerror(e)));
    }
    return;
  }

  if (const int e = Injected(AtomicWriteStep::Create)) {
    Fail(std::strerror(e));
    return;
  }
  // A new file gets the permissions any new file gets (the umask applies);
  // a replacing one starts private and takes the earlier file's below.
  for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string name = TemporaryName(path_, attempt);
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, replaces_ ? 0600 : 0666);
    if (fd_ >= 0) temp_ = name;
    else if (errno != EEXIST) break;
  }
  if (fd_ < 0) {
    Fail(std::strerror(errno));
    return;
  }
  if (replaces_) {
    // The owner first: changing it may clear set-id bits that the mode
    // then puts back. Neither may be allowed; the save goes on.
    if (::fchown(fd_, uid_, gid_) != 0) {
      // Not the owner's to give: the file becomes the saver's own.
    }
    if (::fchmod(fd_, mode_) != 0) {
      // The temporary file stays private.
    }
  }
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  handedOver_ = false;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool AtomicFileWriter::Fail(const std::string& reason) {
  error_ = path_ + ": " + reason;
  Discard();
  return false;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  for (size_t done = 0; done < bytes.size();) {
    int e = Injected(AtomicWriteStep::Write);
    ssize_t n = -1;
    if (e == 0) {
      n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      e = n < 0 ? errno : n == 0 ? EIO : 0;
    }
    if (e != 0) return Fail(std::strerror(e));
    done += size_t(n);
  }
  return true;
}

bool AtomicFileWriter::HandOver() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(std::strerror(errno));
  handedOver_ = true;
  return true;
}

bool AtomicFileWriter::Commit() {
  if (fd_ < 0 && !handedOver_) return false;
  if (handedOver_) {
    // Filled by name, perhaps as a new file under that name: taken up again
    // to be flushed and given the replaced file's permissions.
    fd_ = ::open(temp_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return Fail(std::strerror(errno));
    handedOver_ = false;
    if (replaces_) {
      if (::fchown(fd_, uid_, gid_) != 0) {
        // Not the owner's to give: the file becomes the saver's own.
      }
      if (::fchmod(fd_, mode_) != 0) {
        // It keeps the permissions it was made with.
      }
    }
  }
  int e = Injected(AtomicWriteStep::Sync);
  if (e == 0 && ::fsync(fd_) != 0) e = errno;
  if (e != 0) return Fail(std::strerror(e));

  e = Injected(AtomicWriteStep::Close);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) return Fail(std::strerror(e));

  e = Injected(AtomicWriteStep::Rename);
  if (e == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) e = errno;
  if (e != 0) return Fail(std::strerror(e));
  temp_.clear();
  committed_ = true;

  // The new name on the disk too. The file is already in place; a folder
  // that cannot be flushed does not undo the save.
  const std::string folder = FolderOf(path_);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::string SaveFailureDetail(const AtomicFileWriter& writer) {
  std::string text = "\n" + writer.error();
  if (writer.ReplacesAFile()) text += "\nThe file that was there is kept as it was.";
  return text;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFileWriter writer(path);
  const bool ok = writer.ok() && writer.Write(bytes) && writer.Commit();
  if (!ok && error) *error = writer.error();
  return ok;
}

}  // namespace kdw
