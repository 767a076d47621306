// The device finder's decoding of an answer from the network: any datagram
// the finder reads (up to its 128 bytes), any length it is told. Nothing may
// read past the datagram; the fields keep their shapes: the address four
// numbers of three places, the MAC six hexadecimal pairs, the port a number
// of at most 65535, the host name at most 32 bytes and no zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comm/device_finder_answer.h"

namespace {

bool Shaped(const std::string& text, const char* shape) {
  if (text.size() != std::strlen(shape)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (shape[i]) {
      case 'd': if (c != ' ' && (c < '0' || c > '9')) return false; break;
      case 'x': if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false; break;
      default: if (c != shape[i]) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 128) return -1;   // the finder never reads more
  // A copy of exactly the datagram's bytes, so reading past it is seen.
  const std::vector<uint8_t> datagram(data, data + size);
  for (const int length : {int(size), 0, -1}) {
    const DeviceFinderRow row = DecodeDeviceFinderAnswer(datagram.empty() ? nullptr : datagram.data(), length);
    if (!Shaped(row.address, "ddd. ddd. ddd. ddd") || !Shaped(row.mac, "xx:xx:xx:xx:xx:xx")) std::abort();
    if (row.port.empty() || row.port.size() > 5 || std::stoi(row.port) > 65535) std::abort();
    if (row.hostName.size() > 32 || row.hostName.find('\0') != std::string::npos) std::abort();
    if (length <= 0 && (row.port != "0" || !row.hostName.empty())) std::abort();
  }
  return 0;
}
