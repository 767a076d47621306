// Each named field reads the registers the register map gives it: every
// register of the block holds its own offset, so a field's value tells where
// it was read from.
#include <gtest/gtest.h>

#include <bit>

#include "datafiles/decode_meter.h"
#include "datafiles/decode_relay.h"

namespace {

template <class R>
R DecodeOffsets() {
  std::array<uint16_t, R::kRegisters> block;
  for (int i = 0; i < R::kRegisters; ++i) block[i] = uint16_t(i);
  return kdw::DecodeBlock<R>(block);
}

constexpr uint32_t Pair(int off) { return kdw::JoinRegisters(uint16_t(off), uint16_t(off + 1)); }

#define AT16(field, off) EXPECT_EQ(uint16_t(r.field), (off)) << #field
#define AT32(field, off) EXPECT_EQ(uint32_t(r.field), Pair(off)) << #field
#define ATF(field, off) EXPECT_EQ(std::bit_cast<uint32_t>(r.field), Pair(off)) << #field

TEST(FieldOffsets, FeederRecord) {
  const auto r = DecodeOffsets<FeederRecord>();
  AT16(wiringCode, 0); AT16(leakageCurrent, 1); AT32(current, 2); AT32(activePower, 4);
  AT32(reactivePower, 6); AT32(apparentPower, 8); AT16(powerFactor, 10); AT16(currentUnbalance, 12);
  AT16(thd, 13); AT16(leakageIgr, 14); AT16(leakageIgc, 15);
  const FeederPhase* phases[] = {&r.phaseR, &r.phaseS, &r.phaseT};
  for (int p = 0; p < 3; ++p) {
    const int b = 16 + 16 * p;
    const FeederPhase& ph = *phases[p];
    EXPECT_EQ(ph.voltage, Pair(b));
    EXPECT_EQ(ph.current, Pair(b + 2));
    EXPECT_EQ(uint32_t(ph.activePower), Pair(b + 4));
    EXPECT_EQ(uint32_t(ph.reactivePower), Pair(b + 6));
    EXPECT_EQ(uint32_t(ph.apparentPower), Pair(b + 8));
    EXPECT_EQ(ph.voltageUnbalance, b + 10);
    EXPECT_EQ(ph.currentUnbalance, b + 11);
    EXPECT_EQ(ph.phaseAngle, b + 12);
    EXPECT_EQ(ph.powerFactor, b + 13);
    EXPECT_EQ(ph.thd, b + 14);
  }
}

TEST(FieldOffsets, SimpleDataFeederRecord) {
  const auto r = DecodeOffsets<SimpleDataFeederRecord>();
  AT16(wiringCode, 0); AT32(current, 2); AT32(activePower, 4); AT32(reactivePower, 6);
  AT32(apparentPower, 8); AT16(currentUnbalance, 10); AT16(powerFactor, 11); AT16(thd, 12);
  AT16(leakageCurrent, 13);
  const SimpleDataPhase* phases[] = {&r.phaseR, &r.phaseS, &r.phaseT};
  for (int p = 0; p < 3; ++p) {
    const int b = 18 + 10 * p;
    EXPECT_EQ(phases[p]->current, Pair(b));
    EXPECT_EQ(uint32_t(phases[p]->activePower), Pair(b + 2));
    EXPECT_EQ(phases[p]->phaseAngle, b + 4);
    EXPECT_EQ(phases[p]->powerFactor, b + 5);
    EXPECT_EQ(phases[p]->thd, b + 6);
  }
}

TEST(FieldOffsets, Meter7240InputRecord) {
  const auto r = DecodeOffsets<Meter7240InputRecord>();
  AT16(leading[8], 8);
  const Meter7240InputPhase* phases[] = {&r.phaseR, &r.phaseS, &r.phaseT};
  for (int p = 0; p < 3; ++p) {
    const int b = 30 + 18 * p;  // registers 150, 168, 186
    const auto& ph = *phases[p];
    EXPECT_EQ(ph.phaseVoltage, Pair(b));
    EXPECT_EQ(ph.lineVoltage, Pair(b + 2));
    EXPECT_EQ(ph.current, Pair(b + 4));
    EXPECT_EQ(uint32_t(ph.activePower), Pair(b + 6));
    EXPECT_EQ(uint32_t(ph.reactivePower), Pair(b + 8));
    EXPECT_EQ(uint32_t(ph.apparentPower), Pair(b + 10));
    EXPECT_EQ(ph.voltageUnbalance, b + 12);
    EXPECT_EQ(ph.currentUnbalance, b + 13);
    EXPECT_EQ(ph.phaseAngle, b + 14);
    EXPECT_EQ(ph.powerFactor, b + 15);
    EXPECT_EQ(ph.thd, b + 16);
  }
  AT32(totalCurrent, 84); AT32(totalActivePower, 86); AT32(totalReactivePower, 88);
  AT32(totalApparentPower, 90); AT16(powerFactor, 92); AT16(voltageUnbalance, 93);
  AT16(currentUnbalance, 94); AT16(thd, 95); AT16(leakageCurrent, 96);
  AT32(forecastPower, 98); AT32(standardPower, 100); AT32(presentPower, 102);
  AT32(maximumPower, 104); AT16(trailing[3], 109);
}

TEST(FieldOffsets, Meter7240FeederRecord) {
  const auto r = DecodeOffsets<Meter7240FeederRecord>();
  const Meter7240FeederPhase* phases[] = {&r.phaseR, &r.phaseS, &r.phaseT};
  for (int p = 0; p < 3; ++p) {
    const int b = 14 * p;
    const auto& ph = *phases[p];
    EXPECT_EQ(ph.voltage, Pair(b));
    EXPECT_EQ(ph.current, Pair(b + 2));
    EXPECT_EQ(uint32_t(ph.activePower), Pair(b + 4));
    EXPECT_EQ(uint32_t(ph.reactivePower), Pair(b + 6));
    EXPECT_EQ(uint32_t(ph.apparentPower), Pair(b + 8));
    EXPECT_EQ(ph.currentUnbalance, b + 10);
    EXPECT_EQ(ph.phaseAngle, b + 11);
    EXPECT_EQ(ph.powerFactor, b + 12);
    EXPECT_EQ(ph.thd, b + 13);
  }
  AT32(totalCurrent, 42); AT32(totalActivePower, 44); AT32(totalReactivePower, 46);
  AT32(totalApparentPower, 48); AT16(currentUnbalance, 50); AT16(powerFactor, 51);
  AT16(thd, 52); AT16(leakageCurrent, 53);
}

TEST(FieldOffsets, Meter7460InputAndEnergyRecords) {
  {
    const auto r = DecodeOffsets<Meter7460InputRecord>();
    const Meter7460InputGroup* groups[] = {&r.total, &r.phaseR, &r.phaseS, &r.phaseT};
    for (int g = 0; g < 4; ++g) {
      EXPECT_EQ(groups[g]->lineToNeutralVoltage, Pair(6 * g));
      EXPECT_EQ(groups[g]->lineToLineVoltage, Pair(6 * g + 2));
      EXPECT_EQ(groups[g]->voltageUnbalance, 6 * g + 4);
      EXPECT_EQ(groups[g]->currentUnbalance, 6 * g + 5);
    }
  }
  {
    const auto r = DecodeOffsets<EnergyCounterRecord>();
    const auto v = r.Values();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v[i], Pair(2 * i)) << i;
    AT32(kwhTotal, 0); AT32(kvarhTotal, 6); AT32(kvahLastMonth, 16);
  }
  {
    const auto r = DecodeOffsets<Meter7240InputEnergyRecord>();
    const auto v = r.Values();
    for (int i = 0; i < 11; ++i) EXPECT_EQ(v[i], Pair(2 * i)) << i;
    AT32(kwhToday, 4); AT32(kvarhTotal, 10); AT32(kvahTotal, 16);
  }
}

