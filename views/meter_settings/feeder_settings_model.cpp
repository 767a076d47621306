#include "views/meter_settings/feeder_settings_model.h"

#include <cstdio>

#include "datafiles/entry_text.h"

namespace kdw::meter_settings {

namespace {

std::string Blanks(int n) { return std::string(size_t(n), ' '); }

}  // namespace

const std::vector<std::string>& FeederOptions(FeederList list) {
  static const std::vector<std::string> lists[] = {
      {"not used", "1P2w R/1P3w RN/3P3w RS", "1P2w S/1P3w RS/3P3w TR", "1P2w T/1P3w SN/3P3w ST",
       "3P3w(2CT)", "3P4w", "ZCT", "3P3w(3CT)", "1P3w(2CT)", "ZCT A", "ZCT B", "ZCT C"},
      {"Ring CT", "Clamp CT(mA)", "Rogowski Coil", "Clamp CT(mV)"},
      {"100mA/333mV", "5A(50/100mA)", "10mA", "5A(JC10F)"},
      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
      {"10m", "50m", "100m"},
      {"0:not used", "1:Internal DO use", "2:External DO use"},
      {"not used", "1P2w R", "1P2w S", "1P2w T", "3P3w(2CT)", "3P4w", "ZCT", "3P3w(3CT)",
       "1P3w(2CT)", "ZCT A", "ZCT B", "ZCT C"},
      {"N", "Y"},
  };
  return lists[size_t(list)];
}

int FeederOptionPosition(FeederList list, std::string_view text) {
  const auto& options = FeederOptions(list);
  for (size_t i = 0; i < options.size(); ++i)
    if (options[i] == text) return int(i);
  return -1;
}

const std::array<const char*, kFeederColumns>& FeederHeaders() {
  static const std::array<const char*, kFeederColumns> headers = {
      "Number", "Wire", "Type", "1st", "2nd", "Turn", "WireLength", "#1", "#2", "#3",
      "Starting A", "OC Level", "Target Demand(KW)", "Demand Alarm", "Demand Ext. DO ID",
      "Demand Ext. Do Point"};
  return headers;
}

std::string FeederLabel(int row) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02d", row);
  return buf;
}

const std::array<std::string, kFeederColumns>& FeederSizingTexts(MeterModel model) {
  auto make = [](const char* wire, int channelBlanks) {
    return std::array<std::string, kFeederColumns>{
        "", std::string(wire) + Blanks(3), Blanks(22), Blanks(15), Blanks(18), Blanks(7),
        Blanks(6), Blanks(channelBlanks), Blanks(channelBlanks), Blanks(channelBlanks),
        "Starting A", "OC Level", "Target Demand(KW)", "1:Internal DO use" + Blanks(4),
        "Demand Ext. DO ID", "Demand Ext. Do Point"};
  };
  static const auto s7460 = make("1P2w R/1P3w RN/3P3w RS", 14);
  static const auto s7472 = make("1P2w T/1P3w SN/3P3w TR", 6);
  return model == MeterModel::M7460 ? s7460 : s7472;
}

const std::array<FeederComboColumn, 6>& FeederComboColumns() {
  static const std::array<FeederComboColumn, 6> columns = {{
      {kColWire, FeederList::Wiring, "1"},
      {kColType, FeederList::CtType, "0"},
      {kColSecond, FeederList::CtSecondary, "0"},
      {kColTurn, FeederList::Turns, "1"},
      {kColWireLength, FeederList::WireLength, "0"},
      {kColDemandAlarm, FeederList::DemandAlarm, "0:not used"},
  }};
  return columns;
}

// --- CT channels ---------------------------------------------------------

std::string ChannelText(int channel) {
  if (channel <= 0) return "None";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%d", (channel - 1) / 3 + 1, (channel - 1) % 3 + 1);
  return buf;
}

