// Every number and address cell of every meter settings page takes an entry
// whole or refuses it: "220.7" in a whole-number cell, "12-5", "5x", "abc",
// "", "1e3", "0x10" and numbers beyond the field leave the cell's text and
// what the page stores as they were; " 12 ", "+5" and the field's minimum and
// maximum change only the cell's own field. The cells are taken from the
// pages' own layouts, not picked by hand.
#include <gtest/gtest.h>

#include <random>

#include "datafiles/main_settings_block.h"
#include "tests/support/entry_table.h"
#include "tests/support/page_fixture.h"
#include "views/meter_settings/dlg_setting_demand_orva7460.h"
#include "views/meter_settings/dlg_setting_feeder_orva7460.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"
#include "views/meter_settings/dlg_setting_orva7460.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/reduced_settings_model.h"

namespace {

using namespace kdw::meter_settings;
using kdw::test::EntryField;
using kdw::test::NumberCell;
using kdw::test::Words;
using Replacement = std::optional<std::pair<int64_t, std::string>>;

class SettingsEntriesTest : public kdw::test::PageFixture {
 protected:
  void Seed(int first, int count, unsigned seed) {
    std::mt19937 rng(seed);
    RegisterImage& im = Image(0);
    for (int r = first; r < first + count; ++r) im.Set(r, uint16_t(rng() >> 9));
  }
  // The image's registers [first, first + count) appended to `w`.
  static void Append(Words& w, int first, int count) {
    for (int r = first; r < first + count; ++r) w.push_back(m_ORVA_Memory[0].Get(r));
  }
};

// The entry kind of a main-page field, or none for cells that are not numbers
// or addresses (options, texts, the MAC).
std::optional<EntryField> EntryOf(FieldKind kind) {
  using kdw::test::Scaled;
  using kdw::test::Whole;
  switch (kind) {
    case FieldKind::U16:
    case FieldKind::FeederCount:
    case FieldKind::Noload: return Whole(0, 65535);
    case FieldKind::S16: return Whole(-32768, 32767);
    case FieldKind::Tenths16: return Scaled(1, 0, 65535);
    case FieldKind::Tenths32: return Scaled(1, 0, 0xFFFFFFFFLL);
    case FieldKind::Hundredths16: return Scaled(2, 0, 65535);
    case FieldKind::U32: return Whole(0, 0xFFFFFFFFLL);
    case FieldKind::Hex32: return kdw::test::Hex32();
    case FieldKind::Dotted: return kdw::test::AddressField();
    default: return std::nullopt;
  }
}

// A main-page field read from a host-form block laid at `at` in the words.
int64_t MainValue(FieldKind kind, const Words& w, size_t at) {
  const uint32_t lowFirst = uint32_t(w[at]) | uint32_t(w[at + 1 < w.size() ? at + 1 : at]) << 16;
  switch (kind) {
    case FieldKind::S16: return int16_t(w[at]);
    case FieldKind::Tenths32:
    case FieldKind::U32:
    case FieldKind::Hex32: return lowFirst;
    case FieldKind::Dotted: return int64_t(uint32_t(w[at]) << 16 | w[at + 1]);
    default: return w[at];
  }
}

// The number cells of a main grid whose fields are `fields`; the block lies at
// index 0 of the page's words.
std::vector<NumberCell> MainCells(CGridCtrl* grid, const std::vector<MainField>& fields, int feederLimit) {
  std::vector<NumberCell> cells;
  for (const MainField& f : fields) {
    const std::optional<EntryField> entry = EntryOf(f.kind);
    if (!entry) continue;
    NumberCell c;
    c.what = "main field at word " + std::to_string(f.word);
    c.grid = grid, c.row = f.row, c.col = f.col, c.field = *entry;
    for (int k = 0; k < FieldWordCount(f); ++k) c.words.insert(f.word + k);
    c.value = [kind = f.kind, word = f.word](const Words& w) { return MainValue(kind, w, size_t(word)); };
    if (f.kind == FieldKind::FeederCount && feederLimit > 0)
      c.replace = [feederLimit](int64_t v) -> Replacement {
        if (v <= feederLimit) return std::nullopt;
        return std::pair<int64_t, std::string>{feederLimit, std::to_string(feederLimit)};
      };
    if (f.kind == FieldKind::Noload)
      c.replace = [](int64_t v) -> Replacement {
        if (v <= 1000) return std::nullopt;
        return std::pair<int64_t, std::string>{1000, "1000"};
      };
    cells.push_back(std::move(c));
  }
  return cells;
}

Replacement StartingAMinimum(int64_t v) {
  if (v >= 5) return std::nullopt;
  return std::pair<int64_t, std::string>{5, "0.05"};
}
Replacement OcLevelMinimum(int64_t v) {
  if (v >= 100) return std::nullopt;
  return std::pair<int64_t, std::string>{8000, "80.00"};
}

// A number column of a feeder grid: the host-form words it owns (relative to
// its record) and its kind.
struct FeederNumberColumn {
  int col;
  int word;
  int words;
  EntryField field;
  bool isSigned = false;
  Replacement (*replace)(int64_t) = nullptr;
};

// Feeder record `k` (host form from register form by `toHost`) laid at `at`.
template <class Record>
NumberCell FeederCell(CGridCtrl* grid, int row, const FeederNumberColumn& c, size_t at,
                      Record (*toHost)(Record)) {
  NumberCell cell;
  cell.what = "feeder column " + std::to_string(c.col);
  cell.grid = grid, cell.row = row, cell.col = c.col, cell.field = c.field;
  for (int k = 0; k < c.words; ++k) cell.words.insert(int(at) + c.word + k);
  cell.value = [c, at, toHost](const Words& w) -> int64_t {
    Record r{};
    std::copy_n(w.begin() + std::ptrdiff_t(at), r.size(), r.begin());
    const Record host = toHost(r);
    if (c.words == 2) {
      const uint32_t v = uint32_t(host[size_t(c.word)]) | uint32_t(host[size_t(c.word + 1)]) << 16;
      return c.isSigned ? int64_t(int32_t(v)) : int64_t(v);
    }
    return host[size_t(c.word)];
  };
  if (c.replace) cell.replace = c.replace;
  return cell;
}

const std::vector<FeederNumberColumn>& FeederColumns7460() {
  using kdw::test::Scaled;
  using kdw::test::Whole;
  static const std::vector<FeederNumberColumn> columns = {
      {kColFirst, kWordPrimary, 1, Whole(0, 65535)},
      {kColTurn, kWordTurns, 1, Whole(0, 65535)},
      {kColStartingA, kWordStartingA, 1, Scaled(2, 0, 65535), false, &StartingAMinimum},
      {kColOcLevel, kWordOcLevel, 2, Scaled(2, 0, 0xFFFFFFFFLL), false, &OcLevelMinimum},
      {kColTargetDemand, kWordTargetDemand, 2, Whole(INT32_MIN, INT32_MAX), true},
      {kColDoId, kWordDoId, 1, Whole(0, 65535)},
      {kColDoPoint, kWordDoPoint, 1, Whole(0, 65535)},
  };
  return columns;
}

TEST_F(SettingsEntriesTest, Sheets7460And7472TakeEveryNumberEntryWholeOrRefuseIt) {
  struct Model {
    MeterModel model;
    int type, view;
  };
  for (const Model m : {Model{MeterModel::M7460, 2, 31}, Model{MeterModel::M7472, 4, 41}}) {
    SCOPED_TRACE(m.type);
    SetDevice(0, m.type);
    Seed(20120, 1200, unsigned(m.type));
    auto* sheet = Open<CSettingsSheet7460Base>(m.view, 0);
    ASSERT_NE(sheet, nullptr);
    // The page stores main-grid entries into the cache and feeder entries
    // into the image: both are checked for every entry.
    auto store = [&] {
      Words w(Frame().MainSettingsCache[0], Frame().MainSettingsCache[0] + kMainSettingsWords);
      Append(w, 20120, 1200);
      return w;
    };
    const auto cells = MainCells(sheet->MainPage()->MainGrid(), Layout(m.model).fields,
                                 Layout(m.model).feederCountLimit);
    EXPECT_GE(cells.size(), m.model == MeterModel::M7460 ? 20u : 30u);
    for (const NumberCell& c : cells) kdw::test::DriveEntries(c, store);

    CGridCtrl* feeders = sheet->FeederPage()->Grid();
    for (int row = 1; row <= FeederRows(m.model); ++row) {
      const size_t at = size_t(kMainSettingsWords + FeederSettingsRegister(row - 1) - 20120);
      for (const FeederNumberColumn& col : FeederColumns7460())
        kdw::test::DriveEntries(FeederCell(feeders, row, col, at, &UnpackFeederSettingsRecord), store);
    }
    Close(sheet);
  }
}

TEST_F(SettingsEntriesTest, Sheet7240TakesEveryNumberEntryWholeOrRefusesIt) {
  using kdw::test::Scaled;
  using kdw::test::Whole;
  SetDevice(0, 3);
  Seed(10000, 4080, 7);
  Image(0).Set(10001, 99);
  auto* sheet = Open<CDlgSettingORVA7240_Sheet>(27, 0);
  ASSERT_NE(sheet, nullptr);
  auto store = [&] {
    Words w(Frame().MainSettingsCache7240[0], Frame().MainSettingsCache7240[0] + kMeter7240MainWords);
    Append(w, 10000, 4080);
    return w;
  };
  const auto cells = MainCells(sheet->MainPage()->MainGrid(), Layout(MeterModel::M7240).fields,
                               Layout(MeterModel::M7240).feederCountLimit);
  EXPECT_GE(cells.size(), 30u);
  for (const NumberCell& c : cells) kdw::test::DriveEntries(c, store);

  CGridCtrl* g = sheet->FeederPage()->Grid();
  const size_t image = kMeter7240MainWords;   // register 10000 in the words
  const std::vector<FeederNumberColumn> input = {
      {kCol7240OcLevel, kInput7240OcLevel, 2, Scaled(2, 0, 0xFFFFFFFFLL), false, &OcLevelMinimum},
      {kCol7240DoId, kInput7240DoId, 1, Whole(0, 65535)},
      {kCol7240DoPoint, kInput7240DoPoint, 1, Whole(0, 65535)},
  };
  for (const FeederNumberColumn& col : input)
    kdw::test::DriveEntries(FeederCell(g, kInputRow7240, col, image + kMeter7240InputBase - 10000,
                                       &DecodeMeter7240InputSettings),
                            store);
  std::vector<FeederNumberColumn> columns = {
      {kCol7240First, kFeeder7240Primary, 1, Whole(0, 65535)},
      {kCol7240Turn, kFeeder7240Turns, 1, Whole(0, 65535)},
      {kCol7240StartingA, kFeeder7240StartingA, 1, Scaled(2, 0, 65535), false, &StartingAMinimum},
      {kCol7240OcLevel, kFeeder7240OcLevel, 2, Scaled(2, 0, 0xFFFFFFFFLL), false, &OcLevelMinimum},
      {kCol7240DoId, kFeeder7240DoId, 1, Whole(0, 65535)},
      {kCol7240DoPoint, kFeeder7240DoPoint, 1, Whole(0, 65535)},
      {kCol7240LedX, kFeeder7240LedX, 1, Whole(0, 65535)},
      {kCol7240LedY, kFeeder7240LedY, 1, Whole(0, 65535)},
  };
  for (int i = 0; i < 3; ++i) columns.push_back({kCol7240Ch1 + i, kFeeder7240Ch1 + i, 1, Whole(0, 65535)});
  for (int k = 0; k < kFeeders7240; ++k)
    for (const FeederNumberColumn& col : columns)
      kdw::test::DriveEntries(FeederCell(g, k + 2, col, image + size_t(FeederSettingsRegister7240(k) - 10000),
                                         &DecodeMeter7240FeederSettings),
                              store);
  Close(sheet);
}

// The partner cloud page and the older views of the 7460 (page kinds 19, 20
// and 21).
TEST_F(SettingsEntriesTest, ReducedPagesTakeEveryNumberEntryWholeOrRefuseIt) {
  using kdw::test::Whole;
  auto reducedCells = [](CGridCtrl* grid, const std::vector<ReducedField>& fields) {
    std::vector<MainField> plain;
    for (const ReducedField& f : fields)
      if (!f.list && !f.readOnly) plain.push_back({f.row, f.col, f.word, f.kind});
    // The reduced pages store as the Write reads: no Feeder Count limit.
    return MainCells(grid, plain, 0);
  };
  SetDevice(0, 2);
  Seed(20120, 1200, 3);
  Seed(kdw::commissioning::kDemandAddress, kdw::commissioning::kDemandAreaWords, 4);
  auto store = [&] {
    Words w(Frame().MainSettingsCache[0], Frame().MainSettingsCache[0] + kMainSettingsWords);
    Append(w, 20120, 1200);
    Append(w, kdw::commissioning::kDemandAddress, kdw::commissioning::kDemandAreaWords);
    return w;
  };
  {
    CDlgSettingORVA7460_Sheet_Dovanet page(0);
    const auto cells = reducedCells(page.SettingsGrid(), CloudFields());
    EXPECT_GE(cells.size(), 8u);
    for (const NumberCell& c : cells) kdw::test::DriveEntries(c, store);
  }
  {
    auto* view = Open<CDlgSettingORVA7460>(19, 0);
    ASSERT_NE(view, nullptr);
    const auto cells = reducedCells(view->SettingsGrid(), OlderMainFields());
    EXPECT_GE(cells.size(), 15u);
    for (const NumberCell& c : cells) kdw::test::DriveEntries(c, store);
    Close(view);
  }
  {
    auto* view = Open<CDlgSettingFeederORVA7460>(20, 0);
    ASSERT_NE(view, nullptr);
    std::vector<FeederNumberColumn> columns = FeederColumns7460();
    for (int i = 0; i < 3; ++i) columns.push_back({kColCt1 + i, kWordCt1 + i, 1, Whole(0, 65535)});
    for (int row = 1; row <= 54; ++row) {
      const size_t at = size_t(kMainSettingsWords + FeederSettingsRegister(row - 1) - 20120);
      for (const FeederNumberColumn& col : columns)
        kdw::test::DriveEntries(FeederCell(view->Grid(), row, col, at, &UnpackFeederSettingsRecord), store);
    }
    Close(view);
  }
  {
    auto* view = Open<CDlgSettingDEMAND_ORVA7460>(21, 0);
    ASSERT_NE(view, nullptr);
    const size_t demand = size_t(kMainSettingsWords + 1200);
    auto wordCell = [&](CGridCtrl* g, int row, int col, int word) {
      NumberCell c;
      c.what = "demand word " + std::to_string(word);
      c.grid = g, c.row = row, c.col = col, c.field = Whole(0, 65535);
      c.words = {int(demand) + word};
      c.value = [at = demand + size_t(word)](const Words& w) { return int64_t(w[at]); };
      return c;
    };
    for (int col = 0; col < 4; ++col)
      kdw::test::DriveEntries(wordCell(view->DemandGrid(), 1, col, kdw::commissioning::DemandSettingsWord(col)), store);
    for (int k = 0; k < kdw::commissioning::kDemandFeeders; ++k)
      kdw::test::DriveEntries(wordCell(view->FeederGrid(), k + 1, 2, kdw::commissioning::DemandTargetWord(k)), store);
    Close(view);
  }
}

}  // namespace
