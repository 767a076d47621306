#pragma once
// Modbus RTU and Modbus TCP framing for the device workers: building a
// request frame, sending it on the device's link, and turning what comes back
// into a receive result, storing read data in the register image on the way.
#include <cstdint>
#include <mutex>

#include "comm/link_context.h"
#include "comm/request_queue.h"
#include "platform/serial_port.h"
#include "platform/tcp_socket.h"

constexpr int kMaxFrameBytes = 512;
constexpr int kReceiveBufferBytes = 4096;

// Receive results.
enum ReceiveResult {
  kReplyStored = 1,      // a valid reply arrived (and was stored if it carried data)
  kReplyNothing = 2,     // nothing valid yet
  kReplyException = 3,   // a Modbus exception reply
  kReplyClosed = 4,      // the TCP connection is closed
};

// The most bytes at the start of a reply window that can be held before
// they are known to be an echo or the reply: a whole request and a reply
// begun within it.
constexpr int kEchoHoldBytes = kMaxFrameBytes + 2 + 264;

// Per device slot: what the last frame asked for, the TCP transaction id and
// the receive buffers. Touched only by the device's worker.
struct DeviceFrameState {
  uint8_t lastUnitId = 0;
  uint8_t lastFunctionCode = 0;
  uint16_t lastCount = 0;         // registers asked for by the last frame
  uint16_t transactionId = 0;
  uint8_t receiveBuffer[kReceiveBufferBytes] = {};  // RTU assembly
  uint8_t tcpBuffer[kReceiveBufferBytes] = {};      // TCP reassembly
  int tcpBytes = 0;
  // RTU: the last request sent has had no whole reply or exception yet.
  bool replyOutstanding = false;
  // RTU, for adapters that echo what they send: the last request as it went
  // on the line (CRC included), and whether a copy of it holds a whole valid
  // reply to it (always so for a single write, whose reply repeats it).
  uint8_t sentWire[kMaxFrameBytes + 2] = {};
  int sentLength = 0;
  bool sentPassesForReply = false;
  // While the bytes at the start of the reply window repeat the request, or
  // a reply may have begun within such a copy, they are held and read two
  // ways: as the reply from their first byte on, and as the request's echo
  // and what follows it. The first reading that gives a whole valid reply
  // decides; a copy that cannot be the reply is the echo.
  bool holding = false;
  int held = 0;
  uint8_t heldBytes[kEchoHoldBytes] = {};
  RtuAssembly asReply;
  RtuAssembly afterEcho;
  // Whether the line's last request whose copy could not be its reply came
  // back echoed.
  bool lineEchoes = false;
};
DeviceFrameState& FrameStateOf(int device);   // device 0..99
void ResetFrameState(int device);
void ResetAllFrameStates();

// The device's link handles, owned by its worker.
struct DeviceLinkHandles {
  kdw::SerialPort serial;
  kdw::TcpSocket tcp;
};
DeviceLinkHandles& LinkHandlesOf(int device);  // device 0..99

// Global locks shared by all workers (the receive lock is internal).
std::mutex& FrameLock();
std::mutex& SendLock();

uint16_t ModbusCrc16(const uint8_t* bytes, int length);
uint16_t SwapBytes16(uint16_t value);
void SwapWordBuffer(int length, uint8_t* buffer);

// The wire address of a request (kinds 115/117 take 20000 off addresses of
// 20000 and up, 119 takes 10000 off addresses of 10000 and up).
uint16_t WireAddress(uint16_t kind, uint16_t address);
// The function code a kind sends (0 for an unknown kind).
uint8_t FunctionCodeOf(uint16_t kind);
// True for the kinds that carry data to write (110, 113, 117, 119).
bool IsWriteKind(uint16_t kind);

// Builds the frame (unit id and PDU, without CRC or MBAP) into out (at least
// kMaxFrameBytes); returns its length, 0 when nothing can be built. Remembers
// the unit id, function code and count as the device's last-sent request.
int BuildRequestFrame(int device, int unitId, uint16_t address, uint16_t count, uint16_t kind,
                      const uint16_t* data, uint8_t* out);
// Sends a frame on the device's link (CRC on serial, MBAP on TCP); returns
// the bytes handed to the link, 0 for a link type other than 0 and 1, and 0
// without sending when the link was asked to stop while it queued for the
// send lock or waited there for its turn. A send begins 10 ms or more after
// the last TCP send began, on whichever link; a TCP send returns 10 ms after
// it began, having left the lock when its write was done. `link` (the
// device's worker, or nullptr) gives the pauses, the stop test and the
// log-file flag.
int SendRequestFrame(int device, const uint8_t* frame, int length, int linkType,
                     LinkContext* link);
// One receive attempt (up to 300 ms) in the device's turn; returns a
// ReceiveResult. The devices get their turns first come, first served; the
// time spent waiting is added to the link's receiveTurnWaitMs when the look
// that follows finds an answer (a wait followed by nothing is the device's
// own silence). A link asked to stop leaves the queue at once (result 2). A
// TCP link its far end reset is closed by the link's CloseAfterReset.
int ReceiveReply(int device, int linkType, LinkContext* link, uint16_t requestAddress);
// Feeds one received RTU byte; -1 while the frame is incomplete, else the
// result of StoreReply. (The bytes an echoing adapter repeats are taken off
// before they reach it.)
int AssembleRtuByte(LinkContext* link, uint8_t byte, int device, uint16_t requestAddress);
// Adds bytes received on a TCP link to the device's reassembly buffer and
// handles every complete frame; returns 1 or 3 for the first valid reply or
// exception, else 2.
int AcceptTcpBytes(LinkContext* link, int device, const uint8_t* bytes, int length,
                   uint16_t requestAddress);
// Checks one reply frame (from the unit id on; on serial with its CRC) and
// stores read data; returns 1, 2 or 3.
int StoreReply(LinkContext* link, int device, const uint8_t* frame, int length,
               uint16_t requestAddress, bool isTcp);
// The checks of a reply frame: the function code of the last request; a byte
// count of at most 512; for a read, a byte count of twice the registers asked
// for, and a frame that holds them (data from dataStart on); on serial the
// CRC of the first length - 2 bytes.
bool isValidateOK_WORD(uint8_t functionCode, const uint8_t* frame, int byteCount, int length,
                       int device, bool isTcp, int dataStart = 3);
