#include "datafiles/settings_staging.h"

#include <memory>
#include <vector>

#include "comm/register_image.h"

namespace {

constexpr int kMain7460U32[] = {34, 36, 38, 40, 42, 44, 60, 62, 64, 66};
constexpr int kMain7240U32[] = {40, 42, 44, 46, 48};

bool ValidDevice(int device) { return device >= 0 && device < kMaxDevices; }

template <std::size_t N>
std::array<uint16_t, N> CopyOut(int device, int reg) {
  std::array<uint16_t, N> r{};
  if (ValidDevice(device)) m_ORVA_Memory[device].CopyOut(reg, r.data(), int(N));
  return r;
}

template <std::size_t N>
void CopyIn(int device, int reg, const std::array<uint16_t, N>& r) {
  if (ValidDevice(device)) m_ORVA_Memory[device].CopyIn(reg, r.data(), int(N));
}

}  // namespace

SettingsStaging& Staging() {
  // Large (about 14 kB): kept on the heap, made once.
  static const std::unique_ptr<SettingsStaging> staging = std::make_unique<SettingsStaging>();
  return *staging;
}

void ClearSettingsStaging() { Staging() = SettingsStaging{}; }

MainSettingsBlock ConvertMainSettingsWords(MainSettingsBlock block) {
  for (int n : kMain7460U32) SwapHalves(block, n);
  return block;
}

FeederSettingsRecord UnpackFeederSettingsRecord(FeederSettingsRecord record) {
  SwapHalves(record, 8);
  SwapHalves(record, 10);
  return record;
}

Meter7240MainSettingsRecord DecodeMeter7240MainSettings(Meter7240MainSettingsRecord record) {
  for (int n : kMain7240U32) SwapHalves(record, n);
  return record;
}

Meter7240InputSettingsRecord DecodeMeter7240InputSettings(Meter7240InputSettingsRecord record) {
  SwapHalves(record, 0);
  return record;
}

Meter7240FeederSettingsRecord DecodeMeter7240FeederSettings(Meter7240FeederSettingsRecord record) {
  SwapHalves(record, 6);
  SwapHalves(record, 14);
  return record;
}

bool IsUnsetByReset7460(int word) { return (word >= 68 && word <= 71) || word == 113; }

bool IsUnsetByReset7240(int word) {
  return word == 44 || word == 45 || word == 53 || word == 56 || word == 57 || word == 70;
}

void ResetSettingsStaging7460() {
  SettingsStaging& s = Staging();
  for (int k = 0; k < kFeeders7460Registers; ++k) s.feeders7460[k] = {};
  s.input7460 = {};
  MainSettingsBlock& m = s.main7460;
  for (int w = 0; w < kMainSettingsWords; ++w)
    if (!IsUnsetByReset7460(w)) m[w] = 0;
  m[2] = 54;
  m[17] = 1;
  m[18] = 0xC0A8, m[19] = 0x073F;
  m[20] = 0xC0A8, m[21] = 0x0701;
  m[22] = 0xFFFF, m[23] = 0xFF00;
  m[24] = 502;
  m[25] = 0x0D0B, m[26] = 0x0600;
  SetHostU32(m, 34, 450);
  SetHostU32(m, 38, 220);
  SetHostU32(m, 40, 220);
  SetHostU32(m, 42, 1800);
  SetHostU32(m, 44, 2400);
  m[46] = 120, m[47] = 120;
  m[48] = 5;
  m[54] = 15;
  m[55] = 80, m[56] = 90, m[57] = 100;
}

void ResetSettingsStaging7240() {
  SettingsStaging& s = Staging();
  for (auto& f : s.feeders7240) f = {};
  s.input7240 = {};
  Meter7240MainSettingsRecord& m = s.main7240;
  for (int w = 0; w < kMeter7240MainWords; ++w)
    if (!IsUnsetByReset7240(w)) m[w] = 0;
  m[0] = 3;
  m[1] = 99;
  m[11] = 1;
  m[12] = 0xC0A8, m[13] = 0x073F, m[14] = 0xC0A8, m[15] = 0x0701, m[16] = 0xFFFF, m[17] = 0xFF00;
  m[18] = 502;
  m[19] = 0x0D0B, m[20] = 0x0600;
  m[36] = 450;
  SetHostU32(m, 40, 220);
  SetHostU32(m, 42, 220);
  SetHostU32(m, 46, 1800);
  SetHostU32(m, 48, 2400);
  m[50] = 120, m[51] = 120;
  m[71] = 15;
  m[72] = 80, m[73] = 90, m[74] = 100;
  m[75] = 5;
}