const std::vector<std::string>& PlainChannelList(MeterModel model) {
  auto make = [](int count) {
    std::vector<std::string> list;
    for (int n = 0; n <= count; ++n) list.push_back(ChannelText(n));
    return list;
  };
  static const std::vector<std::string> l7460 = make(ChannelCount(MeterModel::M7460));
  static const std::vector<std::string> l7472 = make(ChannelCount(MeterModel::M7472));
  return model == MeterModel::M7460 ? l7460 : l7472;
}

int FindChannelUse(const RegisterImage& image, int channel) {
  for (int f = 0; f < kFeederRecords; ++f)
    for (int w = kWordCt1; w <= kWordCt3; ++w)
      if (image.Get(FeederSettingsRegister(f) + w) == channel) return -1;
  return 1;
}

int CheckChannelChoice(const RegisterImage& image, MeterModel model, std::string_view text) {
  const std::vector<std::string>& plain = PlainChannelList(model);
  int position = 0;
  for (size_t i = 0; i < plain.size(); ++i)
    if (plain[i] == text) position = int(i);
  if (position == 0 || FindChannelUse(image, position) < 0) return 0;
  return position;
}

ChannelUse UsedChannels(const RegisterImage& image, MeterModel model) {
  ChannelUse used;
  const int channels = ChannelCount(model);
  for (int f = 0; f < FeederRows(model); ++f)
    for (int w = kWordCt1; w <= kWordCt3; ++w) {
      const int n = image.Get(FeederSettingsRegister(f) + w);
      if (n >= 1 && n <= channels) used.set(size_t(n));
    }
  return used;
}

std::vector<std::string> MarkedChannelList(const ChannelUse& used, MeterModel model, int current) {
  const std::vector<std::string>& plain = PlainChannelList(model);
  std::vector<std::string> list = plain;
  for (size_t n = 1; n < list.size(); ++n)
    if (used.test(n) && int(n) != current) list[n] += "(used)";
  return list;
}

// --- a feeder row ----------------------------------------------------------

std::array<bool, 3> CtPositionsInUse(int wiring) {
  switch (wiring) {
    case 1: case 2: case 3: case 6: case 9: case 10: case 11: return {true, false, false};
    case 4: case 8: return {true, false, true};
    case 5: case 7: return {true, true, true};
    default: return {false, false, false};
  }
}

bool IsFeederZeroThreeWire(int feeder, int wiring, uint16_t voltageType) {
  return feeder == 0 && wiring == kWiringThreePhaseTwoCt && voltageType == 1;
}

