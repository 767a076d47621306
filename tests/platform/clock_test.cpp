#include "platform/clock.h"

#include <gtest/gtest.h>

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

}  // namespace
