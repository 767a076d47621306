#include "platform/file_copy.h"

#include "platform/atomic_file_writer.h"
#include "platform/regular_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kdw {

bool CopyFileInto(const std::string& from, AtomicFileWriter& to, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  // Only a regular file is copied; opening a FIFO never waits for a writer.
  std::string why;
  const int in = OpenRegularFileForRead(from, nullptr, &why);
  if (in < 0) return fail(why);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int e = errno;
      ::close(in);
      return fail(from + ": " + std::strerror(e));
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
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  std::error_code ec;
  if (fs::exists(to, ec)) {
    if (fs::equivalent(from, to, ec)) return fail(to + ": is the file to be copied");
    if (fs::is_directory(to, ec)) return fail(to + ": is a folder");
  }
  // The copy is saved beside `to` and takes its name only when whole.
  AtomicFileWriter writer(to);
  if (!writer.ok()) return fail(writer.error());
  if (!CopyFileInto(from, writer, error)) return false;
  if (!writer.Commit()) return fail(writer.error());
  return true;
}

}  // namespace kdw
