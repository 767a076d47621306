#include "comm/comm_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>
#include <unistd.h>

#include "comm/register_image.h"
#include "platform/clock.h"
#include "platform/folder_lock.h"
#include "platform/line_append.h"
#include "platform/local_date.h"

namespace {

// The log-line lock is always taken before the log-file lock, never the
// reverse.
std::mutex g_lineLock;
std::mutex g_fileLock;

std::atomic<int> g_viewerDevice{-1};
std::atomic<bool> g_viewerOpen{false};
std::atomic<bool> g_displayRunning{false};
std::function<void(int, const std::string&)> g_sink;  // under g_lineLock

constexpr int kRxBytesPerLine = 20;
constexpr int kTxFirstLineBytes = 28;
constexpr int kTxBytesPerLine = 18;

std::string CurrentDirectory() {
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer)) return buffer;
  return ".";
}

std::string LogFolder() { return CurrentDirectory() + "/Log"; }

std::string LogPathAt(int device, int64_t now) {
  char name[64];
  std::snprintf(name, sizeof name, "/%02d_Log_", device + 1);
  return LogFolder() + name + FormatLocalDate(now) + ".txt";
}

// Under g_fileLock: how lines reach the files, and what a failed write left.
kdw::AppendWriter g_writer;             // empty: ::write
int g_lostLines[kMaxDevices] = {};      // the device's lines not written since its last failure
bool g_failureReported = false;         // this run of failures has been reported
// The report, until the user interface takes it; under its own lock (taken
// inside g_fileLock, never the reverse), so taking it never waits for a write.
std::mutex g_reportLock;
std::string g_pendingFailure;

void NoteFailure(int device, size_t lines, const std::string& path, const std::string& why) {
  g_lostLines[device] += static_cast<int>(lines);
  if (g_failureReported) return;
  g_failureReported = true;
  std::lock_guard<std::mutex> lock(g_reportLock);
  g_pendingFailure = "The traffic log could not be written:\n" + path + ": " + why +
                     "\nLog lines are lost until the log can be written again.";
}

// Under g_fileLock. The texts (one or more lines, without stamp or line end)
// go to the device's file of the day in one append, all stamped with the same
// time: the lines of one frame never straddle two days' files, nor does
// another append come between them. The file keeps whole lines
// (AppendWholeLines); after lines were lost, the next lines written come
// behind a line that counts them.
void WriteLogLines(int device, std::span<const std::string> texts) {
  const int64_t now = kdw::CurrentTime();
  kdw::LocalTime lt;
  if (!kdw::ToLocalTime(now, lt)) lt = kdw::LocalTime{};
  const std::string folder = LogFolder();
  const std::string path = LogPathAt(device, now);
  // Made again while the program runs, or made by someone else, the folder
  // is claimed for this copy before it takes a line.
  if (const std::string why = kdw::MakeAndClaimFolder(folder); !why.empty()) {
    NoteFailure(device, texts.size(), folder, why);
    return;
  }
  char stamp[32];
  const int n = std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d - ", lt.hour, lt.minute, lt.second);
  std::string bytes;
  if (g_lostLines[device] > 0)
    bytes += std::string(stamp, size_t(n)) + "log lines lost while the log could not be written: " +
             std::to_string(g_lostLines[device]) + "\r\n";
  for (const std::string& text : texts) {
    bytes.append(stamp, size_t(n));
    bytes += text;
    bytes += "\r\n";
  }
  const kdw::AppendOutcome outcome = kdw::AppendWholeLines(path, bytes, g_writer);
  if (!outcome.written) {
    NoteFailure(device, texts.size(), path, outcome.why);
    return;
  }
  g_lostLines[device] = 0;
  g_failureReported = false;
}

void AppendLines(int device, bool fileFlag, std::span<const std::string> texts) {
  if (!fileFlag || device < 0 || device >= kMaxDevices || texts.empty()) return;
  std::lock_guard<std::mutex> lock(g_fileLock);
  WriteLogLines(device, texts);
}

// Under g_lineLock.
void ToViewer(int device, const char* text, size_t length) {
  if (device < 0 || device != g_viewerDevice.load() || !g_viewerOpen.load() ||
      !g_displayRunning.load() || !g_sink) {
    return;
  }
  g_sink(device, std::string(text, length));
}

// Under g_lineLock: forms the lines of one frame.
void LogFrame(bool fileFlag, int device, const uint8_t* bytes, int length, bool sent) {
  const char* prefix = sent ? "TX : " : "RX : ";
  char line[8 + 3 * kTxFirstLineBytes + 8];
  size_t used = 0;
  auto restart = [&] {
    std::memcpy(line, prefix, 5);
    used = 5;
  };
  std::vector<std::string> fileLines;  // written together once the frame is formed
  auto emit = [&] {
    ToViewer(device, line, used);
    if (fileFlag) fileLines.emplace_back(line, used);
  };
  restart();
  for (int i = 0; i < length; ++i) {
    static const char kHex[] = "0123456789abcdef";
    line[used++] = ' ';
    line[used++] = kHex[bytes[i] >> 4];
    line[used++] = kHex[bytes[i] & 0x0F];
    const bool breakHere = sent ? (i >= kTxFirstLineBytes - 1 &&
                                   (i - (kTxFirstLineBytes - 1)) % kTxBytesPerLine == 0)
                                : ((i + 1) % kRxBytesPerLine == 0);
    if (breakHere) {
      emit();
      restart();
    }
  }
  emit();  // what is left, possibly the prefix alone
  ToViewer(device, "", 0);
  AppendLines(device, fileFlag, fileLines);
}

