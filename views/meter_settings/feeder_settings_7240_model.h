#pragma once
// What the feeder settings page of the 7240 shows and stores, without widgets:
// the grid's headings, combo columns and sizing texts, the INPUT row (the
// meter's input block, registers 10090..10119) and the 99 feeder rows (40
// registers each from 10120), the wiring and alarm-use rules that lock cells,
// the greyed rows beyond the feeder count, and how an entry of a cell is
// stored with the minimum replacements.
//
// The page works on the host form of a block (DecodeMeter7240InputSettings,
// DecodeMeter7240FeederSettings) and writes back only the registers an edit
// changed.
#include <array>
#include <string>
#include <string_view>

#include "comm/register_image.h"
#include "datafiles/settings_staging.h"
#include "views/meter_settings/feeder_settings_model.h"

namespace kdw::meter_settings {

// Grid columns; row 1 is the INPUT row, row k + 2 feeder k (0..98).
enum FeederColumn7240 : int {
  kCol7240Number = 0,
  kCol7240Wire = 1,
  kCol7240Type = 2,
  kCol7240First = 3,
  kCol7240Second = 4,
  kCol7240Turn = 5,
  kCol7240WireLength = 6,
  kCol7240Ch1 = 7,
  kCol7240Ch2 = 8,
  kCol7240Ch3 = 9,
  kCol7240StartingA = 10,
  kCol7240OcLevel = 11,
  kCol7240AlarmUse = 12,
  kCol7240DoId = 13,
  kCol7240DoPoint = 14,
  kCol7240LedX = 15,
  kCol7240LedY = 16,
};
constexpr int kFeederColumns7240 = 17;
constexpr int kFeeders7240 = kStagingFeeders;           // 99
constexpr int kInputRow7240 = 1;
constexpr int kFeederGridRows7240 = kFeeders7240 + 2;   // heading, INPUT, feeders
constexpr int FeederSettingsRegister7240(int feeder) {
  return kMeter7240FeederBase + kMeter7240FeederWords * feeder;
}

// Words of the input block (host form: OC Level one u32 in w0, w1).
enum InputWord7240 : int {
  kInput7240OcLevel = 0,
  kInput7240AlarmUse = 2,
  kInput7240DoId = 20,
  kInput7240DoPoint = 21,
};

// Words of a feeder block (host form: OC Level one u32 in w6, w7; wire
// length one u32 in w14, w15).
enum FeederWord7240 : int {
  kFeeder7240Wiring = 0,
  kFeeder7240Primary = 1,
  kFeeder7240Ch1 = 2,
  kFeeder7240StartingA = 5,
  kFeeder7240OcLevel = 6,
  kFeeder7240LedX = 8,
  kFeeder7240LedY = 9,
  kFeeder7240AlarmUse = 10,
  kFeeder7240Secondary = 11,
  kFeeder7240Turns = 12,
  kFeeder7240CtType = 13,
  kFeeder7240WireLength = 14,
  kFeeder7240DoId = 28,
  kFeeder7240DoPoint = 29,
};

// An OC Level below 1.00 becomes 80.00; a Starting A below 0.05 becomes 0.05.
constexpr uint32_t kOcLevelMinimum = 100;
constexpr uint32_t kOcLevelReplacement = 8000;
constexpr uint32_t kStartingAMinimum = 5;

const std::array<const char*, kFeederColumns7240>& FeederHeaders7240();
// Row 1's texts before the first redraw, from which the columns take their width.
const std::array<std::string, kFeederColumns7240>& FeederSizingTexts7240();
// The combo columns of a feeder row (the INPUT row has only Alarm Use).
const std::array<FeederComboColumn, 6>& FeederComboColumns7240();

// The feeder count the page greys by: register 10001, 0 taken as 99, never
// above 99.
int FeederCount7240(const RegisterImage& image);

// Locks of "#1", "#2", "#3" for a wiring code; codes beyond the list lock all.
std::array<CellLock, 3> ChannelLocks7240(int wiring);

// What a redraw shows in one row.
struct FeederRowView7240 {
  std::array<std::string, kFeederColumns7240> text;   // plain cells
  std::array<int, kFeederColumns7240> code{};         // combo cells' positions
  // What the combo cells show: the option, or the stored code's number when
  // no option names it (its position is then 0).
  std::array<std::string, kFeederColumns7240> choice;
  std::array<CellLock, kFeederColumns7240> lock{};
  bool grey = false;                                  // beyond the feeder count
};
FeederRowView7240 ViewInputRow7240(const Meter7240InputSettingsRecord& host);
FeederRowView7240 ViewFeederRow7240(int feeder, const Meter7240FeederSettingsRecord& host,
                                    int feederCount);

// Stores the entry `text` of column `col` into the host-form block. Numbers
// that do not fit their field (beyond 16 or 32 bits, negative) and texts that
// are not in a column's list are refused; an OC Level below 1.00 stores 80.00
// and a Starting A below 0.05 stores 0.05, and the cell shows the replacement.
// A wiring code locks the channel cells it does not use; the channel words
// keep their values, and every channel cell shows its word, which is what the
// next Write sends. Other columns store nothing. An entry is taken only when
// its whole text is a value of the column's kind (datafiles/entry_text.h).
FeederEditOutcome StoreInputEntry7240(int col, std::string_view text,
                                      Meter7240InputSettingsRecord& host);
FeederEditOutcome StoreFeederEntry7240(int col, std::string_view text,
                                       Meter7240FeederSettingsRecord& host);

// Host-form copies of the blocks as the image holds them (a feeder outside
// 0..98 reads as zero), and the write-back of an edited one: only the
// registers in which `edited` differs from `before`.
Meter7240InputSettingsRecord ReadInputRecord7240(const RegisterImage& image);
Meter7240FeederSettingsRecord ReadFeederRecord7240(const RegisterImage& image, int feeder);
void StoreInputRecord7240(RegisterImage& image, const Meter7240InputSettingsRecord& before,
                          const Meter7240InputSettingsRecord& edited);
void StoreFeederRecord7240(RegisterImage& image, int feeder,
                           const Meter7240FeederSettingsRecord& before,
                           const Meter7240FeederSettingsRecord& edited);

}  // namespace kdw::meter_settings
