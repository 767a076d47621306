#pragma once
// What the demand page of the 7460 and 7472 factory sheet shows and sends,
// without widgets. The demand settings live in the device's register image
// from request address 21500 on (device registers 1500-1829); the page works
// on a 334-word area there.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/register_image.h"
#include "comm/request_queue.h"

namespace kdw::commissioning {

inline constexpr int kDemandAddress = 21500;
inline constexpr int kDemandAreaWords = 334;
inline constexpr int kDemandTransferWords = 330;
inline constexpr int kDemandFeeders = 54;
inline constexpr int kDemandReplyTag = 40;
inline constexpr uint16_t kDemandMaxResetYes = 0x1234;

using DemandArea = std::array<uint16_t, kDemandAreaWords>;

extern const std::array<const char*, 3> kDoUseList;     // the index is the value stored
extern const std::array<const char*, 2> kMaxResetList;  // "N", "Y"
extern const std::array<const char*, 5> kDemandSettingsHeadings;
extern const std::array<const char*, 3> kDemandFeederHeadings;

// Word of feeder k's demand alarm use and of its target demand.
constexpr int DemandUseWord(int feeder) { return 10 + 6 * feeder; }
constexpr int DemandTargetWord(int feeder) { return 11 + 6 * feeder; }
// The area's word of settings-grid column c (0..4).
constexpr int DemandSettingsWord(int column) { return column; }

DemandArea ReadDemandArea(const RegisterImage& image);
// Stores the words of `area` that differ from `before` (the area as it was
// read); the image's other words stay as they are.
void WriteChangedDemandWords(RegisterImage& image, const DemandArea& before, const DemandArea& area);

// What a refresh corrects before showing the area: the reset request (word
// 4) is 0x1234 or 0, anything else becomes 0. Every other word stays as the
// meter holds it.
void NormaliseDemandArea(DemandArea& area);

// The text of a demand alarm use: its entry of the list, or for a value the
// list lacks (above 2) the number itself, so that the cell never claims a
// value the meter does not hold.
std::string DoUseText(uint16_t value);

// Index of a text in a list by exact, case-sensitive comparison, or -1.
template <size_t N>
int ListIndex(const std::array<const char*, N>& list, std::string_view text) {
  for (size_t i = 0; i < N; ++i)
    if (text == list[i]) return int(i);
  return -1;
}

// A number cell's text as its register: the whole text a whole number
// 0..65535 (blanks around it and a "+" allowed; datafiles/entry_text.h);
// anything else gives nothing.
std::optional<uint16_t> ParseDemandNumber(std::string_view text);

// GET: one read of 330 registers from 21500 (kind 115), tag 40.
DeviceRequest DemandGetRequest();
// SET: unlock 121, the area's words 0-329 in writes of 120, 120 and 90
// (kind 117), unlock 121 again.
std::vector<DeviceRequest> DemandSetRequests(const DemandArea& area);

}  // namespace kdw::commissioning
