#include "comm/comm_log.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "comm/register_image.h"
#include "platform/clock.h"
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

// Under g_fileLock.
void WriteLogLine(int device, const char* text, size_t length) {
  const int64_t now = kdw::CurrentTime();
  kdw::LocalTime lt;
  if (!kdw::ToLocalTime(now, lt)) lt = kdw::LocalTime{};
  const std::string folder = LogFolder();
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return;
  std::FILE* f = std::fopen(LogPathAt(device, now).c_str(), "ab");
  if (!f) return;
  char stamp[32];
  int n = std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d - ", lt.hour, lt.minute, lt.second);
  std::fwrite(stamp, 1, static_cast<size_t>(n), f);
  std::fwrite(text, 1, length, f);
  std::fwrite("\r\n", 1, 2, f);
  std::fclose(f);
}

void AppendLine(int device, bool fileFlag, const char* text, size_t length) {
  if (!fileFlag || device < 0 || device >= kMaxDevices) return;
  std::lock_guard<std::mutex> lock(g_fileLock);
  WriteLogLine(device, text, length);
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
  auto emit = [&] {
    ToViewer(device, line, used);
    AppendLine(device, fileFlag, line, used);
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
  AppendLine(device, fileFlag, text.data(), text.size());
}

std::string CommLogPath(int device) { return LogPathAt(device, kdw::CurrentTime()); }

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
  g_viewerDevice.store(-1);
  g_viewerOpen.store(false);
  g_displayRunning.store(false);
}
