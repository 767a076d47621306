// The alarm wave reader over a file of the fuzz input's bytes: it always
// gives exactly the samples asked for (within its limit), the file's own
// little-endian pairs first and zeros after them. The path builder, given
// fuzzed names, never names a file outside the record's own folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/comm/fuzz/fuzz_file.h"
#include "views/motor_dormant/alarm_wave_model.h"

using namespace kdw::dormant;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int count = in.ConsumeIntegral<int>();
  const std::string device = in.ConsumeRandomLengthString(12);
  const std::string record = in.ConsumeRandomLengthString(24);
  const int kind = in.ConsumeIntegralInRange<int>(-1, kAlarmWaveKinds);
  const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();

  const auto samples = ReadAlarmWaveSamples(kdw::fuzz::InputFile(bytes.data(), bytes.size()), count);
  if (!samples) std::abort();
  const size_t want = size_t(std::clamp(count, 0, kMaxWaveSamples));
  if (samples->size() != want) std::abort();
  for (size_t i = 0; i < want; ++i) {
    const int16_t expected =
        2 * i + 1 < bytes.size() ? int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8))) : int16_t(0);
    if ((*samples)[i] != expected) std::abort();
  }

  // Only the record's date folder may exist for a path to come out.
  const std::string dir = kdw::fuzz::ScratchDir() + "/wave";
  std::error_code ec;
  std::filesystem::create_directories(dir + "/Wave/dev/2024-03-15", ec);
  const std::string path = BuildAlarmWaveFilePath(dir, device.empty() ? "dev" : device, record, kind);
  if (!path.empty()) {
    const std::string inside = dir + "/Wave/";
    if (path.compare(0, inside.size(), inside) != 0 || path.find("/../") != std::string::npos ||
        path.find("/./") != std::string::npos)
      std::abort();
  }
  return 0;
}
