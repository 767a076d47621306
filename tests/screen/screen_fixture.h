#pragma once
// The fixture of the screen tests' dialogs: the application on its two
// screens (see screen_app.h), a main frame, and five devices, one of each
// type, linked over TCP, the 7460 with a settings file; the grid font size
// goes back to 8 after each test.
#include <gtest/gtest.h>

#include "tests/screen/screen_app.h"
#include "tests/support/page_fixture.h"

namespace kdw::test {

// The name of the 8620 (device 1): wider than a screen at a large font.
inline constexpr char kLongDeviceName[] = "Main Feeder Pump Station North Seven Long Name";

class ScreenDialogFixture : public PageFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(ScreenApplication(), nullptr);
    PageFixture::SetUp();
    static const char* const kNames[] = {"KDW8600", kLongDeviceName, "Meter 7460", "Input 7240", "Meter 7472"};
    for (int d = 0; d < 5; ++d) {
      DeviceConfig& row = SetDevice(d, d);
      row.Name = kNames[d];
      row.LinkType = 1;
      row.IpAddress = "127.0.0.1";
    }
    Devices().Rows[2].CsvFileName = (dir.path() / "settings 7460.csv").string();
  }
  void TearDown() override {
    Devices().FontSize = 8;
    PageFixture::TearDown();
  }
};

}  // namespace kdw::test
