#pragma once
// Words a test stored in a register image, stored again as if the device had
// just sent them in its replies: read and live (RegisterImage::Live), as the
// trend logger and the real-time trend views want them before they show
// them as the device's.
#include <cstdint>
#include <vector>

#include "comm/register_image.h"

namespace kdw::test {

inline void AsDeviceReplies(RegisterImage& image, int first = 0, int count = 20000) {
  std::vector<uint16_t> words(size_t(count), 0);
  image.CopyOut(first, words.data(), count);
  image.CopyInReply(first, words.data(), count);
}

}  // namespace kdw::test
