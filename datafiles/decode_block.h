#pragma once
// The machinery under every register block record.
//
// A record is a plain struct whose fields lie in register order. Its static
// Visit(self, v) hands each field to v in that order; the field's type says how
// many registers it takes and how they convert:
//   uint16_t, int16_t   one register, as stored (int16_t reads it as signed);
//   uint32_t, int32_t   two registers joined, high word first;
//   float               two registers through RegisterPairToFloat;
//   std::array<T, N>    N fields of type T;
//   a struct with Visit its fields in turn.
// Every 32-bit field starts on an even register of the block, so a record is a
// sequence of two-register slots each either one 32-bit value or two 16-bit
// fields; RegisterCount<R>() checks this at compile time.
//
// Decoding and encoding are exact inverses except that a float pair holding a
// NaN decodes to 0.0 and so comes back as 0x0000, 0x0000.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "comm/register_image.h"
#include "datafiles/decode_words.h"

namespace kdw {

template <class T>
concept VisitableRecord = requires(T& t) { T::Visit(t, [](auto&) {}); };

namespace detail {

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

struct Reader {
  const uint16_t* r;
  int pos = 0;
  constexpr void operator()(uint16_t& f) { f = r[pos++]; }
  constexpr void operator()(int16_t& f) { f = static_cast<int16_t>(r[pos++]); }
  constexpr void operator()(uint32_t& f) {
    f = JoinRegisters(r[pos], r[pos + 1]);
    pos += 2;
  }
  constexpr void operator()(int32_t& f) {
    f = static_cast<int32_t>(JoinRegisters(r[pos], r[pos + 1]));
    pos += 2;
  }
  constexpr void operator()(float& f) {
    f = RegisterPairToFloat(r[pos], r[pos + 1]);
    pos += 2;
  }
  template <class T, std::size_t N>
  constexpr void operator()(std::array<T, N>& a) {
    for (auto& x : a) (*this)(x);
  }
  template <VisitableRecord T>
  constexpr void operator()(T& sub) {
    T::Visit(sub, *this);
  }
};

struct Writer {
  uint16_t* w;
  int pos = 0;
  constexpr void Put32(uint32_t v) {
    w[pos++] = uint16_t(v >> 16);
    w[pos++] = uint16_t(v & 0xFFFF);
  }
  constexpr void operator()(const uint16_t& f) { w[pos++] = f; }
  constexpr void operator()(const int16_t& f) { w[pos++] = static_cast<uint16_t>(f); }
  constexpr void operator()(const uint32_t& f) { Put32(f); }
  constexpr void operator()(const int32_t& f) { Put32(static_cast<uint32_t>(f)); }
  constexpr void operator()(const float& f) {
    const auto pair = FloatToRegisterPair(f);
    w[pos++] = pair[0];
    w[pos++] = pair[1];
  }
  template <class T, std::size_t N>
  constexpr void operator()(const std::array<T, N>& a) {
    for (const auto& x : a) (*this)(x);
  }
  template <VisitableRecord T>
  constexpr void operator()(const T& sub) {
    T::Visit(sub, *this);
  }
};

// Walks the layout: counts registers, notes each register's conversion
// ('k' kept, 'u' 32-bit integer, 'f' float) and flags a 32-bit field that
// would straddle two slots.
struct Layout {
  char* kinds = nullptr;  // may be null
  int pos = 0;
  bool misaligned = false;
  constexpr void Mark(char kind, int n) {
    if (n == 2 && pos % 2 != 0) misaligned = true;
    for (int i = 0; i < n; ++i) {
      if (kinds) kinds[pos] = kind;
      ++pos;
    }
  }
  constexpr void operator()(const uint16_t&) { Mark('k', 1); }
  constexpr void operator()(const int16_t&) { Mark('k', 1); }
  constexpr void operator()(const uint32_t&) { Mark('u', 2); }
  constexpr void operator()(const int32_t&) { Mark('u', 2); }
  constexpr void operator()(const float&) { Mark('f', 2); }
  template <class T, std::size_t N>
  constexpr void operator()(const std::array<T, N>& a) {
    for (const auto& x : a) (*this)(x);
  }
  template <VisitableRecord T>
  constexpr void operator()(const T& sub) {
    T::Visit(sub, *this);
  }
};

}  // namespace detail

// Number of registers a record covers; fails to compile when a 32-bit field
// starts on an odd register.
template <VisitableRecord R>
constexpr int RegisterCount() {
  const R r{};
  detail::Layout l;
  R::Visit(r, l);
  if (l.misaligned) throw "32-bit field on an odd register";
  return l.pos;
}

// Number of registers a record covers, for the few blocks whose device puts
// 32-bit values on odd registers (the 7240 simple-data system block).
template <VisitableRecord R>
constexpr int RegisterSpan() {
  const R r{};
  detail::Layout l;
  R::Visit(r, l);
  return l.pos;
}

// The conversion of each slot of a record, one letter per two registers:
// 'k' as stored (two 16-bit fields), 'u' 32-bit integer, 'f' float.
template <VisitableRecord R>
std::array<char, R::kRegisters / 2> SlotKinds() {
  char kinds[R::kRegisters]{};
  const R r{};
  detail::Layout l{kinds};
  R::Visit(r, l);
  std::array<char, R::kRegisters / 2> out{};
  for (int i = 0; i < R::kRegisters / 2; ++i) out[i] = kinds[2 * i];
  return out;
}

template <VisitableRecord R>
constexpr R DecodeBlock(std::span<const uint16_t, R::kRegisters> registers) {
  R rec{};
  detail::Reader rd{registers.data()};
  R::Visit(rec, rd);
  return rec;
}

template <VisitableRecord R>
constexpr std::array<uint16_t, R::kRegisters> EncodeBlock(const R& rec) {
  std::array<uint16_t, R::kRegisters> out{};
  detail::Writer wr{out.data()};
  R::Visit(rec, wr);
  return out;
}

// Copies the record's registers out of an image, from register `first` on,
// and decodes them. Registers outside the image read as 0.
template <VisitableRecord R>
R DecodeFromImage(const RegisterImage& image, int first) {
  std::array<uint16_t, R::kRegisters> regs;
  image.CopyOut(first, regs.data(), R::kRegisters);
  return DecodeBlock<R>(regs);
}

// The same from device slot `device`'s register image (m_ORVA_Memory); a
// device outside 0..99 gives no record.
template <VisitableRecord R>
std::optional<R> DecodeFromDevice(int device, int first = R::kFirstRegister) {
  if (device < 0 || device >= kMaxDevices) return std::nullopt;
  return DecodeFromImage<R>(m_ORVA_Memory[device], first);
}

// Stores `words` into the image from register `first` on, but only the words
// that differ from `before` (the block as it was decoded), so registers the
// caller did not change keep whatever the device's worker stored meanwhile.
inline void StoreChangedWords(RegisterImage& image, int first, std::span<const uint16_t> words,
                              std::span<const uint16_t> before) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i >= before.size() || words[i] != before[i]) image.Set(first + int(i), words[i]);
  }
}

}  // namespace kdw