void LoadUnsetWords7460(int device) {
  MainSettingsBlock image = ReadMainSettings7460(device);
  for (int w = 0; w < kMainSettingsWords; ++w)
    if (IsUnsetByReset7460(w)) Staging().main7460[w] = image[w];
}

void LoadUnsetWords7240(int device) {
  Meter7240MainSettingsRecord image = ReadMainSettings7240(device);
  for (int w = 0; w < kMeter7240MainWords; ++w)
    if (IsUnsetByReset7240(w)) Staging().main7240[w] = image[w];
}

bool IsKeptFromImage7460(int word) { return word >= 68 && word <= 71; }

bool IsKeptFromImage7240(int) { return false; }

namespace {

using Store = RegisterImage::Store;
using Mark = RegisterImage::Mark;

Mark MarkOf(PackedFrom from) { return from == PackedFrom::File ? Mark::Read : Mark::NotRead; }

// The main block in runs: the words kept from the image keep their marks.
template <std::size_t N>
void AddMainBlock(std::vector<Store>& stores, int base, const std::array<uint16_t, N>& block, bool (*kept)(int),
                  Mark mark) {
  for (int w = 0; w < int(N);) {
    const bool k = kept(w);
    int end = w + 1;
    while (end < int(N) && kept(end) == k) ++end;
    stores.push_back({base + w, end - w, block.data() + w, k ? Mark::KeepRead : mark});
    w = end;
  }
}

}  // namespace

void PackSettingsStaging7460(int device, PackedFrom from) {
  if (!ValidDevice(device)) return;
  SettingsStaging& s = Staging();
  const Mark mark = MarkOf(from);
  s.main7460 = ConvertMainSettingsWords(s.main7460);
  std::vector<Store> stores;
  AddMainBlock(stores, kMainSettingsBase, s.main7460, IsKeptFromImage7460, mark);
  for (int k = 0; k < kFeeders7460Registers; ++k) {
    SwapHalves(s.feeders7460[k], 8);
    SwapHalves(s.feeders7460[k], 10);
    stores.push_back({kFeederSettingsBase + kFeederSettingsWords * k, kFeederSettingsWords,
                      s.feeders7460[k].data(), mark});
  }
  m_ORVA_Memory[device].CopyIn(stores);
}

void PackSettingsStaging7240(int device, PackedFrom from) {
  if (!ValidDevice(device)) return;
  SettingsStaging& s = Staging();
  const Mark mark = MarkOf(from);
  s.main7240 = DecodeMeter7240MainSettings(s.main7240);
  std::vector<Store> stores;
  AddMainBlock(stores, kMeter7240MainBase, s.main7240, IsKeptFromImage7240, mark);
  SwapHalves(s.input7240, 0);
  stores.push_back({kMeter7240InputBase, kMeter7240InputWords, s.input7240.data(), mark});
  for (int k = 0; k < kStagingFeeders; ++k) {
    SwapHalves(s.feeders7240[k], 6);
    SwapHalves(s.feeders7240[k], 14);
    stores.push_back({kMeter7240FeederBase + kMeter7240FeederWords * k, kMeter7240FeederWords,
                      s.feeders7240[k].data(), mark});
  }
  m_ORVA_Memory[device].CopyIn(stores);
}

MainSettingsBlock ReadMainSettings7460(int device) {
  return ConvertMainSettingsWords(CopyOut<kMainSettingsWords>(device, kMainSettingsBase));
}

FeederSettingsRecord ReadFeederSettings7460(int device, int feeder) {
  if (feeder < 0 || feeder >= kFeeders7460Registers) return {};
  return UnpackFeederSettingsRecord(
      CopyOut<kFeederSettingsWords>(device, kFeederSettingsBase + kFeederSettingsWords * feeder));
}

Meter7240MainSettingsRecord ReadMainSettings7240(int device) {
  return DecodeMeter7240MainSettings(CopyOut<kMeter7240MainWords>(device, kMeter7240MainBase));
}

Meter7240InputSettingsRecord ReadInputSettings7240(int device) {
  return DecodeMeter7240InputSettings(CopyOut<kMeter7240InputWords>(device, kMeter7240InputBase));
}

Meter7240FeederSettingsRecord ReadFeederSettings7240(int device, int feeder) {
  if (feeder < 0 || feeder >= kStagingFeeders) return {};
  return DecodeMeter7240FeederSettings(CopyOut<kMeter7240FeederWords>(
      device, kMeter7240FeederBase + kMeter7240FeederWords * feeder));
}
