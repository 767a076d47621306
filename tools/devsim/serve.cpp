// Answers one parsed request: fault injection first, then libmodbus replies
// from the unit's registers.
#include "tools/devsim/serve.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>
#include <chrono>
#include <thread>

namespace devsim {

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void SleepStoppable(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!g_stop.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool WriteAll(int fd, const uint8_t* data, size_t length, bool socket) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = socket ? send(fd, data + done, length - done, MSG_NOSIGNAL)
                       : write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t length) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

RequestInfo Describe(const uint8_t* req, int headerLength) {
  RequestInfo info;
  info.unit = req[headerLength - 1];
  info.function = req[headerLength];
  const uint8_t* p = req + headerLength + 1;
  switch (info.function) {
    case 1: case 2: case 3: case 4: case 15: case 16:
      info.address = Be16(p);
      info.count = Be16(p + 2);
      break;
    case 5: case 6:
      info.address = Be16(p);
      info.count = 1;
      break;
    default:
      info.address = Be16(p);
      info.count = 1;
      break;
  }
  return info;
}

// libmodbus builds read replies of at most 125 registers, while the relays
// are polled with a 126-register block; such replies are put together here
// (byte count up to 254, so at most 127 registers).
static bool SendLongRead(modbus_t* ctx, const uint8_t* req, bool rtu, const RequestInfo& info,
                         Unit& unit) {
  uint8_t frame[8 + 254 + 2];
  size_t n = 0;
  if (!rtu) {
    uint16_t length = static_cast<uint16_t>(3 + 2 * info.count);
    frame[n++] = req[0];
    frame[n++] = req[1];
    frame[n++] = 0;
    frame[n++] = 0;
    frame[n++] = static_cast<uint8_t>(length >> 8);
    frame[n++] = static_cast<uint8_t>(length);
  }
  frame[n++] = static_cast<uint8_t>(info.unit);
  frame[n++] = static_cast<uint8_t>(info.function);
  frame[n++] = static_cast<uint8_t>(2 * info.count);
  const uint16_t* table = info.function == 3 ? unit.map->tab_registers : unit.map->tab_input_registers;
  for (int i = 0; i < info.count; ++i) {
    uint16_t v = table[info.address + i];
    frame[n++] = static_cast<uint8_t>(v >> 8);
    frame[n++] = static_cast<uint8_t>(v);
  }
  if (rtu) {
    uint16_t crc = Crc16(frame, n);
    frame[n++] = static_cast<uint8_t>(crc);
    frame[n++] = static_cast<uint8_t>(crc >> 8);
  }
  return WriteAll(modbus_get_socket(ctx), frame, n, !rtu);
}

// Runs send (which writes one reply on ctx) into a socket pair and hands back
// the bytes, so that they can go out mangled as a unit is told.
static bool Capture(modbus_t* ctx, const std::function<bool()>& send, std::vector<uint8_t>& out) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const int real = modbus_get_socket(ctx);
  modbus_set_socket(ctx, pair[0]);
  const bool ok = send();
  modbus_set_socket(ctx, real);
  uint8_t buffer[512];
  ssize_t n;
  while ((n = recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) out.insert(out.end(), buffer, buffer + n);
  close(pair[0]);
  close(pair[1]);
  return ok;
}

bool ServeRequest(modbus_t* ctx, const uint8_t* req, int length, bool rtu) {
  const int headerLength = modbus_get_header_length(ctx);
  if (length <= headerLength) return true;
  const RequestInfo info = Describe(req, headerLength);
  Unit* unit = g_units[info.unit & 0xFF];
  if (unit == nullptr) return true;  // nobody home at that unit id

  bool silent;
  int delayMs, splitMs, garbage, exception = 0;
  {
    std::lock_guard<std::mutex> lock(unit->mutex);
    ++unit->served;
    unit->lastFunction = info.function;
    unit->lastAddress = info.address;
    unit->lastCount = info.count;
    unit->history.push_back({info.function, info.address, info.count});
    if (unit->history.size() > Unit::kHistory) unit->history.pop_front();
    silent = unit->silent;
    delayMs = unit->delayMs;
    splitMs = unit->splitMs;
    garbage = unit->garbage;
    long last = static_cast<long>(info.address) + std::max(info.count, 1) - 1;
    auto it = unit->exceptions.lower_bound(static_cast<uint16_t>(info.address));
    if (it != unit->exceptions.end() && static_cast<long>(it->first) <= last) exception = it->second;
  }
  if (silent) return true;
  if (delayMs > 0) SleepStoppable(delayMs);
  if (g_stop.load()) return false;

  auto reply = [&]() -> bool {
    if (exception != 0) return modbus_reply_exception(ctx, req, static_cast<unsigned>(exception)) >= 0;
    std::lock_guard<std::mutex> lock(unit->mutex);
    const bool read = info.function == 3 || info.function == 4;
    if (info.function == 3) unit->SyncBeforeHoldingRead(info.address, info.count);
    if (read && info.count > MODBUS_MAX_READ_REGISTERS && info.count <= 127 &&
        info.address + info.count <= 65536) {
      return SendLongRead(ctx, req, rtu, info, *unit);
    }
    int rc = modbus_reply(ctx, req, length, unit->map);
    if (info.function == 6 || info.function == 16) unit->SyncAfterHoldingWrite(info.address, info.count);
    return rc >= 0;
  };
  if (splitMs == 0 && garbage == 0) return reply();

  // Mangled delivery: garbage bytes first, and/or the reply in two pieces.
  std::vector<uint8_t> bytes;
  Capture(ctx, reply, bytes);
  const int fd = modbus_get_socket(ctx);
  std::vector<uint8_t> noise(static_cast<size_t>(garbage), 0xA5);
  if (!noise.empty() && !WriteAll(fd, noise.data(), noise.size(), !rtu)) return false;
  if (bytes.empty()) return true;
  const size_t half = splitMs > 0 ? bytes.size() / 2 : bytes.size();
  if (!WriteAll(fd, bytes.data(), half, !rtu)) return false;
  if (half < bytes.size()) {
    SleepStoppable(splitMs);
    if (!WriteAll(fd, bytes.data() + half, bytes.size() - half, !rtu)) return false;
  }
  return true;
}

}  // namespace devsim
