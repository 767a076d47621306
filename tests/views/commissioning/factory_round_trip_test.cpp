// Read, then write: every factory page that writes to a meter sends back
// exactly the registers it read, apart from the words the page itself fixes,
// and one edit changes only its own field's registers. One table per page
// family, each row a seeded register image and at most one edit.
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "comm/frame_state.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"
#include "commissioning/demand_model.h"
#include "commissioning/energy_preset_model.h"
#include "controls/widgets/button_qz.h"
#include "tests/support/page_fixture.h"
#include "tests/views/commissioning/factory_round_trip.h"

using Field = CCalibrationBenchPage::Field;
using kdw::test::RegisterWrites;
using kdw::test::SameWrites;
using kdw::test::SeededWords;
using kdw::test::SentRegisters;

namespace {

class FactoryRoundTripTest : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    Frame().AccessLevel = 1;
  }
};

// --- Energy-counter presets -------------------------------------------------

struct KwhCase {
  const char* name;
  int type;   // 3: 7240, 2: 7460, 4: 7472
  unsigned seed;
  // One edit through the grid (row 0: none).
  int row = 0, column = 0;
  const char* text = "";
  // The counter the edit presets (its register where the page reads it,
  // -1: none, the edit is refused and the cell keeps the text it showed).
  int counterRegister = -1;
  uint32_t counter = 0;
};

const KwhCase kKwhCases[] = {
    {"7240 as read", 3, 1},
    {"7240 as read, another image", 3, 2},
    {"7460 as read", 2, 3},
    {"7472 as read", 4, 4},
    // One counter of each kind of row: the 7240's input and feeder rows,
    // the largest counter; a finer entry than tenths is refused.
    {"7240 input kWh of yesterday", 3, 5, 1, 1, "0.1", 8002, 1},
    {"7240 feeder 99 kVAh last month", 3, 6, 100, 11, "429496729.5", 8022 + 18 * 98 + 16, 0xFFFFFFFF},
    {"7460 feeder 1 total kWh", 2, 7, 1, 1, "1234.5", 8000, 12345},
    {"7460 feeder 54 kVAh last month", 2, 8, 54, 9, "0", 8000 + 18 * 53 + 16, 0},
    // Entries that are no counter: they used to go out as 0xFFFFFFF6 and 0.
    {"negative entry refused", 3, 9, 2, 3, "-1"},
    {"entry beyond 32 bits refused", 2, 10, 10, 4, "429496729.6"},
    {"entry finer than tenths refused", 2, 11, 3, 2, "1.25"},
    {"entry that only starts with a counter refused", 3, 12, 5, 7, "12-5"},
};

TEST_F(FactoryRoundTripTest, EnergyPresetSendsTheCountersAsRead) {
  for (const KwhCase& c : kKwhCases) {
    SCOPED_TRACE(c.name);
    const bool is7240 = c.type == 3;
    const int device = c.seed % 8;
    SetDevice(device, c.type);
    std::vector<uint16_t> counters = SeededWords(c.seed, is7240 ? 1804 : 972);
    Image(device).CopyIn(8000, counters.data(), int(counters.size()));
    CFactorySheet* sheet = Open<CFactorySheet>(is7240 ? 43 : 37, device);
    ASSERT_NE(sheet, nullptr);
    CKwhPresetPage* page = sheet->KwhPage();
    page->RefreshButton()->click();
    // Refresh reads every counter the preset sends (FC4 at 8000 on), in one
    // sequence whose last piece redraws the grid.
    const std::vector<DeviceRequest> reads = TakeRequests(device);
    std::vector<int> read;
    for (const DeviceRequest& r : reads) {
      EXPECT_EQ(r.RequestKind, 114);
      EXPECT_LE(r.count, 120);
      for (int i = 0; i < r.count; ++i) read.push_back(r.address + i);
    }
    ASSERT_EQ(read.size(), counters.size());
    for (size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], 8000 + int(i));
    EXPECT_EQ(reads.back().ReplyTag, kdw::commissioning::kKwhReadTag);
    EXPECT_EQ(reads.back().ReplyMessageCode, 20);

    if (c.row > 0) {
      const QString before = page->Grid()->GetItemText(c.row, c.column);
      page->Grid()->ApplyCellEdit(c.row, c.column, QString::fromLatin1(c.text));
      if (c.counterRegister < 0) {
        EXPECT_EQ(page->Grid()->GetItemText(c.row, c.column), before);
      } else {
        const size_t at = size_t(c.counterRegister - 8000);
        counters[at] = uint16_t(c.counter >> 16);
        counters[at + 1] = uint16_t(c.counter);
      }
    }
    page->SetButton()->click();
    EXPECT_TRUE(SameWrites(SentRegisters(TakeRequests(device)), kdw::test::KwhPresetWrites(is7240, counters)));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(", ").toStdString();
    Close(sheet);
  }
}

