#include "views/meter_settings/main_settings_model.h"

#include <algorithm>
#include <cstdio>

#include "datafiles/device_text.h"
#include "datafiles/entry_text.h"
#include "datafiles/number_text.h"

namespace kdw::meter_settings {

namespace {

using F = FieldKind;
using O = OptionList;

const std::vector<std::string>& ZoneTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (const TimeZoneEntry& z : TimeZones()) t.emplace_back(z.text);
    return t;
  }();
  return texts;
}

constexpr int kChannelTypeCodes[] = {1, 3, 4};

MainField Field(int row, int col, int word, FieldKind kind, Rule rule = Rule::None) {
  MainField f;
  f.row = row, f.col = col, f.word = word, f.kind = kind, f.rule = rule;
  return f;
}
MainField Combo(int row, int col, int word, OptionList list, Rule rule = Rule::None) {
  MainField f = Field(row, col, word, F::Combo, rule);
  f.options = list;
  return f;
}
MainField Text(int row, int col, int word, int bytes) {
  MainField f = Field(row, col, word, F::Text);
  f.bytes = bytes;
  return f;
}

// The COMMUNICATION group (column 6), the same rows on both pages but for the
// MAC address.
void AddCommunication(std::vector<MainField>& f, FieldKind mac) {
  f.push_back(Combo(1, 6, 16, O::Protocol));
  f.push_back(Field(2, 6, 17, F::U16));
  f.push_back(Combo(3, 6, 27, O::Port485));
  f.push_back(Combo(4, 6, 28, O::Baud485));
  f.push_back(Field(5, 6, 24, F::U16));
  f.push_back(Field(6, 6, 18, F::Dotted));
  f.push_back(Field(7, 6, 20, F::Dotted));
  f.push_back(Field(8, 6, 22, F::Dotted));
  f.push_back(Field(9, 6, 25, mac));
  f.push_back(Field(10, 6, 114, F::Dotted));
  f.push_back(Field(11, 6, 116, F::Dotted));
  f.push_back(Combo(12, 6, 68, O::SntpUse, Rule::Sntp));
  f.push_back(Field(13, 6, 69, F::Dotted));
  MainField zone = Field(14, 6, 71, F::TimeZone);
  zone.options = O::TimeZones;
  f.push_back(zone);
}

const char* const kCommCaptions[] = {"Protocol", "Modbus ID", "485 port", "485 baudrate",
                                     "TCP port", "IP Address", "Gateway", "Subnet",
                                     "Mac Address", "Dev DNS 1", "Dev DNS 2", "SNTP Use",
                                     "SNTP Server IP", "SNTP Time"};

void AddColumnCaptions(MainGridLayout& l, int col, std::initializer_list<const char*> texts) {
  int row = 1;
  for (const char* t : texts) l.captions.push_back({row++, col, t});
}

MainGridLayout Make7460() {
  MainGridLayout l;
  l.rows = 15, l.cols = 7;
  l.headers = {"Name", "Value", "Name", "  Value  ", "Unit", "Name",
               "              Value              "};
  AddColumnCaptions(l, 0, {"Feeder Count", "Channel Type", "Frequency", "Voltage Type", "DO Alarm",
                           "DO Reset", "PF Sign", "VA Type", "Data Update(sec)", "Temp Ai Type",
                           "MinTemp", "MaxTemp"});
  AddColumnCaptions(l, 2, {"Temp Alarm", "Deadband", "1st PT ratio", "2nd PT ratio", "Sag Level",
                           "Swell Level", "Sag Period", "Swell Period", "OC Time", "Demand Time",
                           "Alarm Level 1", "Alarm Level 2", "Alarm Level 3"});
  AddColumnCaptions(l, 4, {"℃", "%", "", "", "V", "V", "Half Cycle", "Half Cycle", "sec", "Min",
                           "%", "%", "%"});
  for (int i = 0; i < 14; ++i) l.captions.push_back({i + 1, 5, kCommCaptions[i]});
  l.groups = {{{0, 1}, " CONFIG"}, {{2, 3, 4}, " ETC"}, {{5, 6}, " COMMUNICATION"}};

  auto& f = l.fields;
  MainField count = Field(1, 1, 2, F::FeederCount, Rule::FeederPage);
  f.push_back(count);
  MainField channel = Field(2, 1, 12, F::ChannelType);
  channel.options = O::ChannelType;
  f.push_back(channel);
  f.push_back(Combo(3, 1, 3, O::Frequency));
  f.push_back(Combo(4, 1, 4, O::VoltageType7460, Rule::VoltageType));
  f.push_back(Combo(5, 1, 5, O::DoAlarm, Rule::DoReset));
  f.push_back(Combo(6, 1, 6, O::DoReset));
  f.push_back(Combo(7, 1, 9, O::PfSign));
  f.push_back(Combo(8, 1, 10, O::VaType));
  f.push_back(Field(9, 1, 11, F::U16));
  f.push_back(Combo(10, 1, 31, O::TempAiType, Rule::TempRange));
  f.push_back(Field(11, 1, 32, F::Tenths16));
  f.push_back(Field(12, 1, 33, F::Tenths16));
  f.push_back(Field(1, 3, 34, F::Tenths32));
  f.push_back(Field(2, 3, 36, F::Tenths32));
  f.push_back(Field(3, 3, 38, F::U32));
  f.push_back(Field(4, 3, 40, F::U32));
  f.push_back(Field(5, 3, 42, F::Tenths32));
  f.push_back(Field(6, 3, 44, F::Tenths32));
  f.push_back(Field(7, 3, 46, F::U16));
  f.push_back(Field(8, 3, 47, F::U16));
  f.push_back(Field(9, 3, 48, F::U16));
  MainField demand = Field(10, 3, 54, F::DemandTime);
  demand.options = O::DemandTime;
  f.push_back(demand);
  for (int i = 0; i < 3; ++i) f.push_back(Field(11 + i, 3, 55 + i, F::U16));
  AddCommunication(f, F::MacHex);

  auto& k = l.looks;
  for (int c = 0; c < l.cols; ++c) k.push_back({0, c, true, kHeaderColour});
  for (int r = 6; r <= 11; ++r) k.push_back({r, 6, false, kAddressColour});
  for (int r = 1; r <= 14; ++r) {
    for (int c : {0, 2, 5}) k.push_back({r, c, true, kNameColour});
    k.push_back({r, 4, true});
  }
  for (int r = 10; r <= 13; ++r) {
    k.push_back({r, 2, true, kDemandNameColour});
    k.push_back({r, 3, false, kDemandValueColour});
    k.push_back({r, 4, true, kDemandValueColour});
  }
  for (int r = 11; r <= 14; ++r) k.push_back({r, 1, true});
  k.push_back({9, 5, true});
  k.push_back({9, 6, true});
  l.feederCountLimit = 54;
  l.pfSignRow = 7;
  l.statusCaptions = {"Temp", "DI #1", "Frequency", "Program Ver."};
  return l;
}

