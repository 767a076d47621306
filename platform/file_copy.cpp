#include "platform/file_copy.h"

#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kdw {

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

  // Only a regular file is copied; opening a FIFO never waits for a writer.
  std::string why;
  const int in = OpenRegularFileForRead(from, nullptr, &why);
  if (in < 0) return fail(why);
  std::string temp = (fs::path(to).parent_path() / (".copy-XXXXXX")).string();
  if (fs::path(to).parent_path().empty()) temp = ".copy-XXXXXX";
  const int out = ::mkstemp(temp.data());
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return fail(to + ": " + std::strerror(e));
  }
  ::fchmod(out, 0644);

  bool ok = true;
  int failure = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      failure = errno;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, size_t(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        ok = false;
        failure = errno;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  ::close(in);
  if (ok && ::fsync(out) != 0) {
    ok = false;
    failure = errno;
  }
  if (::close(out) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && ::rename(temp.c_str(), to.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return fail(to + ": " + std::strerror(failure));
  }
  return true;
}

}  // namespace kdw
