#include "views/meter_settings/reduced_settings_model.h"

#include <cstdio>

#include "datafiles/entry_text.h"
#include "datafiles/number_text.h"

namespace kdw::meter_settings {

namespace {

using F = FieldKind;

ReducedField Plain(int row, int col, int word, FieldKind kind, bool readOnly = false) {
  ReducedField f;
  f.row = row, f.col = col, f.word = word, f.kind = kind, f.readOnly = readOnly;
  return f;
}
ReducedField Listed(int row, int col, int word, const std::vector<std::string>& list) {
  ReducedField f = Plain(row, col, word, F::Combo);
  f.list = &list;
  return f;
}

MainField AsMainField(const ReducedField& r) {
  MainField f;
  f.row = r.row, f.col = r.col, f.word = r.word, f.kind = r.kind;
  return f;
}

DeviceRequest Request(uint16_t kind, uint16_t address, uint16_t count, uint16_t code, uint16_t tag) {
  DeviceRequest r;
  r.RequestKind = kind;
  r.address = address;
  r.count = count;
  r.ReplyMessageCode = code;
  r.ReplyTag = tag;
  return r;
}

const std::vector<std::string>& OlderVoltageTypes() {
  static const std::vector<std::string> l{"3P4w", "3P3w", "1P3w", "1PDC"};
  return l;
}
const std::vector<std::string>& OlderDoAlarms() {
  static const std::vector<std::string> l{"not used", "temp alarm", "event(sag,swell,event) alarm",
                                          "Demand Alarm", "Remote Control"};
  return l;
}
const std::vector<std::string>& OlderDemandTimes() {
  static const std::vector<std::string> l{"15Min", "30Min", "60Min"};
  return l;
}

}  // namespace

std::string ReducedText(const ReducedField& f, const MainSettingsBlock& host) {
  if (f.list) {
    // A code no option names shows as its number.
    return ChoiceText(host[size_t(f.word)], *f.list);
  }
  if (f.checkByte) return CloudSerialText(MainU32(host, f.word));
  return FieldText(AsMainField(f), host);
}

EditOutcome StoreReducedEntry(const ReducedField& f, std::string_view text, MainSettingsBlock& host) {
  if (f.readOnly) return {};
  if (!f.list) return StoreEntry(MeterModel::M7460, AsMainField(f), text, host, true);
  EditOutcome out;
  for (size_t i = 0; i < f.list->size(); ++i) {
    if ((*f.list)[i] == text) {
      host[size_t(f.word)] = uint16_t(i);
      out.accepted = true;
      out.code = int(i);
      break;
    }
  }
  return out;
}

// --- the partner cloud page ---------------------------------------------------

const std::vector<std::string>& CloudVoltageTypes() {
  static const std::vector<std::string> l{"3P4w", "3P3w", "1P3w"};
  return l;
}

const std::vector<ReducedField>& CloudFields() {
  static const std::vector<ReducedField> fields = [] {
    std::vector<ReducedField> f;
    f.push_back(Listed(1, 1, 3, Options(OptionList::Frequency)));
    f.push_back(Listed(2, 1, 4, CloudVoltageTypes()));
    f.push_back(Listed(3, 1, 119, Options(OptionList::DhcpUse)));
    f.push_back(Plain(4, 1, 18, F::Dotted));
    f.push_back(Plain(5, 1, 20, F::Dotted));
    f.push_back(Plain(6, 1, 22, F::Dotted));
    f.push_back(Plain(7, 1, kWordMacHigh, F::Dotted, true));
    f.push_back(Plain(8, 1, 114, F::Dotted));
    f.push_back(Plain(9, 1, 116, F::Dotted));
    f.push_back(Plain(10, 1, 60, F::U32));
    f.push_back(Plain(11, 1, 62, F::U32));
    ReducedField serial = Plain(12, 1, 64, F::U32, true);
    serial.checkByte = true;
    f.push_back(serial);
    f.push_back(Plain(13, 1, 66, F::U32));
    return f;
  }();
  return fields;
}

const std::array<const char*, kCloudRows>& CloudNames() {
  static const std::array<const char*, kCloudRows> names = {
      "Name", "Frequency", "Voltage Type", "DHCP Use", "IP Address", "Gateway", "Subnet",
      "MacAddress", "Dev DNS 1", "Dev DNS 2", "Site ID", "Device ID", "Serial Number",
      "Sampling Period"};
  return names;
}

std::string CloudSerialText(uint32_t serial) {
  const unsigned sum = (serial >> 24) + ((serial >> 16) & 0xFF) + ((serial >> 8) & 0xFF) + (serial & 0xFF);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%08X %02X", unsigned(serial), (0x100 - (sum & 0xFF)) & 0xFF);
  return buf;
}

std::vector<CellLook> CloudAddressLooks(int dhcp) {
  std::vector<CellLook> looks;
  for (int r = 4; r <= 9; ++r) {
    if (dhcp == 1) looks.push_back({r, 1, true, kGreyColour});
    else looks.push_back({r, 1, r == 7, kWhiteColour});
  }
  return looks;
}

const std::array<const char*, kCloudRows>& CloudDefaults() {
  static const std::array<const char*, kCloudRows> texts = {
      "", "60Hz", "3P4w", "Not Used", "192.168.  7. 74", "192.168.  7.  1", "255.255.255.  0",
      " 15.  2.  5.  1", "127.0.0.1", "127.0.0.1", "0", "0", "00000000", "0"};
  return texts;
}

DeviceRequest CloudReadRequest() {
  return Request(kReqReadHolding20k, kMainSettingsBase, kMainSettingsWords, kResultReadOk, 32);
}

std::vector<DeviceRequest> CloudWriteRequests(const MainSettingsBlock& host) {
  MainSettingsBlock block = host;
  block[kWordUnlock] = kWriteUnlockWord;
  const MainSettingsBlock wire = PackMainBlock7460(block);
  std::vector<DeviceRequest> out;
  const struct {
    int word, count;
    uint16_t code;
  } pieces[] = {{1, 1, kResultReplyFlag},  {3, 2, kResultReplyFlag},   {18, 6, kResultReplyFlag},
                {60, 4, kResultReplyFlag}, {66, 2, kResultReplyFlag}, {114, 4, kResultReplyFlag},
                {119, 1, kResultControlSuccess}};
  for (const auto& p : pieces) {
    DeviceRequest r = Request(kReqWriteMultiple20k, uint16_t(kMainSettingsBase + p.word),
                              uint16_t(p.count), p.code, 0);
    std::copy_n(wire.begin() + p.word, p.count, r.data);
    out.push_back(r);
  }
  return out;
}

// --- the older main settings view -------------------------------------------

const std::vector<ReducedField>& OlderMainFields() {
  static const std::vector<ReducedField> fields = [] {
    std::vector<ReducedField> f;
    f.push_back(Plain(1, 1, 2, F::U16));
    f.push_back(Listed(2, 1, 3, Options(OptionList::Frequency)));
    f.push_back(Listed(3, 1, 4, OlderVoltageTypes()));
    f.push_back(Listed(4, 1, 5, OlderDoAlarms()));
    f.push_back(Listed(5, 1, 6, Options(OptionList::DoReset)));
    f.push_back(Listed(6, 1, 9, Options(OptionList::PfSign)));
    f.push_back(Listed(7, 1, 10, Options(OptionList::VaType)));
    f.push_back(Plain(8, 1, 11, F::U16));
    f.push_back(Plain(1, 3, 34, F::Tenths32));
    f.push_back(Plain(2, 3, 36, F::Tenths32));
    f.push_back(Plain(3, 3, 38, F::U32));
    f.push_back(Plain(4, 3, 40, F::U32));
    f.push_back(Plain(5, 3, 42, F::Tenths32));
    f.push_back(Plain(6, 3, 44, F::Tenths32));
    f.push_back(Plain(7, 3, 46, F::U16));
    f.push_back(Plain(8, 3, 47, F::U16));
    f.push_back(Plain(9, 3, 48, F::U16));
    f.push_back(Listed(10, 3, 54, OlderDemandTimes()));
    for (int i = 0; i < 3; ++i) f.push_back(Plain(11 + i, 3, 55 + i, F::U16));
    f.push_back(Listed(1, 5, 16, Options(OptionList::Protocol)));
    f.push_back(Plain(2, 5, 17, F::U16));
    f.push_back(Listed(3, 5, 27, Options(OptionList::Port485)));
    f.push_back(Listed(4, 5, 28, Options(OptionList::Baud485)));
    f.push_back(Plain(5, 5, 24, F::U16));
    f.push_back(Plain(6, 5, 18, F::Dotted));
    f.push_back(Plain(7, 5, 20, F::Dotted));
    f.push_back(Plain(8, 5, 22, F::Dotted));
    f.push_back(Plain(9, 5, kWordMacHigh, F::Dotted));
    return f;
  }();
  return fields;
}

const std::vector<CellText>& OlderMainCaptions() {
  static const std::vector<CellText> captions = [] {
    std::vector<CellText> c = {{0, 0, "CONFIG"}, {0, 2, "ETC"}, {0, 4, "COMMUNICATION"}};
    const char* config[] = {"Feeder Count", "Frequency", "Voltage Type", "DO Alarm", "DO Reset",
                            "PF Sign", "VA Type", "DataUpdate(sec)"};
    const char* etc[] = {"Temp Alarm", "Deadband", "1st PT ratio", "2nd PT ratio", "Sag Level",
                         "Swell Level", "Sag Period", "Swell Period", "Overcurrent Delay Time",
                         "DemandTime", "Alarm Level 1", "Alarm Level 2", "Alarm Level 3"};
    const char* comm[] = {"Protocol", "Modbus ID", "485 port", "485 baudrate", "TCP port",
                          "IP Address", "Gateway", "Subnet", "MacAddress"};
    for (int i = 0; i < 8; ++i) c.push_back({i + 1, 0, config[i]});
    for (int i = 0; i < 13; ++i) c.push_back({i + 1, 2, etc[i]});
    for (int i = 0; i < 9; ++i) c.push_back({i + 1, 4, comm[i]});
    return c;
  }();
  return captions;
}

const std::vector<CellLook>& OlderMainLooks() {
  static const std::vector<CellLook> looks = [] {
    std::vector<CellLook> k;
    for (int c = 0; c < kOlderMainCols; ++c) k.push_back({0, c, true, kHeaderColour});
    for (int r = 1; r < kOlderMainRows; ++r)
      for (int c : {0, 2, 4}) k.push_back({r, c, true, kNameColour});
    for (int r = 6; r <= 9; ++r) k.push_back({r, 5, false, Rgb(255, 50, 50)});
    for (int r = 9; r <= 13; ++r) k.push_back({r, 1, true});
    for (int r = 10; r <= 13; ++r) k.push_back({r, 5, true});
    return k;
  }();
  return looks;
}

const std::vector<CellText>& OlderMainDefaults() {
  static const std::vector<CellText> texts = {
      {1, 1, "54"}, {8, 1, "0"}, {1, 3, "45.0"}, {2, 3, "0.0"}, {3, 3, "220"}, {4, 3, "220"},
      {5, 3, "180"}, {6, 3, "240"}, {7, 3, "120"}, {8, 3, "120"}, {9, 3, "5"}, {11, 3, "80"},
      {12, 3, "90"}, {13, 3, "100"}, {2, 5, "1"}, {5, 5, "502"}, {6, 5, "192.168.  7. 74"},
      {7, 5, "192.168.  7.  1"}, {8, 5, "255.255.255.  0"}, {9, 5, " 15.  2.  5.  1"}};
  return texts;
}

std::vector<std::string> OlderStatusTexts(const RegisterImage& image) {
  std::vector<std::string> t = StatusTexts(MeterModel::M7460, image);
  const uint16_t v = image.Get(3);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d.%02d", v >> 8, v & 0xFF);
  t.back() = buf;
  return t;
}

std::vector<DeviceRequest> OlderMainReadRequests() {
  return {Request(kReqReadHolding20k, 20120, 25, kResultQuiet, 0), Request(kReqReadHolding20k, 20145, 2, kResultQuiet, 0),
          Request(kReqReadHolding20k, 20147, 33, kResultQuiet, 19)};
}

// --- the older feeder settings view -----------------------------------------

const std::vector<std::string>& OlderWiringList() {
  static const std::vector<std::string> l{"not used", "1P2w R", "1P2w S", "1P2w T", "3P3w(2CT)", "3P4w",
                                          "ZCT", "3P3w(3CT)", "1P3w(RN)", "1P3w(SN)", "1P3w(RS)"};
  return l;
}

std::array<bool, 3> OlderCtPositions(int wiring) {
  switch (wiring) {
    case 1: case 2: case 3: case 6: case 8: case 9: case 10: case 11: return {true, false, false};
    case 4: return {true, false, true};
    case 5: case 7: return {true, true, true};
    default: return {false, false, false};
  }
}

const std::array<std::string, kFeederColumns>& OlderFeederSizingTexts() {
  static const std::array<std::string, kFeederColumns> texts = {
      "", "3P3w(3CT)   ", std::string(13, ' '), std::string(15, ' '), std::string(13, ' '),
      std::string(7, ' '), std::string(6, ' '), std::string(6, ' '), std::string(6, ' '),
      std::string(6, ' '), "Starting A", "OC Level", "Target Demand(KW)", "1:Internal DO use    ",
      "Demand Ext. DO ID", "Demand Ext. Do Point"};
  return texts;
}

const std::array<const char*, 6>& OlderFeederGroupCaptions() {
  static const std::array<const char*, 6> captions = {"Starting A", "OC Level", "Target Demand(KW)",
                                                      "Demand Alarm", "Demand Ext. DO ID",
                                                      "Demand Ext. Do Point"};
  return captions;
}

namespace {

CellLock LockOf(bool open) { return open ? CellLock::Unlock : CellLock::Lock; }

}  // namespace

FeederRowView ViewOlderFeederRow(const FeederSettingsRecord& host) {
  // The 7472 rules carry no Rogowski rule, and voltage type 0 no feeder-0 rule.
  FeederRowView v = ViewFeederRow(MeterModel::M7472, 0, host, 0);
  const int wiring = host[kWordWiring];
  const bool named = size_t(wiring) < OlderWiringList().size();
  v.code[kColWire] = named ? wiring : 0;
  v.choice[kColWire] = named ? OlderWiringList()[size_t(wiring)] : std::to_string(wiring);
  const std::array<bool, 3> open = OlderCtPositions(wiring);
  for (int i = 0; i < 3; ++i) {
    v.lock[size_t(kColCt1 + i)] = LockOf(open[size_t(i)]);
    v.text[size_t(kColCt1 + i)] = std::to_string(host[size_t(kWordCt1 + i)]);
  }
  return v;
}

FeederEditOutcome StoreOlderFeederEntry(int feeder, int col, std::string_view text,
                                        FeederSettingsRecord& host, const RegisterImage& image) {
  FeederEditOutcome out;
  if (col == kColWire) {
    int code = -1;
    for (size_t i = 0; i < OlderWiringList().size(); ++i)
      if (OlderWiringList()[i] == text) code = int(i);
    if (code < 0) return out;
    host[kWordWiring] = uint16_t(code);
    out.accepted = true;
    const std::array<bool, 3> open = OlderCtPositions(code);
    for (int i = 0; i < 3; ++i) out.cells.push_back({kColCt1 + i, LockOf(open[size_t(i)])});
    return out;
  }
  if (col >= kColCt1 && col <= kColCt3) {
    const std::optional<int64_t> v = ParseWholeEntry(text, kEntryU16);
    if (!v) return out;
    host[size_t(kWordCt1 + col - kColCt1)] = uint16_t(*v);
    out.accepted = true;
    return out;
  }
  return StoreFeederEntry(MeterModel::M7472, feeder, col, text, host, image, 0);
}

// --- the demand settings view -------------------------------------------------

void NormaliseDemandView(commissioning::DemandArea& area) {
  if (area[4] != kDemandResetRequest) area[4] = 0;
}

}  // namespace kdw::meter_settings