TEST_F(FactoryRoundTripTest, EnergyPresetWithATextThatIsNoCounterSendsNothing) {
  SetDevice(0, 2);
  MarkRead(0, 8000, 8000 + 18 * 54 - 1);
  CKwhPresetPage* page = Open<CFactorySheet>(37, 0)->KwhPage();
  page->Grid()->SetItemText(3, 2, "-0.1x");   // not through an edit
  page->SetButton()->click();
  EXPECT_TRUE(TakeRequests(0).empty());
  EXPECT_EQ(messages.texts,
            QStringList{"#03 this month kWh: not a counter from 0 to 429496729.5; nothing was written."});
}

// --- Demand page --------------------------------------------------------------

struct DemandCase {
  const char* name;
  unsigned seed;
  int word4 = -1;   // the reset request as read (-1: as seeded)
  // One edit: settings grid (false) or feeder grid (true), row 0: none.
  bool feederGrid = false;
  int row = 0, column = 0;
  const char* text = "";
  // The area word the edit sets (-1: the edit is refused).
  int word = -1;
  uint16_t value = 0;
};

const DemandCase kDemandCases[] = {
    // A demand alarm use the list lacks (most seeded words) used to go out as
    // 0; a reset request other than 0x1234 goes out as 0.
    {"as read", 11},
    {"as read, reset requested", 12, 0x1234},
    {"as read, reset word 0x8000", 13, 0x8000},
    {"as read, reset word 0xFFFF", 14, 0xFFFF},
    // One field of each kind.
    {"alarm 2 level", 15, -1, false, 1, 2, "123", 2, 123},
    {"demand time at the top of its range", 16, -1, false, 1, 0, "65535", 0, 65535},
    {"max reset Y", 17, 0, false, 1, 4, "Y", 4, 0x1234},
    {"max reset N", 18, 0x1234, false, 1, 4, "N", 4, 0},
    {"feeder 3 DO use", 19, -1, true, 3, 1, "2:External DO use", 10 + 6 * 2, 2},
    {"feeder 40 DO use not in the list stores 0", 20, -1, true, 40, 1, "9", 10 + 6 * 39, 0},
    {"feeder 54 target demand", 21, -1, true, 54, 2, "65535", 11 + 6 * 53, 65535},
    // Refused: the cell keeps its text and nothing changes.
    {"target beyond 16 bits refused", 22, -1, true, 7, 2, "70000"},
    {"negative level refused", 23, -1, false, 1, 3, "-1"},
};

