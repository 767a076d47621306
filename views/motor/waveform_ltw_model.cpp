#include "views/motor/waveform_ltw_model.h"

namespace kdw::motor {

std::array<DeviceRequest, kWaveTraces + 1> WaveformRequests() {
  std::array<DeviceRequest, kWaveTraces + 1> out{};
  for (int t = 0; t < kWaveTraces; ++t) {
    DeviceRequest& r = out[size_t(t)];
    r.RequestKind = kReqReadHolding;
    r.address = uint16_t(kWaveTraceTable[size_t(t)].firstRegister);
    r.count = kWaveSamples;
    r.ReplyMessageCode = kResultReplyFlag;
    r.ReplyTag = 0;
  }
  DeviceRequest& coil = out[kWaveTraces];
  coil.RequestKind = kReqCoilOn;
  coil.address = kWaveCoil;
  coil.count = 1;
  coil.ReplyMessageCode = kResultSilentUnlessLost;
  coil.ReplyTag = kWaveReplyTag;
  return out;
}

std::string WaveformLabel(int c, bool fiftyHertz) {
  const std::string hz = fiftyHertz ? "/50 s" : "/60 s";
  if (c % 16 == 0) return std::to_string(c / 16) + hz;
  return std::to_string(c % 16) + "/" + std::to_string(c / 16 + 1) + hz;
}

WaveformPlot ComputeWaveformPlot(const RegisterImage& image) {
  WaveformPlot plot{};
  plot.fiftyHertz = image.Get(kWaveFrequencyRegister) != 0;
  for (int t = 0; t < kWaveTraces; ++t) {
    const WaveformTrace& trace = kWaveTraceTable[size_t(t)];
    uint16_t samples[kWaveSamples];
    image.CopyOut(trace.firstRegister, samples, kWaveSamples);
    uint32_t sum = 0;
    for (uint16_t s : samples) sum += s;
    const int mean = int(sum / kWaveSamples);
    for (int i = 0; i < kWaveSamples; ++i) plot.values[t][i] = (int(samples[i]) - mean) * trace.scale;
  }
  for (int c = 1; c <= kWaveSamples; ++c) plot.labels[size_t(c - 1)] = WaveformLabel(c, plot.fiftyHertz);
  return plot;
}

}  // namespace kdw::motor
