// Feeds arbitrary bytes to the relay setting file reader as a file. Nothing
// may crash or overflow, only the relay's setting registers (68-131 and
// 264-417) may change, and a refused file changes none of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/motor_setting_file.h"
#include "tests/comm/fuzz/fuzz_file.h"

namespace {

constexpr int kDevice = 2;
constexpr int kOutside[] = {0, 67, 132, 200, 263, 418, 1000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    kdw::SetDataMessageHandler([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  RegisterImage& image = m_ORVA_Memory[kDevice];
  for (int reg : kOutside) image.Set(reg, static_cast<uint16_t>(0x5A00 + reg % 256));
  uint16_t before[418] = {};
  for (int reg = 68; reg < 418; ++reg) before[reg] = image.Get(reg);
  if (!ReadMotorSettingFileFrom(kdw::fuzz::InputFile(data, size), kDevice)) {
    for (int reg = 68; reg < 418; ++reg)
      if (image.Get(reg) != before[reg]) std::abort();
  }
  for (int reg : kOutside) {
    if (image.Get(reg) != static_cast<uint16_t>(0x5A00 + reg % 256)) std::abort();
  }
  return 0;
}
