// Decoding cost of a Status All refresh: every feeder's measurement record and
// energy counters copied out of a register image and decoded.
#include <benchmark/benchmark.h>

#include <random>

#include "datafiles/decode_meter.h"
#include "datafiles/decode_relay.h"

namespace {

RegisterImage& FilledImage() {
  static RegisterImage* image = [] {
    auto* img = new RegisterImage;
    std::mt19937 rng(1);
    for (int r = 0; r < 20000; ++r) img->Set(r, uint16_t(rng()));
    return img;
  }();
  return *image;
}

// A 7460: 54 FeederRecords and 54 EnergyCounterRecords per refresh.
void BM_StatusAllRefresh7460(benchmark::State& state) {
  const RegisterImage& image = FilledImage();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int k = 0; k < 54; ++k) {
      const FeederRecord f = DecodeFeederRecord(image, FeederRecordRegister(k));
      const EnergyCounterRecord e = DecodeEnergyCounterRecord(image, EnergyCounterRegister7460(k));
      sum += f.phaseR.voltage + f.activePower + e.kwhTotal + e.kvahLastMonth;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 54);
}
BENCHMARK(BM_StatusAllRefresh7460)->Unit(benchmark::kMicrosecond);

// A 7240: the input, its counters and 99 feeders with their counters.
void BM_StatusAllRefresh7240(benchmark::State& state) {
  const RegisterImage& image = FilledImage();
  for (auto _ : state) {
    int64_t sum = 0;
    const auto in = DecodeMeter7240Input(image);
    const auto ie = DecodeMeter7240InputEnergy(image);
    sum += in.phaseR.phaseVoltage + ie.kwhTotal;
    for (int k = 0; k < 99; ++k) {
      const auto f = DecodeMeter7240Feeder(image, Meter7240FeederRegister(k));
      const auto e = DecodeEnergyCounterRecord(image, EnergyCounterRegister7240(k));
      sum += f.phaseR.voltage + e.kwhTotal;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_StatusAllRefresh7240)->Unit(benchmark::kMicrosecond);

// A relay's row of the minute logger.
void BM_RelayRecords(benchmark::State& state) {
  const RegisterImage& image = FilledImage();
  for (auto _ : state) {
    const auto m = DecodeMotorMeasurement(image);
    const auto s = DecodeMotorStatus(image);
    const auto p = DecodeMotorSettings(image);
    benchmark::DoNotOptimize(m.lineVoltageAB + s.physical.gain + p.HarmonicSelectionIndex());
  }
}
BENCHMARK(BM_RelayRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
