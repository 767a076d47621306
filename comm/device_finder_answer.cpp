#include "comm/device_finder_answer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kAnswerBytes = 44;

}  // namespace

DeviceFinderRow DecodeDeviceFinderAnswer(const uint8_t* bytes, int length) {
  uint8_t a[kAnswerBytes] = {};
  if (bytes && length > 0) std::memcpy(a, bytes, static_cast<size_t>(std::min(length, kAnswerBytes)));
  DeviceFinderRow row;
  char text[64];
  std::snprintf(text, sizeof text, "%3d. %3d. %3d. %3d", a[0], a[1], a[2], a[3]);
  row.address = text;
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[4], a[5], a[6], a[7], a[8], a[9]);
  row.mac = text;
  row.hostName.assign(reinterpret_cast<const char*>(a + 10), strnlen(reinterpret_cast<const char*>(a + 10), 32));
  row.port = std::to_string(a[42] | (a[43] << 8));
  return row;
}
