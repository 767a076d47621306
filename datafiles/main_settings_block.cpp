#include "datafiles/main_settings_block.h"

#include <algorithm>
#include <cstring>

namespace kdw {

namespace {

MainSettingsBlock ExchangeHalves(MainSettingsBlock block) {
  for (int w : kMainBlockU32Words) std::swap(block[w], block[w + 1]);
  return block;
}

MainSettingsBlock Pack(const MainSettingsBlock& host) {
  MainSettingsBlock wire = ExchangeHalves(host);
  for (uint16_t& w : wire) w = ToWireOrder(w);
  return wire;
}

bool ValidField(int word, int bytes) {
  return word >= 0 && bytes >= 0 && word + (bytes + 1) / 2 <= kMainSettingsWords;
}

}  // namespace

uint16_t ToWireOrder(uint16_t value) {
  const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value & 0xFF)};
  uint16_t word;
  std::memcpy(&word, bytes, 2);
  return word;
}

uint16_t FromWireOrder(uint16_t wire) {
  uint8_t bytes[2];
  std::memcpy(bytes, &wire, 2);
  return uint16_t(bytes[0] << 8 | bytes[1]);
}

bool IsCarriedMainWord7240(int word) {
  return (word >= 0 && word <= 23) || (word >= 30 && word <= 36) || (word >= 40 && word <= 53) ||
         (word >= 56 && word <= 58) || (word >= 70 && word <= 75);
}

Meter7240MainSettingsRecord PackMainSettings7240(const Meter7240MainSettingsRecord& host) {
  Meter7240MainSettingsRecord wire{};
  for (int w = 0; w < kMeter7240MainWords; ++w)
    if (IsCarriedMainWord7240(w)) wire[size_t(w)] = ToWireOrder(host[size_t(w)]);
  for (int w : {40, 42, 44, 46, 48}) {
    const uint32_t v = HostU32(host, w);
    wire[size_t(w)] = ToWireOrder(uint16_t(v >> 16));
    wire[size_t(w + 1)] = ToWireOrder(uint16_t(v & 0xFFFF));
  }
  return wire;
}

MainSettingsBlock UnpackMainBlock(const MainSettingsBlock& registers) { return ExchangeHalves(registers); }
MainSettingsBlock UnpackMainBlockWords(const MainSettingsBlock& registers) { return ExchangeHalves(registers); }
MainSettingsBlock PackMainBlock7460(const MainSettingsBlock& host) { return Pack(host); }
MainSettingsBlock PackMainBlock7472(const MainSettingsBlock& host) { return Pack(host); }

uint32_t MainU32(const MainSettingsBlock& host, int word) { return HostU32(host, word); }
void SetMainU32(MainSettingsBlock& host, int word, uint32_t value) { SetHostU32(host, word, value); }

std::string MainBlockText(const MainSettingsBlock& host, int word, int bytes) {
  std::string s;
  if (!ValidField(word, bytes)) return s;
  for (int i = 0; i < bytes; ++i) {
    const uint16_t w = host[size_t(word + i / 2)];
    const char c = char(i % 2 == 0 ? w >> 8 : w & 0xFF);
    if (c == '\0') break;
    s += c;
  }
  return s;
}

std::string SetMainBlockText(MainSettingsBlock& host, int word, int bytes, std::string_view text) {
  if (!ValidField(word, bytes)) return {};
  text = text.substr(0, text.find('\0'));
  size_t n = std::min(text.size(), size_t(bytes));
  if (n < text.size()) {
    // A cut through a UTF-8 character drops the character's first bytes
    // too; bytes that are not UTF-8 are cut where the field ends.
    size_t lead = n;
    while (lead > 0 && n - lead < 3 && (uint8_t(text[lead]) & 0xC0) == 0x80) --lead;
    const uint8_t c = uint8_t(text[lead]);
    const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
    bool whole = lead < n && c >= 0xC2 && c <= 0xF4 && lead + length > n &&
                 lead + length <= text.size();
    for (size_t k = lead + 1; whole && k < lead + length; ++k)
      whole = (uint8_t(text[k]) & 0xC0) == 0x80;
    if (whole) n = lead;
  }
  for (int i = 0; i < (bytes + 1) / 2; ++i) {
    const size_t a = size_t(2 * i), b = a + 1;
    const uint8_t hi = a < n ? uint8_t(text[a]) : 0;
    const uint8_t lo = b < n ? uint8_t(text[b]) : 0;
    host[size_t(word + i)] = uint16_t(hi << 8 | lo);
  }
  return std::string(text.substr(0, n));
}

const std::array<TimeZoneEntry, kTimeZoneCount>& TimeZones() {
  static const std::array<TimeZoneEntry, kTimeZoneCount> zones{{
      {"UTC -12:00", -720}, {"UTC -11:00", -660}, {"UTC -10:00", -600}, {"UTC -09:30", -570},
      {"UTC -09:00", -540}, {"UTC -08:00", -480}, {"UTC -07:00", -420}, {"UTC -06:00", -360},
      {"UTC -05:00", -300}, {"UTC -04:00", -240}, {"UTC -03:30", -210}, {"UTC -03:00", -180},
      {"UTC -02:00", -120}, {"UTC -01:00", -60},  {"UTC  00:00", 0},    {"UTC +01:00", 60},
      {"UTC +02:00", 120},  {"UTC +03:00", 180},  {"UTC +03:30", 210},  {"UTC +04:00", 240},
      {"UTC +04:30", 270},  {"UTC +05:00", 300},  {"UTC +05:30", 330},  {"UTC +05:45", 345},
      {"UTC +06:00", 360},  {"UTC +06:30", 390},  {"UTC +07:00", 420},  {"UTC +08:00", 480},
      {"UTC +08:45", 525},  {"UTC +09:00 KR", 540}, {"UTC +09:30", 570}, {"UTC +10:00", 600},
      {"UTC +10:30", 630},  {"UTC +11:00", 660},  {"UTC +12:00", 720},  {"UTC +12:45", 765},
      {"UTC +13:00", 780},  {"UTC +14:00", 840},
  }};
  return zones;
}

int TimeZonePosition(int16_t minutes) {
  const auto& zones = TimeZones();
  for (int i = kTimeZoneCount - 1; i >= 0; --i)
    if (zones[size_t(i)].minutes == minutes) return i;
  return kDefaultTimeZone;
}

}  // namespace kdw
