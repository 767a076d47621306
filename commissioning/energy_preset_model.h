#pragma once
// What the energy-counter preset pages of the factory sheets show and send,
// without widgets: the grid's headings and column map, the counters as
// texts and back, and the request sequence of a preset.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/request_queue.h"
#include "datafiles/decode_words.h"

namespace kdw::commissioning {

inline constexpr int kKwhFeeders7240 = 99;
inline constexpr int kKwhFeeders7460 = 54;

// Headings of the 7240 grid (12 columns) and the 7460 grid (10 columns).
extern const std::array<const char*, 12> kKwhHeadings7240;
extern const std::array<const char*, 10> kKwhHeadings7460;

// The 7240 input row: which of the eleven input counters column c (1..11)
// shows. Columns 3..11 of a feeder row show feeder counters 0..8.
inline constexpr std::array<int, 12> kInputCounterOfColumn7240 = {-1, 1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10};

// A counter in tenths as a cell shows it ("%.1f" of value / 10).
std::string CounterText(uint32_t tenths);
// A cell's text as a counter: the whole text a decimal number, read exactly,
// in tenths (datafiles/entry_text.h). A counter holds 0 to 429496729.5: a
// negative number, a larger one, a finer one ("1234.56"), an empty text or
// one that only starts with a number gives nothing, never a counter cut to
// fit.
std::optional<uint32_t> CounterFromText(std::string_view text);

// Refresh's read of every counter a preset sends, so that SET sends what the
// meter was read to hold (the poll reads only the feeders within the
// meter's count): registers 8000-9803 of a 7240, 8000-8971 of a 7460 or
// 7472, FC4 in pieces of at most 120 pushed as one sequence; the last
// reports "Read Ok" and raises tag kKwhReadTag.
inline constexpr int kKwhReadTag = 48;
std::vector<DeviceRequest> KwhReadRequests(bool is7240);

// The preset of a 7240: registers 8000-9803 in 16 writes (kind 119), then
// the commit word to device register 14532 with "Control Success" and tag 45.
std::vector<DeviceRequest> KwhPresetRequests7240(const Values11& input,
                                                 const std::array<Values9, kKwhFeeders7240>& feeders);
// The preset of a 7460 or 7472: the unlock pair to 2000-2001, device
// registers 2002-2973 in 9 writes (kind 117), the commit pair to 2974-2975
// with "Control Success" and tag 45.
std::vector<DeviceRequest> KwhPresetRequests7460(const std::array<Values9, kKwhFeeders7460>& feeders);

}  // namespace kdw::commissioning
