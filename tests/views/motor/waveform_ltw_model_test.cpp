// What the relay waveform view reads and plots, without widgets.
#include <gtest/gtest.h>

#include "views/motor/waveform_ltw_model.h"

using namespace kdw::motor;

namespace {

TEST(WaveformModel, ReadQueuesTheNineBlocksThenTheCoil) {
  const auto r = WaveformRequests();
  const int addresses[9] = {680, 760, 840, 1000, 1080, 1160, 1240, 1320, 1400};
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r[size_t(k)].RequestKind, 100);
    EXPECT_EQ(r[size_t(k)].address, addresses[k]);
    EXPECT_EQ(r[size_t(k)].count, 80);
    EXPECT_EQ(r[size_t(k)].reserved, 0);
    EXPECT_EQ(r[size_t(k)].ReplyMessageCode, 4);
    EXPECT_EQ(r[size_t(k)].ReplyTag, 0);
  }
  EXPECT_EQ(r[9].RequestKind, 111);
  EXPECT_EQ(r[9].address, 7);
  EXPECT_EQ(r[9].count, 1);
  EXPECT_EQ(r[9].ReplyMessageCode, 12);
  EXPECT_EQ(r[9].ReplyTag, 6);
  for (const DeviceRequest& q : r)
    for (uint16_t w : q.data) ASSERT_EQ(w, 0);
}

TEST(WaveformModel, TraceTableAndItsSinglePrecisionScales) {
  const char* legends[9] = {"Ir(Low)", "Is(Low)", "It(Low)", "Ir(High)", "Is(High)", "It(High)", "Vr", "Vs", "Vt"};
  for (int t = 0; t < 9; ++t) EXPECT_STREQ(kWaveTraceTable[size_t(t)].legend, legends[t]);
  EXPECT_EQ(kWaveTraceTable[0].scale, 0.002400000113993883);
  EXPECT_EQ(kWaveTraceTable[4].scale, 0.01850000023841858);
  EXPECT_EQ(kWaveTraceTable[8].scale, 0.35179999470710754);
}

TEST(WaveformModel, Labels) {
  struct Case {
    int c;
    bool fifty;
    const char* text;
  };
  for (const Case k : {Case{1, false, "1/1/60 s"}, Case{15, false, "15/1/60 s"}, Case{16, false, "1/60 s"},
                       Case{17, false, "1/2/60 s"}, Case{79, false, "15/5/60 s"}, Case{80, false, "5/60 s"},
                       Case{1, true, "1/1/50 s"}, Case{32, true, "2/50 s"}, Case{80, true, "5/50 s"}})
    EXPECT_EQ(WaveformLabel(k.c, k.fifty), k.text) << k.c;
}

TEST(WaveformModel, PlottedValuesFromACraftedImage) {
  static RegisterImage image;   // large: not on the stack
  image.Clear();
  // Ir(Low): equal samples, a flat line at 0.
  for (int i = 0; i < 80; ++i) image.Set(680 + i, 5000);
  // Is(Low): 0 and 1 alternating: mean 0, values 0 and the scale.
  for (int i = 0; i < 80; ++i) image.Set(760 + i, uint16_t(i % 2));
  // It(Low): 0..79, mean 39 (39.5 with the remainder dropped).
  for (int i = 0; i < 80; ++i) image.Set(840 + i, uint16_t(i));
  // Ir(High): samples above 32767 are unsigned.
  for (int i = 0; i < 80; ++i) image.Set(1000 + i, i < 40 ? 65535 : 0);
  // Vt: a single high sample.
  image.Set(1400 + 10, 800);
  image.Set(69, 0);
  WaveformPlot p = ComputeWaveformPlot(image);
  EXPECT_FALSE(p.fiftyHertz);
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(p.values[0][i], 0.0);
    EXPECT_EQ(p.values[1][i], i % 2 ? 0.002400000113993883 : 0.0);
    EXPECT_EQ(p.values[2][i], (i - 39) * 0.002400000113993883);
    EXPECT_EQ(p.values[3][i], (i < 40 ? 65535 - 32767 : -32767) * 0.01850000023841858);
    EXPECT_EQ(p.values[8][i], (i == 10 ? 790 : -10) * 0.35179999470710754);
    EXPECT_EQ(p.values[5][i], 0.0);   // an empty block
  }
  EXPECT_EQ(p.labels[0], "1/1/60 s");
  EXPECT_EQ(p.labels[79], "5/60 s");
  image.Set(69, 1);
  p = ComputeWaveformPlot(image);
  EXPECT_TRUE(p.fiftyHertz);
  EXPECT_EQ(p.labels[15], "1/50 s");
  image.Clear();
}

}  // namespace
