// Every settings file the program saves reads back to the registers it was
// saved from. Random register images (fixed seeds), every field now and then
// at its extremes, 32-bit fields with their high halves set, floats with many
// decimals and beyond the decimals' reach, codes no option names, are saved
// by each writer and read back by its reader into another device holding
// other values: every word the file carries comes back as it was (after the
// minimums the meter files have always put in place of values below them),
// every word it does not carry keeps the reading device's value or the
// defaults a load gives, or the save is refused naming the setting that no
// file can carry.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/meter_settings_csv.h"
#include "datafiles/motor_setting_file.h"
#include "datafiles/settings_csv_commands.h"
#include "datafiles/settings_file_lines.h"
#include "datafiles/settings_staging.h"
#include "tests/datafiles/test_util.h"

namespace {

using kdwtest::TempDir;

constexpr int kFrom = 20, kTo = 21;   // the saving and the reading device
constexpr int kImages = 80;           // per writer

// Words of each record that no meter file carries.
std::set<int> Range(int first, int last, std::set<int> more = {}) {
  for (int w = first; w <= last; ++w) more.insert(w);
  return more;
}
const std::set<int> kNotCarriedMain7460 =
    Range(49, 53, Range(68, 81, {0, 1, 7, 13, 14, 15, 25, 26, 29, 30}));
const std::set<int> kNotCarriedFeeder7460 = {10, 11, 17, 18, 19};
const std::set<int> kNotCarriedMain7240 =
    Range(24, 29, Range(59, 69, Range(76, 89, {19, 20, 37, 38, 39, 54, 55})));
const std::set<int> kNotCarriedInput7240 = Range(3, 19, Range(22, 29));
const std::set<int> kNotCarriedFeeder7240 = Range(16, 27, Range(30, 39));

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = kdw::SetDataMessageHandler([this](const std::string& t) { messages.push_back(t); });
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(previous_);
    m_ORVA_Memory[kFrom].Clear();
    m_ORVA_Memory[kTo].Clear();
    ClearSettingsStaging();
  }

  // A word: often an extreme, else anything.
  uint16_t Word() {
    static const uint16_t kExtremes[] = {0, 1, 4, 5, 9, 10, 99, 100, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
    if (rng() % 3 == 0) return kExtremes[rng() % std::size(kExtremes)];
    return uint16_t(rng());
  }

  // Every register of the blocks read, each holding a word of its own.
  void FillRead(int device, int first, int count) {
    for (int r = first; r < first + count; ++r) m_ORVA_Memory[device].Set(r, Word());
  }

  // A text of 20 bytes as a meter holds it: bytes up to the first zero byte,
  // zeros after it; commas, quotes, Korean bytes and now and then a line
  // break, which no file can carry.
  std::string Text(int device, int reg) {
    const int length = int(rng() % 21);
    std::string t;
    for (int i = 0; i < length; ++i) {
      static const char kSpecial[] = {',', '"', ' ', '\r', '\n', '\xED', '\x98'};
      const int pick = int(rng() % 20);
      t += pick < int(std::size(kSpecial)) && ((kSpecial[pick] != '\r' && kSpecial[pick] != '\n') || rng() % 8 == 0)
               ? kSpecial[pick]
               : char(0x21 + rng() % 0x5E);
    }
    for (int i = 0; i < 10; ++i) {
      const uint8_t hi = 2 * i < length ? uint8_t(t[size_t(2 * i)]) : 0;
      const uint8_t lo = 2 * i + 1 < length ? uint8_t(t[size_t(2 * i + 1)]) : 0;
      m_ORVA_Memory[device].Set(reg + i, uint16_t(hi << 8 | lo));
    }
    return t;
  }

  std::mt19937 rng{20261213};
  TempDir dir;
  std::vector<std::string> messages;

 private:
  kdw::DataMessageHandler previous_;
};

// The words of a record that must come back, with the substitutions the
// writer makes below its minimums.
template <std::size_t N>
void ExpectCarried(const std::array<uint16_t, N>& saved, const std::array<uint16_t, N>& read,
                   const std::set<int>& notCarried, const std::string& what) {
  for (int w = 0; w < int(N); ++w)
    if (!notCarried.count(w)) {
      EXPECT_EQ(read[size_t(w)], saved[size_t(w)]) << what << " word " << w;
    }
}

template <std::size_t N>
void AtLeast(std::array<uint16_t, N>& r, int w, uint16_t min) {
  if (r[size_t(w)] < min) r[size_t(w)] = min;
}

template <std::size_t N>
void AtLeast32(std::array<uint16_t, N>& r, int w, uint32_t min, uint32_t instead) {
  if (HostU32(r, w) < min) SetHostU32(r, w, instead);
}

