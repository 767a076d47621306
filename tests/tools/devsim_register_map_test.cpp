// The simulated relays' registers as the program reads them: each block
// read over Modbus TCP from a fresh simulator and decoded with the program's
// own decoders, every field where the register map puts it and within what
// the relay can hold.
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "datafiles/decode_relay.h"
#include "tests/support/devsim.h"

namespace {

using kdw::test::DevSim;

// Reads `count` holding registers from `first` (at most 125 per request).
template <size_t N>
bool ReadHolding(modbus_t* ctx, int first, std::array<uint16_t, N>& out) {
  for (size_t done = 0; done < N;) {
    const int n = static_cast<int>(std::min<size_t>(N - done, 120));
    if (modbus_read_registers(ctx, first + static_cast<int>(done), n, out.data() + done) != n) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Finite(float v) { return std::isfinite(v); }

// a.b.c.d from its two registers (register n = d x 256 + c, n + 1 = b x 256 + a).
std::array<int, 4> Address(uint16_t n, uint16_t n1) { return {n1 & 0xFF, n1 >> 8, n & 0xFF, n >> 8}; }

class RelayRegisterMap : public ::testing::TestWithParam<std::string> {};

TEST_P(RelayRegisterMap, EveryBlockDecodesToValuesTheRelayCanHold) {
  const std::string model = GetParam();
  DevSim sim({"7:" + model});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", sim.TcpPort());
  ASSERT_NE(ctx, nullptr);
  modbus_set_response_timeout(ctx, 5, 0);
  modbus_set_slave(ctx, 7);
  ASSERT_EQ(modbus_connect(ctx), 0);
  struct Closer {
    modbus_t* c;
    ~Closer() {
      modbus_close(c);
      modbus_free(c);
    }
  } closer{ctx};

  std::array<uint16_t, 68> measurementRaw{};
  std::array<uint16_t, 46> protectionRaw{};
  std::array<uint16_t, 18> comRaw{};
  std::array<uint16_t, 4> sntpRaw{};
  std::array<uint16_t, 104> statusRaw{};
  std::array<uint16_t, 154> diagnosisRaw{};
  std::array<uint16_t, 98> protectionEventsRaw{};
  std::array<uint16_t, 122> diagnosticEventsRaw{};
  ASSERT_TRUE(ReadHolding(ctx, 0, measurementRaw));
  ASSERT_TRUE(ReadHolding(ctx, 68, protectionRaw));
  ASSERT_TRUE(ReadHolding(ctx, 114, comRaw));
  ASSERT_TRUE(ReadHolding(ctx, 142, sntpRaw));
  ASSERT_TRUE(ReadHolding(ctx, 160, statusRaw));
  ASSERT_TRUE(ReadHolding(ctx, 264, diagnosisRaw));
  ASSERT_TRUE(ReadHolding(ctx, 460, protectionEventsRaw));
  ASSERT_TRUE(ReadHolding(ctx, 558, diagnosticEventsRaw));

  // Protection settings: every choice a code of its list, the ratios
  // positive numbers, the switch words only their named bits.
  const ProtectionSettingsRecord p = DecodeProtectionSettings(protectionRaw);
  EXPECT_LE(p.frequency, 1);
  EXPECT_LE(p.tccCurve, 2) << "TCC code";
  EXPECT_EQ(p.functionSwitches & ~0x07FFu, 0u);
  EXPECT_TRUE(Finite(p.ctRatio) && p.ctRatio > 0.0f && p.ctRatio < 10000.0f) << p.ctRatio;
  EXPECT_TRUE(Finite(p.ptRatio) && p.ptRatio > 0.0f && p.ptRatio < 10000.0f) << p.ptRatio;
  EXPECT_LE(p.resetType, 2);
  EXPECT_EQ(p.alarmModes & ~0x0007u, 0u);
  for (float f : {p.overCurrentThreshold, p.underCurrentThreshold})
    EXPECT_TRUE(Finite(f) && f >= 0.0f && f < 100000.0f) << f;

  // Communication settings.
  const MotorComSettingsRecord c = DecodeMotorComSettings(comRaw);
  EXPECT_GE(c.rs485DeviceId, 1);
  EXPECT_LE(c.rs485DeviceId, 247);
  EXPECT_LE(c.baudRateCode, 8);
  EXPECT_LE(c.modbusRole, 1);
  EXPECT_GE(c.tcpDeviceId, 1);
  EXPECT_LE(c.tcpDeviceId, 247);
  EXPECT_NE(c.tcpPort, 0);
  const auto ip = Address(comRaw[12], comRaw[13]);
  const auto mask = Address(comRaw[14], comRaw[15]);
  const auto gateway = Address(comRaw[16], comRaw[17]);
  EXPECT_NE(ip[0], 0);
  const uint32_t maskBits = uint32_t(mask[0]) << 24 | uint32_t(mask[1]) << 16 | uint32_t(mask[2]) << 8 | uint32_t(mask[3]);
  const uint32_t hostBits = ~maskBits;
  EXPECT_NE(maskBits, 0u);
  EXPECT_EQ(hostBits & (hostBits + 1), 0u) << "a subnet mask is leading ones";
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ip[i] & mask[i], gateway[i] & mask[i]) << "the gateway lies in the relay's own network";
  EXPECT_NE(ip, gateway);
  EXPECT_NE(Address(sntpRaw[0], sntpRaw[1])[0], 0) << "SNTP server";
  EXPECT_GE(int16_t(sntpRaw[2]), -12);
  EXPECT_LE(int16_t(sntpRaw[2]), 12);
  EXPECT_LE(sntpRaw[3], 1);

  // Measurements and status.
  const MotorMeasurementRecord m = DecodeMotorMeasurement(measurementRaw);
  EXPECT_STRNE(RelayRatingText(m.RatingCode()), "");
  EXPECT_GE(m.FirmwareMajor(), 1);
  for (float v : {m.lineVoltageAB, m.lineVoltageBC, m.lineVoltageCA}) EXPECT_TRUE(v > 300.0f && v < 460.0f) << v;
  for (float a : {m.phaseCurrentA, m.phaseCurrentB, m.phaseCurrentC}) EXPECT_TRUE(a > 0.0f && a < 1000.0f) << a;
  EXPECT_NEAR(m.frequency, p.frequency == 0 ? 60.0f : 50.0f, 1.0f) << "measured as the setting says";
  EXPECT_TRUE(m.powerFactor >= 0.0f && m.powerFactor <= 100.0f) << m.powerFactor;
  const MotorStatusRecord s = DecodeMotorStatus(statusRaw);
  EXPECT_EQ(s.modelCode, model == "8620" ? 1 : 0);
  for (float f : {s.physical.powerFactor, s.physical.vrRms, s.physical.irRms, s.physical.signalFrequency})
    EXPECT_TRUE(Finite(f)) << f;

  // Diagnosis parameters and server settings.
  const MotorSettingsRecord d = DecodeMotorSettings(diagnosisRaw);
  for (float f : d.diagnosisParameters) EXPECT_TRUE(Finite(f)) << f;
  EXPECT_LE(d.MotorConnection(), 1u) << "0 star, 1 delta";
  for (float f : {d.commissioningVoltage, d.commissioningCurrent, d.commissioningFrequency,
                  d.commissioningSpeed, d.commissioningVtRatio, d.commissioningCtRatio})
    EXPECT_TRUE(Finite(f) && f >= 0.0f && f < 100000.0f) << f;
  EXPECT_EQ(d.serverSwitches & ~0x000Fu, 0u);

  // Event rings: heads within their rings, every filled record dated.
  const ProtectionEventRing pe = DecodeProtectionEventRing(protectionEventsRaw);
  const DiagnosticEventRing de = DecodeDiagnosticEventRing(diagnosticEventsRaw);
  EXPECT_LE(pe.head, 8);
  EXPECT_LE(de.head, 30);
  for (int k = 0; k < pe.head; ++k) {
    EXPECT_GT(pe.records[size_t(k)].time, 0u) << k;
    EXPECT_LE(pe.records[size_t(k)].type, 8u) << k;
  }
  for (int k = 0; k < de.head; ++k) EXPECT_GT(de.records[size_t(k)].time, 0u) << k;
}

INSTANTIATE_TEST_SUITE_P(Models, RelayRegisterMap, ::testing::Values("8600", "8620"));

}  // namespace
