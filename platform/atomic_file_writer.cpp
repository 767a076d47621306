#include "platform/atomic_file_writer.h"
#include "platform/link_rule.h"
#include "platform/regular_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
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
// `error`) for a chain that does not end; false (and `refusal`) for a link
// that the link rule refuses.
bool FollowLinks(std::string& path, int& error, std::string& refusal) {
  for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    refusal = LinkRefusal(path, st, FolderOf(path));
    if (!refusal.empty()) return false;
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

// The mark that every file a save of this program makes carries in its
// name, beside the file and in the private folder alike, and no file of the
// operator's: what a save removes as left over is named with it.
constexpr char kSaveMark[] = "kdw-save-";
constexpr size_t kSaveMarkSize = sizeof kSaveMark - 1;

// The temporary files of a file are named ".<name>.kdw-save-<8 hex
// digits>"; a name too long for that takes "save" in its place, with the
// name's extension.
constexpr size_t kTemporaryHexDigits = 8;
constexpr size_t kLongestStem = 200;

// What follows the last "." of a name (not a leading one), in lower case;
// empty when there is none.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::string();
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return extension;
}

std::string TemporaryStem(const std::string& path) {
  const std::string name = NameOf(path);
  if (name.size() <= kLongestStem) return name;
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  return extension.size() <= 17 ? "save" + extension : std::string("save");
}

// A name for the temporary file that no file has yet: hidden, after the
// file it will replace, so one left by a crash says what it was.
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  char tail[48];
  std::snprintf(tail, sizeof tail, ".%s%05x%03x", kSaveMark, (seed ^ unsigned(::getpid()) * 2654435761u) & 0xFFFFF,
                (counter.fetch_add(1) + attempt) & 0xFFF);
  return FolderOf(path) + "." + TemporaryStem(path) + tail;
}

// A workbook saved into the temporary file is written by the zip library
// through a temporary file of its own beside it, named after it and six
// letters or digits: ".<name>.kdw-save-<8 hex digits>.<6 letters or digits>".
constexpr size_t kZipTemporaryChars = 6;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether `entry` is named as a temporary file of a save of this program,
// its own or its zip library's (`zips`), and of which file: the stem (the
// file's name). Only a name with the program's mark is: any other, however
// like it (".budget.ini.20251201", a backup of the operator's), is not.
bool IsTemporaryName(const std::string& entry, std::string& stem, bool& zips) {
  size_t own = entry.size();  // the length of ".<stem>.kdw-save-<8 hex digits>"
  zips = false;
  if (own > 1 + kZipTemporaryChars && entry[own - 1 - kZipTemporaryChars] == '.') {
    bool letters = true;
    for (size_t i = own - kZipTemporaryChars; i < own; ++i) letters = letters && IsLetterOrDigit(entry[i]);
    if (letters) {
      zips = true;
      own -= 1 + kZipTemporaryChars;
    }
  }
  // At least "." + one character + "." + the mark + the digits.
  const size_t tail = 1 + kSaveMarkSize + kTemporaryHexDigits;
  if (own < 2 + tail || entry[0] != '.' || entry[own - tail] != '.' ||
      entry.compare(own - tail + 1, kSaveMarkSize, kSaveMark) != 0)
    return false;
  for (size_t i = own - kTemporaryHexDigits; i < own; ++i)
    if (!IsHexDigit(entry[i])) return false;
  stem = entry.substr(1, own - tail - 1);
  return true;
}

// A temporary file of a save still under way is locked by that save and, at
// least while it is filled by name, changed within the last few seconds.
constexpr time_t kLeftoverAge = 10;

// Whether a lock is held on the file (dev, ino), as the system lists the
// locks of all programs; for a file this saver cannot open to try the lock.
bool ListedAsLocked(dev_t dev, ino_t ino) {
  std::ifstream locks("/proc/locks");
  if (!locks) return true;  // not known: taken as held
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(dev), minor(dev), static_cast<unsigned long long>(ino));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string word;
    while (words >> word)
      if (word == id) return true;
  }
  return false;
}

