#include "commissioning/demand_model.h"

#include "commissioning/calibration_bench_model.h"
#include "datafiles/entry_text.h"

namespace kdw::commissioning {

const std::array<const char*, 3> kDoUseList = {"0:not used", "1:Internal DO use", "2:External DO use"};
const std::array<const char*, 2> kMaxResetList = {"N", "Y"};
const std::array<const char*, 5> kDemandSettingsHeadings = {
    "Demand Time", "Alarm 1 Level", "Alarm 2 Level", "Alarm 3 Level", "Demand Max Reset"};
const std::array<const char*, 3> kDemandFeederHeadings = {"Number", "Demand Alarm Use",
                                                          "Taget Demand KW"};

DemandArea ReadDemandArea(const RegisterImage& image) {
  DemandArea area{};
  image.CopyOut(kDemandAddress, area.data(), kDemandAreaWords);
  return area;
}

void WriteChangedDemandWords(RegisterImage& image, const DemandArea& before, const DemandArea& area) {
  for (int i = 0; i < kDemandAreaWords; ++i)
    if (area[size_t(i)] != before[size_t(i)]) image.Set(kDemandAddress + i, area[size_t(i)]);
}

void NormaliseDemandArea(DemandArea& area) {
  if (area[4] != kDemandMaxResetYes) area[4] = 0;
}

std::string DoUseText(uint16_t value) {
  return value < kDoUseList.size() ? std::string(kDoUseList[value]) : std::to_string(value);
}

std::optional<uint16_t> ParseDemandNumber(std::string_view text) {
  return EntryRegister<uint16_t>(ParseWholeEntry(text, kEntryU16));
}

namespace {

DeviceRequest Unlock121() {
  DeviceRequest r;
  r.RequestKind = kReqWriteMultiple;
  r.address = 121;
  r.count = 1;
  r.ReplyMessageCode = kResultQuiet;
  r.data[0] = WireWord(kFactoryWord);
  return r;
}

DeviceRequest AreaWrite(const DemandArea& area, int first, int count) {
  DeviceRequest r;
  r.RequestKind = kReqWriteMultiple20k;
  r.address = uint16_t(kDemandAddress + first);
  r.count = uint16_t(count);
  r.ReplyMessageCode = kResultQuiet;
  for (int i = 0; i < count; ++i) r.data[i] = WireWord(area[size_t(first + i)]);
  return r;
}

}  // namespace

DeviceRequest DemandGetRequest() {
  DeviceRequest r;
  r.RequestKind = kReqReadHolding20k;
  r.address = kDemandAddress;
  r.count = kDemandTransferWords;
  r.ReplyMessageCode = kResultQuiet;
  r.ReplyTag = kDemandReplyTag;
  return r;
}

std::vector<DeviceRequest> DemandSetRequests(const DemandArea& area) {
  return {Unlock121(), AreaWrite(area, 0, 120), AreaWrite(area, 120, 120), AreaWrite(area, 240, 90),
          Unlock121()};
}

}  // namespace kdw::commissioning