FeederRowView ViewFeederRow(MeterModel model, int feeder, const FeederSettingsRecord& host,
                            uint16_t voltageType) {
  FeederRowView v;
  v.lock.fill(CellLock::Keep);
  const int wiring = host[kWordWiring];
  const int ctType = host[kWordCtType];

  v.text[kColFirst] = std::to_string(host[kWordPrimary]);
  if (model == MeterModel::M7460) {
    const bool rogowski = ctType == kCtTypeRogowski;
    if (rogowski) v.text[kColFirst] = kRogowskiFirstText;
    v.lock[kColFirst] = rogowski ? CellLock::Lock : CellLock::Unlock;
  }

  const bool threeWire = IsFeederZeroThreeWire(feeder, wiring, voltageType);
  const std::array<bool, 3> inUse = CtPositionsInUse(wiring);
  for (int i = 0; i < 3; ++i) {
    v.lock[kColCt1 + i] = inUse[size_t(i)] && !threeWire ? CellLock::Unlock : CellLock::Lock;
    v.code[kColCt1 + i] = host[size_t(kWordCt1 + i)];
  }

  v.text[kColStartingA] = FormatHundredths(host[kWordStartingA]);
  v.text[kColOcLevel] = FormatHundredths(HostU32(host, kWordOcLevel));
  v.text[kColTargetDemand] = std::to_string(int32_t(HostU32(host, kWordTargetDemand)));
  v.text[kColDoId] = std::to_string(host[kWordDoId]);
  v.text[kColDoPoint] = std::to_string(host[kWordDoPoint]);

  const int alarm = host[kWordDemandAlarm];
  if (alarm == 0 || alarm == 1) v.lock[kColDoId] = v.lock[kColDoPoint] = CellLock::Lock;
  if (alarm == kDemandAlarmExternal) v.lock[kColDoId] = v.lock[kColDoPoint] = CellLock::Unlock;

  // A code no option names shows as its number.
  auto choose = [&](int col, FeederList list, int code) {
    const std::vector<std::string>& options = FeederOptions(list);
    const bool named = code >= 0 && size_t(code) < options.size();
    v.code[size_t(col)] = named ? code : 0;
    v.choice[size_t(col)] = named ? options[size_t(code)] : std::to_string(code);
  };
  choose(kColWire, FeederList::Wiring, wiring);
  choose(kColType, FeederList::CtType, ctType);
  choose(kColSecond, FeederList::CtSecondary, host[kWordSecondary]);
  const int turns = FeederOptionPosition(FeederList::Turns, std::to_string(host[kWordTurns]));
  v.code[kColTurn] = turns < 0 ? 0 : turns;
  v.choice[kColTurn] = std::to_string(host[kWordTurns]);
  if (turns >= 0) v.choice[kColTurn] = FeederOptions(FeederList::Turns)[size_t(turns)];
  choose(kColWireLength, FeederList::WireLength, host[kWordWireLength]);
  choose(kColDemandAlarm, FeederList::DemandAlarm, alarm);
  return v;
}

// --- an entry --------------------------------------------------------------

