#pragma once
// What the ZHV alarm wave view (CDlgWaveFormZHV_AlarmWave) reads, without
// widgets: the fourteen kinds of an alarm record's sample files, where each
// file lies (Wave/<device name>/<date>/<kind folder>/<record>.dat under the
// current directory) and its samples.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kdw::dormant {

struct AlarmWaveKind {
  const char* text;     // the combo box's entry
  const char* folder;
  int samples;          // samples the view reads and plots
};
inline constexpr int kAlarmWaveKinds = 14;
inline constexpr int kMaxWaveSamples = 16384;
extern const std::array<AlarmWaveKind, kAlarmWaveKinds> kAlarmWaveKindTable;

// The file of one kind of the record `recordName` (YYYY-MM-DD_hh-mm), or
// empty: for an empty name, a name without "_", a kind outside 0..13, a
// device or record name that could leave its folder ("/", "\\" or ".."),
// a name "." or one holding a NUL byte (the date part before "_" too),
// or a missing date folder. The Wave and device folders are created when
// missing; the date folder never is.
std::string BuildAlarmWaveFilePath(const std::string& currentDir, const std::string& deviceName,
                                   const std::string& recordName, int kind);

// Up to `count` signed 16-bit samples (least significant byte first) of the
// file, opened read-only, padded with 0 to `count`; nothing when the file
// cannot be opened.
std::optional<std::vector<int16_t>> ReadAlarmWaveSamples(const std::string& path, int count);

}  // namespace kdw::dormant
