#include "views/meter_settings/feeder_settings_7240_model.h"

#include <algorithm>

#include "datafiles/entry_text.h"
#include "views/meter_settings/main_settings_model.h"

namespace kdw::meter_settings {

namespace {

std::string Blanks(int n) { return std::string(size_t(n), ' '); }

uint32_t U32(std::span<const uint16_t> host, int word) {
  return uint32_t(host[size_t(word)]) | uint32_t(host[size_t(word + 1)]) << 16;
}
void SetU32(std::span<uint16_t> host, int word, uint32_t v) {
  host[size_t(word)] = uint16_t(v & 0xFFFF);
  host[size_t(word + 1)] = uint16_t(v >> 16);
}

CellLock AlarmLock(uint16_t alarmUse) { return alarmUse == 0 ? CellLock::Lock : CellLock::Unlock; }

// OC Level: hundredths in 32 bits; below 1.00 becomes 80.00, except the
// value the field holds entered again as shown, which stays.
bool StoreOcLevel(std::string_view text, std::span<uint16_t> host, int word, FeederEditOutcome& out) {
  std::optional<uint32_t> v = EntryRegister<uint32_t>(ParseDecimalEntry(text, 2, kEntryU32));
  if (!v) return false;
  if (*v < kOcLevelMinimum && *v != U32(host, word)) {
    v = kOcLevelReplacement;
    out.cellText = FormatHundredths(kOcLevelReplacement);
  }
  SetU32(host, word, *v);
  return true;
}

// Alarm Use: "N" locks the two demand output cells, "Y" opens them.
bool StoreAlarmUse(std::string_view text, uint16_t& word, FeederEditOutcome& out) {
  const int p = FeederOptionPosition(FeederList::AlarmUse, text);
  if (p < 0) return false;
  word = uint16_t(p);
  for (int c : {kCol7240DoId, kCol7240DoPoint}) out.cells.push_back({c, AlarmLock(word)});
  return true;
}

bool StoreWord(std::string_view text, uint16_t& word) {
  const std::optional<uint32_t> v = EntryRegister<uint32_t>(ParseWholeEntry(text, kEntryU16));
  if (!v) return false;
  word = uint16_t(*v);
  return true;
}

bool StoreOption(FeederList list, std::string_view text, uint16_t& word) {
  const int p = FeederOptionPosition(list, text);
  if (p < 0) return false;
  word = uint16_t(p);
  return true;
}

template <std::size_t N>
void StoreChanged(RegisterImage& image, int first, const std::array<uint16_t, N>& before,
                  const std::array<uint16_t, N>& edited, std::array<uint16_t, N> (*toRegisters)(std::array<uint16_t, N>)) {
  const std::array<uint16_t, N> old = toRegisters(before);
  const std::array<uint16_t, N> now = toRegisters(edited);
  for (size_t w = 0; w < N; ++w)
    if (now[w] != old[w]) image.Set(first + int(w), now[w]);
}

}  // namespace

const std::array<const char*, kFeederColumns7240>& FeederHeaders7240() {
  static const std::array<const char*, kFeederColumns7240> headers = {
      "Number", "Wire", "Type", "1st", "2nd", "Turn", "WireLength", "#1", "#2", "#3",
      "Starting A", "OC Level", "Alarm Use", "Demand Ext. DO ID", "Demand Ext. Do Point",
      "LED X", "LED Y"};
  return headers;
}

const std::array<std::string, kFeederColumns7240>& FeederSizingTexts7240() {
  static const std::array<std::string, kFeederColumns7240> texts = {
      "",        "3P3w(2CT)   ", Blanks(22), Blanks(15), Blanks(18), Blanks(7),
      Blanks(6), Blanks(6),     Blanks(6),  Blanks(6),  "",         Blanks(6),
      Blanks(6), Blanks(6),     Blanks(6),  Blanks(6),  Blanks(6)};
  return texts;
}

const std::array<FeederComboColumn, 6>& FeederComboColumns7240() {
  static const std::array<FeederComboColumn, 6> columns = {{
      {kCol7240Wire, FeederList::Wiring7240, "1"},
      {kCol7240Type, FeederList::CtType, "0"},
      {kCol7240Second, FeederList::CtSecondary, "0"},
      {kCol7240Turn, FeederList::Turns, "1"},
      {kCol7240WireLength, FeederList::WireLength, "0"},
      {kCol7240AlarmUse, FeederList::AlarmUse, "0"},
  }};
  return columns;
}

int FeederCount7240(const RegisterImage& image) {
  const int count = image.Get(kMeter7240MainBase + 1);
  return count == 0 || count > kFeeders7240 ? kFeeders7240 : count;
}

std::array<CellLock, 3> ChannelLocks7240(int wiring) {
  constexpr CellLock L = CellLock::Lock, U = CellLock::Unlock;
  switch (wiring) {
    case 1: case 2: case 3: case 6: case 8: case 9: case 10: case 11: return {U, L, L};
    case 4: return {U, L, U};
    case 5: case 7: return {U, U, U};
    default: return {L, L, L};
  }
}

FeederRowView7240 ViewInputRow7240(const Meter7240InputSettingsRecord& host) {
  FeederRowView7240 v;
  for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16}) v.lock[size_t(c)] = CellLock::Lock;
  v.text[kCol7240OcLevel] = FormatHundredths(U32(host, kInput7240OcLevel));
  const uint16_t alarm = host[kInput7240AlarmUse];
  v.code[kCol7240AlarmUse] = alarm < 2 ? alarm : 0;
  v.choice[kCol7240AlarmUse] = alarm < 2 ? FeederOptions(FeederList::AlarmUse)[alarm] : std::to_string(alarm);
  v.lock[kCol7240DoId] = v.lock[kCol7240DoPoint] = AlarmLock(alarm);
  v.text[kCol7240DoId] = std::to_string(host[kInput7240DoId]);
  v.text[kCol7240DoPoint] = std::to_string(host[kInput7240DoPoint]);
  return v;
}

