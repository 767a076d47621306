#pragma once
// A clock source on which time runs `factor` times faster than real time:
// ticks and calendar time advance with the real clock, scaled, and sleeps
// last 1/factor of their length. Every wait of the code under test shrinks
// alike, so timing rules keep their proportions. Thread-safe.
#include <chrono>
#include <cstdint>
#include <ctime>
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
