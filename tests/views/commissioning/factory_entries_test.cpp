// Every number cell and field of the factory pages takes an entry whole or
// refuses it: "220.7" in a whole-number field, "12-5", "5x", "abc", "",
// "1e3", "0x10" and numbers beyond the field change nothing the page stores
// or sends; " 12 ", "+5" and the field's minimum and maximum change only the
// field's own words. The energy counters and demand cells are taken from the
// pages' grids, the bench's set-up fields from its list.
#include <QLineEdit>

#include <gtest/gtest.h>

#include "comm/frame_state.h"
#include "commissioning/demand_model.h"
#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_kwh.h"
#include "commissioning/energy_preset_model.h"
#include "tests/support/entry_table.h"
#include "tests/support/page_fixture.h"
#include "tests/views/commissioning/factory_round_trip.h"

namespace {

using kdw::test::NumberCell;
using kdw::test::Words;
using Field = CCalibrationBenchPage::Field;

class FactoryEntriesTest : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    Frame().AccessLevel = 1;
  }
};

// The energy presets store nothing on an edit: the preset SET sends what the
// cells hold, so every entry is checked against what it sends.
TEST_F(FactoryEntriesTest, EnergyPresetTakesEveryCounterEntryWholeOrRefusesIt) {
  for (const int type : {3, 2}) {
    SCOPED_TRACE(type);
    const bool is7240 = type == 3;
    SetDevice(0, type);
    const std::vector<uint16_t> counters = kdw::test::SeededWords(unsigned(type), is7240 ? 1804 : 972);
    Image(0).CopyIn(8000, counters.data(), int(counters.size()));
    auto* sheet = Open<CFactorySheet>(is7240 ? 43 : 37, 0);
    ASSERT_NE(sheet, nullptr);
    CKwhPresetPage* page = sheet->KwhPage();
    auto store = [&] {
      page->OnKwhPresetSet();
      Words w;
      for (const auto& [reg, value] : kdw::test::SentRegisters(TakeRequests(0))) w.push_back(value);
      return w;
    };
    // A counter goes out high half first at `at` of the words sent.
    auto cell = [&](int row, int col, size_t at) {
      NumberCell c;
      c.what = "counter";
      c.grid = page->Grid(), c.row = row, c.col = col;
      c.field = kdw::test::Scaled(1, 0, 0xFFFFFFFFLL);
      c.words = {int(at), int(at) + 1};
      c.value = [at](const Words& w) { return double(uint32_t(w[at]) << 16 | w[at + 1]); };
      return c;
    };
    if (is7240) {
      for (int c = 1; c <= 11; ++c)
        kdw::test::DriveEntries(cell(1, c, size_t(2 * kdw::commissioning::kInputCounterOfColumn7240[size_t(c)])), store);
      for (int k = 0; k < kdw::commissioning::kKwhFeeders7240; ++k)
        for (int i = 0; i < 9; ++i) kdw::test::DriveEntries(cell(k + 2, 3 + i, size_t(22 + 18 * k + 2 * i)), store);
    } else {
      // The unlock pair at 2000 goes first.
      for (int k = 0; k < kdw::commissioning::kKwhFeeders7460; ++k)
        for (int i = 0; i < 9; ++i) kdw::test::DriveEntries(cell(k + 1, 1 + i, size_t(2 + 18 * k + 2 * i)), store);
    }
    EXPECT_TRUE(messages.texts.isEmpty());
    Close(sheet);
  }
}

TEST_F(FactoryEntriesTest, DemandPageTakesEveryNumberEntryWholeOrRefusesIt) {
  using namespace kdw::commissioning;
  SetDevice(0, 2);
  const std::vector<uint16_t> area = kdw::test::SeededWords(9, kDemandAreaWords);
  Image(0).CopyIn(kDemandAddress, area.data(), kDemandAreaWords);
  auto* sheet = Open<CFactorySheet>(37, 0);
  ASSERT_NE(sheet, nullptr);
  auto* page = sheet->DemandPage();
  ASSERT_NE(page, nullptr);
  auto store = [&] {
    Words w;
    for (int r = kDemandAddress; r < kDemandAddress + kDemandAreaWords; ++r) w.push_back(m_ORVA_Memory[0].Get(r));
    return w;
  };
  auto cell = [&](CGridCtrl* g, int row, int col, int word) {
    NumberCell c;
    c.what = "demand word " + std::to_string(word);
    c.grid = g, c.row = row, c.col = col, c.field = kdw::test::Whole(0, 65535);
    c.words = {word};
    c.value = [word](const Words& w) { return double(w[size_t(word)]); };
    return c;
  };
  for (int col = 0; col < 4; ++col)
    kdw::test::DriveEntries(cell(page->SettingsGrid(), 1, col, DemandSettingsWord(col)), store);
  for (int k = 0; k < kDemandFeeders; ++k)
    kdw::test::DriveEntries(cell(page->FeederGrid(), k + 1, 2, DemandTargetWord(k)), store);
  Close(sheet);
}

