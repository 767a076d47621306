#include "platform/atomic_file_writer.h"
#include "platform/regular_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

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

// Links followed, at most this many in a row (as the kernel allows).
constexpr int kMaxLinkDepth = 40;

std::string FolderOf(const std::string& path);

// The file a save writes: every link of a chain followed, also a last one
// whose target is not there yet (the save then makes that file and the link
// stays). A relative target counts from the link's own folder. False (and
// `error`) for a chain that does not end.
bool FollowLinks(std::string& path, int& error) {
  for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    // Unreadable, or changed under us: the open below says what is wrong.
    if (n <= 0 || size_t(n) >= target.size()) return true;
    const std::string to(target.data(), size_t(n));
    path = to.front() == '/' ? to : FolderOf(path) + to;
  }
  error = ELOOP;
  return false;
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

// The temporary files of a file are named ".<name>.<8 hex digits>"; a name
// too long for that takes "save" in its place.
constexpr size_t kTemporaryHexDigits = 8;

std::string TemporaryStem(const std::string& path) {
  const std::string name = NameOf(path);
  return name.size() <= 200 ? name : std::string("save");
}

// A name for the temporary file that no file has yet: hidden, after the
// file it will replace, so one left by a crash says what it was.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%05x%03x", (seed ^ unsigned(::getpid()) * 2654435761u) & 0xFFFFF,
                (counter.fetch_add(1) + attempt) & 0xFFF);
  return FolderOf(path) + "." + TemporaryStem(path) + tail;
}