void LogEvent(int device, const char* text) {
  ToViewer(device, text, std::strlen(text));
  ToViewer(device, "", 0);
}

}  // namespace

void LogCommTraffic(bool fileFlag, int device, const uint8_t* bytes, int length, int kind) {
  std::lock_guard<std::mutex> lock(g_lineLock);
  switch (kind) {
    case kLogReceived:
    case kLogSent:
      if (length < 0 || (length > 0 && !bytes)) return;
      LogFrame(fileFlag, device, bytes, length, kind == kLogSent);
      break;
    case kLogTryConnect:
      LogEvent(device, "Try Connect");
      break;
    case kLogDisConnect:
      LogEvent(device, "DisConnect");
      break;
    case kLogConnectFailViewer:
      LogEvent(device, "connect Fail");
      break;
    case kLogThreadStart:
      LogEvent(device, "Thread Start");
      break;
    case kLogSetCommStateFail:
      LogEvent(device, "SetCommState fail");
      break;
    case kLogSetCommTimeoutsFail:
      LogEvent(device, "SetCommTimeouts fail");
      break;
    case kLogSeqError: {
      if (!bytes || length < 2) return;
      char text[80];
      std::snprintf(text, sizeof text, "Seq Error   send Seq : %d, recv Seq : %d",
                    static_cast<int>(static_cast<int8_t>(bytes[0])),
                    static_cast<int>(static_cast<int8_t>(bytes[1])));
      LogEvent(device, text);
      break;
    }
    default:
      break;
  }
}

void AppendCommLog(int device, bool fileFlag, const std::string& text) {
  AppendLines(device, fileFlag, std::span<const std::string>(&text, 1));
}

std::string CommLogPath(int device) { return LogPathAt(device, kdw::CurrentTime()); }

bool TakeCommLogFailure(std::string& text) {
  std::lock_guard<std::mutex> lock(g_reportLock);
  if (g_pendingFailure.empty()) return false;
  text = std::move(g_pendingFailure);
  g_pendingFailure.clear();
  return true;
}

void SetCommLogWriter(CommLogWriter writer) {
  std::lock_guard<std::mutex> lock(g_fileLock);
  g_writer = std::move(writer);
}

namespace {

constexpr char kCommLogShape[] = "_Log_########.txt";

}  // namespace

std::vector<std::string> MoveCommLogFiles(const kdw::DeviceListChange& change) {
  std::lock_guard<std::mutex> lock(g_fileLock);
  std::vector<std::string> failures = kdw::MoveDeviceFiles(change, "Log", kCommLogShape);
  int lost[kMaxDevices] = {};
  for (int d = 0; d < kMaxDevices; ++d) {
    const int to = change.moves[size_t(d)];
    if (to >= 0 && to < kMaxDevices) lost[to] = g_lostLines[d];
  }
  std::copy(std::begin(lost), std::end(lost), std::begin(g_lostLines));
  return failures;
}

int CommLogFileDevice(const std::string& fileName) { return kdw::DeviceOfFileName(fileName, kCommLogShape); }

void SetViewerDevice(int device) { g_viewerDevice.store(device); }
int ViewerDevice() { return g_viewerDevice.load(); }
void SetViewerOpen(bool open) { g_viewerOpen.store(open); }
bool ViewerOpen() { return g_viewerOpen.load(); }
void SetViewerDisplayRunning(bool running) { g_displayRunning.store(running); }
bool ViewerDisplayRunning() { return g_displayRunning.load(); }

void SetViewerSink(std::function<void(int device, const std::string& text)> sink) {
  std::function<void(int, const std::string&)> old;
  {
    std::lock_guard<std::mutex> lock(g_lineLock);
    old.swap(g_sink);
    g_sink = std::move(sink);
  }
  // `old` (and whatever it holds) dies outside the lock.
}

void ResetCommLogState() {
  SetViewerSink(nullptr);
  {
    std::lock_guard<std::mutex> lock(g_fileLock);
    g_writer = nullptr;
    for (int& lost : g_lostLines) lost = 0;
    g_failureReported = false;
    std::lock_guard<std::mutex> reportLock(g_reportLock);
    g_pendingFailure.clear();
  }
  g_viewerDevice.store(-1);
  g_viewerOpen.store(false);
  g_displayRunning.store(false);
}
