#include "datafiles/decode_words.h"

namespace {

constexpr uint32_t SwapHalves(uint32_t v) { return (v << 16) | (v >> 16); }

// The value whose object representation holds v's bytes most significant
// first, whatever the host's byte order.
constexpr uint32_t ToBigEndianMemory(uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    return v;
  } else {
    return ((v & 0x000000FFu) << 24) | ((v & 0x0000FF00u) << 8) |
           ((v & 0x00FF0000u) >> 8) | ((v & 0xFF000000u) >> 24);
  }
}

}  // namespace

Values9 LoadSlots9(std::span<const uint16_t, 18> registers) {
  Values9 out;
  for (int i = 0; i < 9; ++i) out.value[i] = kdw::SlotOf(registers[2 * i], registers[2 * i + 1]);
  return out;
}

Values11 LoadSlots11(std::span<const uint16_t, 22> registers) {
  Values11 out;
  for (int i = 0; i < 11; ++i) out.value[i] = kdw::SlotOf(registers[2 * i], registers[2 * i + 1]);
  return out;
}

Values11 SwapWordHalves11(Values11 values) {
  for (auto& v : values.value) v = SwapHalves(v);
  return values;
}

Values11 PackBigEndian11(Values11 values) {
  for (auto& v : values.value) v = ToBigEndianMemory(v);
  return values;
}

Values9 PackBigEndian9(Values9 values) {
  for (auto& v : values.value) v = ToBigEndianMemory(v);
  return values;
}

namespace kdw {

std::array<uint16_t, 18> ToRegisters(const Values9& values) {
  std::array<uint16_t, 18> out{};
  for (int i = 0; i < 9; ++i) {
    const auto pair = SplitRegisters(values.value[i]);
    out[2 * i] = pair[0];
    out[2 * i + 1] = pair[1];
  }
  return out;
}

std::array<uint16_t, 22> ToRegisters(const Values11& values) {
  std::array<uint16_t, 22> out{};
  for (int i = 0; i < 11; ++i) {
    const auto pair = SplitRegisters(values.value[i]);
    out[2 * i] = pair[0];
    out[2 * i + 1] = pair[1];
  }
  return out;
}

}  // namespace kdw