TEST(FieldOffsets, MinMaxRecord) {
  const auto r = DecodeOffsets<MinMaxRecord>();
  for (int half = 0; half < 2; ++half) {
    const MinMaxInterval& v = half == 0 ? r.present : r.last;
    const int base = 40 * half;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(v.phaseVoltage[i].average, Pair(base + 6 * i));
      EXPECT_EQ(v.phaseVoltage[i].minimum, Pair(base + 6 * i + 2));
      EXPECT_EQ(v.phaseVoltage[i].maximum, Pair(base + 6 * i + 4));
      EXPECT_EQ(v.lineVoltage[i].average, Pair(base + 18 + 6 * i));
      EXPECT_EQ(v.lineVoltage[i].maximum, Pair(base + 18 + 6 * i + 4));
    }
    EXPECT_EQ(v.unused36, base + 36);
    EXPECT_EQ(v.temperatureAverage, base + 37);
    EXPECT_EQ(v.temperatureMinimum, base + 38);
    EXPECT_EQ(v.temperatureMaximum, base + 39);
  }
}

TEST(FieldOffsets, MotorMeasurementRecord) {
  const auto r = DecodeOffsets<MotorMeasurementRecord>();
  AT32(faultBits, 0); ATF(protectionCurrentR, 2); ATF(groundCurrent, 8); AT32(phaseLossBits, 12);
  ATF(lineVoltageAB, 14); ATF(lineVoltageBC, 16); ATF(lineVoltageCA, 18);
  ATF(phaseCurrentA, 20); ATF(phaseCurrentB, 22); ATF(phaseCurrentC, 24);
  ATF(leakageCurrent, 26); ATF(voltageImbalance, 28); ATF(currentImbalance, 30);
  AT32(totalRunningTime, 32); AT32(runningTime, 34); AT32(totalActiveEnergy, 36);
  AT32(totalReactiveEnergy, 38); AT32(todayActiveEnergy, 40); AT32(todayReactiveEnergy, 42);
  AT32(previousDayActiveEnergy, 44); AT32(previousDayReactiveEnergy, 46);
  ATF(activePower, 48); ATF(reactivePower, 50); ATF(frequency, 52); ATF(powerFactor, 54);
  AT16(thermalCapacity, 56); AT16(loadRatio, 57); AT16(ratingWord, 58); AT16(firmwareVersion, 59);
  AT16(deviceStatus, 60); AT16(leakageAverage, 61); AT16(leakageMaximum, 62);
  AT16(leakageMinimum, 63); AT16(leakageAlarm, 64);
}