MainGridLayout Make7472() {
  MainGridLayout l;
  l.rows = 15, l.cols = 11;
  l.headers = {"Name", "Value", "Name", "  Value  ", "Unit", "Name", "Value", "Name",
               "          Value          ", "Name", "          Value          "};
  AddColumnCaptions(l, 0, {"Feeder Count", "Frequency", "Voltage Type", "PF Sign", "VA Type",
                           "Data Update(sec)"});
  AddColumnCaptions(l, 2, {"Deadband", "1st PT ratio", "2nd PT ratio", "Sag Level", "Swell Level",
                           "Sag Period", "Swell Period", "OC Time", "Demand Time",
                           "Alarm Level 1", "Alarm Level 2", "Alarm Level 3"});
  AddColumnCaptions(l, 4, {"%", "", "", "V", "V", "Half Cycle", "Half Cycle", "sec", "Min", "%",
                           "%", "%"});
  for (int i = 0; i < 14; ++i) l.captions.push_back({i + 1, 5, kCommCaptions[i]});
  AddColumnCaptions(l, 7, {"Cloud Use", "DHCP Use", "Site ID", "Device ID", "Serial Number",
                           "Sampling Period(ms)", "Main Input Measure", "Cloud Data Format",
                           "Server IP", "Server Port", "Device Name", "Noload Freq",
                           "Noload Volt", "Noload Time"});
  AddColumnCaptions(l, 9, {"USE", "DHCP", "SSID", "Password", "IP Address", "Gateway", "Subnet",
                           "DNS"});
  l.groups = {{{0, 1}, " CONFIG"}, {{2, 3, 4}, " ETC"}, {{5, 6}, " COMMUNICATION"},
              {{7, 8}, " CLOUD"}, {{9, 10}, " WIFI"}};

  auto& f = l.fields;
  f.push_back(Field(1, 1, 2, F::FeederCount, Rule::FeederPage));
  f.push_back(Combo(2, 1, 3, O::Frequency));
  f.push_back(Combo(3, 1, 4, O::VoltageType7472, Rule::VoltageType));
  f.push_back(Combo(4, 1, 9, O::PfSign));
  f.push_back(Combo(5, 1, 10, O::VaType));
  f.push_back(Field(6, 1, 11, F::U16));
  f.push_back(Field(1, 3, 36, F::Tenths32));
  f.push_back(Field(2, 3, 38, F::U32));
  f.push_back(Field(3, 3, 40, F::U32));
  f.push_back(Field(4, 3, 42, F::Tenths32));
  f.push_back(Field(5, 3, 44, F::Tenths32));
  f.push_back(Field(6, 3, 46, F::U16));
  f.push_back(Field(7, 3, 47, F::U16));
  f.push_back(Field(8, 3, 48, F::U16));
  MainField demand = Field(9, 3, 54, F::DemandTime);
  demand.options = O::DemandTime;
  f.push_back(demand);
  for (int i = 0; i < 3; ++i) f.push_back(Field(10 + i, 3, 55 + i, F::U16));
  AddCommunication(f, F::Dotted);
  f.push_back(Combo(1, 8, 118, O::CloudUse, Rule::Cloud));
  f.push_back(Combo(2, 8, 119, O::DhcpUse, Rule::LanDhcp));
  f.push_back(Field(3, 8, 60, F::U32));
  f.push_back(Field(4, 8, 62, F::U32));
  f.push_back(Field(5, 8, 64, F::Hex32));
  f.push_back(Field(6, 8, 66, F::U32));
  f.push_back(Combo(7, 8, 58, O::MainInputMeasure));
  f.push_back(Combo(8, 8, 59, O::CloudDataFormat));
  f.push_back(Field(9, 8, 72, F::Dotted));
  f.push_back(Field(10, 8, 112, F::U16));
  f.push_back(Text(11, 8, kWordDeviceName, kDeviceNameBytes));
  f.push_back(Field(12, 8, 13, F::Noload));
  f.push_back(Field(13, 8, 14, F::Noload));
  f.push_back(Field(14, 8, 15, F::U16));
  f.push_back(Combo(1, 10, 82, O::WifiUse, Rule::Wifi));
  f.push_back(Combo(2, 10, 83, O::WifiDhcp, Rule::WifiDhcp));
  f.push_back(Text(3, 10, kWordSsid, kWifiTextBytes));
  f.push_back(Text(4, 10, kWordPassword, kWifiTextBytes));
  for (int i = 0; i < 4; ++i) f.push_back(Field(5 + i, 10, 104 + 2 * i, F::Dotted));

  auto& k = l.looks;
  for (int c = 0; c < l.cols; ++c) k.push_back({0, c, true, kHeaderColour});
  for (int r = 1; r <= 14; ++r) {
    for (int c : {0, 2, 5, 7, 9}) k.push_back({r, c, true, kNameColour});
    k.push_back({r, 4, true});
  }
  for (int r = 9; r <= 12; ++r) {
    k.push_back({r, 2, true, kDemandNameColour});
    k.push_back({r, 3, false, kDemandValueColour});
    k.push_back({r, 4, true, kDemandValueColour});
  }
  for (int r = 6; r <= 11; ++r) k.push_back({r, 6, false, kAddressColour});
  for (int r = 7; r <= 12; ++r) k.push_back({r, 1, true});
  for (int r = 9; r <= 12; ++r) k.push_back({r, 10, true});
  l.feederCountLimit = 12;
  l.pfSignRow = 4;
  l.statusCaptions = {"Temp", "Frequency", "Program Ver."};
  return l;
}

