#include "datafiles/decode_relay.h"

using kdw::DecodeBlock;
using kdw::DecodeFromImage;
using kdw::EncodeBlock;

MotorMeasurementRecord DecodeMotorMeasurement(std::span<const uint16_t, 68> raw) {
  return DecodeBlock<MotorMeasurementRecord>(raw);
}
MotorMeasurementRecord DecodeMotorMeasurement(const RegisterImage& image, int first) {
  return DecodeFromImage<MotorMeasurementRecord>(image, first);
}

const char* RelayRatingText(int code) {
  static constexpr const char* kTexts[] = {
      "6A LV",           "6A HV",           "30A LV",           "60A LV",          "6A LV Inverter",
      "30A LV Inverter", "60A LV Inverter", "100A LV Inverter", "200A LV Inverter"};
  return code >= 0 && code < int(std::size(kTexts)) ? kTexts[code] : "";
}

MotorStatusRecord DecodeMotorStatus(std::span<const uint16_t, 104> raw) {
  return DecodeBlock<MotorStatusRecord>(raw);
}
MotorStatusRecord DecodeMotorStatus(const RegisterImage& image, int first) {
  return DecodeFromImage<MotorStatusRecord>(image, first);
}

const std::array<const char*, 14> kRelayErrorNames = {
    "Memory Alloc Error", "Unexpected Error",   "Zero Division Error", "Flash Write Error",
    "Illegal Sqrt Error", "Initialsation Error", "No Data Error",       "Data CQ Error",
    "Parameter Error",    "Flash Fail Error",   "Cluster Update Error", "Recovery Error",
    "Stability Error",    "Voltage range Error"};

const std::array<const char*, 26> kRelayAlarmNames = {
    "V Balance",    "I Balance",   "V0 Rms High",    "V1 Rms High",      "V2 Rms High",
    "V0 Rms Low",   "V1 Rms Low",  "V2 Rms Low",     "I0 Rms High",      "I1 Rms High",
    "I2 Rms High",  "Mnot Running", "Mcon Fault",    "Line Fault",       "Power Fault",
    "Unstbl Line",  "General Alarm", "Phase Order",  "Phase Error",      "Phase Angle",
    "Curr Phase Error", "Data CQ Error", "Range Error", "Frequency Range", "Frequnecy Tol",
    "Noisy Data"};

const std::array<const char*, 5> kRelayWarningNames = {
    "Frequncy Range", "Residual", "Data Length", "Phase Length", "Unstable System"};

ProtectionSettingsRecord DecodeProtectionSettings(std::span<const uint16_t, 46> raw) {
  return DecodeBlock<ProtectionSettingsRecord>(raw);
}
ProtectionSettingsRecord DecodeProtectionSettings(const RegisterImage& image, int first) {
  return DecodeFromImage<ProtectionSettingsRecord>(image, first);
}
std::array<uint16_t, 46> EncodeProtectionSettings(const ProtectionSettingsRecord& rec) {
  return EncodeBlock(rec);
}

MotorSettingsRecord DecodeMotorSettings(std::span<const uint16_t, 154> raw) {
  return DecodeBlock<MotorSettingsRecord>(raw);
}
MotorSettingsRecord DecodeMotorSettings(const RegisterImage& image, int first) {
  return DecodeFromImage<MotorSettingsRecord>(image, first);
}
std::array<uint16_t, 154> EncodeMotorSettings(const MotorSettingsRecord& rec) {
  return EncodeBlock(rec);
}

MotorComSettingsRecord DecodeMotorComSettings(std::span<const uint16_t, 18> raw) {
  return DecodeBlock<MotorComSettingsRecord>(raw);
}
MotorComSettingsRecord DecodeMotorComSettings(const RegisterImage& image, int first) {
  return DecodeFromImage<MotorComSettingsRecord>(image, first);
}
std::array<uint16_t, 18> EncodeMotorComSettings(const MotorComSettingsRecord& rec) {
  return EncodeBlock(rec);
}

