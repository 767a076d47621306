#pragma once
// What the round-trip tests of the factory pages share: seeded register
// images that hold the awkward values, the registers a run of requests puts
// on the device, and what a preset or a demand SET must put there for a given
// image, with the words those pages fix themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "comm/request_queue.h"
#include "commissioning/calibration_bench_model.h"

namespace kdw::test {

// Device register and value, in the order they go out.
using RegisterWrites = std::vector<std::pair<int, uint16_t>>;

// n words from a seed. The first five are 0, 0xFFFF, 0x8000, 0x7FFF and 1,
// and every later word is one of those with one chance in four, so every
// image holds them at several places (also as halves of 32-bit values).
inline std::vector<uint16_t> SeededWords(unsigned seed, size_t n) {
  static const uint16_t kAwkward[] = {0, 0xFFFF, 0x8000, 0x7FFF, 1};
  std::mt19937 random(seed);
  std::vector<uint16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    if (i < std::size(kAwkward))
      out[i] = kAwkward[i];
    else if (random() % 4 == 0)
      out[i] = kAwkward[random() % std::size(kAwkward)];
    else
      out[i] = uint16_t(random());
  }
  return out;
}

// The device register a request writes first: the kinds 117 and 119 take
// 20000 and 10000 off addresses at least that large.
inline int DeviceRegisterOf(const DeviceRequest& r) {
  if (r.RequestKind == kReqWriteMultiple20k && r.address >= 20000) return r.address - 20000;
  if (r.RequestKind == kReqWriteMultiple10k && r.address >= 10000) return r.address - 10000;
  return r.address;
}

// Every register the requests write, in order, with its value in host order.
inline RegisterWrites SentRegisters(const std::vector<DeviceRequest>& requests) {
  RegisterWrites out;
  for (const DeviceRequest& r : requests)
    for (int i = 0; i < r.count; ++i)
      out.emplace_back(DeviceRegisterOf(r) + i, kdw::commissioning::HostWord(r.data[i]));
  return out;
}

// `count` registers from `first` holding `words` from `from` on.
inline void AppendRun(RegisterWrites& out, int first, const std::vector<uint16_t>& words, size_t from,
                      size_t count) {
  for (size_t i = 0; i < count; ++i) out.emplace_back(first + int(i), words[from + i]);
}

// Equal register by register; the first difference is named.
inline ::testing::AssertionResult SameWrites(const RegisterWrites& sent, const RegisterWrites& expected) {
  for (size_t i = 0; i < sent.size() && i < expected.size(); ++i)
    if (sent[i] != expected[i])
      return ::testing::AssertionFailure()
             << "write " << i << ": register " << sent[i].first << " = " << sent[i].second << ", expected register "
             << expected[i].first << " = " << expected[i].second;
  if (sent.size() != expected.size())
    return ::testing::AssertionFailure() << sent.size() << " registers written, expected " << expected.size();
  return ::testing::AssertionSuccess();
}

// --- Energy-counter presets -------------------------------------------------
// The counters are read at 8000 on; `counters` are the image's words from
// there (1804 of a 7240, 972 of a 7460).
//
// Words the preset fixes itself: on the 7240 the commit word 0x1234 to 14532
// after the counters; on the 7460 the unlock pair 0x0000, 0x1234 to
// 2000-2001 before them and again to 2974-2975 after them. Every other
// register is a counter as read (the 7460 presets at 2002 + 18k what it reads
// at 8000 + 18k).
inline RegisterWrites KwhPresetWrites(bool is7240, const std::vector<uint16_t>& counters) {
  RegisterWrites out;
  if (is7240) {
    AppendRun(out, 8000, counters, 0, 1804);
    out.emplace_back(14532, 0x1234);
  } else {
    out.emplace_back(2000, 0x0000);
    out.emplace_back(2001, 0x1234);
    AppendRun(out, 2002, counters, 0, 972);
    out.emplace_back(2974, 0x0000);
    out.emplace_back(2975, 0x1234);
  }
  return out;
}

// --- Demand page ------------------------------------------------------------
// `area` is the demand block as read (device registers 1500 on, at least 330
// words). Words the page fixes itself: the unlock word 0x1234 to 121 before
// and after the block, and the reset request (word 4, register 1504), which
// goes out as 0x1234 only when it was read as 0x1234 and as 0 otherwise.
inline RegisterWrites DemandSetWrites(std::vector<uint16_t> area) {
  if (area[4] != 0x1234) area[4] = 0;
  RegisterWrites out;
  out.emplace_back(121, 0x1234);
  AppendRun(out, 1500, area, 0, 330);
  out.emplace_back(121, 0x1234);
  return out;
}

}  // namespace kdw::test