FeederRowView7240 ViewFeederRow7240(int feeder, const Meter7240FeederSettingsRecord& host,
                                    int feederCount) {
  FeederRowView7240 v;
  auto& t = v.text;
  t[kCol7240First] = std::to_string(host[kFeeder7240Primary]);
  for (int i = 0; i < 3; ++i) t[size_t(kCol7240Ch1 + i)] = std::to_string(host[size_t(kFeeder7240Ch1 + i)]);
  t[kCol7240StartingA] = FormatHundredths(host[kFeeder7240StartingA]);
  t[kCol7240OcLevel] = FormatHundredths(U32(host, kFeeder7240OcLevel));
  t[kCol7240DoId] = std::to_string(host[kFeeder7240DoId]);
  t[kCol7240DoPoint] = std::to_string(host[kFeeder7240DoPoint]);
  t[kCol7240LedX] = std::to_string(host[kFeeder7240LedX]);
  t[kCol7240LedY] = std::to_string(host[kFeeder7240LedY]);

  const std::array<CellLock, 3> channels = ChannelLocks7240(host[kFeeder7240Wiring]);
  for (int i = 0; i < 3; ++i) v.lock[size_t(kCol7240Ch1 + i)] = channels[size_t(i)];
  const uint16_t alarm = host[kFeeder7240AlarmUse];
  if (alarm == 0) v.lock[kCol7240DoId] = v.lock[kCol7240DoPoint] = CellLock::Lock;
  if (alarm == 1) v.lock[kCol7240DoId] = v.lock[kCol7240DoPoint] = CellLock::Unlock;

  // A code no option names shows as its number (`shown`), at position 0.
  auto choose = [&](int col, FeederList list, int64_t position, int64_t shown) {
    const std::vector<std::string>& options = FeederOptions(list);
    const bool named = position >= 0 && position < int64_t(options.size());
    v.code[size_t(col)] = named ? int(position) : 0;
    v.choice[size_t(col)] = named ? options[size_t(position)] : std::to_string(shown);
  };
  choose(kCol7240Wire, FeederList::Wiring7240, host[kFeeder7240Wiring], host[kFeeder7240Wiring]);
  choose(kCol7240Type, FeederList::CtType, host[kFeeder7240CtType], host[kFeeder7240CtType]);
  choose(kCol7240Second, FeederList::CtSecondary, host[kFeeder7240Secondary], host[kFeeder7240Secondary]);
  // The turns list holds the numbers 1..10.
  choose(kCol7240Turn, FeederList::Turns, int64_t(host[kFeeder7240Turns]) - 1, host[kFeeder7240Turns]);
  const int32_t length = int32_t(U32(host, kFeeder7240WireLength));
  choose(kCol7240WireLength, FeederList::WireLength, length, length);
  choose(kCol7240AlarmUse, FeederList::AlarmUse, alarm, alarm);
  v.grey = feeder >= feederCount;
  return v;
}

FeederEditOutcome StoreInputEntry7240(int col, std::string_view text, Meter7240InputSettingsRecord& host) {
  FeederEditOutcome out;
  switch (col) {
    case kCol7240OcLevel: out.accepted = StoreOcLevel(text, host, kInput7240OcLevel, out); break;
    case kCol7240AlarmUse: out.accepted = StoreAlarmUse(text, host[kInput7240AlarmUse], out); break;
    case kCol7240DoId: out.accepted = StoreWord(text, host[kInput7240DoId]); break;
    case kCol7240DoPoint: out.accepted = StoreWord(text, host[kInput7240DoPoint]); break;
    default: out.accepted = true; break;   // nothing behind the cell
  }
  return out;
}

