#pragma once
// An IP finder dialog filled with answers: more rows than it shows at once,
// each with the longest host name an answer carries.
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/device_finder.h"
#include "comm/device_finder_answer.h"

namespace kdw::test {

inline std::unique_ptr<CDlgIP_Finder> IpFinderWithAnswers() {
  auto finder = std::make_unique<CDlgIP_Finder>();
  uint8_t answer[44] = {192, 168, 100, 200, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45};
  const char host[] = "KDW7460-METER-ROOM-NORTH-0000001";
  std::memcpy(answer + 10, host, 32);
  answer[42] = 0xF6;
  answer[43] = 0x01;
  for (int i = 0; i < 30; ++i) finder->AddAnswerRow(DecodeDeviceFinderAnswer(answer, 44));
  return finder;
}

}  // namespace kdw::test