// The bench's set-up: an entry that is not wholly a number of its field is
// refused with a message naming the field, and nothing is written.
TEST_F(FactoryEntriesTest, CalibrationSetupTakesEveryEntryWholeOrRefusesIt) {
  SetDevice(0, 2);
  auto* sheet = Open<CFactorySheet>(37, 0);
  ASSERT_NE(sheet, nullptr);
  CCalibrationBenchPage* page = sheet->CalibrationPage();
  struct SetupField {
    Field field;
    const char* label;
    kdw::test::EntryField entry;
    std::vector<int> words;   // of the 8 the set-up writes, high half first
  };
  const SetupField fields[] = {
      {Field::StartFeeder, "Start Feeder Number", kdw::test::Whole(0, 65535), {0}},
      {Field::EndFeeder, "End Feeder Number", kdw::test::Whole(0, 65535), {1}},
      {Field::Volt, "Volt", kdw::test::Whole(0, 0xFFFFFFFFLL), {2, 3}},
      {Field::Amps, "A", kdw::test::Whole(0, 0xFFFFFFFFLL), {4, 5}},
      {Field::Temp1, "Temp #1", kdw::test::Whole(-32768, 65535), {6}},
      {Field::Temp2, "Temp #2", kdw::test::Whole(-32768, 65535), {7}},
  };
  auto sent = [&]() -> std::optional<Words> {
    page->OnCalibrationWrite();
    const auto requests = TakeRequests(0);
    if (requests.empty()) return std::nullopt;
    EXPECT_EQ(requests.size(), 1u);
    Words w;
    for (const auto& [reg, value] : kdw::test::SentRegisters(requests)) w.push_back(value);
    return w;
  };
  for (const SetupField& f : fields) {
    SCOPED_TRACE(f.label);
    QLineEdit* edit = page->Edit(f.field);
    ASSERT_NE(edit, nullptr);
    for (const kdw::test::EntryCase& e : kdw::test::EntryCases(f.entry)) {
      SCOPED_TRACE(e.text);
      const std::optional<Words> was = sent();   // the other fields as they stand
      ASSERT_TRUE(was);
      const QString before = edit->text();
      edit->setText(QString::fromStdString(e.text));
      messages.texts.clear();
      const std::optional<Words> now = sent();
      if (!e.stored) {
        EXPECT_FALSE(now);
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].contains(QString::fromLatin1(f.label)));
        edit->setText(before);
        continue;
      }
      ASSERT_TRUE(now);
      const int64_t v = int64_t(*e.stored);
      const uint32_t bits = uint32_t(v);
      if (f.words.size() == 2) {
        EXPECT_EQ((*now)[size_t(f.words[0])], uint16_t(bits >> 16));
        EXPECT_EQ((*now)[size_t(f.words[1])], uint16_t(bits));
      } else {
        EXPECT_EQ((*now)[size_t(f.words[0])], uint16_t(bits));
      }
      for (size_t k = 0; k < now->size(); ++k) {
        if (std::find(f.words.begin(), f.words.end(), int(k)) == f.words.end()) {
          EXPECT_EQ((*now)[k], (*was)[k]) << "word " << k;
        }
      }
    }
  }
  // The MAC address is four numbers 0..255, the serial hexadecimal.
  QLineEdit* mac = page->Edit(Field::Mac);
  QLineEdit* serial = page->Edit(Field::Serial);
  ASSERT_TRUE(mac && serial);
  for (const char* text : {"1.2.3", "1.2.3.256", "1.2.3.4x", "1e3", ""}) {
    mac->setText(QString::fromLatin1(text));
    serial->setText(QStringLiteral("1A"));
    page->OnWriteMacSerial();
    EXPECT_TRUE(TakeRequests(0).empty()) << text;
  }
  mac->setText(QStringLiteral(" 10.1.2.3 "));
  for (const char* text : {"12-5", "5x", "123456789", "+5"}) {
    serial->setText(QString::fromLatin1(text));
    page->OnWriteMacSerial();
    EXPECT_TRUE(TakeRequests(0).empty()) << text;
  }
  serial->setText(QStringLiteral("0x1A"));
  page->OnWriteMacSerial();
  const auto requests = TakeRequests(0);
  ASSERT_EQ(requests.size(), 1u);
  const auto words = kdw::test::SentRegisters(requests);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0].second, 0x0A01);
  EXPECT_EQ(words[3].second, 0x001A);
  Close(sheet);
}

}  // namespace
