#pragma once
// The staging record through which every meter settings file passes, and the
// conversions between the register image's word order and the host form the
// staging holds.
//
// Register order: a 32-bit value takes two registers, high word first.
// Host form: the same words, but each 32-bit field holds one native unsigned
// integer in its two slots (low half in the first slot). Converting exchanges
// the halves of every 32-bit field and copies every other word unchanged (text
// words too: their first character lies in the high byte in both forms); the
// conversion is its own inverse.
#include <array>
#include <cstdint>
#include <utility>

// Word counts of the records.
constexpr int kMainSettingsWords = 120;          // 7460/7472 main settings, 20120..20239
constexpr int kFeederSettingsWords = 20;         // one 7460/7472 feeder, 20240 + 20 x k
constexpr int kMeter7240MainWords = 90;          // 10000..10089
constexpr int kMeter7240InputWords = 30;         // 10090..10119
constexpr int kMeter7240FeederWords = 40;        // 10120 + 40 x k
constexpr int kStagingFeeders = 99;              // feeder rows a file carries
constexpr int kFeeders7460Registers = 54;        // feeder records in a 7460/7472 image

// First registers of the blocks in a register image.
constexpr int kMainSettingsBase = 20120;
constexpr int kFeederSettingsBase = 20240;
constexpr int kMeter7240MainBase = 10000;
constexpr int kMeter7240InputBase = 10090;
constexpr int kMeter7240FeederBase = 10120;

using MainSettingsBlock = std::array<uint16_t, kMainSettingsWords>;
using FeederSettingsRecord = std::array<uint16_t, kFeederSettingsWords>;
using Meter7240MainSettingsRecord = std::array<uint16_t, kMeter7240MainWords>;
using Meter7240InputSettingsRecord = std::array<uint16_t, kMeter7240InputWords>;
using Meter7240FeederSettingsRecord = std::array<uint16_t, kMeter7240FeederWords>;

// The staging record, shared by all devices. It starts zeroed.
struct SettingsStaging {
  std::array<FeederSettingsRecord, kStagingFeeders> feeders7460{};
  Meter7240InputSettingsRecord input7460{};  // the 7460/7472 "Input" row of a file
  MainSettingsBlock main7460{};
  Meter7240MainSettingsRecord main7240{};
  std::array<Meter7240FeederSettingsRecord, kStagingFeeders> feeders7240{};
  Meter7240InputSettingsRecord input7240{};
};

// The one staging record of the program.
SettingsStaging& Staging();
// Zeroes the staging (tests, and the program's start).
void ClearSettingsStaging();

// Host-form access to the 32-bit field at words n and n + 1.
template <std::size_t N>
uint32_t HostU32(const std::array<uint16_t, N>& r, int n) {
  return uint32_t(r[n]) | (uint32_t(r[n + 1]) << 16);
}
template <std::size_t N>
void SetHostU32(std::array<uint16_t, N>& r, int n, uint32_t v) {
  r[n] = uint16_t(v & 0xFFFF);
  r[n + 1] = uint16_t(v >> 16);
}
template <std::size_t N>
void SwapHalves(std::array<uint16_t, N>& r, int n) {
  std::swap(r[n], r[n + 1]);
}

// Conversions between register order and host form (each its own inverse).
MainSettingsBlock ConvertMainSettingsWords(MainSettingsBlock block);
FeederSettingsRecord UnpackFeederSettingsRecord(FeederSettingsRecord record);
Meter7240MainSettingsRecord DecodeMeter7240MainSettings(Meter7240MainSettingsRecord record);
Meter7240InputSettingsRecord DecodeMeter7240InputSettings(Meter7240InputSettingsRecord record);
Meter7240FeederSettingsRecord DecodeMeter7240FeederSettings(Meter7240FeederSettingsRecord record);

// Defaults of a read: the 7460/7472 reset zeroes feeder entries 0..53 and the
// input row and sets the main block's defaults; the 7240 reset zeroes all 99
// feeders and the input record and sets its main block's defaults.
void ResetSettingsStaging7460();
void ResetSettingsStaging7240();

// The words of the main blocks that the reset gives no value: a read takes
// them from the device's own register image (see LoadUnsetWords*).
bool IsUnsetByReset7460(int word);
bool IsUnsetByReset7240(int word);
void LoadUnsetWords7460(int device);
void LoadUnsetWords7240(int device);

// The words of the main blocks that the reset gives no value and no settings
// file carries: a load leaves them as the device's register image holds them,
// so they count as read only when the device's reply (or an edit) gave them.
bool IsKeptFromImage7460(int word);
bool IsKeptFromImage7240(int word);

// What a pack stores: a settings file that was read counts as read; the
// defaults written for a missing file are no reading of the device (the pages
// show them, no Write sends them).
enum class PackedFrom { File, Defaults };

// Convert the staging to register order in place and copy it into register
// image `device` (7460/7472: the main block and feeders 0..53; 7240: main,
// input and all 99 feeders), as one write. The words kept from the image keep
// their read marks. A device outside 0..99 changes nothing.
void PackSettingsStaging7460(int device, PackedFrom from = PackedFrom::File);
void PackSettingsStaging7240(int device, PackedFrom from = PackedFrom::File);

// Host-form copies of the device's blocks as its register image holds them.
MainSettingsBlock ReadMainSettings7460(int device);
FeederSettingsRecord ReadFeederSettings7460(int device, int feeder);
Meter7240MainSettingsRecord ReadMainSettings7240(int device);
Meter7240InputSettingsRecord ReadInputSettings7240(int device);
Meter7240FeederSettingsRecord ReadFeederSettings7240(int device, int feeder);
