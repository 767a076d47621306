#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace kdw {
namespace {

std::atomic<ClockSource*> g_source{nullptr};

uint32_t RealTick() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void SetClockSource(ClockSource* source) { g_source.store(source); }

uint32_t TickCount() {
  ClockSource* s = g_source.load();
  return s ? s->Tick() : RealTick();
}

int64_t CurrentTime() {
  ClockSource* s = g_source.load();
  return s ? s->Now() : static_cast<int64_t>(std::time(nullptr));
}

void SleepMs(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  ClockSource* s = g_source.load();
  if (s) {
    s->Sleep(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool ToLocalTime(int64_t secondsSince1970, LocalTime& out) {
  std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.dayOfWeek = tm.tm_wday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.millisecond = 0;
  return true;
}

LocalTime GetLocalTime() {
  LocalTime lt;
  ClockSource* s = g_source.load();
  if (s) {
    ToLocalTime(s->Now(), lt);
    return lt;
  }
  using namespace std::chrono;
  auto now = system_clock::now();
  auto secs = duration_cast<seconds>(now.time_since_epoch()).count();
  ToLocalTime(secs, lt);
  lt.millisecond = static_cast<int>(
      duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return lt;
}

}  // namespace kdw
