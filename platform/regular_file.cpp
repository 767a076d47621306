#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/link_rule.h"

namespace kdw {

namespace {

void Tell(std::string* error, const std::string& path, const std::string& reason) {
  if (error) *error = path + ": " + reason;
}

// Back to blocking reads and writes: a regular file never waits anyway, but
// a caller that hands the descriptor on expects the usual behaviour.
void ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

namespace {

int OpenForRead(const std::string& path, bool underLinkRule, FileRefusal* why, std::string* error) {
  FileRefusal refusal = FileRefusal::None;
  auto refuse = [&](FileRefusal r, const std::string& reason) {
    refusal = r;
    if (why) *why = r;
    Tell(error, path, reason);
    return -1;
  };
  if (why) *why = refusal;
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  std::string linkRefusal;
  const int fd = underLinkRule ? OpenUnderLinkRule(path, kFlags, 0, &linkRefusal) : ::open(path.c_str(), kFlags);
  if (fd < 0) {
    const int e = errno;
    if (!linkRefusal.empty()) return refuse(FileRefusal::RefusedLink, linkRefusal);
    if (e == ENOENT) return refuse(FileRefusal::Missing, "no such file");
    if (e == ENXIO) return refuse(FileRefusal::NotRegular, "not a regular file");
    return refuse(FileRefusal::Unreadable, std::strerror(e));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return refuse(FileRefusal::Unreadable, std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(FileRefusal::NotRegular, std::string("not a regular file but ") + FileKindText(st.st_mode));
  }
  ClearNonBlocking(fd);
  return fd;
}

}  // namespace

int OpenRegularFileForRead(const std::string& path, FileRefusal* why, std::string* error) {
  return OpenForRead(path, false, why, error);
}

int OpenRegularFileUnderLinkRule(const std::string& path, FileRefusal* why, std::string* error) {
  return OpenForRead(path, true, why, error);
}

TextFileLines ReadRegularTextFile(const std::string& path, const TextFileLimits& limits) {
  TextFileLines result;
  auto refuse = [&](FileRefusal r, const std::string& reason) {
    result.refusal = r;
    result.lines.clear();
    result.error = path + ": " + reason;
    return result;
  };
  const int fd = OpenRegularFileForRead(path, &result.refusal, &result.error);
  if (fd < 0) return result;
  struct stat st;
  if (::fstat(fd, &st) == 0 && uint64_t(st.st_size) > limits.maxBytes) {
    ::close(fd);
    return refuse(FileRefusal::TooLarge, std::to_string(st.st_size) +
                                             " bytes, more than a file of this kind holds (at most " +
                                             std::to_string(limits.maxBytes) + " bytes)");
  }

  std::string line;
  size_t total = 0;
  bool done = false;
  // Ends the current line; false when it is too long. A CR before the LF is
  // not part of the line.
  auto keep = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > limits.maxLineBytes) return false;
    result.lines.push_back(std::move(line));
    line.clear();
    done = limits.maxLines != 0 && result.lines.size() >= limits.maxLines;
    return true;
  };
  auto tooLong = [&] {
    ::close(fd);
    return refuse(FileRefusal::LineTooLong,
                  "line " + std::to_string(result.lines.size() + 1) +
                      " is longer than a file of this kind holds (at most " +
                      std::to_string(limits.maxLineBytes) + " bytes)");
  };
  char buffer[16384];
  while (!done) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int e = errno;
      ::close(fd);
      return refuse(FileRefusal::Unreadable, std::strerror(e));
    }
    if (got == 0) break;
    total += size_t(got);
    // The file grew after it was measured.
    if (total > limits.maxBytes) {
      ::close(fd);
      return refuse(FileRefusal::TooLarge, "more than a file of this kind holds (at most " +
                                               std::to_string(limits.maxBytes) + " bytes)");
    }
    for (size_t i = 0; i < size_t(got) && !done;) {
      const char* start = buffer + i;
      const void* lf = std::memchr(start, '\n', size_t(got) - i);
      const size_t piece = lf ? size_t(static_cast<const char*>(lf) - start) : size_t(got) - i;
      if (line.size() + piece > limits.maxLineBytes + 1) return tooLong();  // + 1: its CR
      line.append(start, piece);
      i += piece;
      if (lf) {
        ++i;
        if (!keep()) return tooLong();
      }
    }
  }
  if (!done && !line.empty() && !keep()) return tooLong();
  ::close(fd);
  return result;
}

const char* FileKindText(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

}  // namespace kdw