TEST_F(RoundTrip, MeterFiles7460SaveAndReadBackTheirRegisters) {
  const std::string path = dir / "7460.csv";
  int saved = 0;
  for (int image = 0; image < kImages; ++image) {
    SCOPED_TRACE("image " + std::to_string(image));
    m_ORVA_Memory[kFrom].Clear();
    FillRead(kFrom, kMainSettingsBase, kMainSettingsWords);
    FillRead(kFrom, kFeederSettingsBase, kFeederSettingsWords * kFeeders7460Registers);
    const bool lineBreak = kdw::HoldsLineBreak(Text(kFrom, kMainSettingsBase + 84)) |
                           kdw::HoldsLineBreak(Text(kFrom, kMainSettingsBase + 94));
    messages.clear();
    const bool written = WriteSettingsCsv7460(path, kFrom, false);
    EXPECT_EQ(written, !lineBreak) << (messages.empty() ? "" : messages[0]);
    if (!written) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find("holds a line break"), std::string::npos) << messages[0];
      continue;
    }
    ++saved;
    m_ORVA_Memory[kTo].Clear();
    FillRead(kTo, kMainSettingsBase, kMainSettingsWords);
    FillRead(kTo, kFeederSettingsBase, kFeederSettingsWords * kFeeders7460Registers);
    const MainSettingsBlock kept = ReadMainSettings7460(kTo);
    ASSERT_TRUE(ReadMeterCsv7460(path, kTo)) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(messages.empty()) << messages[0];

    const MainSettingsBlock main = ReadMainSettings7460(kTo);
    ExpectCarried(ReadMainSettings7460(kFrom), main, kNotCarriedMain7460, "main");
    for (int w = 68; w <= 71; ++w) EXPECT_EQ(main[size_t(w)], kept[size_t(w)]) << "kept word " << w;
    for (int k = 0; k < kFeeders7460Registers; ++k) {
      FeederSettingsRecord expected = ReadFeederSettings7460(kFrom, k);
      if (expected[1] == 0) expected[1] = 50;
      AtLeast(expected, 7, 5);
      AtLeast32(expected, 8, 100, 8000);
      ExpectCarried(expected, ReadFeederSettings7460(kTo, k), kNotCarriedFeeder7460, "feeder " + std::to_string(k));
    }
    EXPECT_TRUE(m_ORVA_Memory[kTo].Held(kMainSettingsBase, kMainSettingsWords));
    if (HasFailure()) break;
  }
  EXPECT_GT(saved, kImages / 2);
}

TEST_F(RoundTrip, MeterFiles7240SaveAndReadBackTheirRegisters) {
  const std::string path = dir / "7240.csv";
  const int feederWords = kMeter7240FeederWords * kStagingFeeders;
  for (int image = 0; image < kImages; ++image) {
    SCOPED_TRACE("image " + std::to_string(image));
    m_ORVA_Memory[kFrom].Clear();
    FillRead(kFrom, kMeter7240MainBase, kMeter7240MainWords + kMeter7240InputWords + feederWords);
    messages.clear();
    ASSERT_TRUE(WriteSettingsCsv7240(path, kFrom)) << messages[0];
    m_ORVA_Memory[kTo].Clear();
    FillRead(kTo, kMeter7240MainBase, kMeter7240MainWords + kMeter7240InputWords + feederWords);
    ASSERT_TRUE(ReadMeterCsv7240(path, kTo)) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(messages.empty()) << messages[0];

    Meter7240MainSettingsRecord main = ReadMainSettings7240(kFrom);
    AtLeast(main, 53, 10);
    ExpectCarried(main, ReadMainSettings7240(kTo), kNotCarriedMain7240, "main");
    Meter7240InputSettingsRecord input = ReadInputSettings7240(kFrom);
    AtLeast32(input, 0, 100, 800);
    ExpectCarried(input, ReadInputSettings7240(kTo), kNotCarriedInput7240, "input");
    for (int k = 0; k < kStagingFeeders; ++k) {
      Meter7240FeederSettingsRecord expected = ReadFeederSettings7240(kFrom, k);
      if (expected[1] == 0) expected[1] = 50;
      AtLeast(expected, 5, 5);
      AtLeast32(expected, 6, 100, 8000);
      if (expected[8] == 0 || expected[8] > 17) expected[8] = 17;
      if (expected[9] == 0 || expected[9] > 6) expected[9] = 6;
      ExpectCarried(expected, ReadFeederSettings7240(kTo, k), kNotCarriedFeeder7240, "feeder " + std::to_string(k));
    }
    if (HasFailure()) break;
  }
}

// The relay's registers a setting file carries: whole registers, and the
// bits of the two switch words its lines name.
const std::set<int> kRelayCarried = {
    69, 70, 71, 72, 82, 83, 84, 85, 86, 87, 88, 89, 92, 93, 95, 96, 97, 98, 99, 100, 101, 102, 103,
    104, 105, 106, 107, 118, 120, 122, 126, 127, 128, 129, 130, 131};
