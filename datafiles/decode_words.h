#pragma once
// Word-order routines shared by every register block decoder.
//
// The register image keeps one 16-bit register per entry; a 32-bit value or a
// float occupies two registers, the high word in the lower-numbered register.
// Everything here works on explicit 16-bit registers, so nothing depends on
// the host's byte order.
//
// Where a routine takes a "slot", the slot is the 32-bit number whose low half
// is the lower-numbered register and whose high half is the next register
// (first | second << 16), which is how a pair of registers reads when taken as
// one 32-bit word on a little-endian machine.
#include <array>
#include <bit>
#include <cstdint>
#include <span>

namespace kdw {

// (high << 16) | low.
constexpr uint32_t JoinRegisters(uint16_t high, uint16_t low) {
  return (uint32_t(high) << 16) | low;
}

// The two registers of a 32-bit value, high word first.
constexpr std::array<uint16_t, 2> SplitRegisters(uint32_t value) {
  return {uint16_t(value >> 16), uint16_t(value & 0xFFFF)};
}

// The slot of a register pair: first register in the low half.
constexpr uint32_t SlotOf(uint16_t first, uint16_t second) {
  return uint32_t(first) | (uint32_t(second) << 16);
}

constexpr bool IsNanBits(uint32_t bits) {
  return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

}  // namespace kdw

// The float whose IEEE single-precision bits are (first << 16) | second. A NaN
// of any kind gives 0.0; every other value (infinities, denormals, -0.0) comes
// back as it is.
constexpr float RegisterPairToFloat(uint16_t first, uint16_t second) {
  const uint32_t bits = kdw::JoinRegisters(first, second);
  return kdw::IsNanBits(bits) ? 0.0f : std::bit_cast<float>(bits);
}

// The same, for a pair taken as one slot (first register in the low half).
constexpr float RegisterPairToFloat(uint32_t slot) {
  return RegisterPairToFloat(uint16_t(slot & 0xFFFF), uint16_t(slot >> 16));
}

// The inverse: the float's IEEE bits as two registers, high word first. A NaN
// is stored as 0.0, so nothing ever writes a NaN into a register block.
constexpr std::array<uint16_t, 2> FloatToRegisterPair(float value) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  if (kdw::IsNanBits(bits)) bits = 0;
  return kdw::SplitRegisters(bits);
}

// Nine and eleven consecutive 32-bit values (the counters of an
// EnergyCounterRecord and of the 7240 input counter block).
struct Values9 {
  uint32_t value[9]{};
  friend bool operator==(const Values9&, const Values9&) = default;
};
struct Values11 {
  uint32_t value[11]{};
  friend bool operator==(const Values11&, const Values11&) = default;
};

// Slots as they come out of the register image (value i = SlotOf(register 2i,
// register 2i + 1)).
Values9 LoadSlots9(std::span<const uint16_t, 18> registers);
Values11 LoadSlots11(std::span<const uint16_t, 22> registers);

// Every value with its 16-bit halves exchanged: (v << 16) | (v >> 16). Turns
// slots into host values (and back).
Values11 SwapWordHalves11(Values11 values);

// Every value's four bytes laid out in memory most significant byte first (the
// wire form a DeviceRequest carries): host value 0x00001234 lies in memory as
// 00 00 12 34.
Values11 PackBigEndian11(Values11 values);
Values9 PackBigEndian9(Values9 values);

namespace kdw {
// The wire registers of host values, high register first: value 1 gives
// 0x0000, 0x0001. The register-level counterpart of PackBigEndian9/11 for
// callers that fill register arrays.
std::array<uint16_t, 18> ToRegisters(const Values9& values);
std::array<uint16_t, 22> ToRegisters(const Values11& values);
}  // namespace kdw