// Removes the file `leftover` of a save that was killed, when it is a
// regular file not changed for a while that no save under way holds. A file
// the saver may remove but not open (another user's in a folder open to
// all, or one without read and write permission) is looked up in the
// system's list of locks instead. A file that cannot be removed stays.
// Whether a save under way holds its temporary file `path` (not there: no).
bool HeldBySave(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ListedAsLocked(st.st_dev, st.st_ino);
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

void RemoveIfLeftOver(const std::string& leftover, time_t now) {
  struct stat st;
  if (::lstat(leftover.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || now - st.st_mtime < kLeftoverAge) return;
  int fd = ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fd = ::open(leftover.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (!ListedAsLocked(st.st_dev, st.st_ino)) ::unlink(leftover.c_str());
    return;
  }
  struct stat opened;
  const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
  if (same && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(leftover.c_str());
  ::close(fd);
}

// Removes the temporary files in the folder of `path` that saves killed
// before they ended left: those of any file of the same kind as `path` (its
// extension: a report save removes what killed saves of every report there
// left). Only regular files named exactly as this saver names temporary
// files, that no save under way holds (a save keeps its temporary file
// locked while it runs, in this copy or another) and left alone for a while.
// A file that cannot be removed stays; the save goes on.
void RemoveLeftovers(const std::string& path) {
  const std::string kind = ExtensionOf(TemporaryStem(path));
  const std::string folder = FolderOf(path);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  struct Found {
    std::string path;
    bool zips;
  };
  std::vector<Found> found;
  while (const dirent* e = ::readdir(dir)) {
    std::string stem;
    bool zips = false;
    if (IsTemporaryName(e->d_name, stem, zips) && ExtensionOf(stem) == kind) found.push_back({folder + e->d_name, zips});
  }
  ::closedir(dir);
  const time_t now = ::time(nullptr);
  for (const Found& leftover : found) {
    // The zip library's file goes with its save: not while that save holds
    // its own temporary file.
    if (leftover.zips && HeldBySave(leftover.path.substr(0, leftover.path.size() - 1 - kZipTemporaryChars))) continue;
    RemoveIfLeftOver(leftover.path, now);
  }
}

// Whether a folder that would not take a file may still see it written in
// place: it refused the name, not the bytes.
bool FolderRefusedANewFile(int e) { return e == EACCES || e == EPERM || e == ENOSPC || e == EDQUOT; }

// Where the bytes of a save in place are gathered before they go over the
// file, and where a save in place notes the file it writes over.
std::string PrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The names of the saver's own files there: the mark and six letters or
// digits for gathered contents, "kdw-inplace-" and six for the note of a
// save in place under way.
constexpr const char* kGatheredPrefix = kSaveMark;
constexpr char kInPlacePrefix[] = "kdw-inplace-";

bool IsPrivateName(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < entry.size(); ++i) {
    const char c = entry[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// The saver's own regular files in the private folder named as `prefix`
// names them.
std::vector<std::string> OwnPrivateFiles(const std::string& prefix) {
  std::vector<std::string> found;
  const std::string folder = PrivateFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  const uid_t me = ::geteuid();
  while (const dirent* e = ::readdir(dir)) {
    if (!IsPrivateName(e->d_name, prefix)) continue;
    struct stat st;
    const std::string path = folder + e->d_name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me) found.push_back(path);
  }
  ::closedir(dir);
  return found;
}

// The gathered contents of saves in place that were killed: the saver's
// own, not held by a save under way and left alone for a while.
void RemoveGatheredLeftovers() {
  const time_t now = ::time(nullptr);
  for (const std::string& gathered : OwnPrivateFiles(kGatheredPrefix)) RemoveIfLeftOver(gathered, now);
}

std::mutex g_interruptedLock;
std::vector<std::string> g_interrupted;  // the notices not yet taken

// The note a save in place keeps, locked, while it writes over a file: its
// name. Removed when the save ends; one found unlocked belongs to a save
// that was killed part way.
class InPlaceNote {
 public:
  explicit InPlaceNote(const std::string& file) {
    std::string name = PrivateFolder() + kInPlacePrefix + "XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return;  // the save goes on; a kill part way is then not told
    path_ = name;
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    const std::string text = file + "\n";
    if (::write(fd_, text.data(), text.size()) != ssize_t(text.size())) {
      // A note that says less still tells that a save was interrupted.
    }
  }
  ~InPlaceNote() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  InPlaceNote(const InPlaceNote&) = delete;
  InPlaceNote& operator=(const InPlaceNote&) = delete;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

void LookForInterruptedSaves() {
  for (const std::string& note : OwnPrivateFiles(kInPlacePrefix)) {
    const int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // a save under way
      ::close(fd);
      continue;
    }
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    std::string file = n > 0 ? std::string(buffer, size_t(n)) : std::string();
    if (const size_t end = file.find('\n'); end != std::string::npos) file.resize(end);
    ::unlink(note.c_str());
    ::close(fd);
    if (file.empty()) file = "(a file whose name was not kept)";
    std::lock_guard<std::mutex> lock(g_interruptedLock);
    g_interrupted.push_back("A save was interrupted while it wrote over the file\n" + file +
                            "\nThe file may hold part of the new contents and part of the earlier ones; "
                            "save it again.");
  }
}

std::vector<std::string> TakeInterruptedSaveNotices() {
  std::lock_guard<std::mutex> lock(g_interruptedLock);
  return std::exchange(g_interrupted, {});
}

AtomicWriteFault SetAtomicWriteFault(AtomicWriteFault fault) {
  std::lock_guard<std::mutex> lock(g_faultLock);
  return std::exchange(g_fault, std::move(fault));
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  LookForInterruptedSaves();
  RemoveGatheredLeftovers();
  // No link that another user planted in a shared folder is followed: not
  // one of a folder on the way, nor one of the chain to the file.
  if (std::string refusal = RefusedLinkOnPath(path); !refusal.empty()) {
    Fail(refusal);
    return;
  }
  int linkError = 0;
  std::string refusal;
  if (!FollowLinks(path_, linkError, refusal)) {
    path_ = path;  // the name the operator knows
    Fail(refusal.empty() ? std::string(std::strerror(linkError)) : refusal);
    return;
  }
  if (path_.empty() || path_.back() == '/') {
    Fail("no file name");
    return;
  }
  // What is there now. Opened for writing without emptying it and without
  // waiting (a FIFO with no reader fails at once), so a file that may not be
  // written is refused as it always was.
  const int existing = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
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
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, replaces_ ? 0600 : 0666);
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
}

namespace {

// The names of the extended attributes of a file (by path, not followed, or
// by descriptor); false when they cannot be listed. A file system without
// them has none.
bool AttributeNames(const std::string& path, int fd, std::vector<std::string>& names) {
  names.clear();
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> list(size_t(size) + 1);
    size = fd >= 0 ? ::flistxattr(fd, list.data(), list.size()) : ::llistxattr(path.c_str(), list.data(), list.size());
    if (size < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (size < 0) return false;
    for (size_t at = 0; at < size_t(size);) {
      const std::string name(list.data() + at);
      if (!name.empty()) names.push_back(name);
      at += name.size() + 1;
    }
    return true;
  }
  return false;
}

// The value of one extended attribute; false (and errno) when it cannot be read.
bool AttributeValue(const std::string& path, int fd, const std::string& name, std::string& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = fd >= 0 ? ::fgetxattr(fd, name.c_str(), nullptr, 0) : ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(size_t(size), '\0');
    size = fd >= 0 ? ::fgetxattr(fd, name.c_str(), value.data(), value.size())
                   : ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0 && errno == ERANGE) continue;
    if (size < 0) return false;
    value.resize(size_t(size));
    return true;
  }
  errno = ERANGE;
  return false;
}

}  // namespace

// Gives the temporary file what the earlier file is besides its bytes: its
// owner and group, its permissions, its access list and every other
// extended attribute. Empty when the new file has all of it; otherwise what
// it could not take, and the save is made in place, where the file keeps
// all of it. The owner first (changing it clears set-id bits that the mode
// puts back), the mode before the attributes (an access list sets the group
// bits of the mode from its mask).
std::string AtomicFileWriter::TakeWhatTheFileWas() {
  struct stat old;
  if (::lstat(path_.c_str(), &old) != 0) {
    if (errno == ENOENT) return std::string();  // gone meanwhile: nothing to keep
    return std::string("the file could not be looked at (") + std::strerror(errno) + ")";
  }
  if (!S_ISREG(old.st_mode)) return "the file is no longer a regular file";
  if (old.st_nlink > 1) return "the file has " + std::to_string(old.st_nlink) + " names (hard links)";
  struct stat mine;
  if (::fstat(fd_, &mine) != 0) return std::string("a new file could not be looked at (") + std::strerror(errno) + ")";
  int e = Injected(AtomicWriteStep::Owner);
  if (e == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(fd_, old.st_uid, old.st_gid) != 0)
    e = errno;
  if (e != 0) return std::string("a new file could not take its owner and group (") + std::strerror(e) + ")";
  if (::fchmod(fd_, old.st_mode & 07777) != 0)
    return std::string("a new file could not take its permissions (") + std::strerror(errno) + ")";

  std::vector<std::string> theirs, ours;
  if (!AttributeNames(path_, -1, theirs))
    return std::string("its extended attributes could not be listed (") + std::strerror(errno) + ")";
  if (!AttributeNames(std::string(), fd_, ours))
    return std::string("a new file's extended attributes could not be listed (") + std::strerror(errno) + ")";
  std::map<std::string, std::string> values;
  for (const std::string& name : theirs) {
    if (!AttributeValue(path_, -1, name, values[name]))
      return "its extended attribute " + name + " could not be read (" + std::strerror(errno) + ")";
  }
  // What the new file has that the earlier one had not (an access list
  // taken from the folder's default) goes; then each of the earlier file's.
  for (const std::string& name : ours) {
    if (values.count(name) == 0 && ::fremovexattr(fd_, name.c_str()) != 0 && errno != ENODATA)
      return "a new file could not give up the extended attribute " + name + " (" + std::strerror(errno) + ")";
  }
  for (const auto& [name, value] : values) {
    std::string now;
    if (AttributeValue(std::string(), fd_, name, now) && now == value) continue;
    if (::fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) != 0)
      return "a new file could not take the extended attribute " + name + " (" + std::strerror(errno) + ")";
  }
  // All of it as it was.
  if (::fstat(fd_, &mine) != 0 || mine.st_uid != old.st_uid || mine.st_gid != old.st_gid ||
      (mine.st_mode & 07777) != (old.st_mode & 07777))
    return "a new file could not take its owner, group and permissions as they are";
  return std::string();
}