// The 7240's grid: CONFIG (columns 0-1), TEMP, CT/PT (2-4), ETC (5-7),
// COMMUNICATION (8-9); the fields in the order the Write reads them.
MainGridLayout Make7240() {
  MainGridLayout l;
  l.rows = 14, l.cols = 10;
  l.headers = {"Name", "Value", "Name", "     Value     ", "Unit", "Name", "  Value  ", "Unit",
               "Name", "   Value   "};
  AddColumnCaptions(l, 0, {"orva Type", "Feeder Count", "Frequency", "Voltage Type",
                           "EXT.DI Count", "EXT.DO Count", "EXT.AI Count", "EXT.ZCT Count",
                           "DO Alarm", "DO Reset", "DO Control", "PF Sign", "VA Type"});
  AddColumnCaptions(l, 2, {"AI #1 Temp Select", "   Min Value", "   Max Value", "AI #2 Temp Select",
                           "   Min Value", "   Max Value", "Alarm Level", "1st PT ratio",
                           "2nd PT ratio", "1st CT ratio", "Incoming Mode"});
  AddColumnCaptions(l, 4, {"", "℃", "℃", "", "℃", "℃", "℃", "", "", "", "", "", ""});
  AddColumnCaptions(l, 5, {"Sag   Level", "Sag   Period", "Swell Level", "Swell Period",
                           "Starting Current", "Deadband", "Overcurrent Delay Time",
                           "Target Power", "Demand Time", "Alarm Level #1", "Alarm Level #2",
                           "Alarm Level #3"});
  AddColumnCaptions(l, 7, {"V", "Half Cycle", "V", "Half Cycle", "A", "%", "sec", "KW", "Min", "%",
                           "%", "%", ""});
  AddColumnCaptions(l, 8, {"Protocol", "Modbus ID", "485 port", "485 baudrate", "TCP port",
                           "IP Address", "Gateway", "Subnet", "Mac Address"});
  l.groups = {{{0, 1}, " CONFIG"}, {{2, 3, 4}, " TEMP, CT/PT"}, {{5, 6, 7}, " ETC"},
              {{8, 9}, " COMMUNICATION"}};

  auto& f = l.fields;
  f.push_back(Combo(1, 1, 0, O::Model7240));
  f.push_back(Field(2, 1, 1, F::U16));
  f.push_back(Combo(3, 1, 2, O::Frequency));
  f.push_back(Combo(4, 1, 3, O::VoltageType7240));
  f.push_back(Field(5, 1, 4, F::U16));
  f.push_back(Field(6, 1, 5, F::U16));
  f.push_back(Field(7, 1, 6, F::U16));
  f.push_back(Field(8, 1, 23, F::U16));
  f.push_back(Combo(9, 1, 7, O::DoAlarm));
  f.push_back(Combo(10, 1, 8, O::DoReset));
  f.push_back(Combo(11, 1, 9, O::DoControl));
  f.push_back(Combo(12, 1, 56, O::PfSign));
  f.push_back(Combo(13, 1, 57, O::VaType));
  f.push_back(Combo(1, 3, 30, O::TempAiType));
  f.push_back(Field(2, 3, 31, F::S16));
  f.push_back(Field(3, 3, 32, F::S16));
  f.push_back(Combo(4, 3, 33, O::TempAiType));
  f.push_back(Field(5, 3, 34, F::S16));
  f.push_back(Field(6, 3, 35, F::S16));
  f.push_back(Field(7, 3, 36, F::Tenths16));
  f.push_back(Field(8, 3, 40, F::U32));
  f.push_back(Field(9, 3, 42, F::U32));
  f.push_back(Field(10, 3, 44, F::U32));
  f.push_back(Combo(11, 3, 58, O::IncomingMode));
  f.push_back(Field(1, 6, 46, F::Tenths32));
  f.push_back(Field(2, 6, 50, F::U16));
  f.push_back(Field(3, 6, 48, F::Tenths32));
  f.push_back(Field(4, 6, 51, F::U16));
  f.push_back(Field(5, 6, 53, F::Hundredths16));
  f.push_back(Field(6, 6, 52, F::Tenths16));
  f.push_back(Field(7, 6, 75, F::U16));
  f.push_back(Field(8, 6, 70, F::U16));
  MainField demand = Field(9, 6, 71, F::DemandTime);
  demand.options = O::DemandTime;
  f.push_back(demand);
  for (int i = 0; i < 3; ++i) f.push_back(Field(10 + i, 6, 72 + i, F::U16));
  f.push_back(Combo(1, 9, 10, O::Protocol));
  f.push_back(Field(2, 9, 11, F::U16));
  f.push_back(Combo(3, 9, 21, O::Port485));
  f.push_back(Combo(4, 9, 22, O::Baud485));
  f.push_back(Field(5, 9, 18, F::U16));
  for (int i = 0; i < 3; ++i) f.push_back(Field(6 + i, 9, 12 + 2 * i, F::Dotted));
  f.push_back(Field(9, 9, 19, F::Dotted));

  // Names and units read-only, and every cell without a field (nothing would
  // store its text).
  auto& k = l.looks;
  for (int c = 0; c < l.cols; ++c) k.push_back({0, c, true, kHeaderColour});
  for (int r = 1; r < l.rows; ++r) {
    for (int c : {0, 2, 5, 8}) k.push_back({r, c, true, kNameColour});
    for (int c : {4, 7}) k.push_back({r, c, true});
  }
  for (int r = 9; r <= 12; ++r) {
    k.push_back({r, 5, true, kDemandNameColour});
    k.push_back({r, 6, false, kDemandValueColour});
    k.push_back({r, 7, true, kDemandValueColour});
  }
  for (int r = 6; r <= 9; ++r) k.push_back({r, 9, false, kAddressColour7240});
  for (int r = 12; r <= 13; ++r) k.push_back({r, 3, true});
  k.push_back({13, 6, true});
  for (int r = 10; r <= 13; ++r) k.push_back({r, 9, true});
  l.feederCountLimit = 99;
  l.pfSignRow = -1;
  l.statusCaptions = {"Temp", "DI #1", "DI #2", "DI #3", "DI #4", "Frequency", "Program Ver."};
  return l;
}

