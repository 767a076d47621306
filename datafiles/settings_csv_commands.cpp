#include "datafiles/settings_csv_commands.h"

#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "datafiles/data_messages.h"
#include "datafiles/meter_settings_csv.h"
#include "datafiles/settings_staging.h"

void ReadSettingsCsv7460(const std::string& path, int device) {
  if (!ReadMeterCsv7460(path, device)) return;
  SetReplyFlag(device, 32, 3);
  SetReplyFlag(device, 33, 3);
}

void ReadSettingsCsv7240(const std::string& path, int device) {
  if (!ReadMeterCsv7240(path, device)) return;
  SetReplyFlag(device, 35, 3);
  SetReplyFlag(device, 36, 3);
}

void FillStagingForWrite7460(int device, bool settingsSheetOpen) {
  if (device < 0 || device >= kMaxDevices) return;
  SettingsStaging& s = Staging();
  if (settingsSheetOpen) {
    // Each entry of the cache holds one word of the host-form block.
    for (int w = 0; w < kMainSettingsWords; ++w)
      s.main7460[w] = Frame().MainSettingsCache[device][w];
  } else {
    s.main7460 = ReadMainSettings7460(device);
  }
  for (int k = 0; k < kFeeders7460Registers; ++k) s.feeders7460[k] = ReadFeederSettings7460(device, k);
}

void FillStagingForWrite7240(int device) {
  if (device < 0 || device >= kMaxDevices) return;
  SettingsStaging& s = Staging();
  s.main7240 = ReadMainSettings7240(device);
  s.input7240 = ReadInputSettings7240(device);
  for (int k = 0; k < kStagingFeeders; ++k) s.feeders7240[k] = ReadFeederSettings7240(device, k);
}

bool SettingsFileBlocksRead7460(int device, bool settingsSheetOpen) {
  if (device < 0 || device >= kMaxDevices) return false;
  const RegisterImage& image = m_ORVA_Memory[device];
  return image.Held(kMainSettingsBase, kMainSettingsWords) &&
         image.Held(kFeederSettingsBase, kFeederSettingsWords * kFeeders7460Registers) &&
         (!settingsSheetOpen || Frame().MainSettingsCacheRead[device]);
}

bool SettingsFileBlocksRead7240(int device) {
  if (device < 0 || device >= kMaxDevices) return false;
  const RegisterImage& image = m_ORVA_Memory[device];
  return image.Held(kMeter7240MainBase, kMeter7240MainWords) &&
         image.Held(kMeter7240InputBase, kMeter7240InputWords) &&
         image.Held(kMeter7240FeederBase, kMeter7240FeederWords * kStagingFeeders);
}

std::string TrimTrailingBlanks(const std::string& path) {
  size_t end = path.find_last_not_of(" \t");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

bool WriteSettingsCsv7460(const std::string& path, int device, bool settingsSheetOpen) {
  std::string p = TrimTrailingBlanks(path);
  if (p.empty() || device < 0 || device >= kMaxDevices) return false;
  if (!SettingsFileBlocksRead7460(device, settingsSheetOpen)) {
    kdw::ShowDataMessage(kdw::kReadFirstMessage);
    return false;
  }
  FillStagingForWrite7460(device, settingsSheetOpen);
  return WriteMeterCsv7460(p);
}

bool WriteSettingsCsv7240(const std::string& path, int device) {
  std::string p = TrimTrailingBlanks(path);
  if (p.empty() || device < 0 || device >= kMaxDevices) return false;
  if (!SettingsFileBlocksRead7240(device)) {
    kdw::ShowDataMessage(kdw::kReadFirstMessage);
    return false;
  }
  FillStagingForWrite7240(device);
  return WriteMeterCsv7240(p);
}

void PreloadDeviceCsvFiles() {
  const DeviceList& list = Devices();
  const int rows = list.RowsInUse();
  for (int i = 0; i < rows; ++i) {
    const DeviceConfig& row = list.Rows[i];
    if (row.ReadAtStart != 1 || row.CsvFileName.empty()) continue;
    switch (row.DeviceType) {
      case 2:
      case 4: ReadMeterCsv7460(row.CsvFileName, i); break;
      case 3: ReadMeterCsv7240(row.CsvFileName, i); break;
      default: break;
    }
  }
}