TEST_F(FactoryRoundTripTest, DemandSetSendsTheBlockAsRead) {
  constexpr int kDevice = 1;
  for (const DemandCase& c : kDemandCases) {
    SCOPED_TRACE(c.name);
    SetDevice(kDevice, 2);
    CFactorySheet* sheet = Open<CFactorySheet>(37, kDevice);
    ASSERT_NE(sheet, nullptr);
    CDlgSettingORVA7460_BRAL_Sheet_Demand* page = sheet->DemandPage();

    // GET's reply in the image, then the page's timer sees its flag.
    std::vector<uint16_t> area = SeededWords(c.seed, 334);
    if (c.word4 >= 0) area[4] = uint16_t(c.word4);
    Image(kDevice).CopyIn(21500, area.data(), int(area.size()));
    SetReplyFlag(kDevice, 40, 3);
    page->OnTimer(9453);

    if (c.row > 0) {
      CGridCtrl* grid = c.feederGrid ? page->FeederGrid() : page->SettingsGrid();
      const QString before = grid->GetItemText(c.row, c.column);
      grid->ApplyCellEdit(c.row, c.column, QString::fromLatin1(c.text));
      if (c.word < 0)
        EXPECT_EQ(grid->GetItemText(c.row, c.column), before);
      else
        area[size_t(c.word)] = c.value;
    }
    page->SetButton()->click();
    EXPECT_TRUE(SameWrites(SentRegisters(TakeRequests(kDevice)), kdw::test::DemandSetWrites(area)));
    // The four words past the block are no one's: the page leaves them.
    for (int i = 330; i < 334; ++i) EXPECT_EQ(Image(kDevice).Get(21500 + i), area[size_t(i)]);
    Close(sheet);
  }
}

// --- Calibration bench --------------------------------------------------------
// The bench never reads its set-up back from the meter: its texts are what
// the operator types, here the image's values as whole numbers (the
// temperatures of odd seeds as signed numbers). The 7460's MAC address and
// serial number are read: shown from the main settings block when the
// settings page has read it (flag 18). Neither WRITE nor Setting fixes any
// word of its own.

struct BenchCase {
  const char* name;
  int type;
  unsigned seed;
  // One edit over the texts (Field::ErrorRate: none).
  Field field = Field::ErrorRate;
  const char* text = "";
  // The register the edit sets first (from the set-up base 1400 or 14500, or
  // 1396 for the MAC address and serial number) and its words; none: refused.
  int word = -1;
  std::vector<uint16_t> values = {};
};

const BenchCase kBenchCases[] = {
    {"7240 as typed", 3, 31},
    {"7460 as typed and read", 2, 32},
    {"7472 as typed and read", 4, 33},
    {"7460 another image", 2, 34},
    // One field of each kind.
    {"end feeder", 3, 35, Field::EndFeeder, "99", 1, {99}},
    {"volts written with a zero fraction", 2, 36, Field::Volt, "230.0", 2, {0, 230}},
    {"amps at the top of 32 bits", 3, 37, Field::Amps, "4294967295", 4, {0xFFFF, 0xFFFF}},
    {"negative temperature", 2, 38, Field::Temp1, "-40", 6, {0xFFD8}},
    {"MAC address", 2, 39, Field::Mac, "10.20.30.40", 1396, {0x0A14, 0x1E28}},
    {"serial number", 4, 40, Field::Serial, "1a2b3c4d", 1398, {0x1A2B, 0x3C4D}},
    // Refused, nothing written: these used to go out cut to fit.
    {"volts with a fraction (was 220)", 3, 41, Field::Volt, "220.7"},
    {"start feeder beyond 16 bits (was 4464)", 2, 42, Field::StartFeeder, "70000"},
    {"amps beyond 32 bits (was 0)", 3, 43, Field::Amps, "4294967296"},
    {"negative end feeder (was 0xFFFF)", 2, 44, Field::EndFeeder, "-1"},
    {"MAC part beyond a byte (was 44)", 2, 45, Field::Mac, "300.1.1.1"},
};

QString Decimal(int64_t v) { return QString::number(v); }

