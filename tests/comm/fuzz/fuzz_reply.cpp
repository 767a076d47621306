// Feeds arbitrary bytes to the reply parsers of both link types: the RTU
// assembler (byte by byte) and the TCP reassembly, after a request chosen by
// the first bytes of the input. Nothing may crash, hang, read or write out of
// bounds; stored data must stay inside the asked-for registers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "comm/link_context.h"
#include "comm/modbus_frame.h"
#include "comm/register_image.h"

namespace {

constexpr uint16_t kKinds[] = {100, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static LinkContext worker;
  const int device = data[0] % kMaxDevices;
  const bool tcp = data[1] & 1;
  worker.modbusMode = (data[1] >> 1) & 1;
  worker.logFileFlag = 0;
  worker.rtu.restart = 1;
  const uint16_t kind = kKinds[data[2] % (sizeof kKinds / sizeof kKinds[0])];
  const uint16_t count = static_cast<uint16_t>(data[3] % 130 + 1);
  const uint16_t address = static_cast<uint16_t>((data[4] << 8) | data[5]);
  const int chunk = data[6] % 16 + 1;   // TCP: bytes per receive
  uint16_t words[kRequestDataWords] = {};
  uint8_t frame[kMaxFrameBytes];
  ResetFrameState(device);
  BuildRequestFrame(device, data[7], address, count, kind, words, frame);
  FrameStateOf(device).transactionId = static_cast<uint16_t>(data[7] | (data[6] << 8));

  // The registers just outside the request must never change.
  RegisterImage& image = m_ORVA_Memory[device];
  const int below = address - 1, above = address + count;
  image.Set(below, 0xA5A5);
  image.Set(above, 0x5A5A);

  const uint8_t* reply = data + 8;
  const size_t n = size - 8;
  if (tcp) {
    for (size_t at = 0; at < n; at += static_cast<size_t>(chunk)) {
      const int len = static_cast<int>(n - at < size_t(chunk) ? n - at : size_t(chunk));
      int r = AcceptTcpBytes(&worker, device, reply + at, len, address);
      if (r < 1 || r > 3) std::abort();
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      int r = AssembleRtuByte(&worker, reply[i], device, address);
      if (r != -1 && (r < 1 || r > 3)) std::abort();
    }
  }
  if (below >= 0 && image.Get(below) != 0xA5A5) std::abort();
  if (RegisterImage::InRange(above) && image.Get(above) != 0x5A5A) std::abort();
  return 0;
}
