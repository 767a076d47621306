#include "datafiles/decode_meter.h"

using kdw::DecodeBlock;
using kdw::DecodeFromImage;

FeederRecord DecodeFeederRecord(std::span<const uint16_t, 64> raw) {
  return DecodeBlock<FeederRecord>(raw);
}
FeederRecord DecodeFeederRecord(const RegisterImage& image, int first) {
  return DecodeFromImage<FeederRecord>(image, first);
}

const char* FeederWiringText(uint16_t code) {
  static constexpr const char* kTexts[] = {"not used", "1P_R",     "1P_S",     "1P_T",
                                           "3P3W_2CT", "3P4W",     "ZCT",      "3P3W_3CT",
                                           "1P3W_2CT", "ZCT A",    "ZCT B",    "ZCT C"};
  return code < std::size(kTexts) ? kTexts[code] : kTexts[0];
}

FeederStateWords ReadFeederStateWords(const RegisterImage& image) {
  FeederStateWords s;
  image.CopyOut(FeederStateWords::kFirstRegister, s.words.data(), FeederStateWords::kRegisters);
  return s;
}

DemandRecord DecodeDemandBlock(std::span<const uint16_t, 34> raw) {
  return DecodeBlock<DemandRecord>(raw);
}
DemandRecord DecodeDemandBlock(const RegisterImage& image, int first) {
  return DecodeFromImage<DemandRecord>(image, first);
}

LeakageRecord DecodeLeakageBlock(std::span<const uint16_t, 18> raw) {
  return DecodeBlock<LeakageRecord>(raw);
}
LeakageRecord DecodeLeakageBlock(const RegisterImage& image, int first) {
  return DecodeFromImage<LeakageRecord>(image, first);
}

MinMaxRecord DecodeMinMaxBlock(std::span<const uint16_t, 80> raw) {
  return DecodeBlock<MinMaxRecord>(raw);
}
MinMaxRecord DecodeMinMaxBlock(const RegisterImage& image, int first) {
  return DecodeFromImage<MinMaxRecord>(image, first);
}

SimpleDataFeederRecord DecodeSimpleDataFeeder(std::span<const uint16_t, 48> raw) {
  return DecodeBlock<SimpleDataFeederRecord>(raw);
}
SimpleDataFeederRecord DecodeSimpleDataFeeder(const RegisterImage& image, int first) {
  return DecodeFromImage<SimpleDataFeederRecord>(image, first);
}

SimpleDataSystemRecord DecodeSimpleDataSystem(std::span<const uint16_t, 75> raw) {
  return DecodeBlock<SimpleDataSystemRecord>(raw);
}
SimpleDataSystemRecord DecodeSimpleDataSystem(const RegisterImage& image, int first) {
  return DecodeFromImage<SimpleDataSystemRecord>(image, first);
}

Meter7240InputRecord DecodeMeter7240Input(std::span<const uint16_t, 110> raw) {
  return DecodeBlock<Meter7240InputRecord>(raw);
}
Meter7240InputRecord DecodeMeter7240Input(const RegisterImage& image, int first) {
  return DecodeFromImage<Meter7240InputRecord>(image, first);
}

Meter7240FeederRecord DecodeMeter7240Feeder(std::span<const uint16_t, 60> raw) {
  return DecodeBlock<Meter7240FeederRecord>(raw);
}
Meter7240FeederRecord DecodeMeter7240Feeder(const RegisterImage& image, int first) {
  return DecodeFromImage<Meter7240FeederRecord>(image, first);
}

Meter7460InputRecord DecodeMeter7460Input(std::span<const uint16_t, 24> raw) {
  return DecodeBlock<Meter7460InputRecord>(raw);
}
Meter7460InputRecord DecodeMeter7460Input(const RegisterImage& image, int first) {
  return DecodeFromImage<Meter7460InputRecord>(image, first);
}

std::string FormatEnergyCounter(uint32_t tenths) {
  return std::to_string(tenths / 10) + '.' + char('0' + tenths % 10);
}

EnergyCounterRecord DecodeEnergyCounterRecord(std::span<const uint16_t, 18> raw) {
  return DecodeBlock<EnergyCounterRecord>(raw);
}
EnergyCounterRecord DecodeEnergyCounterRecord(const RegisterImage& image, int first) {
  return DecodeFromImage<EnergyCounterRecord>(image, first);
}

Meter7240InputEnergyRecord DecodeMeter7240InputEnergy(std::span<const uint16_t, 22> raw) {
  return DecodeBlock<Meter7240InputEnergyRecord>(raw);
}
Meter7240InputEnergyRecord DecodeMeter7240InputEnergy(const RegisterImage& image, int first) {
  return DecodeFromImage<Meter7240InputEnergyRecord>(image, first);
}
