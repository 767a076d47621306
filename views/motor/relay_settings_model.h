#pragma once
// What the relay settings view's three pages show and send, without widgets:
// the protection page's rows (texts from a ProtectionSettingsRecord, grid
// texts back into a record, the block write), the communication page's texts
// and its write sequence, and the diagnosis page's rows, one-value edits and
// commissioning write. The pages' widgets only hand these to their grids and
// push the requests.
//
// A write starts from the registers as they were read and applies only the
// cells whose text the operator changed, so a shown format that cannot hold a
// stored value (a rounded float, a code beyond a list, a name whose bytes are
// not UTF-8) never changes what is sent. Entries are parsed exactly (scaled
// ones as exact decimals) and refused when they do not fit their field.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comm/request_queue.h"
#include "datafiles/decode_relay.h"

namespace kdw::motor {

// ---------------------------------------------------------------------------
// Protection page (registers 68-113).

enum class ProtField {
  Frequency, Tcc, CtRatio, PtRatio, Class, TimeToRun, ResetType, RestartLimit, AutoResetTime,
  FailSafe, CurrentReversePhase, VoltageReversePhase, AlerMode1, AlerMode2, AlerMode3,
  MinOprVoltage, MinOprCurrent,
  OverCurrent, OverCurrentThreshold, OverCurrentDuration, UnderCurrent, UnderCurrentThreshold,
  UnderCurrentDuration, Stall, StallThreshold, StallDuration, Jam, JamThreshold, JamDuration,
  GroundFault, GroundFaultThreshold, GroundFaultDuration, GroundFaultDelayTime,
  GroundFaultAlarmThreshold, Unbalance, UnbalanceThreshold, UnbalanceDuration, CurrentPhaseLoss,
  CurrentPhaseLossDuration, VoltagePhaseLoss, VoltagePhaseLossDuration, DelayTime,
};

enum class CellKind { Text, Choice, Switch };

struct ProtectionGridRow {
  const char* caption;
  const char* unit;
  ProtField field;
  // Function grid only: the rows a switch row enables (0 ends the list).
  std::array<int, 3> controls{};
};
inline constexpr int kGeneralRows = 17;   // rows 1..17 of the general grid
inline constexpr int kFunctionRows = 25;  // rows 1..25 of the function grid
extern const std::array<ProtectionGridRow, kGeneralRows> kGeneralGridRows;
extern const std::array<ProtectionGridRow, kFunctionRows> kFunctionGridRows;
// The text a first value cell holds while the grid sizes its columns.
inline constexpr const char* kProtectionSizingText = "AlerMode #3   ";

extern const std::vector<std::string> kFrequencyOptions;
extern const std::vector<std::string> kTccOptions;
extern const std::vector<std::string> kResetTypeOptions;
extern const std::vector<std::string> kSwitchOptions;   // "Disable", "Enable"

CellKind KindOf(ProtField f);
// The option list of a choice or switch field; empty for the others.
const std::vector<std::string>& OptionsOf(ProtField f);
// Index of a text in a list (exact match), or -1.
int OptionIndex(const std::string& text, const std::vector<std::string>& options);

// The duration rows show the new layout (tenths of a second) from firmware
// 1.22 on: (major, minor) >= (1, 22); register 59's high byte is the major.
bool UsesNewDurationLayout(uint16_t firmwareWord);

// The value cell's text of a field; a choice code that no option names shows
// as its number.
std::string ProtectionValueText(ProtField f, const ProtectionSettingsRecord& r, bool newLayout);
// Puts a cell text into its field the way WRITE reads it: a choice by its
// index (0 when not in the list), a switch sets or clears its bit, numbers
// only when the whole text is a number of the field's kind
// (datafiles/entry_text.h), scaled entries exactly; a
// duration fills both its millisecond and its tenths register. An entry that
// does not fit its field (a negative or too large number, a float that is not
// finite, a duration beyond the register of the layout the relay uses)
// returns false and leaves the record as it was; a duration beyond the other
// layout's register leaves that register as it was.
bool StoreProtectionText(ProtField f, const std::string& text, ProtectionSettingsRecord& r,
                         bool newLayout);

// Registers 68-113 as they stand in the image.
using ProtectionBlock = std::array<uint16_t, 46>;
// The registers a field occupies (a switch: the word that holds its bit).
std::vector<int> ProtectionFieldRegisters(ProtField f);
// Puts a cell text into a block: only the field's registers change, so every
// other register (a float pair holding a NaN, bits no switch shows) stays as
// it is. False, and the block untouched, when the entry does not fit.
bool ApplyProtectionText(ProtField f, const std::string& text, ProtectionBlock& block,
                         bool newLayout);

// The requests of the page's buttons.
DeviceRequest ProtectionReadRequest();
// Register 111 is not used by the page and goes out as 0.
inline constexpr int kProtectionUnusedRegister = 111;
// FC16 of registers 69-113 from a block (register 68 is not sent).
inline constexpr int kProtectionWriteFirst = 69;
inline constexpr int kProtectionWriteCount = 45;
DeviceRequest ProtectionWriteRequest(const ProtectionBlock& block);
DeviceRequest TimeSetRequest();
// A coil of the relay map switched on with its ReplyMessageCode and tag.
DeviceRequest CoilRequest(int coil);

// ---------------------------------------------------------------------------
// Communication page (registers 114-131, 142-145, 388-417).

inline constexpr int kComRows = 13;     // rows 1..13 of the communication grid
inline constexpr int kServerRows = 11;  // rows 1..11 of the server grid
struct ComRow {
  const char* group;  // column 0, or empty
  const char* name;   // column 1
};
extern const std::array<ComRow, kComRows> kComGridRows;
extern const std::array<ComRow, kServerRows> kServerGridRows;
extern const std::vector<std::string> kBaudOptions;
extern const std::vector<std::string> kRoleOptions;
inline constexpr int kTimeZoneRow = 12;
inline constexpr int kDomainNameMax = 32;

// The registers the page shows and writes, as they stand in the image.
struct ComRegisters {
  std::array<uint16_t, 18> com{};     // 114-131
  std::array<uint16_t, 4> sntp{};     // 142-145
  std::array<uint16_t, 30> server{};  // 388-417
};
ComRegisters LoadComRegisters(const RegisterImage& image);

// "a.b.c.d" of an address pair (register n = d * 256 + c, n + 1 = b * 256 + a).
std::string AddressText(uint16_t first, uint16_t second);
// An address text into its pair: four numbers 0..255 separated by dots
// (blanks around each allowed); anything else does not fit: nothing.
std::optional<std::array<uint16_t, 2>> ParseAddressText(const std::string& text);
// The bytes of the domain name in registers 390-405: up to the first zero
// byte, at most 32.
std::string DomainNameBytes(const ComRegisters& r);
// The domain name as shown: its bytes as UTF-8, "\xHH" for bytes that are not.
std::string DomainNameText(const ComRegisters& r);

// Column 2 of rows 1..13 and 1..11 (index 0 = row 1); choice rows hold their
// option text, or the code's number when no option names it.
std::array<std::string, kComRows> ComTexts(const ComRegisters& r);
std::array<std::string, kServerRows> ServerTexts(const ComRegisters& r);
// The option list of a choice row, or null (server: rows 8-11).
const std::vector<std::string>* ComRowOptions(int row);
const std::vector<std::string>* ServerRowOptions(int row);

// The time-zone cell after an edit: a whole number above 12 becomes "12",
// below -12 "-12"; otherwise the text stands (nullopt).
std::optional<std::string> ClampTimeZoneText(const std::string& text);

// A row's entry into the registers (rows 1..13 of the communication grid,
// 1..11 of the server grid). False, and the registers untouched, when the
// entry does not fit its field: a text that is not a whole number, a number
// outside 0..65535 (the time zone: outside -32768..32767), an address that is
// not four numbers 0..255. ServerEntryFits also refuses a domain name longer
// than 32 bytes. A text not in a
// list gives option 0, except the baud rate, which then keeps its code. A
// domain name longer than 32 bytes (trailing blanks not counted) keeps the
// relay's name and sets *nameTooLong.
bool ApplyComText(int row, const std::string& text, ComRegisters& r);
bool ApplyServerText(int row, const std::string& text, ComRegisters& r, bool* nameTooLong);
bool ComEntryFits(int row, const std::string& text);
bool ServerEntryFits(int row, const std::string& text);

// The read covers every register the write sends: 114-131, 142-145 and
// 388-417 (an 8600 polls 388-417 only at start), pushed as one sequence. The
// write sequence: module id (FC6 388), 142-145, 114-131, 390-417. Only the
// last request of each carries the visible ReplyMessageCode 2 (the read's
// also tag 30), so the operator hears of it once, after its last piece; the
// others carry 11. The write starts from `start` (the registers as they stand) and
// applies only the rows the operator changed (the others are nullopt), so an
// unchanged row sends its registers exactly as they are.
std::vector<DeviceRequest> ComSettingReadRequests();
struct ComWrite {
  std::vector<DeviceRequest> requests;
  bool nameTooLong = false;   // "Max Length 32!!": the current name is sent
};
using ComEntries = std::array<std::optional<std::string>, kComRows>;
using ServerEntries = std::array<std::optional<std::string>, kServerRows>;
ComWrite ComSettingWriteRequests(const ComEntries& com, const ServerEntries& server,
                                 const ComRegisters& start);

// ---------------------------------------------------------------------------
// Diagnosis page (registers 264-417).

struct DiagnosisRow {
  const char* caption;
  int firstRegister;
  bool integer;   // shown "%d" of the float truncated; written as a whole float
};
inline constexpr int kLeftRows = 17, kMiddleRows = 17, kRightRows = 18, kBasicRows = 8;
extern const std::array<DiagnosisRow, kLeftRows> kLeftGridRows;
extern const std::array<DiagnosisRow, kMiddleRows> kMiddleGridRows;
extern const std::array<DiagnosisRow, kRightRows> kRightGridRows;
extern const std::array<DiagnosisRow, kBasicRows> kBasicGridRows;
extern const std::array<const char*, kBasicRows> kBasicInitialTexts;

// "%.3f" of the row's float, or "%d" of it truncated (integer rows).
std::string DiagnosisValueText(const MotorSettingsRecord& r, const DiagnosisRow& row);

// A one-value edit: FC16 of the row's pair with ReplyMessageCode 2, and the
// two registers (high word first) the image gets.
struct DiagnosisEdit {
  DeviceRequest request;
  std::array<uint16_t, 2> registers{};
};
// The pair as it stands (an edit that left the shown text as it was).
DiagnosisEdit DiagnosisPairRequest(const DiagnosisRow& row, std::array<uint16_t, 2> registers);
// An entered text: float rows take a decimal number, integer rows a whole
// number, both sent as a float; the whole text has to be that number
// (datafiles/entry_text.h). Nothing when the entry is not one or does not
// fit: a float beyond the single-precision range, an integer outside the
// 32-bit range.
std::optional<DiagnosisEdit> DiagnosisEditRequest(const DiagnosisRow& row, const std::string& text);

// The commissioning dialog's texts from the record, and the write of
// registers 270-283 (six floats and the connection, high word first).
struct CommissioningTexts {
  std::string voltage, current, frequency, speed, vtRatio, ctRatio;
  int connection = -1;   // 0 Star, 1 Delta, -1 none
};
CommissioningTexts CommissioningDialogTexts(const MotorSettingsRecord& r);
inline constexpr int kCommissioningFirst = 270;
inline constexpr int kCommissioningWords = 14;
struct CommissioningWrite {
  DeviceRequest request;
  std::array<uint16_t, 14> registers{};
};
// `start` holds registers 270-283 as the dialog was filled from them and
// `shown` the texts it was filled with: a value whose text is unchanged goes
// out as its registers stand; a changed one is parsed as a float (the
// connection as a 32-bit index). Nothing when a changed text is not wholly a
// decimal number within the float range.
std::optional<CommissioningWrite> CommissioningRequest(const CommissioningTexts& entered,
                                                      const CommissioningTexts& shown,
                                                      const std::array<uint16_t, 14>& start);

// The diagnosis page's read of 264 x 126 (tag 23).
DeviceRequest DiagnosisReadRequest();
// The access codes that switch the diagnosis page's mode (compared in upper
// case).
bool IsDiagnosisAccessCode(const std::string& entered);

// A register as request data carries it (high byte first in memory).
uint16_t WireWord(uint16_t value);

}  // namespace kdw::motor