ProtectionEventRing DecodeProtectionEventRing(std::span<const uint16_t, 98> raw) {
  return DecodeBlock<ProtectionEventRing>(raw);
}
ProtectionEventRing DecodeProtectionEventRing(const RegisterImage& image, int first) {
  return DecodeFromImage<ProtectionEventRing>(image, first);
}
DiagnosticEventRing DecodeDiagnosticEventRing(std::span<const uint16_t, 122> raw) {
  return DecodeBlock<DiagnosticEventRing>(raw);
}
DiagnosticEventRing DecodeDiagnosticEventRing(const RegisterImage& image, int first) {
  return DecodeFromImage<DiagnosticEventRing>(image, first);
}
MotorVectorRecord DecodeVectorBlock(std::span<const uint16_t, 16> raw) {
  return DecodeBlock<MotorVectorRecord>(raw);
}
MotorVectorRecord DecodeVectorBlock(const RegisterImage& image, int first) {
  return DecodeFromImage<MotorVectorRecord>(image, first);
}

using A = RelayBlockAccess;
const std::array<RelayBlock, 12> kRelayBlocks = {{
    {0, 68, "MotorMeasurementRecord", A::Polled},
    {68, 46, "ProtectionSettingsBlock", A::PolledOnce},
    {114, 18, "communication settings", A::PolledOnce},
    {132, 8, "clock and log-on words", A::WriteOnly},
    {140, 12, "log-on state and communication settings", A::Polled},
    {160, 104, "MotorStatusBlock", A::Polled},
    {264, 154, "DiagnosisParameterBlock", A::PolledOnce},  // polled every pass on an 8620
    {418, 42, "", A::Never},
    {460, 220, "MotorEventBlock", A::Polled},
    {680, 800, "MotorWaveformBlocks", A::OnDemand},
    {1500, 48, "", A::PolledOnce},
    {1700, 12, "MotorVectorBlock", A::Polled},
}};

const std::array<RelayCoil, 15> kRelayCoils = {{
    {0, "TEST RELAY", nullptr, 2, 0},
    {1, "REBOOT DEVICE", nullptr, 2, 0},
    {2, "RESET RELAY", nullptr, 2, 0},
    {5, "CLEAR ENERGY", "Are you sure want to Clear Energy?", 2, 0},
    {6, "CLEAR RunHour", "Are you sure want to Clear Run Hour?", 2, 0},
    {7, "READ", nullptr, 12, 6},
    {11, "GET SETTING", nullptr, 0, 23},
    {14, "UPDATE", "Are you sure want to Update?", 2, 0},
    {17, "READ", nullptr, 4, 0},
    {18, "RESET FACTORY", "Are you sure want to ResetTofactory?", 2, 0},
    {19, "CLEAR LEARN", "Are you sure want to ClearLearn?", 2, 0},
    {20, "REBOOT", "Are you sure want to Reboot?", 2, 0},
    {25, "GO IDLE", "Are you sure want to GoIdle?", 2, 0},
    {26, "CHECK", "Are you sure want to Check?", 2, 0},
    {28, "RESUME", "Are you sure want to Resume?", 2, 0},
}};

const RelayCoil* FindRelayCoil(int coil) {
  for (const auto& c : kRelayCoils)
    if (c.coil == coil) return &c;
  return nullptr;
}

const std::array<RelayPollBlock, 12> kRelayStartList = {{
    {1700, 12}, {1500, 48}, {558, 122}, {460, 98}, {390, 28}, {264, 126},
    {160, 104}, {114, 18},  {69, 45},   {0, 68},   {140, 1},  {142, 10},
}};
const std::array<RelayPollBlock, 8> kRelayOrdinaryList8600 = {{
    {1700, 12}, {558, 122}, {460, 98}, {0, 68}, {160, 104}, {0, 68}, {140, 1}, {142, 10},
}};
const std::array<RelayPollBlock, 9> kRelayOrdinaryList8620 = {{
    {1700, 12}, {558, 122}, {460, 98}, {264, 126}, {160, 104}, {0, 68}, {140, 1}, {142, 10},
    {390, 28},
}};
