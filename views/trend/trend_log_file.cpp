#include "views/trend/trend_log_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/line_append.h"

namespace kdw::trend {

namespace {

std::string TrendFolder() { return CurrentDirectoryText() + "/Trend"; }

// Which (device, pane) files failed their last append, and the report of
// the first failure, until the view takes it. The views tick on the user
// interface thread; the lock only keeps a stray caller safe.
std::mutex g_stateLock;
std::set<std::pair<int, int>> g_failing;
std::string g_pendingFailure;

// Notes how the append of the (device, pane) file went; the first failure
// while no file is failing becomes the report.
void NoteOutcome(int device, int pane, const std::string& path, bool written, const std::string& why) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  const auto key = std::make_pair(device, pane);
  if (written) {
    g_failing.erase(key);
    return;
  }
  const bool first = g_failing.empty();
  g_failing.insert(key);
  if (first && g_pendingFailure.empty())
    g_pendingFailure = "The hourly trend file could not be written:\n" + path + ": " + why +
                       "\nTrend lines are dropped until it can be written again.";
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
  // Made, or made again, and claimed for this copy before a line goes in.
  return MakeAndClaimFolder(TrendFolder()).empty();
}

bool AppendTrendLogLine(int device, int pane, const LocalTime& time, const std::array<std::string, 10>& texts) {
  const std::string path = TrendLogFilePath(CurrentDirectoryText(), device, pane, time);
  // Whoever made the folder (this copy's logger, the operator), this copy
  // claims it before it writes into it: a folder another copy holds takes
  // none of its lines.
  if (const std::string why = MakeAndClaimFolder(TrendFolder()); !why.empty()) {
    NoteOutcome(device, pane, path, false, why);
    return false;
  }
  AppendOutcome outcome = AppendWholeLines(path, TrendLogLine(time, texts));
  NoteOutcome(device, pane, path, outcome.written, outcome.why);
  return outcome.written;
}

bool TakeTrendLogFailure(std::string& text) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  if (g_pendingFailure.empty()) return false;
  text = std::move(g_pendingFailure);
  g_pendingFailure.clear();
  return true;
}

void ResetTrendLogFailures() {
  std::lock_guard<std::mutex> lock(g_stateLock);
  g_failing.clear();
  g_pendingFailure.clear();
}

}  // namespace kdw::trend
