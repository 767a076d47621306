#pragma once
// What the relay waveform view (CDlgWaveFormLTW) reads and draws, free of
// widgets: the nine traces, the requests of its READ, and the plot computed
// from a register image.
#include <array>
#include <cstdint>
#include <string>

#include "comm/register_image.h"
#include "comm/request_queue.h"

namespace kdw::motor {

constexpr int kWaveTraces = 9;
constexpr int kWaveSamples = 80;
constexpr int kWaveReplyTag = 6;
constexpr int kWaveCoil = 7;
constexpr int kWaveFrequencyRegister = 69;   // 0: 60 Hz, anything else: 50 Hz

// One trace: its chart series is its index in kWaveTraceTable.
struct WaveformTrace {
  const char* legend;
  int firstRegister;   // 80 registers
  int checkBoxId;
  int colourButtonId;
  double scale;        // a single-precision constant, used as a double
  bool shownAtStart;
  bool secondAxis;
};

inline constexpr std::array<WaveformTrace, kWaveTraces> kWaveTraceTable = {{
    {"Ir(Low)", 680, 1137, 1146, double(0.0024f), true, false},
    {"Is(Low)", 760, 1138, 1147, double(0.0024f), true, false},
    {"It(Low)", 840, 1139, 1148, double(0.0024f), true, false},
    {"Ir(High)", 1000, 1140, 1149, double(0.0185f), false, false},
    {"Is(High)", 1080, 1141, 1150, double(0.0185f), false, false},
    {"It(High)", 1160, 1142, 1151, double(0.0185f), false, false},
    {"Vr", 1240, 1134, 1143, double(0.3518f), false, true},
    {"Vs", 1320, 1135, 1144, double(0.3518f), false, true},
    {"Vt", 1400, 1136, 1145, double(0.3518f), false, true},
}};

// READ: the nine block reads (FC3, 80 registers, ReplyMessageCode 4) in the
// table's order, then coil 7 on (ReplyMessageCode 12, ReplyTag 6), whose
// reply tells the view that the blocks are in the image.
std::array<DeviceRequest, kWaveTraces + 1> WaveformRequests();

struct WaveformPlot {
  // values[t][i]: (sample i - the trace's mean) x the trace's scale; the mean
  // is the integer mean of the 80 unsigned samples (remainder dropped).
  double values[kWaveTraces][kWaveSamples];
  std::array<std::string, kWaveSamples> labels;
  bool fiftyHertz;
};

// The x label of point c (1..80): 16 samples per cycle over five cycles,
// "1/1/60 s" .. "15/1/60 s", "1/60 s", "1/2/60 s" .. "5/60 s" (or 50).
std::string WaveformLabel(int c, bool fiftyHertz);

WaveformPlot ComputeWaveformPlot(const RegisterImage& image);

}  // namespace kdw::motor
