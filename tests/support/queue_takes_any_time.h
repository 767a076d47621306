#pragma once
// For a test that queues requests with no worker holding the device's link
// (a page pressed in a frame without communication, a queue read back): while
// this lives, a device's queue takes requests at any time, and for any slot
// when `anySlot` is given (no device list needed). The program's own rules,
// on by default, come back when it dies. QueueTakesAnySlot turns off only
// the device list rule, for a worker test without a device list.
//
//   kdw::test::QueueTakesAnyTime anyTime;           // the link rule off
//   kdw::test::QueueTakesAnyTime anyTime{true};     // and the device list rule
//   kdw::test::QueueTakesAnySlot anySlot;           // the device list rule off
#include "comm/request_queue.h"

namespace kdw::test {

class QueueTakesAnyTime {
 public:
  explicit QueueTakesAnyTime(bool anySlot = false) : anySlot_(anySlot) {
    SetRequestsNeedConnectedDevice(false);
    if (anySlot_) SetRequestsNeedListedDevice(false);
  }
  ~QueueTakesAnyTime() {
    SetRequestsNeedConnectedDevice(true);
    if (anySlot_) SetRequestsNeedListedDevice(true);
  }
  QueueTakesAnyTime(const QueueTakesAnyTime&) = delete;
  QueueTakesAnyTime& operator=(const QueueTakesAnyTime&) = delete;

 private:
  bool anySlot_;
};

class QueueTakesAnySlot {
 public:
  QueueTakesAnySlot() { SetRequestsNeedListedDevice(false); }
  ~QueueTakesAnySlot() { SetRequestsNeedListedDevice(true); }
  QueueTakesAnySlot(const QueueTakesAnySlot&) = delete;
  QueueTakesAnySlot& operator=(const QueueTakesAnySlot&) = delete;
};

}  // namespace kdw::test