TEST(FieldOffsets, MotorStatusRecord) {
  const auto r = DecodeOffsets<MotorStatusRecord>();  // offset = register - 160
  AT16(statusWord, 0); AT16(errorBits, 1); AT32(alarmBits, 2); AT32(warningBits, 4);
  AT32(diagnosisVersionKind, 6); AT32(diagnosisVersion, 8); ATF(unused170[5], 20);
  ATF(physical.gain, 22); ATF(physical.itRms, 38); ATF(physical.residual1, 50);
  ATF(harmonics.phaseOrder[0], 52); ATF(harmonics.runCount, 64); ATF(harmonics.thd, 66);
  ATF(harmonics.harmonic13, 78); ATF(harmonics.testIteration, 82);
  AT16(status244, 84); AT16(modelCode, 85); AT32(counters[0], 86); AT32(counters[3], 92);
  AT16(existingFault, 94); AT16(extendedError, 96); AT16(unused258[5], 103);
}

TEST(FieldOffsets, RelaySettingsRecords) {
  {
    const auto r = DecodeOffsets<ProtectionSettingsRecord>();  // offset = register - 68
    AT16(frequency, 1); ATF(ctRatio, 2); AT16(tccCurve, 4); AT16(functionSwitches, 5);
    ATF(ptRatio, 6); AT16(overCurrentDuration, 8); AT16(unbalanceDuration, 13);
    AT16(overCurrentDurationMs, 14); AT16(delayTimeMs, 15); AT16(underCurrentDurationMs, 16);
    AT16(jamDurationMs, 17); AT16(stallDurationMs, 18); AT16(unbalanceDurationMs, 19);
    AT16(currentPhaseLossDurationMs, 20); AT16(voltagePhaseLossDurationMs, 21);
    AT16(groundFaultDelayTimeMs, 23); AT16(timeToRun, 24); AT16(resetType, 25);
    AT16(alarmModes, 26); AT16(restartLimit, 27); AT16(unbalanceThreshold, 28);
    AT16(stallThreshold, 29); AT16(jamThreshold, 30); AT16(tripClass, 31);
    AT32(autoResetTime, 32); ATF(overCurrentThreshold, 34); ATF(underCurrentThreshold, 36);
    AT32(groundFaultThreshold, 38); AT16(currentPhaseLossDuration, 40);
    AT16(groundFaultAlarmThreshold, 42); AT16(minimumOperatingCurrent, 45);
  }
  {
    const auto r = DecodeOffsets<MotorSettingsRecord>();  // offset = register - 264
    ATF(unused264[0], 0); ATF(commissioningVoltage, 6); ATF(commissioningCtRatio, 16);
    AT16(motorConnection[0], 18); ATF(diagnosisParameters[0], 20);
    ATF(diagnosisParameters[MotorSettingsRecord::kHarmonicSelectionIndex], 56);  // register 320
    ATF(diagnosisParameters[51], 122); AT16(featuredModuleId, 124); AT16(domainName[0], 126);
    AT16(primaryDns[0], 142); AT16(aesServer[1], 149); AT16(modbusServerPort, 150);
    AT16(serverSwitches, 152); AT16(unused417, 153);
  }
  {
    const auto r = DecodeOffsets<MotorComSettingsRecord>();  // offset = register - 114
    AT16(rs485DeviceId, 4); AT16(baudRateCode, 6); AT16(modbusRole, 7); AT16(tcpDeviceId, 8);
    AT16(dmsPort, 10); AT16(tcpPort, 11); AT32(ipAddress, 12); AT32(subnetMask, 14);
    AT32(gateway, 16);
  }
}

}  // namespace
