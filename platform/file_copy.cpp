#include "platform/file_copy.h"

#include "platform/atomic_file_writer.h"
#include "platform/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kdw {

std::string CopyTargetRefusal(const std::string& from, const std::string& to) {
  struct stat target, source;
  if (::stat(to.c_str(), &target) != 0) return std::string();
  if (S_ISDIR(target.st_mode)) return to + ": is a folder";
  if (::stat(from.c_str(), &source) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino)
    return to + ": is the file to be copied";
  return std::string();
}

bool CopyFileInto(const std::string& from, AtomicFileWriter& to, std::string* error, uint64_t maxBytes) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  const auto tooLarge = [&](const std::string& size) {
    return from + ": " + size + "more than a file of this kind holds (at most " + std::to_string(maxBytes) +
           " bytes)";
  };
  // Only a regular file is copied; opening a FIFO never waits for a writer.
  // No link another user planted in a shared folder is followed, also not
  // one put under the name after it was looked at.
  std::string why;
  const int in = OpenRegularFileUnderLinkRule(from, nullptr, &why);
  if (in < 0) return fail(why);
  struct stat st;
  if (::fstat(in, &st) == 0 && uint64_t(st.st_size) > maxBytes) {
    ::close(in);
    return fail(tooLarge(std::to_string(st.st_size) + " bytes, "));
  }
  char buffer[65536];
  uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int e = errno;
      ::close(in);
      return fail(from + ": " + std::strerror(e));
    }
    // The file grew after it was measured.
    total += uint64_t(got);
    if (total > maxBytes) {
      ::close(in);
      return fail(tooLarge(std::string()));
    }
    if (!to.Write(std::string_view(buffer, size_t(got)))) {
      ::close(in);
      return fail(to.error());
    }
  }
  ::close(in);
  return true;
}

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (const std::string refusal = CopyTargetRefusal(from, to); !refusal.empty()) return fail(refusal);
  // The copy is saved beside `to` and takes its name only when whole.
  AtomicFileWriter writer(to);
  if (!writer.ok()) return fail(writer.error());
  if (!CopyFileInto(from, writer, error)) return false;
  if (!writer.Commit()) return fail(writer.error());
  return true;
}

}  // namespace kdw
