#pragma once
// What the frame code needs of whoever runs a device's link, in one place:
// whether it was asked to stop, a pause and a wait that a stop cuts short,
// where the link's traffic is logged, how to close a link whose far end
// reset it, the line's settings that shape a frame exchange, and the state
// that lives from one receive to the next. A device worker is one; a test
// may use one on its own.
#include <atomic>
#include <cstdint>

#include "platform/clock.h"

// Where an RTU reply assembly stands: the bytes of the frame begun, the
// length that frame will have (known from its third byte), its function code
// byte, and whether the next byte begins a new frame.
struct RtuAssembly {
  int bytesReceived = 0;
  int16_t expectedLength = 0;
  int restart = 0;
  uint8_t functionCode = 0;
  bool MidFrame() const { return restart == 0 && bytesReceived > 0; }
};

class LinkContext {
 public:
  LinkContext() = default;
  LinkContext(const LinkContext&) = delete;
  LinkContext& operator=(const LinkContext&) = delete;
  virtual ~LinkContext() = default;

  std::atomic<int> runFlag{0};  // 1 while the link may be used
  int baudIndex = 12;           // 0..14, the serial line's rate
  int modbusMode = 0;           // 0 Standard, 1 NonStandard
  int logFileFlag = 0;          // traffic goes to the log file as well
  // RTU reply assembler; survives from one receive call to the next.
  RtuAssembly rtu;
  // Time spent waiting for other devices' receive turns, before looks that
  // found an answer; the one who runs the link decides when it starts over.
  uint32_t receiveTurnWaitMs = 0;
  // Every pause and wait sleeps here; RequestStop wakes it.
  kdw::WakeableSleep sleep;

  bool Running() const { return runFlag.load(std::memory_order_relaxed) != 0; }
  // Clears the run flag and wakes whatever waits on the link.
  void RequestStop() {
    runFlag.store(0);
    sleep.Wake();
  }
  // Sleeps ms; a stop ends it at once.
  void Pause(int ms) {
    sleep.SleepFor(ms, [this] { return !Running(); });
  }
  bool LogsToFile() const { return logFileFlag != 0; }

  // The TCP link of the device was reset by its far end: close it.
  virtual void CloseAfterReset(int device);
};
