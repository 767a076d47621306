#include "views/motor_dormant/alarm_wave_model.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/folder_lock.h"
#include "platform/regular_file.h"
#include "platform/synced_folder.h"

namespace kdw::dormant {

const std::array<AlarmWaveKind, kAlarmWaveKinds> kAlarmWaveKindTable = {{
    {"Low speed FFT output data", "LowSpeedFFT_Output", 16384},
    {"High speed FFT output data", "HighSpeedFFT_Output", 16384},
    {"Low speed FFT Log data", "LowSpeedFFT_Log", 16384},
    {"High speed FFT Log data", "HighSpeedFFT_Log", 16384},
    {"low speed I1 Sample", "LowSpeed", 50},
    {"low speed I1 RMS Sample", "LowSpeedRMS", 50},
    {"High speed V1 Sample", "HighSpeed_V1", 280},
    {"High speed V2 Sample", "HighSpeed_V2", 280},
    {"High speed V3 Sample", "HighSpeed_V3", 280},
    {"High speed I1 Sample", "HighSpeed_I1", 280},
    {"High speed I2 Sample", "HighSpeed_I2", 280},
    {"High speed I3 Sample", "HighSpeed_I3", 280},
    {"V Harmonics, Phase 1", "V_Harmonics", 70},
    {"I Harmonics, Phase 1", "I_Harmonics", 70},
}};

namespace {
// A name used as one part of a path: never empty, never a way out of it,
// never "." (its parent folder under another name) and never a NUL byte,
// which would cut the path short when the system is given it.
bool SafePathPart(const std::string& s) {
  return !s.empty() && s != "." && s.find('/') == std::string::npos && s.find('\\') == std::string::npos &&
         s.find("..") == std::string::npos && s.find('\0') == std::string::npos;
}
}  // namespace

std::string BuildAlarmWaveFilePath(const std::string& currentDir, const std::string& deviceName,
                                   const std::string& recordName, int kind) {
  if (recordName.empty() || kind < 0 || kind >= kAlarmWaveKinds) return {};
  const size_t cut = recordName.find('_');
  if (cut == std::string::npos) return {};
  const std::string day = recordName.substr(0, cut);
  if (!SafePathPart(recordName) || !SafePathPart(deviceName) || !SafePathPart(day)) return {};
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path wave = fs::path(currentDir) / "Wave";
  const fs::path device = wave / deviceName;
  // Wave/, made again while the program runs, is claimed for this copy
  // before the device's folder is made in it; both are made under the link
  // rule.
  if (!kdw::MakeAndClaimFolder(wave.string()).empty()) return {};
  kdw::MakeSyncedFolder(device.string());
  const fs::path date = device / day;
  if (!fs::is_directory(date, ec)) return {};
  return (date / kAlarmWaveKindTable[size_t(kind)].folder / (recordName + ".dat")).string();
}

std::optional<std::vector<int16_t>> ReadAlarmWaveSamples(const std::string& path, int count) {
  count = std::clamp(count, 0, kMaxWaveSamples);
  // Only a regular file: a FIFO or a device in the wave folder is refused at
  // once, and no more than the samples asked for is read.
  const int fd = kdw::OpenRegularFileForRead(path);
  if (fd < 0) return std::nullopt;
  std::vector<unsigned char> bytes(size_t(count) * 2);
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += size_t(n);
  }
  ::close(fd);
  const size_t got = filled / 2;
  std::vector<int16_t> samples(size_t(count), 0);
  for (size_t i = 0; i < got; ++i) samples[i] = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  return samples;
}

}  // namespace kdw::dormant
