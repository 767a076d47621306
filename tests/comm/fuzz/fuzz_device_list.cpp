// The device list read from a file of the fuzz input's bytes, saved and read
// again: the second read gives exactly the list of the first (every key's
// value survives the save), rows past the count are never touched, and the
// font size stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "comm/device_list.h"
#include "tests/comm/fuzz/fuzz_file.h"

namespace {

// A list whose rows all hold values no file load gives by chance.
std::unique_ptr<DeviceList> Seeded() {
  auto list = std::make_unique<DeviceList>();
  for (int i = 0; i < kDeviceRows; ++i) {
    list->Rows[i].Name = "seed " + std::to_string(i);
    list->Rows[i].UnitId = 1000 + i;
  }
  return list;
}

void CheckUntouched(const DeviceList& list) {
  for (int i = list.RowsInUse(); i < kDeviceRows; ++i) {
    if (list.Rows[i].Name != "seed " + std::to_string(i) || list.Rows[i].UnitId != 1000 + i) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto first = Seeded();
  if (!LoadDeviceList(kdw::fuzz::InputFile(data, size), *first)) std::abort();
  if (first->FontSize < kMinFontSize || first->FontSize > kMaxFontSize) std::abort();
  CheckUntouched(*first);

  const std::string saved = kdw::fuzz::ScratchDir() + "/KDW_Config.ini";
  if (!SaveDeviceList(saved, *first)) std::abort();
  auto second = Seeded();
  if (!LoadDeviceList(saved, *second)) std::abort();
  CheckUntouched(*second);
  if (second->FontSize != first->FontSize || second->DeviceCount != first->DeviceCount) std::abort();
  for (int i = 0; i < first->RowsInUse(); ++i) {
    if (!(second->Rows[i] == first->Rows[i])) std::abort();
  }
  return 0;
}