FeederEditOutcome StoreFeederEntry(MeterModel model, int feeder, int col, std::string_view text,
                                   FeederSettingsRecord& host, const RegisterImage& image,
                                   uint16_t voltageType) {
  FeederEditOutcome out;
  auto word = [&](int w, std::optional<uint32_t> v) {
    if (!v) return out;
    host[size_t(w)] = uint16_t(*v);
    out.accepted = true;
    return out;
  };
  auto listed = [&](FeederList list) -> std::optional<uint32_t> {
    const int p = FeederOptionPosition(list, text);
    if (p < 0) return std::nullopt;
    return uint32_t(p);
  };

  switch (col) {
    case kColWire: {
      const std::optional<uint32_t> code = listed(FeederList::Wiring);
      if (!code) return out;
      host[kWordWiring] = uint16_t(*code);
      out.accepted = true;
      out.refreshChannels = true;
      if (IsFeederZeroThreeWire(feeder, int(*code), voltageType)) {
        for (int i = 0; i < 3; ++i) {
          host[size_t(kWordCt1 + i)] = uint16_t(i + 1);
          out.cells.push_back({kColCt1 + i, CellLock::Lock, i + 1, std::nullopt, true});
        }
        return out;
      }
      const std::array<bool, 3> inUse = CtPositionsInUse(int(*code));
      for (int i = 0; i < 3; ++i) {
        if (inUse[size_t(i)]) {
          out.cells.push_back({kColCt1 + i, CellLock::Unlock});
        } else {
          host[size_t(kWordCt1 + i)] = 0;
          out.cells.push_back({kColCt1 + i, CellLock::Lock, 0});
        }
      }
      return out;
    }
    case kColType: {
      const std::optional<uint32_t> code = listed(FeederList::CtType);
      if (!code) return out;
      host[kWordCtType] = uint16_t(*code);
      out.accepted = true;
      if (model == MeterModel::M7460) {
        if (*code == kCtTypeRogowski) {
          host[kWordPrimary] = kRogowskiPrimary;
          out.cells.push_back({kColFirst, CellLock::Lock, std::nullopt, kRogowskiFirstText});
        } else {
          out.cells.push_back(
              {kColFirst, CellLock::Unlock, std::nullopt, std::to_string(host[kWordPrimary])});
        }
      }
      return out;
    }
    case kColFirst: return word(kWordPrimary, EntryRegister<uint32_t>(ParseWholeEntry(text, kEntryU16)));
    case kColSecond: return word(kWordSecondary, listed(FeederList::CtSecondary));
    case kColTurn: return word(kWordTurns, EntryRegister<uint32_t>(ParseWholeEntry(text, kEntryU16)));
    case kColWireLength: return word(kWordWireLength, listed(FeederList::WireLength));
    case kColCt1:
    case kColCt2:
    case kColCt3: {
      const int channel = CheckChannelChoice(image, model, text);
      host[size_t(kWordCt1 + col - kColCt1)] = uint16_t(channel);
      if (channel == 0) out.cellChannel = 0;
      out.accepted = true;
      out.refreshChannels = true;
      return out;
    }
    case kColStartingA: {
      std::optional<uint32_t> v = EntryRegister<uint32_t>(ParseDecimalEntry(text, 2, kEntryU16));
      // The minimum holds for new entries; the value the field holds, entered
      // again as shown, stays.
      if (v && *v < 5 && *v != host[kWordStartingA]) {
        v = 5;
        out.cellText = "0.05";
      }
      return word(kWordStartingA, v);
    }
    case kColOcLevel: {
      std::optional<uint32_t> v = EntryRegister<uint32_t>(ParseDecimalEntry(text, 2, kEntryU32));
      if (!v) return out;
      if (*v < 100 && *v != HostU32(host, kWordOcLevel)) {
        v = 8000;
        out.cellText = "80.00";
      }
      SetHostU32(host, kWordOcLevel, *v);
      out.accepted = true;
      return out;
    }
    case kColTargetDemand: {
      const std::optional<int64_t> v = ParseWholeEntry(text, kEntryS32);
      if (!v) return out;
      SetHostU32(host, kWordTargetDemand, uint32_t(int32_t(*v)));
      out.accepted = true;
      return out;
    }
    case kColDemandAlarm: {
      const std::optional<uint32_t> code = listed(FeederList::DemandAlarm);
      if (!code) return out;
      host[kWordDemandAlarm] = uint16_t(*code);
      out.accepted = true;
      const CellLock lock = *code == kDemandAlarmExternal ? CellLock::Unlock : CellLock::Lock;
      out.cells.push_back({kColDoId, lock});
      out.cells.push_back({kColDoPoint, lock});
      return out;
    }
    case kColDoId: return word(kWordDoId, EntryRegister<uint32_t>(ParseWholeEntry(text, kEntryU16)));
    case kColDoPoint: return word(kWordDoPoint, EntryRegister<uint32_t>(ParseWholeEntry(text, kEntryU16)));
    default:
      // Column 0 and columns past the grid store the record unchanged.
      out.accepted = true;
      return out;
  }
}

FeederSettingsRecord ReadFeederRecord(const RegisterImage& image, int feeder) {
  FeederSettingsRecord r{};
  if (feeder < 0 || feeder >= kFeederRecords) return r;
  image.CopyOut(FeederSettingsRegister(feeder), r.data(), kFeederSettingsWords);
  return UnpackFeederSettingsRecord(r);
}

void StoreFeederRecord(RegisterImage& image, int feeder, const FeederSettingsRecord& before,
                       const FeederSettingsRecord& edited) {
  if (feeder < 0 || feeder >= kFeederRecords) return;
  const FeederSettingsRecord old = UnpackFeederSettingsRecord(before);
  const FeederSettingsRecord now = UnpackFeederSettingsRecord(edited);
  for (int w = 0; w < kFeederSettingsWords; ++w)
    if (now[size_t(w)] != old[size_t(w)]) image.Set(FeederSettingsRegister(feeder) + w, now[size_t(w)]);
}

}  // namespace kdw::meter_settings
