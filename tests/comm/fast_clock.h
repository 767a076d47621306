#pragma once
// A clock source on which time runs `factor` times faster than real time:
// ticks and calendar time advance with the real clock, scaled, and sleeps
// last 1/factor of their length. Every wait of the code under test shrinks
// alike, so timing rules keep their proportions. Thread-safe.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace kdw::test {

class FastClock : public ClockSource {
 public:
  explicit FastClock(int factor, uint32_t tickBase = 0x10000000u,
                     int64_t nowBase = static_cast<int64_t>(std::time(nullptr)))
      : factor_(factor), tickBase_(tickBase), nowBaseMs_(nowBase * 1000),
        start_(std::chrono::steady_clock::now()) {}

  uint32_t Tick() override { return tickBase_ + static_cast<uint32_t>(ScaledMs()); }
  int64_t Now() override { return (nowBaseMs_ + ScaledMs()) / 1000; }
  void Sleep(int ms) override {
    if (ms <= 0) {
      std::this_thread::yield();
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(ms) * 1000 / factor_));
  }
  int64_t RealMicroseconds(int ms) override { return int64_t(ms) * 1000 / factor_; }
  int Factor() const { return factor_; }

 private:
  int64_t ScaledMs() const {
    auto real = std::chrono::steady_clock::now() - start_;
    return std::chrono::duration_cast<std::chrono::microseconds>(real).count() * factor_ / 1000;
  }
  const int factor_;
  const uint32_t tickBase_;
  const int64_t nowBaseMs_;
  const std::chrono::steady_clock::time_point start_;
};

}  // namespace kdw::test

namespace kdw::test {

// A clock whose time runs at a rate the test changes while it runs:
// SetRate(1, 1) real time, SetRate(1, 1000) a thousand times slower, so a
// wait of the code under test that a stop must cut short (a 6 s connect, the
// watchdog's period) would last hours, and a test can tell a prompt stop from
// one that waited with a margin no busy machine uses up. The tick never jumps
// at a change. A plain Sleep lasts at most its length in real time, so the
// short pauses of a stop do not stretch with the clock. Thread-safe.
class RateClock : public ClockSource {
 public:
  RateClock()
      : realAtChange_(std::chrono::steady_clock::now()),
        nowBase_(static_cast<int64_t>(std::time(nullptr))) {}

  void SetRate(int64_t ticks, int64_t perRealMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    microTicksAtChange_ = MicroTicksLocked(now);
    realAtChange_ = now;
    num_ = ticks;
    den_ = perRealMs;
  }

  uint32_t Tick() override { return kBase + static_cast<uint32_t>(MicroTicks() / 1000); }
  int64_t Now() override { return nowBase_ + MicroTicks() / 1000000; }
  void Sleep(int ms) override {
    std::this_thread::sleep_for(std::chrono::microseconds(std::min(RealMicroseconds(ms), int64_t(ms) * 1000)));
  }
  int64_t RealMicroseconds(int ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return int64_t(std::max(ms, 0)) * 1000 * den_ / num_;
  }

 private:
  static constexpr uint32_t kBase = 0x20000000u;
  int64_t MicroTicks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return MicroTicksLocked(std::chrono::steady_clock::now());
  }
  int64_t MicroTicksLocked(std::chrono::steady_clock::time_point now) const {
    const int64_t real = std::chrono::duration_cast<std::chrono::microseconds>(now - realAtChange_).count();
    return microTicksAtChange_ + real * num_ / den_;
  }

  std::mutex mutex_;
  std::chrono::steady_clock::time_point realAtChange_;
  const int64_t nowBase_;
  int64_t microTicksAtChange_ = 0;
  int64_t num_ = 1, den_ = 1;
};

}  // namespace kdw::test
