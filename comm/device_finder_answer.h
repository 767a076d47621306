#pragma once
// One answer to the network device finder's query, decoded as the finder's
// grid shows it. Free of any window code, so the bytes a network sends can
// be checked on their own.
#include <cstdint>
#include <string>

// One answer as the grid shows it.
struct DeviceFinderRow {
  std::string address;   // "%3d. %3d. %3d. %3d"
  std::string port;      // "%d", low byte first
  std::string mac;       // "%02X:%02X:%02X:%02X:%02X:%02X"
  std::string hostName;  // up to the first zero byte, at most 32 bytes (Latin-1)
};

// Decodes one datagram (the first 44 bytes are used; missing bytes count as
// zero, so a short or empty answer gives zeros).
DeviceFinderRow DecodeDeviceFinderAnswer(const uint8_t* bytes, int length);