// The words a field uses lie inside a block of `words`.
bool FieldFits(const MainField& f, size_t words) {
  return f.word >= 0 && size_t(f.word + FieldWordCount(f)) <= words;
}

uint32_t U32At(std::span<const uint16_t> host, int word) {
  return uint32_t(host[size_t(word)]) | uint32_t(host[size_t(word + 1)]) << 16;
}

DeviceRequest MakeRequest(uint16_t kind, uint16_t address, uint16_t count, uint16_t code,
                          uint16_t tag) {
  DeviceRequest r;
  r.RequestKind = kind;
  r.address = address;
  r.count = count;
  r.ReplyMessageCode = code;
  r.ReplyTag = tag;
  return r;
}

}  // namespace

int FieldWordCount(const MainField& f) {
  switch (f.kind) {
    case F::Tenths32:
    case F::U32:
    case F::Hex32:
    case F::Dotted:
    case F::MacHex: return 2;
    case F::Text: return (f.bytes + 1) / 2;
    default: return 1;
  }
}

const std::vector<std::string>& Options(OptionList list) {
  static const std::vector<std::string> lists[] = {
      {"60Hz", "50Hz"},
      {"3P4w", "3P3w", "1P3w", "1PDC", "DIM", "ZCT"},
      {"3P4w", "3P3w", "1P3w", "1PDC"},
      {"not used", "temp alarm", "sag,swell,temp alarm", "Demand Alarm", "Remote Control"},
      {"Status Change", "DI input", "comm"},
      {"IEC", "IEEE"},
      {"rms", "Vector"},
      {"standard", "qRTV"},
      {"not used", "Ext IO", "modbus slave", "Ext ZCT"},
      {"9600", "19200", "38400", "57600", "115200"},
      {"15", "30", "60"},
      {"NTC", "4~20mA"},
      {"Vanto KDW 9", "Vanto KDW 15", "Vanto KDW 18"},
      {"Not Used", "Used"},
      {"Not Used ", "pemarock", "JSON"},
      {"Not Used", "Used"},
      {"Used", "Not Used"},
      {"Total data Send", "Ch Data send"},
      {"Not Used", "station", "ap mode"},
      {"Not Used", "Used"},
      {"None", "18Ch", "36Ch", "99Ch", "ZCT"},
      {"3P4w", "3P3w", "1P3w"},
      {"Internal(orva)", "External(host)"},
      {"Measurement", "Calculation"},
  };
  if (list == OptionList::TimeZones) return ZoneTexts();
  return lists[size_t(list)];
}

