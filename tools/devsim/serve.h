#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/devsim/devsim.h"

namespace devsim {

struct RequestInfo {
  int unit = 0;
  int function = 0;
  int address = 0;
  int count = 0;
};

// Unit, function, address and count of a request whose PDU starts after
// headerLength bytes (7 on TCP, 1 on RTU).
RequestInfo Describe(const uint8_t* req, int headerLength);

// CRC-16/MODBUS (used to check frames for units the RTU context ignored).
uint16_t Crc16(const uint8_t* data, size_t length);

// Answers one request received on ctx (or stays silent, as its unit is told).
// Returns false when the link failed and the connection should end.
bool ServeRequest(modbus_t* ctx, const uint8_t* req, int length, bool rtu);

}  // namespace devsim