FeederEditOutcome StoreFeederEntry7240(int col, std::string_view text, Meter7240FeederSettingsRecord& host) {
  FeederEditOutcome out;
  bool ok = false;
  switch (col) {
    case kCol7240Wire: {
      ok = StoreOption(FeederList::Wiring7240, text, host[kFeeder7240Wiring]);
      if (!ok) break;
      const std::array<CellLock, 3> locks = ChannelLocks7240(host[kFeeder7240Wiring]);
      for (int i = 0; i < 3; ++i) {
        // A locked channel keeps its word, and the Write sends it: the cell
        // shows that word, as a redraw does.
        FeederCellChange change{kCol7240Ch1 + i, locks[size_t(i)]};
        change.text = std::to_string(host[size_t(kFeeder7240Ch1 + i)]);
        out.cells.push_back(change);
      }
      break;
    }
    case kCol7240Type: ok = StoreOption(FeederList::CtType, text, host[kFeeder7240CtType]); break;
    case kCol7240First: ok = StoreWord(text, host[kFeeder7240Primary]); break;
    case kCol7240Second: ok = StoreOption(FeederList::CtSecondary, text, host[kFeeder7240Secondary]); break;
    case kCol7240Turn: ok = StoreWord(text, host[kFeeder7240Turns]); break;
    case kCol7240WireLength: {
      const int p = FeederOptionPosition(FeederList::WireLength, text);
      ok = p >= 0;
      if (ok) SetU32(host, kFeeder7240WireLength, uint32_t(p));
      break;
    }
    case kCol7240Ch1:
    case kCol7240Ch2:
    case kCol7240Ch3: ok = StoreWord(text, host[size_t(kFeeder7240Ch1 + col - kCol7240Ch1)]); break;
    case kCol7240StartingA: {
      std::optional<uint32_t> v = EntryRegister<uint32_t>(ParseDecimalEntry(text, 2, kEntryU16));
      ok = v.has_value();
      if (!ok) break;
      if (*v < kStartingAMinimum && *v != host[kFeeder7240StartingA]) {   // the held value stays
        v = kStartingAMinimum;
        out.cellText = FormatHundredths(kStartingAMinimum);
      }
      host[kFeeder7240StartingA] = uint16_t(*v);
      break;
    }
    case kCol7240OcLevel: ok = StoreOcLevel(text, host, kFeeder7240OcLevel, out); break;
    case kCol7240AlarmUse: ok = StoreAlarmUse(text, host[kFeeder7240AlarmUse], out); break;
    case kCol7240DoId: ok = StoreWord(text, host[kFeeder7240DoId]); break;
    case kCol7240DoPoint: ok = StoreWord(text, host[kFeeder7240DoPoint]); break;
    case kCol7240LedX: ok = StoreWord(text, host[kFeeder7240LedX]); break;
    case kCol7240LedY: ok = StoreWord(text, host[kFeeder7240LedY]); break;
    default: ok = true; break;   // nothing behind the cell
  }
  out.accepted = ok;
  if (!ok) {
    out.cellText.reset();
    out.cells.clear();
  }
  return out;
}

Meter7240InputSettingsRecord ReadInputRecord7240(const RegisterImage& image) {
  Meter7240InputSettingsRecord r{};
  image.CopyOut(kMeter7240InputBase, r.data(), kMeter7240InputWords);
  return DecodeMeter7240InputSettings(r);
}

Meter7240FeederSettingsRecord ReadFeederRecord7240(const RegisterImage& image, int feeder) {
  Meter7240FeederSettingsRecord r{};
  if (feeder < 0 || feeder >= kFeeders7240) return r;
  image.CopyOut(FeederSettingsRegister7240(feeder), r.data(), kMeter7240FeederWords);
  return DecodeMeter7240FeederSettings(r);
}

void StoreInputRecord7240(RegisterImage& image, const Meter7240InputSettingsRecord& before,
                          const Meter7240InputSettingsRecord& edited) {
  StoreChanged(image, kMeter7240InputBase, before, edited, &DecodeMeter7240InputSettings);
}

void StoreFeederRecord7240(RegisterImage& image, int feeder, const Meter7240FeederSettingsRecord& before,
                           const Meter7240FeederSettingsRecord& edited) {
  if (feeder < 0 || feeder >= kFeeders7240) return;
  StoreChanged(image, FeederSettingsRegister7240(feeder), before, edited, &DecodeMeter7240FeederSettings);
}

}  // namespace kdw::meter_settings
