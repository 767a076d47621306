#pragma once
// The register images: one mirror of 150,000 16-bit registers per device slot,
// indexed by the register-image address of a request. Words are in host order;
// a 32-bit value takes two registers, high word first.
//
// Workers write replies in while pages, the logger and the file readers read
// whenever they like, so each word is a relaxed atomic: a reader may see a
// block half old and half new, but never a torn word.
#include <atomic>
#include <cstdint>

constexpr int kMaxDevices = 100;
constexpr int kRegisterCount = 150000;

class RegisterImage {
 public:
  // Out-of-range registers read as 0 and ignore writes.
  uint16_t Get(int reg) const {
    return InRange(reg) ? words_[reg].load(std::memory_order_relaxed) : 0;
  }
  void Set(int reg, uint16_t value) {
    if (InRange(reg)) words_[reg].store(value, std::memory_order_relaxed);
  }
  // 32-bit value at reg (high word) and reg + 1 (low word).
  uint32_t Get32(int reg) const { return (uint32_t(Get(reg)) << 16) | Get(reg + 1); }
  void Set32(int reg, uint32_t value) {
    Set(reg, uint16_t(value >> 16));
    Set(reg + 1, uint16_t(value & 0xFFFF));
  }
  // Copies n registers starting at reg; the part outside the image reads as 0
  // (CopyOut) or is dropped (CopyIn).
  void CopyOut(int reg, uint16_t* dst, int n) const {
    for (int i = 0; i < n; ++i) dst[i] = Get(reg + i);
  }
  void CopyIn(int reg, const uint16_t* src, int n) {
    for (int i = 0; i < n; ++i) Set(reg + i, src[i]);
  }
  void Clear() {
    for (auto& w : words_) w.store(0, std::memory_order_relaxed);
  }

  static bool InRange(int reg) { return reg >= 0 && reg < kRegisterCount; }

 private:
  std::atomic<uint16_t> words_[kRegisterCount]{};
};

// The 100 register images, zero at program start.
extern RegisterImage m_ORVA_Memory[kMaxDevices];