int OptionPosition(OptionList list, std::string_view text) {
  const auto& options = Options(list);
  for (size_t i = 0; i < options.size(); ++i)
    if (options[i] == text) return int(i);
  return -1;
}

const MainGridLayout& Layout(MeterModel model) {
  static const MainGridLayout l7460 = Make7460();
  static const MainGridLayout l7472 = Make7472();
  static const MainGridLayout l7240 = Make7240();
  switch (model) {
    case MeterModel::M7460: return l7460;
    case MeterModel::M7472: return l7472;
    default: return l7240;
  }
}

const MainField* FindField(MeterModel model, int row, int col) {
  for (const MainField& f : Layout(model).fields)
    if (f.row == row && f.col == col) return &f;
  return nullptr;
}

bool IsCombo(FieldKind kind) {
  return kind == F::Combo || kind == F::ChannelType || kind == F::DemandTime ||
         kind == F::TimeZone;
}

std::string FormatTenths(int64_t tenths) {
  const bool negative = tenths < 0;
  const uint64_t m = negative ? uint64_t(-(tenths + 1)) + 1 : uint64_t(tenths);
  return (negative ? "-" : "") + std::to_string(m / 10) + "." + std::to_string(m % 10);
}

std::string FormatHundredths(int64_t hundredths) {
  const bool negative = hundredths < 0;
  const uint64_t m = negative ? uint64_t(-(hundredths + 1)) + 1 : uint64_t(hundredths);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(m / 100), static_cast<unsigned long long>(m % 100));
  return buf;
}

std::string FormatDotted(uint16_t first, uint16_t second) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3d.%3d.%3d.%3d", first >> 8, first & 0xFF, second >> 8,
                second & 0xFF);
  return buf;
}

bool ParseDotted(std::string_view text, uint16_t& first, uint16_t& second) {
  const std::optional<std::array<uint8_t, 4>> p = ParseAddressEntry(text);
  if (!p) return false;
  first = uint16_t((*p)[0] << 8 | (*p)[1]);
  second = uint16_t((*p)[2] << 8 | (*p)[3]);
  return true;
}

std::string FormatMacHex(uint16_t high, uint16_t low) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "00-1F-%02X-%02X-%02X-%02X", high >> 8, high & 0xFF, low >> 8,
                low & 0xFF);
  return buf;
}

bool ParseMacHex(std::string_view text, uint16_t& high, uint16_t& low) {
  uint8_t p[6];
  if (!ParseHexPiecesEntry(text, '-', 6, p)) return false;
  high = uint16_t(p[2] << 8 | p[3]);
  low = uint16_t(p[4] << 8 | p[5]);
  return true;
}

std::string FieldText(const MainField& f, std::span<const uint16_t> host) {
  if (!FieldFits(f, host.size())) return {};
  const uint16_t w = host[size_t(f.word)];
  switch (f.kind) {
    case F::U16:
    case F::FeederCount:
    case F::Noload: return std::to_string(w);
    case F::S16: return std::to_string(int16_t(w));
    case F::Tenths16: return FormatTenths(w);
    case F::Hundredths16: return FormatHundredths(w);
    case F::Tenths32: return FormatTenths(U32At(host, f.word));
    case F::U32: return std::to_string(U32At(host, f.word));
    case F::Hex32: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08X", unsigned(U32At(host, f.word)));
      return buf;
    }
    case F::Dotted: return FormatDotted(w, host[size_t(f.word + 1)]);
    case F::MacHex: return FormatMacHex(w, host[size_t(f.word + 1)]);
    case F::Text: {
      MainSettingsBlock block{};
      std::copy_n(host.begin(), std::min(host.size(), block.size()), block.begin());
      return DeviceTextToDisplay(MainBlockText(block, f.word, f.bytes));
    }
    default: {
      const int p = ChoiceFieldPosition(f, host);
      if (p >= 0) return Options(f.options)[size_t(p)];
      // A code no option names shows as its number.
      return f.kind == F::TimeZone ? std::to_string(int16_t(w)) : std::to_string(w);
    }
  }
}

