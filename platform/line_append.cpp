#include "platform/line_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/link_rule.h"
#include "platform/regular_file.h"

namespace kdw {

namespace {

AppendOutcome Failed(int error, std::string why) {
  AppendOutcome outcome;
  outcome.error = error;
  outcome.why = std::move(why);
  return outcome;
}

}  // namespace

AppendOutcome AppendWholeLines(const std::string& path, std::string_view lines, const AppendWriter& writer) {
  // Non-blocking, so that a FIFO under the name never holds the caller; read
  // access too, to look at the last byte, where the file grants it.
  constexpr int kFlags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // No link another user planted in a shared folder is followed, also not
  // one put under the name after it was looked at.
  std::string refusal;
  int fd = OpenUnderLinkRule(path, O_RDWR | kFlags, 0666, &refusal);
  const bool readable = fd >= 0;
  if (fd < 0 && errno == EACCES && refusal.empty()) fd = OpenUnderLinkRule(path, O_WRONLY | kFlags, 0666, &refusal);
  if (fd < 0) {
    const int error = errno;
    if (!refusal.empty()) return Failed(EACCES, std::move(refusal));
    return Failed(error, error == ENXIO ? "not a regular file" : std::strerror(error));
  }
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error, std::strerror(error));
  }
  if (!S_ISREG(before.st_mode)) {
    ::close(fd);
    return Failed(EINVAL, std::string("not a regular file but ") + FileKindText(before.st_mode));
  }

  std::string bytes;
  char last = '\n';
  if (readable && before.st_size > 0 && ::pread(fd, &last, 1, before.st_size - 1) == 1 && last != '\n')
    bytes = "\r\n";
  bytes.append(lines);

  bool written = true;
  int error = 0;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = writer ? writer(fd, bytes.data() + done, bytes.size() - done)
                             : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      written = false;
      break;
    }
    done += size_t(n);
  }
  if (!written && done > 0) {
    // Take back the piece, unless another writer added to the file meanwhile:
    // cutting then would take its lines too.
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size == before.st_size + off_t(done))
      (void)::ftruncate(fd, before.st_size);
  }
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) return Failed(error, std::strerror(error));
  AppendOutcome outcome;
  outcome.written = true;
  return outcome;
}

}  // namespace kdw
