#include "datafiles/trend_refused_blocks.h"

namespace kdw {

std::string RefusedBlockText(const TrendDeviceSnapshot& device, int year, int month) {
  return "에러발생 : " + TrendMonthName(device.device, year, month) + ": " + device.name +
         " answers every poll of registers " + std::to_string(device.refusedFirst) + "-" +
         std::to_string(device.refusedLast) +
         " with an exception: its trend rows take them, so they are written as not online "
         "(Data100 0) until the device sends them";
}

std::vector<std::string> TrendRefusedBlocks::Notice(const TrendTick& tick) {
  std::vector<std::string> told;
  for (const TrendDeviceSnapshot& d : tick.devices) {
    if (d.device < 0 || d.device >= int(seen_.size())) continue;
    Seen& s = seen_[size_t(d.device)];
    if (d.online) {
      s = Seen{};
      continue;
    }
    if (d.linkUp && d.refusedFirst >= 0 && !s.told) {
      told.push_back(RefusedBlockText(d, tick.year, tick.month));
      s.told = true;
    }
  }
  return told;
}

void TrendRefusedBlocks::Move(const std::array<int, 100>& moves) {
  std::array<Seen, 100> moved{};
  for (size_t d = 0; d < seen_.size(); ++d) {
    const int to = moves[d];
    if (to >= 0 && to < int(moved.size())) moved[size_t(to)] = seen_[d];
  }
  seen_ = moved;
}

}  // namespace kdw
