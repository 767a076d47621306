#pragma once
// The trend logger tests' fixture: a scratch folder as the current one, a
// clock fixed at 5 March 2027 07:03:01 UTC, a device list of their own, the
// data messages gathered, and register images filled for each model with the
// rows they give.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/decode_words.h"
#include "datafiles/trend_month_writer.h"
#include "platform/clock.h"
#include "tests/datafiles/test_util.h"
#include "tests/support/device_replies.h"

namespace trendtest {

using kdwtest::RunCommand;
using kdwtest::ShellQuote;
using kdwtest::TempDir;

class FixedClock : public kdw::ClockSource {
 public:
  int64_t now = 0;
  uint32_t Tick() override { return 0; }
  int64_t Now() override { return now; }
  void Sleep(int) override {}
};

// 5 March 2027, 07:03:01 UTC.
constexpr int64_t kMarch5 = 1804230181;

inline void Set32(RegisterImage& r, int reg, uint32_t v) { r.Set32(reg, v); }
// The words a Fill* stored, as if the device had just sent them in its
// replies: live, so a device whose link is up logs its rows as online.
inline void AsReplies(RegisterImage& r) { kdw::test::AsDeviceReplies(r); }
inline void SetF(RegisterImage& r, int reg, float f) {
  auto pair = FloatToRegisterPair(f);
  r.Set(reg, pair[0]);
  r.Set(reg + 1, pair[1]);
}

// Rows of a trend file as the sqlite3 program prints them, one vector of 102
// texts per row in rowid order.
inline std::vector<std::vector<std::string>> ReadRows(const std::string& file,
                                               const std::string& where = "") {
  std::string out = RunCommand("sqlite3 -batch -separator '|' " + ShellQuote(file) + " " +
                               ShellQuote("select * from orva " + where + " order by rowid") +
                               " 2>&1");
  std::vector<std::vector<std::string>> rows;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t e = out.find('\n', pos);
    std::string line = out.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
    pos = e == std::string::npos ? out.size() : e + 1;
    std::vector<std::string> f(1);
    for (char c : line) {
      if (c == '|')
        f.emplace_back();
      else
        f.back() += c;
    }
    rows.push_back(f);
  }
  return rows;
}

inline std::string Scalar(const std::string& file, const std::string& sql) {
  std::string out = RunCommand("sqlite3 -batch " + ShellQuote(file) + " " + ShellQuote(sql) + " 2>&1");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Compares a row with the expected values: Time, Feeder and every Data column
// (0 unless the map names it), as numbers.
inline void ExpectRow(const std::vector<std::string>& row, int time, int feeder,
               const std::map<int, double>& data) {
  ASSERT_EQ(row.size(), 102u);
  EXPECT_EQ(row[0], std::to_string(time));
  EXPECT_EQ(row[1], std::to_string(feeder));
  for (int c = 1; c <= 100; ++c) {
    auto it = data.find(c);
    double expected = it == data.end() ? 0.0 : it->second;
    EXPECT_EQ(std::strtod(row[size_t(c + 1)].c_str(), nullptr), expected)
        << "feeder " << feeder << " Data" << c << " = " << row[size_t(c + 1)];
  }
}

class TrendFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    clock.now = kMarch5;
    kdw::SetClockSource(&clock);
    Devices().Reset();
    Frame().Reset();
    ResetCommState();
    for (int d = 0; d < 6; ++d) m_ORVA_Memory[d].Clear();
    previous_ = kdw::SetDataMessageHandler([this](const std::string& t) { messages.push_back(t); });
    kdw::SetTrendBusyTimeoutMs(60000);
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(previous_);
    kdw::SetClockSource(nullptr);
    kdw::SetTrendBusyTimeoutMs(60000);
    for (int d = 0; d < 6; ++d) m_ORVA_Memory[d].Clear();
    Devices().Reset();
  }

  void AddDevice(int index, int type, int trend, int feeders, int link) {
    DeviceConfig& row = Devices().Rows[index];
    row.DeviceType = type;
    row.TrendFlag = trend;
    Frame().FeederCount[index] = feeders;
    DeviceLinkState[index] = link;
    if (Devices().DeviceCount < index + 1) Devices().DeviceCount = index + 1;
  }

  TempDir dir;
  FixedClock clock;
  std::vector<std::string> messages;

 private:
  kdw::DataMessageHandler previous_;
};