int ChoiceFieldPosition(const MainField& f, std::span<const uint16_t> host) {
  if (!FieldFits(f, host.size())) return -1;
  const uint16_t w = host[size_t(f.word)];
  switch (f.kind) {
    case F::ChannelType:
      for (int i = 0; i < 3; ++i)
        if (kChannelTypeCodes[i] == w) return i;
      return -1;
    case F::DemandTime: return OptionPosition(f.options, std::to_string(w));
    case F::TimeZone: {
      const int p = TimeZonePosition(int16_t(w));
      const auto& zones = TimeZones();
      return p >= 0 && p < kTimeZoneCount && zones[size_t(p)].minutes == int16_t(w) ? p : -1;
    }
    case F::Combo: return w < Options(f.options).size() ? int(w) : -1;
    default: return -1;
  }
}

EditOutcome StoreEntry(MeterModel model, const MainField& f, std::string_view text,
                       std::span<uint16_t> host, bool writing) {
  EditOutcome out;
  if (!FieldFits(f, host.size())) return out;
  uint16_t& w = host[size_t(f.word)];
  auto word = [&](std::optional<uint32_t> v) {
    if (!v) return out;
    w = uint16_t(*v);
    out.accepted = true;
    return out;
  };
  auto pair = [&](std::optional<uint32_t> v) {
    if (!v) return out;
    host[size_t(f.word)] = uint16_t(*v & 0xFFFF);
    host[size_t(f.word + 1)] = uint16_t(*v >> 16);
    out.accepted = true;
    return out;
  };
  switch (f.kind) {
    case F::U16: return word(EntryRegister<uint32_t>(ParseWholeEntry(text, kEntryU16)));
    case F::S16: {
      const std::optional<int64_t> v = ParseWholeEntry(text, kEntryS16);
      if (!v) return out;
      return word(uint32_t(uint16_t(int16_t(*v))));
    }
    case F::Hundredths16: return word(EntryRegister<uint32_t>(ParseDecimalEntry(text, 2, kEntryU16)));
    case F::FeederCount: {
      std::optional<uint32_t> v = EntryRegister<uint32_t>(ParseWholeEntry(text, kEntryU16));
      const int limit = Layout(model).feederCountLimit;
      // A limit holds for new entries; the value the field holds, entered
      // again as shown, stays.
      if (v && !writing && *v > uint32_t(limit) && *v != w) {
        v = uint32_t(limit);
        out.cellText = std::to_string(limit);
      }
      return word(v);
    }
    case F::Noload: {
      std::optional<uint32_t> v = EntryRegister<uint32_t>(ParseWholeEntry(text, kEntryU16));
      if (v && *v > 1000 && *v != w) {
        v = 1000;
        if (!writing) out.cellText = "1000";
      }
      return word(v);
    }
    case F::Tenths16: return word(EntryRegister<uint32_t>(ParseDecimalEntry(text, 1, kEntryU16)));
    case F::Tenths32: return pair(EntryRegister<uint32_t>(ParseDecimalEntry(text, 1, kEntryU32)));
    case F::U32: return pair(EntryRegister<uint32_t>(ParseWholeEntry(text, kEntryU32)));
    case F::Hex32: return pair(ParseHexEntry(text, 8));
    case F::Combo: {
      const int p = OptionPosition(f.options, text);
      if (p < 0) return out;
      out.code = p;
      return word(uint32_t(p));
    }
    case F::ChannelType: {
      const int p = OptionPosition(f.options, text);
      if (p < 0) return out;
      out.code = p;
      return word(uint32_t(kChannelTypeCodes[p]));
    }
    case F::DemandTime: {
      const int p = OptionPosition(f.options, text);
      if (p < 0) return out;
      out.code = p;
      return word(EntryRegister<uint32_t>(ParseWholeEntry(Options(f.options)[size_t(p)], kEntryU16)));
    }
    case F::TimeZone: {
      const int p = OptionPosition(f.options, text);
      if (p < 0) return out;
      out.code = p;
      return word(uint16_t(int16_t(TimeZones()[size_t(p)].minutes)));
    }
    case F::Dotted: {
      uint16_t a, b;
      if (!ParseDotted(text, a, b)) return out;
      w = a;
      host[size_t(f.word + 1)] = b;
      out.accepted = true;
      return out;
    }
    case F::MacHex: {
      uint16_t a, b;
      if (!writing || !ParseMacHex(text, a, b)) return out;   // never edited
      w = a;
      host[size_t(f.word + 1)] = b;
      out.accepted = true;
      return out;
    }
    case F::Text: {
      if (host.size() != size_t(kMainSettingsWords)) return out;
      // Trailing blanks are dropped at the edit as at the Write, and the
      // length is checked on what is stored.
      const std::optional<std::string> entry = ParseTextEntry(text, size_t(f.bytes), true);
      if (!entry) return out;   // longer than the field
      MainSettingsBlock block;
      std::copy(host.begin(), host.end(), block.begin());
      const std::string shown = DeviceTextToDisplay(SetMainBlockText(block, f.word, f.bytes, *entry));
      std::copy(block.begin(), block.end(), host.begin());
      if (shown != text) out.cellText = shown;
      out.accepted = true;
      return out;
    }
  }
  return out;
}

