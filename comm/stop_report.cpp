#include "comm/stop_report.h"

#include <deque>
#include <mutex>

#include "comm/request_queue.h"

namespace {

std::mutex g_lock;
std::deque<StopReport> g_reports[kMaxDevices];

bool Valid(int device) { return device >= 0 && device < kMaxDevices; }

}  // namespace

bool TellsAnything(const StopReport& r) {
  return r.inHand != InHandFate::Told || r.commandAll > 0 || r.untouched > 0;
}

void FileStopReport(int device, const StopReport& report) {
  if (!Valid(device) || !TellsAnything(report)) return;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    std::deque<StopReport>& kept = g_reports[device];
    if (int(kept.size()) >= kKeptStopReports) kept.pop_front();
    kept.push_back(report);
  }
  PushResultEvent(device, CommEvent{kResultStopReport, static_cast<uint16_t>(device), 0});
}

bool TakeStopReport(int device, StopReport& out) {
  if (!Valid(device)) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  std::deque<StopReport>& kept = g_reports[device];
  if (kept.empty()) return false;
  out = kept.front();
  kept.pop_front();
  return true;
}

void ClearStopReports() {
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto& kept : g_reports) kept.clear();
}
