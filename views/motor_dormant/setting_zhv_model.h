#pragma once
// What the three pages that exist only in the ZHV settings view show and
// write, without widgets: the 56 measured diagnosis values (registers
// 200-319), the motor nameplate, bearings and alarm levels (350-426), and the
// phase order of the voltage and current channels (146-151).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "comm/register_image.h"
#include "comm/request_queue.h"

namespace kdw::dormant {

// --- measurement page --------------------------------------------------------
inline constexpr int kMeasurementRowsPerGrid = 28;
struct ZhvMeasurementRow {
  const char* name;
  const char* unit;
};
extern const std::array<ZhvMeasurementRow, kMeasurementRowsPerGrid> kDiagnosisMeasurementRows1;
extern const std::array<ZhvMeasurementRow, kMeasurementRowsPerGrid> kDiagnosisMeasurementRows2;
struct DiagnosisMeasurementTexts {
  std::array<std::string, kMeasurementRowsPerGrid> first, second;
};
// Registers 200-319: pairs 0-27 on the first grid, 28-55 on the second;
// pairs 30-33 and 38-41 are "%d" of their 32 bits, the others "%.1f" floats.
DiagnosisMeasurementTexts DiagnosisMeasurementValues(const RegisterImage& image);

// --- motor and alarm page ----------------------------------------------------
inline constexpr int kMotorRows = 22;    // rows 1..22
inline constexpr int kAlarmRows = 27;    // rows 1..27
extern const std::array<const char*, kMotorRows> kMotorCaptions;
extern const std::array<const char*, kAlarmRows> kAlarmCaptions;
inline constexpr const char* kBearingLoading = "DB Loading";

// The value texts of the motor rows (registers 350-399; rows 2 and 9 show
// "DB Loading") and of the alarm rows (registers 400-426).
std::array<std::string, kMotorRows> MotorValueTexts(const RegisterImage& image);
std::array<std::string, kAlarmRows> AlarmValueTexts(const RegisterImage& image);

// The blocks MOTOR WRITE (350 x 50) and ALARM WRITE (400 x 60) send, host
// values. Registers 350-381 and 400-426 start as the grids were filled from
// the image; 382-399 and 427-459 are always sent as 0. Only the rows the
// operator changed are applied on top, so an unchanged row sends exactly what
// was read.
inline constexpr int kMotorShownRegisters = 32;   // 350-381
using MotorRegisters = std::array<uint16_t, 50>;
using AlarmRegisters = std::array<uint16_t, 60>;
MotorRegisters LoadMotorRegisters(const RegisterImage& image);
AlarmRegisters LoadAlarmRegisters(const RegisterImage& image);
// A row's entry (rows 1..22, 1..27) into its registers: scaled rows as exact
// decimals (x100 for the levels and "MinCurrent", x10, x100), integers as they
// are, bearing numbers as bytes. False, and the block untouched, when the
// entry is not wholly a number of the row's kind (datafiles/entry_text.h) or
// does not fit: a value outside 0..65535, a bearing number above 15 bytes.
bool ApplyMotorText(int row, const std::string& text, MotorRegisters& block);
bool ApplyAlarmText(int row, const std::string& text, AlarmRegisters& block);
// What a row of the motor grid (1..22) or of the alarm grid (1..27) holds: a
// number of `decimals` places in one register, a bearing number (8 registers
// of text), or nothing (a heading, "DB Loading").
struct ZhvRowEntry {
  enum Kind { None, Number, BearingText } kind = None;
  int reg = 0;
  int decimals = 0;
};
ZhvRowEntry MotorRowEntry(int row);
ZhvRowEntry AlarmRowEntry(int row);

// A bearing number: at most 15 bytes (the shown text read back through
// DisplayToDeviceText), two per register, the first of each pair in the low
// byte, zeros after it. Nothing when it is longer.
inline constexpr int kBearingNumberMax = 15;
std::optional<std::array<uint16_t, 8>> BearingNumberWords(const std::string& text);
// The bytes before the first zero byte (at most 16), as shown.
std::string BearingNumberText(const RegisterImage& image, int first);

// --- phase order page --------------------------------------------------------
inline constexpr int kPhaseOrderRows = 6;
extern const std::array<const char*, kPhaseOrderRows> kPhaseOrderCaptions;
extern const std::array<std::string, 3> kVoltageChannels;   // "Vr", "Vs", "Vt"
extern const std::array<std::string, 3> kCurrentChannels;   // "Ir", "Is", "It"
// The register of row 1..6: 146, 148, 150, 147, 149, 151.
int PhaseOrderRegister(int row);
// What a row's cell shows for a code: its channel, or the code's number when
// it is not in the row's set.
std::string PhaseOrderText(int row, uint16_t code);
// The code a row's cell text gives (case ignored; no match is the first).
uint16_t PhaseOrderCode(int row, const std::string& text);
// Registers 146-151: `start` as the grid was filled, with the code of each
// row the operator changed (its text; nullopt for the others).
using PhaseOrderEntries = std::array<std::optional<std::string>, kPhaseOrderRows>;
std::array<uint16_t, 6> PhaseOrderBlock(const PhaseOrderEntries& entries,
                                        const std::array<uint16_t, 6>& start);

// MOTOR READ and ALARM READ: FC3 of the registers the writes send as read
// (350-381, 400-426), ReplyMessageCode 2, with the tag that redraws the grid.
inline constexpr int kMotorReplyTag = 46;
inline constexpr int kAlarmReplyTag = 47;
DeviceRequest ZhvMotorReadRequest();
DeviceRequest ZhvAlarmReadRequest();

// FC16 at `address` with ReplyMessageCode 2, the words in wire order.
DeviceRequest ZhvWriteRequest(int address, const uint16_t* words, int count);

}  // namespace kdw::dormant
