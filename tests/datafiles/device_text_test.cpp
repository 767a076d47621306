#include "datafiles/device_text.h"

#include <gtest/gtest.h>

#include <random>

namespace kdw {
namespace {

TEST(DeviceText, ShowsInvalidBytesAsHexAndValidUtf8AsItStands) {
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"Feeder 1", "Feeder 1"},
      {"\xEA\xB0\x80\xEB\x82\x98", "\xEA\xB0\x80\xEB\x82\x98"},  // valid UTF-8 Korean
      {"\xB0\xA1\xB3\xAA", "\\xB0\\xA1\\xB3\\xAA"},              // a legacy code page
      {"Caf\xE9", "Caf\\xE9"},
      {"\xC0\x80", "\\xC0\\x80"},              // overlong NUL
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},     // a surrogate
      {"\xEA\xB0", "\\xEA\\xB0"},              // cut sequence
      {"A\\B", "A\\B"},                        // a plain backslash stays
      {"\\x41", "\\x5Cx41"},                   // ...unless it reads as an escape
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceTextToDisplay(c.bytes), c.shown) << c.shown;
    EXPECT_EQ(DisplayToDeviceText(c.shown), c.bytes) << c.shown;
  }
}

TEST(DeviceText, EveryByteStringSurvivesTheRoundTrip) {
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    std::string bytes(size_t(rng() % 24), '\0');
    for (auto& b : bytes) b = char(rng() % 4 == 0 ? "\\x4A"[rng() % 4] : rng());
    ASSERT_EQ(DisplayToDeviceText(DeviceTextToDisplay(bytes)), bytes);
  }
}

TEST(DeviceText, TypedEscapesBecomeBytes) {
  EXPECT_EQ(DisplayToDeviceText("x\\xff\\x4"), std::string("x\xFF\\x4"));
}

}  // namespace
}  // namespace kdw
