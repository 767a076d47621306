#pragma once
// Tells when a device refuses, for good, a block of registers its trend rows
// take: its link is up, yet the rows are not live because the device
// answered the polling's reads of the block with an exception at two polls
// in a row, with no reply between them (see TrendDeviceSnapshot::
// refusedFirst; a page's Read the device refused is no poll and is never
// told here). Its rows are then written as a device's that is not online,
// every minute; the operator is told once, with the device and the block,
// until its rows are live again.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/trend_rows.h"

namespace kdw {

// The message: the month file, the device's name and the registers.
std::string RefusedBlockText(const TrendDeviceSnapshot& device, int year, int month);

// Used by one thread at a time.
class TrendRefusedBlocks {
 public:
  // The messages of the tick's devices that refuse a block for good, in
  // device order.
  std::vector<std::string> Notice(const TrendTick& tick);
  // The device list changed: what is known of each device follows it to
  // its new position (`moves`: old position -> new, -1 gone).
  void Move(const std::array<int, 100>& moves);

 private:
  struct Seen {
    bool told = false;     // since the rows were last live
  };
  std::array<Seen, 100> seen_{};
};

}  // namespace kdw
