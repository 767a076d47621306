#pragma once
// The main settings block of a 7460 or 7472 meter: 120 holding registers at
// request address 20120 (meter registers 120..239), and its three forms.
//
//   register form  the words as the register image holds them: a 32-bit field
//                  high word first, a text field two characters per word, the
//                  first in the high byte;
//   host form      what the settings pages and MainSettingsCache work on: the
//                  same words, except that each of the ten 32-bit fields holds
//                  one native integer (low half in the first word). Text words
//                  stay as they are, first character in the high byte, in the
//                  cache, in the settings files and on the wire alike;
//   wire form      what a write request carries: every register high byte
//                  first in memory.
//
// Unpacking then packing an unchanged block gives exactly the registers read.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "datafiles/settings_staging.h"   // MainSettingsBlock, kMainSettingsBase

namespace kdw {

// Words of the block that the pages and the writes name.
enum MainWord : int {
  kWordUnlock = 1,          // meter register 121: every write carries 0x7683
  kWordFeederCount = 2,
  kWordMacHigh = 25,        // MAC bytes 3 and 4
  kWordMacLow = 26,         // MAC bytes 5 and 6
  kWordDeviceName = 74,     // 16 bytes
  kWordSsid = 84,           // 20 bytes
  kWordPassword = 94,       // 20 bytes
};
constexpr uint16_t kWriteUnlockWord = 0x7683;
constexpr int kDeviceNameBytes = 16;
constexpr int kWifiTextBytes = 20;

// The first words of the ten 32-bit fields.
constexpr std::array<int, 10> kMainBlockU32Words{34, 36, 38, 40, 42, 44, 60, 62, 64, 66};

// Register form -> host form (the halves of the 32-bit fields exchanged).
MainSettingsBlock UnpackMainBlock(const MainSettingsBlock& registers);
// The same conversion for the users that take only numbers from the block; in
// this program's host form the two are one.
MainSettingsBlock UnpackMainBlockWords(const MainSettingsBlock& registers);
// Host form -> wire form, ready to be copied into write requests. The 7460 and
// 7472 pages each have their own name for the one conversion.
MainSettingsBlock PackMainBlock7460(const MainSettingsBlock& host);
MainSettingsBlock PackMainBlock7472(const MainSettingsBlock& host);

// The 7240's main settings block (registers 10000..10089) for its write:
// host form -> wire form. The 16-bit words go out high byte first; each of the
// five 32-bit fields (words 40, 42, 44, 46, 48) goes out most significant byte
// first, so its high word lands in the lower register; every word that the
// settings page does not carry (IsCarriedMainWord7240) goes out as 0, whatever
// the record held.
Meter7240MainSettingsRecord PackMainSettings7240(const Meter7240MainSettingsRecord& host);
// Words of the 7240 main block that the settings page shows and edits:
// 0..23, 30..36, 40..53, 56..58 and 70..75.
bool IsCarriedMainWord7240(int word);

// A register as a write request carries it: high byte first in memory.
uint16_t ToWireOrder(uint16_t value);
// The register a wire-order word stands for.
uint16_t FromWireOrder(uint16_t wire);

// Host-form access to a 32-bit field (first word of the pair).
uint32_t MainU32(const MainSettingsBlock& host, int word);
void SetMainU32(MainSettingsBlock& host, int word, uint32_t value);

// A text field of `bytes` bytes from `word` on: its bytes up to the first zero
// byte, never past the field's end.
std::string MainBlockText(const MainSettingsBlock& host, int word, int bytes);
// Stores a text's bytes into a field: cut to the field (never inside a UTF-8
// character; bytes that are not UTF-8 are kept as they are), zero bytes after
// it up to the field's end. Returns what was stored.
std::string SetMainBlockText(MainSettingsBlock& host, int word, int bytes, std::string_view text);

// The 38 time zones the pages offer for "SNTP Time" (w71): text and minutes.
struct TimeZoneEntry {
  const char* text;
  int minutes;
};
constexpr int kTimeZoneCount = 38;
constexpr int kDefaultTimeZone = 29;   // "UTC +09:00 KR", 540 minutes
const std::array<TimeZoneEntry, kTimeZoneCount>& TimeZones();
// The list position for stored minutes: the last position that holds them,
// else kDefaultTimeZone.
int TimeZonePosition(int16_t minutes);

}  // namespace kdw