std::vector<CellLook> RuleLooks(Rule rule, int code, int dependentCode) {
  std::vector<CellLook> looks;
  auto range = [&](int col, int first, int last, bool grey) {
    for (int r = first; r <= last; ++r)
      looks.push_back({r, col, grey, grey ? kGreyColour : kWhiteColour});
  };
  auto lanDhcp = [&](int c) {
    for (int r = 6; r <= 11; ++r)
      looks.push_back(c == 1 ? CellLook{r, 6, true, kGreyColour} : CellLook{r, 6, false, kAddressColour});
  };
  switch (rule) {
    case Rule::DoReset: range(1, 6, 6, code == 0); break;
    case Rule::TempRange:
      looks.push_back({11, 1, code == 0});
      looks.push_back({12, 1, code == 0});
      break;
    case Rule::Sntp: range(6, 13, 14, code == 0); break;
    case Rule::LanDhcp: lanDhcp(code); break;
    case Rule::Cloud:
      if (code == 0) {
        range(8, 2, 14, true);
        lanDhcp(0);
      } else {
        lanDhcp(dependentCode);
        range(8, 2, 14, false);
      }
      break;
    case Rule::Wifi:
      if (code == 0) {
        range(10, 2, 8, true);
      } else {
        range(10, 2, 8, false);
        range(10, 5, 8, dependentCode == 1);
      }
      break;
    case Rule::WifiDhcp: range(10, 5, 8, code == 1); break;
    default: break;
  }
  return looks;
}

void ApplyThreePhaseThreeWire(RegisterImage& image) {
  const struct {
    int reg;
    uint16_t value;
  } words[] = {{kFeederSettingsBase + 0, 4}, {kFeederSettingsBase + 4, 1},
               {kFeederSettingsBase + 5, 2}, {kFeederSettingsBase + 6, 3}};
  for (const auto& w : words)
    if (image.Get(w.reg) != w.value) image.Set(w.reg, w.value);
}

std::vector<std::string> StatusTexts(MeterModel model, const RegisterImage& image) {
  std::vector<std::string> t;
  if (model == MeterModel::M7240) {
    t.push_back(FormatTenths(int16_t(image.Get(8))) + " ℃");
    const uint16_t inputs = image.Get(16);
    for (int bit = 0; bit < 4; ++bit) t.push_back((inputs >> bit) & 1 ? "ON" : "OFF");
    t.push_back(FormatFixed(image.Get(10) / 100.0, 1) + " Hz");
    const uint16_t v = image.Get(11);
    const int major = (v >> 8) == 247 ? 0 : v >> 8;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%02d", major, v & 0xFF);
    t.push_back(buf);
    return t;
  }
  t.push_back(FormatTenths(int16_t(image.Get(1))) + " ℃");
  if (model == MeterModel::M7460) t.push_back((image.Get(8) & 1) ? "ON" : "OFF");
  t.push_back(FormatFixed(image.Get(2) / 100.0, 1) + " Hz");
  char buf[16];
  const uint16_t v = image.Get(3);
  std::snprintf(buf, sizeof buf, "%X.%02X", v >> 8, v & 0xFF);
  t.push_back(buf);
  return t;
}

PictureAction ClickAction(MeterModel model, int row, int col) {
  if (model == MeterModel::M7460) {
    if (row == 7) return col <= 1 && col >= 0 ? PictureAction::ShowPf : PictureAction::HidePf;
    if ((row >= 2 && row <= 6) || (row >= 10 && row <= 12)) return PictureAction::HidePf;
    if (row == 1) return col >= 2 && col <= 6 ? PictureAction::None : PictureAction::HideNotice;
    return PictureAction::HideBoth;   // rows 8, 9, 13, 14 and the header row
  }
  if (row == 4) return col <= 1 && col >= 0 ? PictureAction::ShowPf : PictureAction::HidePf;
  if (row == 1) return col >= 2 && col <= 10 ? PictureAction::None : PictureAction::HideNotice;
  if (row == 2 || row == 3 || (row >= 5 && row <= 7) || (row >= 10 && row <= 12))
    return PictureAction::HidePf;
  return PictureAction::HideBoth;     // rows 8 and 9, the header row, rows above 12
}

std::vector<DeviceRequest> MainSettingsReadRequests() {
  return {MakeRequest(kReqReadHolding20k, 20120, 25, kResultQuiet, 0),
          MakeRequest(kReqReadHolding20k, 20145, 2, kResultQuiet, 0),
          MakeRequest(kReqReadHolding20k, 20147, 33, kResultQuiet, 0),
          MakeRequest(kReqReadHolding20k, 20180, 60, kResultQuiet, 32),
          MakeRequest(kReqReadHolding20k, kFeederSettingsBase, kFeederSettingsRegisters, kResultReadOk, 33)};
}

std::optional<std::string> ShownTexts::Edited(int row, int col, std::string now) const {
  const auto it = texts_.find({row, col});
  if (it != texts_.end() && it->second == now) return std::nullopt;
  return now;
}