bool IsTemporaryNameOf(const std::string& entry, const std::string& stem) {
  if (entry.size() != 1 + stem.size() + 1 + kTemporaryHexDigits || entry[0] != '.' ||
      entry.compare(1, stem.size(), stem) != 0 || entry[1 + stem.size()] != '.')
    return false;
  for (size_t i = entry.size() - kTemporaryHexDigits; i < entry.size(); ++i) {
    const char c = entry[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A temporary file of a save still under way is locked by that save and, at
// least while it is filled by name, changed within the last few seconds.
constexpr time_t kLeftoverAge = 10;

// Removes the temporary files of earlier saves of `path` that were killed
// before they ended: only regular files named exactly as this saver names
// the temporary files of `path`, not locked by a save under way and left
// alone for a while. A file that cannot be removed stays; the save goes on.
void RemoveLeftovers(const std::string& path) {
  const std::string stem = TemporaryStem(path);
  if (stem != NameOf(path)) return;  // "save" says nothing about whose it was
  const std::string folder = FolderOf(path);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(dir)) {
    if (IsTemporaryNameOf(e->d_name, stem)) found.push_back(folder + e->d_name);
  }
  ::closedir(dir);
  const time_t now = ::time(nullptr);
  for (const std::string& leftover : found) {
    const int fd = ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    const bool old = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kLeftoverAge;
    if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(leftover.c_str());
    ::close(fd);
  }
}

// Whether a folder that would not take a file may still see it written in
// place: it refused the name, not the bytes.
bool FolderRefusedANewFile(int e) { return e == EACCES || e == EPERM || e == ENOSPC || e == EDQUOT; }

// Where the bytes of a save in place are gathered before they go over the
// file.
std::string PrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

AtomicWriteFault SetAtomicWriteFault(AtomicWriteFault fault) {
  std::lock_guard<std::mutex> lock(g_faultLock);
  return std::exchange(g_fault, std::move(fault));
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  int linkError = 0;
  if (!FollowLinks(path_, linkError)) {
    path_ = path;  // the name the operator knows
    Fail(std::strerror(linkError));
    return;
  }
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
  RemoveLeftovers(path_);
  // A new file gets the permissions any new file gets (the umask applies);
  // a replacing one starts private and takes the earlier file's below.
  int e = Injected(AtomicWriteStep::MakeTemporary);
  for (unsigned attempt = 0; e == 0 && attempt < 100 && fd_ < 0; ++attempt) {
    const std::string name = TemporaryName(path_, attempt);
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, replaces_ ? 0600 : 0666);
    if (fd_ >= 0) {
      temp_ = name;
      // Marks it as a save under way for RemoveLeftovers() of another saver.
      (void)::flock(fd_, LOCK_EX | LOCK_NB);
    } else if (errno != EEXIST) {
      e = errno;
    }
  }
  if (fd_ < 0) {
    if (e == 0) e = EEXIST;
    if (replaces_ && FolderRefusedANewFile(e)) {
      StartInPlace(e);
      return;
    }
    const std::string folder = FolderOf(path_);
    if (FolderRefusedANewFile(e) || e == EROFS) {
      Fail("the folder " + (folder.empty() ? std::string(".") : folder) + " takes no new file (" +
           std::strerror(e) + ")");
    } else {
      Fail(std::strerror(e));
    }
    return;
  }
  KeepOwnerAndMode();
}

// The earlier file's owner, group and permissions for the file that takes
// its place. The owner first: changing it may clear set-id bits that the
// mode then puts back. A saver who may not give the file away keeps at
// least its group (a saver in that group may give it). None of it may be
// allowed; the save goes on.
void AtomicFileWriter::KeepOwnerAndMode() {
  if (!replaces_ || fd_ < 0) return;
  int e = Injected(AtomicWriteStep::Owner);
  if (e == 0 && ::fchown(fd_, uid_, gid_) != 0) e = errno;
  if (e != 0 && ::fchown(fd_, uid_t(-1), gid_) != 0) {
    // Not the saver's to give: the file becomes the saver's own.
  }
  if (::fchmod(fd_, mode_) != 0) {
    // The temporary file stays private.
  }
}

// The folder took no temporary file: the bytes are gathered in a private
// file elsewhere and go over the file itself at Commit().
bool AtomicFileWriter::StartInPlace(int folderError) {
  const std::string folder = FolderOf(path_);
  folderRefusal_ = "the folder " + (folder.empty() ? std::string(".") : folder) + " takes no new file (" +
                   std::strerror(folderError) + ")";
  std::string name = PrivateFolder() + "kdw-save-XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail(folderRefusal_ + ", and no room for the new contents elsewhere: " + std::strerror(errno));
  temp_ = name;
  inPlace_ = true;
  return true;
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
    if (e != 0) return Fail(inPlace_ ? folderRefusal_ + ", and the new contents could not be gathered: " + std::strerror(e)
                                     : std::string(std::strerror(e)));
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
    if (!inPlace_) KeepOwnerAndMode();
  }
  if (inPlace_) return CommitInPlace(folderRefusal_);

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
  if (e != 0) {
    // A folder that lets the saver make files but not replace another's (a
    // shared folder with the sticky bit): the file is written in place.
    if (replaces_ && (e == EPERM || e == EACCES)) {
      fd_ = ::open(temp_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ >= 0) {
        const std::string folder = FolderOf(path_);
        return CommitInPlace("the folder " + (folder.empty() ? std::string(".") : folder) +
                             " lets no other file take its name (" + std::strerror(e) + ")");
      }
    }
    return Fail(std::strerror(e));
  }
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

// Copies the gathered bytes (fd_, the file temp_) over the file itself:
// room first, so that a full disk refuses before a byte is overwritten; then
// the bytes, a flush, and the file cut to their length.
bool AtomicFileWriter::CommitInPlace(const std::string& whyInPlace) {
  struct stat gathered;
  if (::fstat(fd_, &gathered) != 0) return Fail(whyInPlace + ", and the new contents could not be read back: " +
                                                std::strerror(errno));
  const off_t length = gathered.st_size;
  const int out = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (out < 0) return Fail(whyInPlace + ", and the file could not be written in place: " + std::strerror(errno));
  auto refuse = [&](const std::string& what, int e) {
    ::close(out);
    return Fail(whyInPlace + ", and the file " + what + ": " + std::strerror(e));
  };
  struct stat st;
  if (::fstat(out, &st) != 0) return refuse("could not be written in place", errno);
  if (!S_ISREG(st.st_mode)) return refuse("is no longer a regular file", EINVAL);
  const off_t before = st.st_size;

  // Room for the new contents, without changing the file yet; where the
  // file system cannot reserve beyond the end, the file grows with the
  // reservation and is cut back if it fails.
  int e = Injected(AtomicWriteStep::Reserve);
  if (e == 0 && length > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, length) != 0) {
    e = errno;
    if (e == EOPNOTSUPP || e == ENOSYS) {
      e = length > before ? ::posix_fallocate(out, 0, length) : 0;
      if (e != 0 && ::ftruncate(out, before) != 0) {
        // It keeps what the reservation added beyond its end.
      }
    }
  }
  if (e != 0) return refuse("has no room for the new contents", e);

  // From here on the file is being overwritten.
  overwritten_ = true;
  char buffer[65536];
  for (off_t done = 0; done < length;) {
    const ssize_t got = ::pread(fd_, buffer, sizeof buffer, done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return refuse("could not be written in place, part way", got < 0 ? errno : EIO);
    for (ssize_t put = 0; put < got;) {
      int we = Injected(AtomicWriteStep::Write);
      ssize_t n = -1;
      if (we == 0) {
        n = ::pwrite(out, buffer + put, size_t(got - put), done + put);
        if (n < 0 && errno == EINTR) continue;
        we = n < 0 ? errno : n == 0 ? EIO : 0;
      }
      if (we != 0) return refuse("could not be written in place, part way", we);
      put += n;
    }
    done += got;
  }
  e = Injected(AtomicWriteStep::Sync);
  if (e == 0 && ::ftruncate(out, length) != 0) e = errno;
  if (e == 0 && ::fsync(out) != 0) e = errno;
  if (e != 0) return refuse("could not be written in place", e);
  if (::close(out) != 0) return Fail(whyInPlace + ", and the file could not be written in place: " + std::strerror(errno));
  Discard();
  committed_ = true;
  return true;
}

std::string SaveFailureDetail(const AtomicFileWriter& writer) {
  std::string text = "\n" + writer.error();
  if (writer.ReplacesAFile() && !writer.PartlyOverwritten()) text += "\nThe file that was there is kept as it was.";
  return text;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFileWriter writer(path);
  const bool ok = writer.ok() && writer.Write(bytes) && writer.Commit();
  if (!ok && error) *error = writer.error();
  return ok;
}

}  // namespace kdw
