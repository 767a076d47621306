#pragma once
// What the three pages that exist only in the ZHV settings view show and
// write, without widgets: the 56 measured diagnosis values (registers
// 200-319), the motor nameplate, bearings and alarm levels (350-426), and the
// phase order of the voltage and current channels (146-151).
#include <array>
#include <cstdint>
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
// values, from the value texts of rows 1.. .
std::array<uint16_t, 50> MotorBlock(const std::array<std::string, kMotorRows>& texts);
std::array<uint16_t, 60> AlarmBlock(const std::array<std::string, kAlarmRows>& texts);
// A bearing number: at most 15 characters, two per register, the first of
// each pair in the low byte.
std::array<uint16_t, 8> BearingNumberWords(const std::string& text);
std::string BearingNumberText(const RegisterImage& image, int first);

// --- phase order page --------------------------------------------------------
inline constexpr int kPhaseOrderRows = 6;
extern const std::array<const char*, kPhaseOrderRows> kPhaseOrderCaptions;
extern const std::array<std::string, 3> kVoltageChannels;   // "Vr", "Vs", "Vt"
extern const std::array<std::string, 3> kCurrentChannels;   // "Ir", "Is", "It"
// The register of row 1..6: 146, 148, 150, 147, 149, 151.
int PhaseOrderRegister(int row);
// The option a row's register code selects (0 for a code not in its set).
int PhaseOrderOption(int row, uint16_t code);
// The code a row's cell text gives (case ignored; no match is the first).
uint16_t PhaseOrderCode(int row, const std::string& text);
// Registers 146-151 from the cell texts of rows 1..6.
std::array<uint16_t, 6> PhaseOrderBlock(const std::array<std::string, kPhaseOrderRows>& texts);

// FC16 at `address` with ReplyMessageCode 2, the words in wire order.
DeviceRequest ZhvWriteRequest(int address, const uint16_t* words, int count);

}  // namespace kdw::dormant