namespace {

// Stores every edited value cell of the model's grid onto `block`.
bool StoreEditedCells(MeterModel model, std::span<uint16_t> block, const EditedText& editedText) {
  for (const MainField& f : Layout(model).fields) {
    const std::optional<std::string> text = editedText(f.row, f.col);
    if (text && !StoreEntry(model, f, *text, block, true).accepted) return false;
  }
  return true;
}

}  // namespace

std::optional<MainSettingsBlock> BuildWriteBlock(MeterModel model, MainSettingsBlock block,
                                                 const EditedText& editedText) {
  block[kWordUnlock] = kWriteUnlockWord;
  if (model == MeterModel::M7472)
    for (int w : kZeroWords7472) block[size_t(w)] = 0;
  if (!StoreEditedCells(model, block, editedText)) return std::nullopt;
  return block;
}

std::vector<DeviceRequest> MainSettingsWriteRequests(const MainSettingsBlock& wire,
                                                     std::span<const uint16_t> feederRegisters,
                                                     int accessLevel) {
  std::vector<DeviceRequest> out;
  auto piece = [&](int firstWord, int count) {
    DeviceRequest r = MakeRequest(kReqWriteMultiple20k, uint16_t(kMainSettingsBase + firstWord),
                                  uint16_t(count), kResultReplyFlag, 0);
    std::copy_n(wire.begin() + firstWord, count, r.data);
    out.push_back(r);
  };
  piece(0, 25);
  if (accessLevel == 1) piece(25, 2);
  piece(27, 33);
  piece(60, 60);
  for (int i = 0; i < 9; ++i) {
    const bool last = i == 8;
    DeviceRequest r = MakeRequest(kReqWriteMultiple20k, uint16_t(kFeederSettingsBase + 120 * i),
                                  120, last ? kResultControlSuccess : kResultQuiet, last ? 20 : 0);
    for (int k = 0; k < 120; ++k) {
      const size_t at = size_t(120 * i + k);
      r.data[k] = ToWireOrder(at < feederRegisters.size() ? feederRegisters[at] : 0);
    }
    out.push_back(r);
  }
  return out;
}

}  // namespace kdw::meter_settings

namespace kdw::meter_settings {

std::vector<DeviceRequest> MainSettingsReadRequests7240() {
  return {MakeRequest(kReqReadInput, kMeter7240FeederBase, kFeederRegisters7240, kResultQuiet, 0),
          MakeRequest(kReqReadInput, kMeter7240InputBase, kMeter7240InputWords, kResultQuiet, 0),
          MakeRequest(kReqReadInput, kMeter7240MainBase, 19, kResultQuiet, 0),
          MakeRequest(kReqReadInput, kMeter7240MainBase + 19, 2, kResultQuiet, kMainReplyTag7240),
          MakeRequest(kReqReadInput, kMeter7240MainBase + 21, 69, kResultReadOk, kFeederReplyTag7240)};
}

std::optional<Meter7240MainSettingsRecord> BuildWriteBlock7240(Meter7240MainSettingsRecord block,
                                                               const EditedText& editedText) {
  if (!StoreEditedCells(MeterModel::M7240, block, editedText)) return std::nullopt;
  return block;
}

std::vector<DeviceRequest> MainSettingsWriteRequests7240(const Meter7240MainSettingsRecord& wire,
                                                         std::span<const uint16_t> inputRegisters,
                                                         std::span<const uint16_t> feederRegisters,
                                                         int accessLevel) {
  constexpr uint16_t kWriteOffset = 10000;
  std::vector<DeviceRequest> out;
  auto piece = [&](int firstWord, int count) {
    DeviceRequest r = MakeRequest(kReqWriteMultiple10k,
                                  uint16_t(kWriteOffset + kMeter7240MainBase + firstWord),
                                  uint16_t(count), kResultReplyFlag, 0);
    std::copy_n(wire.begin() + firstWord, count, r.data);
    out.push_back(r);
  };
  // Register form from the image: each register high byte first.
  auto fromImage = [](DeviceRequest& r, std::span<const uint16_t> regs, size_t first, int count) {
    for (int k = 0; k < count; ++k) {
      const size_t at = first + size_t(k);
      r.data[k] = ToWireOrder(at < regs.size() ? regs[at] : 0);
    }
  };
  piece(0, 19);
  if (accessLevel == 1) piece(19, 2);
  piece(21, 69);
  DeviceRequest input = MakeRequest(kReqWriteMultiple10k, uint16_t(kWriteOffset + kMeter7240InputBase),
                                    kMeter7240InputWords, kResultReplyFlag, 0);
  fromImage(input, inputRegisters, 0, kMeter7240InputWords);
  out.push_back(input);
  constexpr int kChunks = kFeederRegisters7240 / 120;
  for (int i = 0; i < kChunks; ++i) {
    const bool last = i == kChunks - 1;
    DeviceRequest r = MakeRequest(kReqWriteMultiple10k,
                                  uint16_t(kWriteOffset + kMeter7240FeederBase + 120 * i), 120,
                                  last ? kResultControlSuccess : kResultQuiet, last ? kFeederReplyTag7240 : 0);
    fromImage(r, feederRegisters, size_t(120 * i), 120);
    out.push_back(r);
  }
  return out;
}

}  // namespace kdw::meter_settings
