#pragma once
// A clock source for tests: the tick and the calendar time are set by the
// test; Sleep advances both (or, with realSleep, sleeps for real and still
// advances them). Safe to use from several threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/clock.h"

namespace kdw::test {

class FakeClock : public ClockSource {
 public:
  std::atomic<uint32_t> tick{0};
  std::atomic<int64_t> now{0};
  bool realSleep = false;

  uint32_t Tick() override { return tick.load(); }
  int64_t Now() override { return now.load(); }
  void Sleep(int ms) override {
    if (realSleep) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    tick += static_cast<uint32_t>(ms);
  }
};

// Installs a clock source for the scope of the object.
class ScopedClock {
 public:
  explicit ScopedClock(ClockSource* source) { SetClockSource(source); }
  ~ScopedClock() { SetClockSource(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// Sets TZ for the scope of the object, then restores the previous zone.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace kdw::test
