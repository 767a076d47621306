#pragma once
// What the feeder settings pages of the 7460 and 7472 show and store, without
// widgets: the grid's headings, option lists and sizing texts, the texts,
// option positions and greyed cells of one feeder row computed from its
// settings record, how an entry of a cell is stored into the record with the
// minimum replacements and the wiring rules, and the CT channel numbering with
// the "(used)" marking and the test that keeps a channel to one user.
//
// A feeder's settings record is 20 registers at 20240 + 20 x feeder of the
// register image (datafiles/settings_staging.h); the page works on its host
// form (UnpackFeederSettingsRecord) and writes back only the registers an edit
// changed (StoreFeederRecord).
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/register_image.h"
#include "datafiles/settings_staging.h"
#include "views/meter_settings/main_settings_model.h"

namespace kdw::meter_settings {

// Grid columns of the feeder page; row r (from 1) is feeder r - 1.
enum FeederColumn : int {
  kColNumber = 0,
  kColWire = 1,
  kColType = 2,
  kColFirst = 3,
  kColSecond = 4,
  kColTurn = 5,
  kColWireLength = 6,
  kColCt1 = 7,
  kColCt2 = 8,
  kColCt3 = 9,
  kColStartingA = 10,
  kColOcLevel = 11,
  kColTargetDemand = 12,
  kColDemandAlarm = 13,
  kColDoId = 14,
  kColDoPoint = 15,
};
constexpr int kFeederColumns = 16;

// Every record a meter has (both models); the 7472 page shows the first 12.
constexpr int kFeederRecords = kFeeders7460Registers;
// Feeder rows of the page, and CT channels of the meter (3 per module).
constexpr int FeederRows(MeterModel m) { return m == MeterModel::M7460 ? 54 : 12; }
constexpr int ChannelCount(MeterModel m) { return m == MeterModel::M7460 ? 54 : 12; }
constexpr int FeederSettingsRegister(int feeder) {
  return kFeederSettingsBase + kFeederSettingsWords * feeder;
}

// Record words.
enum FeederWord : int {
  kWordWiring = 0,
  kWordPrimary = 1,
  kWordSecondary = 2,
  kWordTurns = 3,
  kWordCt1 = 4,
  kWordCt2 = 5,
  kWordCt3 = 6,
  kWordStartingA = 7,
  kWordOcLevel = 8,        // host u32 in w8, w9
  kWordTargetDemand = 10,  // host i32 in w10, w11
  kWordDemandAlarm = 12,
  kWordDoId = 13,
  kWordDoPoint = 14,
  kWordCtType = 15,
  kWordWireLength = 16,
};

constexpr int kWiringThreePhaseTwoCt = 4;   // "3P3w(2CT)"
constexpr int kCtTypeRogowski = 2;          // "Rogowski Coil"
constexpr uint16_t kRogowskiPrimary = 3000;
constexpr int kDemandAlarmExternal = 2;     // "2:External DO use"
inline constexpr const char* kRogowskiFirstText = " ------ ";

// Wiring7240 and AlarmUse are the 7240 feeder page's own lists; it shares the
// CT lists with the 7460 and 7472.
enum class FeederList { Wiring, CtType, CtSecondary, Turns, WireLength, DemandAlarm, Wiring7240, AlarmUse };
const std::vector<std::string>& FeederOptions(FeederList list);
// Position of the entry equal to `text` (exact), or -1.
int FeederOptionPosition(FeederList list, std::string_view text);

// Row 0's titles, columns 0 to 15.
const std::array<const char*, kFeederColumns>& FeederHeaders();
// Column 0 of feeder row r: "#%02d" of r.
std::string FeederLabel(int row);
// Row 1's texts before the first redraw, from which the columns take their width.
const std::array<std::string, kFeederColumns>& FeederSizingTexts(MeterModel model);

// The columns a feeder row's combo cells use, with each list and the text a
// cell shows while the combo is being set up.
struct FeederComboColumn {
  int col;
  FeederList list;
  const char* placeholder;
};
const std::array<FeederComboColumn, 6>& FeederComboColumns();

// --- CT channels ---------------------------------------------------------

// "None" for 0, else the module in two digits, a hyphen and the input:
// channel n = 3 x (module - 1) + input, 1 "01-1", 4 "02-1", 54 "18-3".
std::string ChannelText(int channel);
// "None" and every channel of the model in order; an entry's position is its
// channel number.
const std::vector<std::string>& PlainChannelList(MeterModel model);
// -1 as soon as one of the 54 records holds `channel` in w4, w5 or w6; 1 when
// none does.
int FindChannelUse(const RegisterImage& image, int channel);
// The channel an entry of a channel cell stores: its position in the plain
// list (exact comparison; any other text, "(used)" ones too, is 0), or 0 when
// a record already holds that channel.
int CheckChannelChoice(const RegisterImage& image, MeterModel model, std::string_view text);

// One flag per channel number (0 unused), set for every channel that the
// records shown on the page (54 on the 7460, 12 on the 7472) hold; words
// beyond the model's channels are skipped.
using ChannelUse = std::bitset<55>;
ChannelUse UsedChannels(const RegisterImage& image, MeterModel model);
// The list a channel cell offers: the plain list in which every used channel
// other than `current` reads "mm-k(used)"; "None" is never marked.
std::vector<std::string> MarkedChannelList(const ChannelUse& used, MeterModel model, int current);

// --- a feeder row ----------------------------------------------------------

// What a cell's lock becomes: greyed and read-only, white and editable, or
// left as it is.
enum class CellLock { Keep, Lock, Unlock };

// Which of "#1", "#2", "#3" a wiring code uses.
std::array<bool, 3> CtPositionsInUse(int wiring);

// Feeder 0 under the meter's "3P3w" voltage type (main settings w4 = 1) with
// the wiring "3P3w(2CT)": its CT cells are kept to the channels 1, 2, 3.
bool IsFeederZeroThreeWire(int feeder, int wiring, uint16_t voltageType);

// What a redraw shows in a feeder row.
struct FeederRowView {
  // Texts of the plain cells (3, 10, 11, 12, 14, 15); empty for the others.
  std::array<std::string, kFeederColumns> text;
  // Option positions of the combo cells (1, 2, 4, 5, 6, 13) and the channel
  // words of 7, 8, 9.
  std::array<int, kFeederColumns> code{};
  // What the combo cells (1, 2, 4, 5, 6, 13) show: the option, or the stored
  // code's number when no option names it (its position is then 0).
  std::array<std::string, kFeederColumns> choice;
  std::array<CellLock, kFeederColumns> lock{};
};
FeederRowView ViewFeederRow(MeterModel model, int feeder, const FeederSettingsRecord& host,
                            uint16_t voltageType);

// --- an entry --------------------------------------------------------------

// A cell other than the edited one that an entry changes.
struct FeederCellChange {
  int col = 0;
  CellLock lock = CellLock::Keep;
  std::optional<int> channel;       // set up over the plain channel list with this channel
  std::optional<std::string> text;  // a plain text
  bool readOnly = false;            // read-only once set up
  friend bool operator==(const FeederCellChange&, const FeederCellChange&) = default;
};

struct FeederEditOutcome {
  bool accepted = false;                 // false: nothing stored, the old text goes back
  std::optional<std::string> cellText;   // what the edited cell shows instead of the entry
  std::optional<int> cellChannel;        // channel cells: set up again showing this channel
  std::vector<FeederCellChange> cells;   // other cells of the row
  bool refreshChannels = false;          // every channel list to be rebuilt
};

// Stores the entry `text` of column `col` into feeder `feeder`'s host-form
// record. An entry that is not wholly a number of its column's kind
// (datafiles/entry_text.h: "12-5", "5x", "", finer than hundredths), numbers
// that do not fit their field (beyond 16 bits, negative in an unsigned field,
// beyond a signed 32-bit value) and texts that are not in a
// column's list are refused; a channel that a record already holds, and any
// other text in a channel cell, store 0 and show "None". `image` is consulted
// for the channel test only; `voltageType` is main settings word 4.
FeederEditOutcome StoreFeederEntry(MeterModel model, int feeder, int col, std::string_view text,
                                   FeederSettingsRecord& host, const RegisterImage& image,
                                   uint16_t voltageType);

// Host form of feeder `feeder`'s record in the image (0..53; others all zero).
FeederSettingsRecord ReadFeederRecord(const RegisterImage& image, int feeder);
// Writes `edited` (host form) back in register form, only the registers in
// which it differs from `before` (host form, as the edit read it).
void StoreFeederRecord(RegisterImage& image, int feeder, const FeederSettingsRecord& before,
                       const FeederSettingsRecord& edited);

}  // namespace kdw::meter_settings