// Fills device 0 as a 7240 with two feeders; returns the expected rows.
inline std::vector<std::map<int, double>> Fill7240(RegisterImage& r) {
  r.Set(8, 0xFFEC), r.Set(9, 255), r.Set(10, 6000);
  r.Set(16, 0x8045);  // bits 0, 2, 6, 15
  Set32(r, 150, 0x00012345), Set32(r, 152, 41632), Set32(r, 154, 1234);
  Set32(r, 156, uint32_t(-1000)), Set32(r, 158, 500), Set32(r, 160, 2000);
  r.Set(162, 150), r.Set(163, 250), r.Set(164, 12000), r.Set(165, 0xFF9C), r.Set(166, 345);
  Set32(r, 168, 23100);
  Set32(r, 186, 22000);
  Set32(r, 204, 5000), Set32(r, 206, uint32_t(-5));
  r.Set(212, 0xFFCE), r.Set(213, 1), r.Set(216, 77);
  Set32(r, 218, 0x7FFFFFFF), Set32(r, 224, 0xFFFFFFFF);
  Set32(r, 8000, 12345), Set32(r, 8020, 0x00010000);
  // feeder 0
  Set32(r, 230, 23000), Set32(r, 232, 550), Set32(r, 234, uint32_t(-300));
  r.Set(240, 12), r.Set(241, 9000), r.Set(242, 0xFFB0), r.Set(243, 5);
  Set32(r, 244, 23100);
  Set32(r, 258, 23200), r.Set(271, 8);
  Set32(r, 272, 1000), Set32(r, 274, uint32_t(-7));
  r.Set(280, 33), r.Set(281, 0xFFFF), r.Set(282, 100), r.Set(283, 42);
  r.Set(8022, 0x0001), r.Set(8023, 0x86A0);
  Set32(r, 8022 + 16, 3);
  // feeder 1
  Set32(r, 290, 100);
  Set32(r, 8040, 5);
  // feeder 2 (beyond the count): never logged
  Set32(r, 350, 999999);

  AsReplies(r);
  std::map<int, double> in = {
      {1, -2.0},      {2, 25.5},      {3, 60.0},      {5, 1},          {7, 1},
      {11, 1},        {20, 1},        {21, 745.65},   {22, 416.32},    {23, 12.34},
      {24, -1000},    {25, 500},      {26, 2000},     {27, 1.5},       {28, 2.5},
      {29, 120},      {30, -1},       {31, 3.45},     {36, 231},       {51, 220},
      {66, 50},       {67, -5},       {70, -0.50},     {71, 0.01},      {74, 0.77},
      {75, 2147483647}, {78, -1},     {81, 1234.5},   {91, 6553.6},    {100, 1}};
  std::map<int, double> f0 = {
      {1, 230},  {2, 5.5},    {3, -300}, {6, 0.12}, {7, 90},    {8, -0.8},  {9, 0.05},
      {21, 231}, {41, 232},   {49, 0.08}, {61, 10},  {62, -7},   {65, 0.33}, {66, -0.01},
      {67, 1},   {68, 42},    {81, 10000}, {89, 0.3}, {100, 1}};
  std::map<int, double> f1 = {{1, 1}, {81, 0.5}, {100, 1}};
  return {in, f0, f1};
}

inline std::vector<std::map<int, double>> Fill7460(RegisterImage& r) {
  r.Set(0, 42), r.Set(1, 0xFF9C), r.Set(2, 5999);
  r.Set(8, 5777);  // bits 0, 4, 7, 9, 10, 12
  Set32(r, 2364, 23000);
  r.Set(2376, 0x0000), r.Set(2377, 0x5DC0), r.Set(2378, 0x0000), r.Set(2379, 0xA2A0);
  r.Set(2380, 12), r.Set(2381, 34);
  Set32(r, 2382, 1);
  // feeder 0
  r.Set(2421, 0x8005);
  Set32(r, 2422, 1234), Set32(r, 2424, uint32_t(-2000)), Set32(r, 2428, 7);
  r.Set(2430, 0xFFA6), r.Set(2432, 7), r.Set(2433, 9);
  Set32(r, 2436, 22000);
  r.Set(2446, 11), r.Set(2449, 0xFFF6), r.Set(2450, 250);
  Set32(r, 2468, 100), Set32(r, 2476, uint32_t(-1));
  Set32(r, 8000, 99), Set32(r, 8010, 1);
  AsReplies(r);
  std::map<int, double> in = {{1, 42},   {2, -10},   {3, 60.0}, {11, 1},     {15, 1},
                              {18, 1},   {20, 1},    {21, 1},   {23, 1},     {41, 230},
                              {61, 240}, {62, 416.32}, {63, 0.12}, {64, 0.34}, {71, 0.01}};
  std::map<int, double> f0 = {{1, 3277.3}, {2, 12.34}, {3, -2000}, {5, 7},    {6, -0.9},
                              {7, 0.07},   {8, 0.09},  {21, 220},  {26, 0.11}, {29, -0.1},
                              {30, 2.5},   {61, 1},    {65, -1},   {81, 9.9},  {86, 0.1}};
  return {in, f0};
}

inline std::map<int, double> FillRelay(RegisterImage& r) {
  SetF(r, 14, 1.0f);
  r.Set(16, 0x7FC0), r.Set(17, 0);  // a NaN
  SetF(r, 20, 2.5f);
  SetF(r, 26, 0.0125f);
  SetF(r, 28, -1.5f);
  Set32(r, 34, 3600), Set32(r, 36, 123456), Set32(r, 40, 5);
  SetF(r, 52, 60.0f);
  r.Set(56, 95), r.Set(57, 80), r.Set(60, 3);
  r.Set(160, 0x8925);
  SetF(r, 182, 1.5f), SetF(r, 206, 50.0f);
  SetF(r, 224, 3.0f), SetF(r, 238, 2.0f);
  r.Set(244, 7);
  Set32(r, 246, 0xFFFFFFFE), Set32(r, 252, 9);
  SetF(r, 320, 7.9f);
  AsReplies(r);
  return {{1, 1},   {4, 2.5},  {7, 12.5}, {8, -1.5}, {10, 3600}, {11, 123.456}, {12, 0.005},
          {15, 60}, {17, 95},  {18, 80},  {19, 1},   {21, 1},    {22, 1},       {23, 1},
          {24, 2},  {25, 5},   {26, 1.5}, {38, 50},  {41, 3},    {48, 2},       {49, 7},
          {50, -2}, {53, 9},   {61, 7},   {100, 1}};
}

}  // namespace trendtest