TEST_F(FactoryRoundTripTest, BenchSendsTheSetupAndMacSerialAsTheyStand) {
  for (const BenchCase& c : kBenchCases) {
    SCOPED_TRACE(c.name);
    const bool is7240 = c.type == 3;
    const int device = c.seed % 8;
    SetDevice(device, c.type);
    CFactorySheet* sheet = Open<CFactorySheet>(is7240 ? 43 : 37, device);
    ASSERT_NE(sheet, nullptr);
    CCalibrationBenchPage* page = sheet->CalibrationPage();

    std::vector<uint16_t> setup = SeededWords(c.seed, 12);
    std::rotate(setup.begin(), setup.begin() + c.seed % 5, setup.end());   // the awkward ones move
    auto pair = [&](int i) { return int64_t(uint32_t(setup[size_t(i)]) << 16 | setup[size_t(i) + 1]); };
    auto temp = [&](int i) { return c.seed % 2 ? int64_t(int16_t(setup[size_t(i)])) : int64_t(setup[size_t(i)]); };
    page->Edit(Field::StartFeeder)->setText(Decimal(setup[0]));
    page->Edit(Field::EndFeeder)->setText(Decimal(setup[1]));
    page->Edit(Field::Volt)->setText(Decimal(pair(2)));
    page->Edit(Field::Amps)->setText(Decimal(pair(4)));
    page->Edit(Field::Temp1)->setText(Decimal(temp(6)));
    page->Edit(Field::Temp2)->setText(Decimal(temp(7)));
    setup.resize(8);

    // The MAC address and serial number as the settings read left them.
    std::vector<uint16_t> macSerial(setup.rbegin(), setup.rbegin() + 4);
    if (!is7240) {
      Image(device).Set(20145, macSerial[0]);
      Image(device).Set(20146, macSerial[1]);
      Image(device).Set(20184, macSerial[2]);
      Image(device).Set(20185, macSerial[3]);
      SetReplyFlag(device, 18, 3);
      page->OnTimer(9451);
    }

    bool refused = false;
    if (c.field != Field::ErrorRate) {
      page->Edit(c.field)->setText(QString::fromLatin1(c.text));
      refused = c.word < 0;
      std::vector<uint16_t>& target = c.word >= 1396 ? macSerial : setup;
      const int first = c.word >= 1396 ? c.word - 1396 : c.word;
      for (size_t i = 0; i < c.values.size(); ++i) target[size_t(first) + i] = c.values[i];
    }
    const bool macField = c.field == Field::Mac || c.field == Field::Serial;

    page->WriteButton()->click();
    RegisterWrites expected;
    if (!(refused && !macField)) kdw::test::AppendRun(expected, is7240 ? 14500 : 1400, setup, 0, 8);
    EXPECT_TRUE(SameWrites(SentRegisters(TakeRequests(device)), expected)) << "WRITE";
    if (!is7240) {
      page->SettingButton()->click();
      expected.clear();
      if (!(refused && macField)) kdw::test::AppendRun(expected, 1396, macSerial, 0, 4);
      EXPECT_TRUE(SameWrites(SentRegisters(TakeRequests(device)), expected)) << "Setting";
    }
    EXPECT_EQ(messages.texts.size(), refused ? 1 : 0) << messages.texts.join(", ").toStdString();
    messages.texts.clear();
    Close(sheet);
  }
}

// The screen shows what the next SET sends: an energy counter's cell text and
// a demand number's, entered again, give the words they were drawn from, for
// the edges (0, all ones, the sign bit) and seeded values. The demand page's
// one corrected word (the reset request) is corrected in the image itself, so
// SET sends what the cell shows.
TEST(FactoryShownText, CountersAndDemandNumbersShowWhatTheyHold) {
  std::vector<uint32_t> counters = {0, 1, 9, 10, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0xFFFF, 0x10000};
  std::vector<uint16_t> words = {0, 1, 0xFFFF, 0x8000, 0x7FFF};
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    counters.push_back(uint32_t(rng()));
    words.push_back(uint16_t(rng()));
  }
  for (uint32_t v : counters) {
    const std::string shown = kdw::commissioning::CounterText(v);
    EXPECT_EQ(kdw::commissioning::CounterFromText(shown), std::optional<uint32_t>(v)) << shown;
  }
  for (uint16_t w : words) {
    const QString shown = QString::number(w);   // how the demand page draws its numbers
    EXPECT_EQ(kdw::commissioning::ParseDemandNumber(shown.toStdString()), std::optional<uint16_t>(w)) << w;
  }
}

}  // namespace