// The folder took no temporary file: the bytes are gathered in a private
// file elsewhere and go over the file itself at Commit().
bool AtomicFileWriter::StartInPlace(int folderError) {
  const std::string folder = FolderOf(path_);
  folderRefusal_ = "the folder " + (folder.empty() ? std::string(".") : folder) + " takes no new file (" +
                   std::strerror(folderError) + ")";
  std::string name = PrivateFolder() + kGatheredPrefix + "XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail(folderRefusal_ + ", and no room for the new contents elsewhere: " + std::strerror(errno));
  // Marks it as a save under way for a later save that removes what killed
  // saves gathered.
  (void)::flock(fd_, LOCK_EX | LOCK_NB);
  temp_ = name;
  inPlace_ = true;
  return true;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (holdFd_ >= 0) ::close(holdFd_);
  holdFd_ = -1;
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
  // A second handle keeps the file locked, as a save under way, while it is
  // filled by name.
  holdFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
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
  }
  if (inPlace_) return CommitInPlace(folderRefusal_);
  // The new file takes the name only when it is everything the earlier one
  // was besides its bytes; else the earlier file is written in place.
  if (replaces_) {
    if (const std::string lacking = TakeWhatTheFileWas(); !lacking.empty()) return CommitInPlace(lacking);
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
  const int out = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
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

  // From here on the file is being overwritten; a save killed now is told
  // at the next start or save.
  const InPlaceNote note(path_);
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
  if (!ok && error) *error = SaveFailureDetail(writer).substr(1);
  return ok;
}

}  // namespace kdw
