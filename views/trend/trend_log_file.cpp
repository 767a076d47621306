#include "views/trend/trend_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace kdw::trend {

namespace {

std::string TrendFolder() { return CurrentDirectoryText() + "/Trend"; }

// Appends to a regular file only: opening never waits on a FIFO put under the
// hour's name, and a device or a folder there is refused. errno says why on
// failure (ENOENT: the folder is gone).
bool WriteLine(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!written) errno = EINVAL;
  for (size_t done = 0; written && done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else done += size_t(n);
  }
  const int error = errno;
  const bool closed = ::close(fd) == 0;
  if (!written) errno = error;
  return written && closed;
}

}  // namespace

std::string CurrentDirectoryText() {
  std::vector<char> buffer(4096);
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 4);
  }
  return ".";
}

std::string TrendLogFileName(int device, int pane, const LocalTime& time) {
  char name[96];
  std::snprintf(name, sizeof name, "%02d_Trend_%02d_%04d%02d%02d_%02d.txt", device + 1, pane, time.year,
                time.month, time.day, time.hour);
  return name;
}

std::string TrendLogFilePath(const std::string& directory, int device, int pane, const LocalTime& time) {
  return directory + "/Trend/" + TrendLogFileName(device, pane, time);
}

std::string TrendLogLine(const LocalTime& time, const std::array<std::string, 10>& texts) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d", time.hour, time.minute, time.second);
  std::string line = stamp;
  for (const std::string& t : texts) {
    line += ',';
    line += t;
  }
  line += "\r\n";
  return line;
}

bool EnsureTrendFolder() {
  const std::string folder = TrendFolder();
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  // Already there, unless what is there is not a folder.
  struct stat st {};
  return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool AppendTrendLogLine(int device, int pane, const LocalTime& time, const std::array<std::string, 10>& texts) {
  const std::string path = TrendLogFilePath(CurrentDirectoryText(), device, pane, time);
  const std::string line = TrendLogLine(time, texts);
  if (WriteLine(path, line)) return true;
  // The folder may have been removed since the folder timer last looked.
  if (errno != ENOENT || !EnsureTrendFolder()) return false;
  return WriteLine(path, line);
}

}  // namespace kdw::trend
