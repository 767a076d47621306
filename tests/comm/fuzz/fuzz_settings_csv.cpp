// Feeds arbitrary bytes to the meter settings CSV reader (both variants, the
// first byte chooses) as a file. Nothing may crash or read or write out of
// bounds, no other device's register image may change, and a refused file
// changes none of the device's settings registers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/meter_settings_csv.h"
#include "tests/comm/fuzz/fuzz_file.h"

namespace {

constexpr int kDevice = 1;
constexpr int kWatched[] = {0, 1, 100, 1000, 5000, 20000, 100000, kRegisterCount - 1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool quiet = [] {
    kdw::SetDataMessageHandler([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  for (int d : {kDevice - 1, kDevice + 1}) {
    for (int reg : kWatched) m_ORVA_Memory[d].Set(reg, static_cast<uint16_t>(0xA500 + reg % 256));
  }
  const std::string& path = kdw::fuzz::InputFile(data + 1, size - 1);
  const bool is7240 = data[0] & 1;
  const int first = is7240 ? 10000 : 20120, last = is7240 ? 14079 : 21319;
  static uint16_t before[4096];
  for (int reg = first; reg <= last; ++reg) before[reg - first] = m_ORVA_Memory[kDevice].Get(reg);
  const bool loaded = is7240 ? ReadMeterCsv7240(path, kDevice) : ReadMeterCsv7460(path, kDevice);
  if (!loaded) {
    for (int reg = first; reg <= last; ++reg)
      if (m_ORVA_Memory[kDevice].Get(reg) != before[reg - first]) std::abort();
  }
  for (int d : {kDevice - 1, kDevice + 1}) {
    for (int reg : kWatched) {
      if (m_ORVA_Memory[d].Get(reg) != static_cast<uint16_t>(0xA500 + reg % 256)) std::abort();
    }
  }
  return 0;
}
