// Saving the relay setting file and the meter settings CSV files: a save that
// succeeds gives the bytes these writers always gave; a save that fails at any
// step leaves the earlier file as it was and nothing beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/meter_settings_csv.h"
#include "datafiles/motor_setting_file.h"
#include "datafiles/settings_csv_commands.h"
#include "datafiles/settings_staging.h"
#include "tests/datafiles/test_util.h"

namespace {

using kdwtest::ReadFile;
using kdwtest::TempDir;
using kdwtest::WriteFile;

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A register image with a different word in every register the writers read
// (settings texts, numbers, 32-bit values and floats alike).
void FillImage(RegisterImage& image) {
  uint32_t x = 12345;
  for (int reg = 0; reg < 60000; ++reg) {
    x = x * 1103515245u + 12345u;
    image.Set(reg, uint16_t(x >> 16));
  }
}

struct Writer {
  const char* name;
  std::function<bool(const std::string&)> write;
  const char* failureText;
  // The sample file as these writers have always written it (its size and
  // the FNV-1a digest of its bytes).
  size_t size;
  uint64_t digest;
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"relay setting file", [](const std::string& p) { return WriteMotorSettingFileTo(p, 1); },
       "Create a file fails.!", 3393, 0x029ff3d74ef13974ull},
      {"7460 settings CSV", [](const std::string& p) { return WriteSettingsCsv7460(p, 1, false); },
       "Create a file fails", 9667, 0xdf8764b04c30ca5cull},
      {"7240 settings CSV", [](const std::string& p) { return WriteSettingsCsv7240(p, 1); },
       "Create a file fails", 12086, 0xb3e4e587716db9d0ull},
  };
  return writers;
}

class SettingsFileSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame().Reset();
    m_ORVA_Memory[1].Clear();
    FillImage(m_ORVA_Memory[1]);
    previous_ = kdw::SetDataMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(previous_);
    m_ORVA_Memory[1].Clear();
  }
  TempDir dir;
  std::vector<std::string> messages;

 private:
  kdw::DataMessageHandler previous_;
};

TEST_F(SettingsFileSaveTest, SampleFilesKeepTheirBytes) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string path = dir / "sample.csv";
    ASSERT_TRUE(w.write(path));
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.size(), w.size);
    EXPECT_EQ(Fnv1a(bytes), w.digest);
  }
  EXPECT_TRUE(messages.empty());
}

}  // namespace
