#include "commissioning/energy_preset_model.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "commissioning/calibration_bench_model.h"
#include "datafiles/decode_meter.h"
#include "datafiles/entry_text.h"
#include "datafiles/number_text.h"

namespace kdw::commissioning {

const std::array<const char*, 12> kKwhHeadings7240 = {
    "Number",         "전일 kWh",   "금일 kWh",   "누적 kWh",  "금월 kWh",  "전월 kWh",
    "누적 kVarh",     "금월 kVarh", "전월 kVarh", "누적 kVah", "금월 kVah", "전월 kVah"};

const std::array<const char*, 10> kKwhHeadings7460 = {
    "Number",           "Total kWh",   "this month kWh",  "Last Month kWh",  "Total kVarh",
    "this month kVarh", "Last Month kVarh", "Total kVah", "this month kVah", "Last Month kVah"};

std::string CounterText(uint32_t tenths) { return FormatEnergyCounter(tenths); }

std::optional<uint32_t> CounterFromText(std::string_view text) {
  return EntryRegister<uint32_t>(ParseDecimalEntry(text, 1, kEntryU32));
}

namespace {

constexpr uint16_t kPresetTag = 45;

// A write of `count` wire-order words from `wire` (already in wire order).
DeviceRequest BlockWrite(uint16_t kind, int address, const uint16_t* wire, int count,
                         uint16_t code = kResultQuiet, uint16_t tag = 0) {
  DeviceRequest r;
  r.RequestKind = kind;
  r.address = uint16_t(address);
  r.count = uint16_t(count);
  r.ReplyMessageCode = code;
  r.ReplyTag = tag;
  std::memcpy(r.data, wire, size_t(count) * 2);
  return r;
}

// Counters in wire form laid into an image of wire words.
template <class Values>
void Lay(std::vector<uint16_t>& image, size_t at, const Values& hostValues, Values (*pack)(Values)) {
  const Values wire = pack(hostValues);
  std::memcpy(image.data() + at, wire.value, sizeof wire.value);
}

}  // namespace

std::vector<DeviceRequest> KwhPresetRequests7240(const Values11& input,
                                                 const std::array<Values9, kKwhFeeders7240>& feeders) {
  std::vector<uint16_t> image(22 + 18 * kKwhFeeders7240);   // 1804 words, registers 8000-9803
  Lay(image, 0, input, &PackBigEndian11);
  for (size_t k = 0; k < feeders.size(); ++k) Lay(image, 22 + 18 * k, feeders[k], &PackBigEndian9);

  std::vector<DeviceRequest> out;
  for (int i = 0; i < 15; ++i)
    out.push_back(BlockWrite(kReqWriteMultiple10k, 8000 + 120 * i, image.data() + 120 * i, 120));
  out.push_back(BlockWrite(kReqWriteMultiple10k, 9800, image.data() + 1800, 4));
  const uint16_t commit = WireWord(kFactoryWord);
  out.push_back(BlockWrite(kReqWriteMultiple10k, 24532, &commit, 1, kResultControlSuccess, kPresetTag));
  return out;
}

std::vector<DeviceRequest> KwhReadRequests(bool is7240) {
  const int words = is7240 ? 22 + 18 * kKwhFeeders7240 : 18 * kKwhFeeders7460;
  std::vector<DeviceRequest> out;
  for (int first = 0; first < words; first += 120) {
    DeviceRequest r{};
    r.RequestKind = kReqReadInput;
    r.address = uint16_t(8000 + first);
    r.count = uint16_t(std::min(120, words - first));
    r.ReplyMessageCode = kResultQuiet;
    out.push_back(r);
  }
  out.back().ReplyMessageCode = kResultReadOk;   // "Read Ok"
  out.back().ReplyTag = kKwhReadTag;
  return out;
}

std::vector<DeviceRequest> KwhPresetRequests7460(const std::array<Values9, kKwhFeeders7460>& feeders) {
  std::vector<uint16_t> image(18 * kKwhFeeders7460);   // 972 words, device registers 2002-2973
  for (size_t k = 0; k < feeders.size(); ++k) Lay(image, 18 * k, feeders[k], &PackBigEndian9);

  const uint16_t pair[2] = {WireWord(0), WireWord(kFactoryWord)};
  std::vector<DeviceRequest> out;
  out.push_back(BlockWrite(kReqWriteMultiple, 2000, pair, 2));
  for (int i = 0; i < 8; ++i)
    out.push_back(BlockWrite(kReqWriteMultiple20k, 22002 + 120 * i, image.data() + 120 * i, 120));
  out.push_back(BlockWrite(kReqWriteMultiple20k, 22962, image.data() + 960, 12));
  out.push_back(BlockWrite(kReqWriteMultiple, 2974, pair, 2, kResultControlSuccess, kPresetTag));
  return out;
}

}  // namespace kdw::commissioning
