#pragma once
// What the calibration bench pages of the factory sheets show and send,
// without widgets: the set-up block and the one-register commands as device
// requests, the tolerance windows around the nominal values typed on the
// page, the texts of the live-value rows, the 7240's status fields and the
// 7460's MAC address and serial number.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/register_image.h"
#include "comm/request_queue.h"

namespace kdw::commissioning {

// The unlock, commit and command word of the factory pages.
inline constexpr uint16_t kFactoryWord = 0x1234;

// A data word in wire order (high byte first in memory) and back.
uint16_t WireWord(uint16_t value);
uint16_t HostWord(uint16_t wire);

// Cell colours (0x00BBGGRR).
inline constexpr uint32_t kInsideColour = 0xFFFFFF;
inline constexpr uint32_t kOutsideColour = 0x00C0FF;   // also: link down

// k7460Phases: the 7460 bench as a page of its own, three rows (phases R, S
// and T) per feeder; it sends what the 7460 bench sends.
enum class BenchModel { k7240, k7460, k7460Phases };

struct BenchTraits {
  int dataRows;        // grid rows below the header
  int inputRows;       // leading input rows (7240: R, S, T)
  int setupBase;       // request address of the set-up block
  uint16_t kind;       // request kind of every write
  int timerId;
  int valueColumnWidth;
  int widening;        // pixels added to each column after fitting
};
const BenchTraits& Traits(BenchModel model);

// The eight registers WRITE sends, host values: start and end feeder, volts
// (u32, high word first), amps (u32), temperatures 1 and 2.
struct CalibrationSetupTexts {
  std::string startFeeder, endFeeder, volt, amps, temp1, temp2;
};
// The six set-up fields that WRITE sends.
enum class SetupField { StartFeeder, EndFeeder, Volt, Amps, Temp1, Temp2 };
// The label of a set-up field on the page ("Volt", "A", ...).
const char* SetupFieldLabel(SetupField field);
// A set-up text as its field's value: the whole text a whole number
// ("5.0" is 5; datafiles/entry_text.h) that lies in the field: 0..65535 for the feeder numbers, 0..4294967295 for volts and
// amps, -32768..65535 for the temperatures (a negative one as its two's
// complement). Nothing when it is not: "12-5", a fraction or a number outside
// the field is never cut to fit.
std::optional<uint32_t> SetupFieldValue(SetupField field, std::string_view text);
// The block from the six texts, or nothing (and `refused` names the first
// field that does not fit).
std::optional<std::array<uint16_t, 8>> CalibrationSetupBlock(const CalibrationSetupTexts& texts,
                                                             SetupField* refused = nullptr);
DeviceRequest CalibrationWriteRequest(BenchModel model, const std::array<uint16_t, 8>& block);

// The command buttons, with their control id, caption and the register each
// writes (set-up base + offset) with its value.
enum class BenchCommand {
  AllClear, VCali, VInit, ACali, AInit, PCali, PInit, QCali, QInit, SCali, SInit,
  PhaseCali, PhaseInit, Ai1Cali, Ai1Init, Ai2Cali, Ai2Init, Save, SdSave, SdLoad,
};
struct BenchCommandInfo {
  BenchCommand command;
  int controlId;
  const char* caption;
  int offset7240;
  int offset7460;
  uint16_t value7240;
  uint16_t value7460;
  bool large;   // a 70 x 70 picture (else 90 x 32)
};
std::span<const BenchCommandInfo> BenchCommands();
const BenchCommandInfo& CommandInfo(BenchCommand command);
DeviceRequest CalibrationCommandRequest(BenchModel model, BenchCommand command);

// A tolerance window; both bounds belong to it.
struct Window {
  float low = 0;
  float high = 0;
  bool Contains(float v) const { return v >= low && v <= high; }
};
// The windows of the columns V, I, W, Var and VA (1..5) from the nominal
// volts, amps, error rate in percent and phase angle in degrees, in single
// precision. W and Var take plus and minus 22 around a nominal below 220.
struct ToleranceWindows {
  std::array<Window, 5> column;
  const Window& ForColumn(int gridColumn) const { return column[size_t(gridColumn - 1)]; }
};
ToleranceWindows ComputeToleranceWindows(float volts, float amps, float errorRate, float phase);
// The same from the page's texts (each read as atof reads it).
ToleranceWindows ToleranceWindowsFromTexts(std::string_view volt, std::string_view amps,
                                           std::string_view errorRate, std::string_view phase);
// Whether a value cell's text (read as atof reads it, in single precision)
// lies in its column's window; columns outside 1..5 are never checked.
bool CellInsideWindow(const ToleranceWindows& windows, int gridColumn, std::string_view text);

// The six value texts of a grid row: V, I ("%.2f" of hundredths), W, Var,
// VA ("%d"), phase angle ("%.2f" of hundredths of a degree).
using LiveRow = std::array<std::string, 6>;
LiveRow LiveRowTexts(uint32_t volts, uint32_t amps, int32_t w, int32_t var, int32_t va,
                     uint16_t angle);
// Data row r (from 0) of the 7240 grid: 0..2 the input phases R, S, T, then
// feeders 1 to 99. Outside 0..101 all texts are empty.
LiveRow LiveRow7240(const RegisterImage& image, int dataRow);
// Data row r (from 0) of the 7460 grid: feeder r + 1, phase R. Outside 0..53
// all texts are empty.
LiveRow LiveRow7460(const RegisterImage& image, int dataRow);
// Data row r (from 0) of the three-phase 7460 grid: feeder r / 3 + 1, phase
// R, S or T by r % 3. Outside 0..161 all texts are empty.
LiveRow LiveRow7460Phases(const RegisterImage& image, int dataRow);
// Data row r of the model's grid.
LiveRow LiveRowOf(BenchModel model, const RegisterImage& image, int dataRow);
// The label of data row r: "INPUT R" .. "INPUT T", "#%d Feeder"; on the
// three-phase grid "#%d R", "#%d S", "#%d T".
std::string RowLabel(BenchModel model, int dataRow);

// The 7240's status fields.
struct Status7240 {
  std::string temp, freq, version, leakage;
  std::array<std::string, 4> di;
};
Status7240 ReadStatus7240(const RegisterImage& image);
// The texts of registers 8 (temperature), 10 (frequency), 11 (version),
// 216 (leakage current) and 16 (digital inputs).
Status7240 FormatStatus7240(uint16_t temp, uint16_t freq, uint16_t version, uint16_t leakage,
                            uint16_t inputs);
// The status texts at the ends of each register's range (the widest of each
// field among them), so that a field can be sized for every value it shows.
std::vector<Status7240> Status7240Extremes();

// The 7460's MAC address ("%3d.%3d.%3d.%3d") and serial number ("%08X") as
// the main settings block in the register image holds them.
struct MacSerialTexts {
  std::string mac, serial;
};
// Image registers of the MAC address (two) and of the serial number (two).
inline constexpr int kMacFirst = 20145;
inline constexpr int kSerialFirst = 20184;
MacSerialTexts ReadMacSerial(const RegisterImage& image);
// The four registers the Setting button writes: the MAC address as four
// numbers 0..255 separated by "." (blanks around each allowed), the serial
// number as hexadecimal of at most 32 bits (blanks and "0x" allowed, empty is
// 0). Anything else gives nothing.
std::optional<std::array<uint16_t, 4>> ParseMacSerial(std::string_view mac, std::string_view serial);
DeviceRequest MacSerialRequest(const std::array<uint16_t, 4>& words);

}  // namespace kdw::commissioning
