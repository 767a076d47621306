#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class FakeClock : public kdw::ClockSource {
 public:
  uint32_t tick = 0;
  int64_t now = 0;
  uint32_t Tick() override { return tick; }
  int64_t Now() override { return now; }
  void Sleep(int ms) override {
    tick += static_cast<uint32_t>(ms);
    now += ms / 1000;
  }
};

TEST(Clock, TickDifferencesSurviveTheWrap) {
  EXPECT_EQ(kdw::TickDiff(5u, 0xFFFFFFF0u), 21u);
  EXPECT_EQ(kdw::TickDiff(1000u, 400u), 600u);
}

TEST(Clock, InstalledSourceDrivesTickSleepAndLocalTime) {
  FakeClock fake;
  fake.tick = 0xFFFFFF00u;
  fake.now = 1710460800;  // 2024-03-15 00:00:00 UTC
  kdw::SetClockSource(&fake);
  uint32_t start = kdw::TickCount();
  kdw::SleepMs(0x200);
  EXPECT_EQ(kdw::TickDiff(kdw::TickCount(), start), 0x200u);
  kdw::LocalTime lt{};
  ASSERT_TRUE(kdw::ToLocalTime(fake.now, lt));
  kdw::LocalTime viaSource = kdw::GetLocalTime();
  EXPECT_EQ(viaSource.year, lt.year);
  EXPECT_EQ(viaSource.day, lt.day);
  EXPECT_EQ(viaSource.hour, lt.hour);
  kdw::SetClockSource(nullptr);
  EXPECT_NE(kdw::TickCount(), fake.tick);
}

// A source whose time moves only when slept: a sleep steps through it and
// ends exactly at its due tick.
TEST(WakeableSleep, StepsThroughASourceWithoutRealTime) {
  FakeClock fake;
  fake.tick = 0xFFFFFF00u;  // the due tick lies past the wrap
  kdw::SetClockSource(&fake);
  kdw::WakeableSleep sleep;
  EXPECT_TRUE(sleep.SleepUntil(fake.tick + 0x150, nullptr));
  EXPECT_EQ(fake.tick, 0x50u);
  EXPECT_TRUE(sleep.SleepUntil(0x10, nullptr)) << "a tick already past is due at once";
  EXPECT_EQ(fake.tick, 0x50u);
  int tests = 0;
  EXPECT_FALSE(sleep.SleepFor(100, [&] { return ++tests > 3; }));
  kdw::SetClockSource(nullptr);
}

// On the real clock a long sleep ends as soon as its stop condition is made
// true and it is woken; a wait without deadline ends the same way.
TEST(WakeableSleep, WakeEndsALongSleepAtOnce) {
  kdw::WakeableSleep sleep;
  std::atomic<bool> stop{false};
  std::atomic<bool> slept{true};
  const auto begin = std::chrono::steady_clock::now();
  std::thread sleeper([&] { slept = sleep.SleepFor(60000, [&] { return stop.load(); }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  sleep.Wake();
  sleeper.join();
  EXPECT_FALSE(slept.load());
  std::atomic<bool> done{false};
  std::thread waiter([&] { sleep.WaitUntil([&] { return done.load(); }); });
  done = true;
  sleep.Wake();
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
  // A short sleep lasts at least its length.
  const uint32_t start = kdw::TickCount();
  EXPECT_TRUE(sleep.SleepFor(30, [] { return false; }));
  EXPECT_GE(kdw::TickDiff(kdw::TickCount(), start), 30u);
}

// A pause counted from an earlier moment: the time already gone since then is
// not slept again, on a source that moves only when slept and on the real
// clock; a stop still ends it.
TEST(WakeableSleep, SleepSinceCountsFromTheMomentGiven) {
  FakeClock fake;
  fake.tick = 0xFFFFFFFCu;
  kdw::SetClockSource(&fake);
  kdw::WakeableSleep sleep;
  const kdw::Moment from = kdw::MomentNow();
  fake.tick += 4;   // the write took 4 ms
  EXPECT_TRUE(sleep.SleepSince(from, 10, nullptr));
  EXPECT_EQ(kdw::TickDiff(fake.tick, from.tick), 10u);
  fake.tick += 20;
  EXPECT_TRUE(sleep.SleepSince(from, 10, nullptr)) << "past due: at once";
  EXPECT_EQ(kdw::TickDiff(fake.tick, from.tick), 30u);
  kdw::SetClockSource(nullptr);

  // On the real clock: a moment an hour ago is long past its 10 ms; one just
  // taken lasts its 10 ms at least, unless stopped.
  kdw::Moment old = kdw::MomentNow();
  old.realMicros -= int64_t(3600) * 1000000;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(sleep.SleepSince(old, 10, nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::minutes(30));
  const kdw::Moment now = kdw::MomentNow();
  EXPECT_TRUE(sleep.SleepSince(now, 10, [] { return false; }));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(10));
  EXPECT_FALSE(sleep.SleepSince(kdw::MomentNow(), 60000, [] { return true; }));
}

}  // namespace