constexpr int kSwitches = 73;       // bits 0-8 carried
constexpr int kAlarmModes = 94;     // bits 0-2 carried; a read keeps only them
constexpr int kDiagnosisFirst = 284, kDiagnosisLast = 387;

TEST_F(RoundTrip, RelayFilesSaveAndReadBackTheirRegisters) {
  const std::string path = dir / "relay.csv";
  auto setFloat = [](int device, int reg, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    m_ORVA_Memory[device].Set32(reg, bits);
  };
  const float kFloats[] = {0.0f, -0.0f, 99.75f, 10.125f, 0.05f, 2.25f, 1e-10f, 3.4028235e38f, -3.4028235e38f,
                           1.17549435e-38f, 1.4e-45f, 123456.789f, -0.1f, 16777217.0f, 2147483648.0f};
  int saved = 0, refused = 0;
  for (int image = 0; image < kImages; ++image) {
    SCOPED_TRACE("image " + std::to_string(image));
    m_ORVA_Memory[kFrom].Clear();
    FillRead(kFrom, 68, 46);
    FillRead(kFrom, 114, 18);
    FillRead(kFrom, 264, 154);
    // Floats: random bits now and then (a NaN among them), else values with
    // many decimals and at the ends of the range.
    bool unwritable = false;
    std::vector<int> floats = {70, 102, 104};
    for (int reg = kDiagnosisFirst; reg < kDiagnosisLast; reg += 2) floats.push_back(reg);
    for (int reg : floats) {
      const int pick = int(rng() % 4);
      if (pick == 0) {
        setFloat(kFrom, reg, kFloats[rng() % std::size(kFloats)]);
      } else if (pick == 1) {
        setFloat(kFrom, reg, float(int(rng() % 2000001) - 1000000) / float(std::pow(10.0, rng() % 8)));
      } else if (pick == 2 && rng() % 16 != 0) {
        // Anything but a NaN or an infinity.
        uint32_t bits = uint32_t(rng());
        if (((bits >> 23) & 0xFF) == 0xFF) bits &= ~(1u << 23);
        m_ORVA_Memory[kFrom].Set32(reg, bits);
      }
      uint32_t bits = m_ORVA_Memory[kFrom].Get32(reg);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      unwritable = unwritable || std::isinf(f);   // a NaN reads as 0.0 everywhere, and is written so
    }
    if (rng() % 5 != 0) m_ORVA_Memory[kFrom].Set(99, uint16_t(rng() % 31));   // a class 0 to 30
    unwritable = unwritable || m_ORVA_Memory[kFrom].Get(99) > 30;
    messages.clear();
    const bool written = WriteMotorSettingFileTo(path, kFrom);
    EXPECT_EQ(written, !unwritable) << (messages.empty() ? "" : messages[0]);
    if (!written) {
      ++refused;
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].rfind("The setting file was not written: the setting \"", 0), 0u) << messages[0];
      continue;
    }
    ++saved;
    m_ORVA_Memory[kTo].Clear();
    FillRead(kTo, 68, 46);
    FillRead(kTo, 114, 18);
    FillRead(kTo, 264, 154);
    std::vector<uint16_t> before(418);
    for (int r = 68; r < 418; ++r) before[size_t(r)] = m_ORVA_Memory[kTo].Get(r);
    ASSERT_TRUE(ReadMotorSettingFileFrom(path, kTo)) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(messages.empty()) << messages[0];
    const RegisterImage& from = m_ORVA_Memory[kFrom];
    const RegisterImage& to = m_ORVA_Memory[kTo];
    std::vector<uint16_t> expected(418);
    for (int r = 68; r < 418; ++r) expected[size_t(r)] = from.Get(r);
    for (int reg : floats)
      if (std::isnan(std::bit_cast<float>(from.Get32(reg)))) expected[size_t(reg)] = expected[size_t(reg) + 1] = 0;
    for (int r = 68; r < 418; ++r) {
      const bool inFile = kRelayCarried.count(r) || (r >= kDiagnosisFirst && r <= kDiagnosisLast);
      if (r == kSwitches) {
        EXPECT_EQ(to.Get(r), (from.Get(r) & 0x01FF) | (before[size_t(r)] & ~0x01FF)) << "register " << r;
      } else if (r == kAlarmModes) {
        EXPECT_EQ(to.Get(r), from.Get(r) & 0x0007) << "register " << r;
      } else if (inFile) {
        EXPECT_EQ(to.Get(r), expected[size_t(r)]) << "register " << r;
      } else if (r < 132 || r >= 264) {
        EXPECT_EQ(to.Get(r), before[size_t(r)]) << "register " << r << " is not in the file";
      }
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(saved, kImages / 2);
  EXPECT_GT(refused, 0);
}

}  // namespace
