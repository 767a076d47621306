// Read, then Write: every settings page that writes to a meter sends back
// exactly the registers it was given, except the words the Write always sets
// (the unlock word, the words a model's Write sends as 0), and an edit changes
// only the registers of its own field. The register images are seeded at
// random and hold the awkward values on purpose: 0, 0xFFFF, 0x8000, codes
// beyond an option list, text bytes that are not UTF-8 and bytes after a
// text's end.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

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
#include "views/meter_settings/feeder_settings_7240_model.h"
#include "views/meter_settings/feeder_settings_model.h"
#include "views/meter_settings/main_settings_model.h"
#include "views/meter_settings/reduced_settings_model.h"

namespace {

using namespace kdw::meter_settings;
using Registers = std::map<int, uint16_t>;

// Text fields' bytes: legacy code pages, a byte after a text's end, a
// backslash that reads like an escape, a field without a terminating zero.
const std::vector<std::string> kTexts = {
    std::string("\xB0\xA1\xB3\xAA", 4), "Caf\xE9", std::string("AB\0XY", 5), "\\x41\\",
    std::string(20, '\xFF'), "\xEC\x84\xA0\xED\x83\x9D"};

// Values a seeded image draws from: the edges, then anything.
uint16_t Draw(std::mt19937& rng) {
  static const uint16_t edges[] = {0, 0xFFFF, 0x8000, 1, 0x7FFF};
  const uint32_t r = rng();
  return r % 4 == 0 ? edges[(r >> 8) % 5] : uint16_t(r >> 12);
}

void SetText(RegisterImage& im, int reg, int bytes, const std::string& text) {
  for (int i = 0; i < bytes; i += 2) {
    const auto at = [&](size_t k) { return k < text.size() ? uint8_t(text[k]) : uint8_t(0); };
    im.Set(reg + i / 2, uint16_t(at(size_t(i)) << 8 | at(size_t(i) + 1)));
  }
}

// The registers a sequence of write requests leaves on the meter.
Registers Sent(const std::vector<DeviceRequest>& requests) {
  Registers out;
  for (const DeviceRequest& r : requests) {
    if (r.RequestKind != kReqWriteMultiple20k && r.RequestKind != kReqWriteMultiple10k) continue;
    const int first = r.RequestKind == kReqWriteMultiple10k ? r.address - 10000 : r.address;
    for (int i = 0; i < r.count; ++i) out[first + i] = kdw::FromWireOrder(r.data[i]);
  }
  return out;
}

Registers Snapshot(const RegisterImage& im, int first, int count) {
  Registers out;
  for (int r = first; r < first + count; ++r) out[r] = im.Get(r);
  return out;
}

// What a case does before the Write.
enum class Act {
  None,     // a Read, then a Write
  Edit,     // the operator types `entry` into the cell
  Open,     // the operator opens the cell and leaves it unchanged
  Text,     // the cell holds `entry` without an edit of it (as after a paste
            // the page did not see)
};

struct Case {
  const char* what;
  Act act;
  int grid;   // 0: the main grid, 1: the feeder grid
  int row, col;
  std::string entry;
  Registers changes;   // registers (request addresses) the Write sends differently
  const char* shown = nullptr;   // the cell's text afterwards, when it matters
};

class SettingsRoundTripTest : public kdw::test::PageFixture {
 protected:
  // Checks the registers a Write sent against the image before the case
  // acted, with the Write's own words and the case's changes applied.
  // With `partial`, only the registers the Write sent are compared.
  static void Expect(const Registers& sent, Registers want, const Registers& fixed,
                     const Registers& changes, bool partial = false) {
    for (auto [r, v] : fixed) want[r] = v;
    for (auto [r, v] : changes) want[r] = v;
    for (auto [r, v] : want) {
      const auto it = sent.find(r);
      if (partial && it == sent.end()) continue;
      ASSERT_NE(it, sent.end()) << "register " << r << " not sent";
      EXPECT_EQ(it->second, v) << "register " << r;
    }
    if (partial) {
      for (auto [r, v] : changes) {
        EXPECT_TRUE(sent.count(r)) << "register " << r << " not sent";
      }
    }
  }

  static void Perform(CGridCtrl* g, const Case& c, const std::function<long(int, int, int)>& notify) {
    const QString entry = QString::fromStdString(c.entry);
    switch (c.act) {
      case Act::Edit: g->ApplyCellEdit(c.row, c.col, entry); break;
      case Act::Open: notify(c.row, c.col, kdw::GVN_BEGINLABELEDIT); break;
      case Act::Text: g->SetItemText(c.row, c.col, entry); break;
      case Act::None: break;
    }
  }
};

// --- the 7460 and 7472 settings sheets (main and feeder pages) ---------------

void Seed7460(RegisterImage& im, int type, unsigned seed) {
  std::mt19937 rng(seed);
  for (int r = 20120; r < 21320; ++r) im.Set(r, Draw(rng));
  // Switches that lock cells are on (at codes beyond their lists), so every
  // case can reach its cell.
  const std::pair<int, uint16_t> on[] = {{5, 0xFFFF}, {31, 0x8000}, {68, 7},  {82, 3},
                                         {83, 2},     {118, 9},     {119, 5}};
  for (auto [w, v] : on) im.Set(20120 + w, v);
  im.Set(20122, uint16_t(type == 2 ? 60 : 13));   // Feeder Count beyond the page's limit
  im.Set(20124, 1);                               // "3P3w", feeder 0 wired otherwise
  const uint16_t feeder0[] = {5, 0x8000, 0xFFFF, 0, 7, 8, 9};
  for (int i = 0; i < 7; ++i) im.Set(20240 + i, feeder0[i]);
  im.Set(20132, 2);                               // Channel Type code 2: shown as the first
  im.Set(20191, 1000);                            // SNTP Time in no zone
  im.Set(20174, 45);                              // Demand Time not offered
  SetText(im, 20194, 16, kTexts[seed % kTexts.size()]);
  SetText(im, 20204, 20, kTexts[(seed + 1) % kTexts.size()]);
  SetText(im, 20214, 20, kTexts[(seed + 2) % kTexts.size()]);
}

// The value cell right of a caption of a main grid.
std::pair<int, int> ValueCell(MeterModel model, const char* caption) {
  for (const CellText& t : Layout(model).captions)
    if (std::string(t.text) == caption) return {t.row, t.col + 1};
  ADD_FAILURE() << "no caption " << caption;
  return {0, 0};
}

TEST_F(SettingsRoundTripTest, Sheets7460And7472SendBackWhatTheyReadAndOnlyTheEditedFields) {
  constexpr int F0 = 20240;   // feeder 0's record
  // Main grid cases name their cell by its caption (row and column filled in
  // per model); feeder grid cases give row and column.
  struct Row {
    const char* caption;
    Case c;
  };
  const std::vector<Row> common = {
      {nullptr, {"no edit", Act::None, 0, 0, 0, "", {}}},
      {"Voltage Type", {"Voltage Type opened while it shows 3P3w", Act::Open, 0, 0, 0, "", {}}},
      {"Sag Period", {"U16", Act::Edit, 0, 0, 0, "77", {{20166, 77}}}},
      {"Sag Period", {"U16 beyond 16 bits is refused", Act::Edit, 0, 0, 0, "70000", {}}},
      {"Sag Period", {"U16 negative is refused", Act::Edit, 0, 0, 0, "-1", {}}},
      {"Frequency", {"option", Act::Edit, 0, 0, 0, "50Hz", {{20123, 1}}}},
      {"PF Sign", {"option not in the list is refused", Act::Edit, 0, 0, 0, "IEC ", {}}},
      {"Voltage Type", {"Voltage Type other than 3P3w", Act::Edit, 0, 0, 0, "1P3w", {{20124, 2}}}},
      {"Sag Level", {"Tenths32", Act::Edit, 0, 0, 0, "180.5", {{20162, 0}, {20163, 1805}}}},
      {"1st PT ratio", {"U32", Act::Edit, 0, 0, 0, "100000", {{20158, 0x0001}, {20159, 0x86A0}}}},
      {"1st PT ratio", {"U32 beyond 32 bits is refused", Act::Edit, 0, 0, 0, "4294967296", {}}},
      {"Demand Time", {"Demand Time", Act::Edit, 0, 0, 0, "30", {{20174, 30}}}},
      {"SNTP Time", {"time zone", Act::Edit, 0, 0, 0, "UTC -03:30", {{20191, 0xFF2E}}}},
      {"IP Address", {"address", Act::Edit, 0, 0, 0, "192.168.7.74", {{20138, 0xC0A8}, {20139, 0x074A}}}},
      {"IP Address", {"address piece beyond 255 is refused", Act::Edit, 0, 0, 0, "300.1.1.1", {}}},
      {nullptr, {"feeder Primary", Act::Edit, 1, 1, kColFirst, "250", {{F0 + kWordPrimary, 250}}}},
      {nullptr, {"feeder OC Level", Act::Edit, 1, 1, kColOcLevel, "12.34",
                 {{F0 + kWordOcLevel, 0}, {F0 + kWordOcLevel + 1, 1234}}}},
  };
  const std::vector<Row> only7460 = {
      {"Feeder Count", {"Feeder Count above the limit", Act::Edit, 0, 0, 0, "99", {{20122, 54}}, "54"}},
      {"Channel Type", {"Channel Type", Act::Edit, 0, 0, 0, "Vanto KDW 18", {{20132, 4}}}},
      {"MinTemp", {"Tenths16", Act::Edit, 0, 0, 0, "12.3", {{20152, 123}}}},
      {"Temp Alarm", {"Tenths32 Temp Alarm", Act::Edit, 0, 0, 0, "45.5", {{20154, 0}, {20155, 455}}}},
  };
  Registers name, ssid, password;
  for (int i = 0; i < 8; ++i) name[20194 + i] = 0;
  name[20194] = 0x4361, name[20195] = 0x66E9;
  for (int i = 0; i < 10; ++i) ssid[20204 + i] = 0, password[20214 + i] = 0x4141;
  ssid[20204] = 0x6E65, ssid[20205] = 0x74B0, ssid[20206] = 0xA100;
  const std::vector<Row> only7472 = {
      {"Feeder Count", {"Feeder Count above the limit", Act::Edit, 0, 0, 0, "99", {{20122, 12}}, "12"}},
      {"Serial Number", {"hex", Act::Edit, 0, 0, 0, "1234abcd", {{20184, 0x1234}, {20185, 0xABCD}}}},
      {"Serial Number", {"hex of nine digits is refused", Act::Edit, 0, 0, 0, "123456789", {}}},
      {"Serial Number", {"hex of 9 digits with a leading zero at the Write", Act::Text, 0, 0, 0,
                         "0000000A7", {{20184, 0}, {20185, 0xA7}}}},
      {"Noload Volt", {"Noload above 1000", Act::Edit, 0, 0, 0, "1500", {{20134, 1000}}, "1000"}},
      {"Device Name", {"text with a stand-in byte", Act::Edit, 0, 0, 0, "Caf\\xE9", name, "Caf\\xE9"}},
      {"SSID", {"text with legacy bytes", Act::Edit, 0, 0, 0, "net\\xB0\\xA1", ssid}},
      {"Password", {"text of 20 characters", Act::Edit, 0, 0, 0, std::string(20, 'A'), password}},
      {"Password", {"text of 22 characters is refused", Act::Edit, 0, 0, 0, std::string(22, 'A'), {}}},
      {"Server Port", {"cloud U16", Act::Edit, 0, 0, 0, "8080", {{20232, 8080}}}},
  };
  struct Model {
    MeterModel model;
    int type, view;
    std::vector<Row> rows;
    Registers fixed;   // the Write's own words
  };
  Model models[2] = {{MeterModel::M7460, 2, 31, common, {{20121, 0x7683}}},
                     {MeterModel::M7472, 4, 41, common, {{20121, 0x7683}}}};
  models[0].rows.insert(models[0].rows.end(), only7460.begin(), only7460.end());
  models[1].rows.insert(models[1].rows.end(), only7472.begin(), only7472.end());
  for (int w : kZeroWords7472) models[1].fixed[20120 + w] = 0;

  Frame().AccessLevel = 1;   // the MAC words go out too
  for (const Model& m : models) {
    unsigned seed = 1;
    for (const Row& row : m.rows) {
      Case c = row.c;
      if (row.caption) std::tie(c.row, c.col) = ValueCell(m.model, row.caption);
      SCOPED_TRACE(testing::Message() << "type " << m.type << ": " << c.what << " (seed " << seed << ")");
      SetDevice(0, m.type);
      Seed7460(Image(0), m.type, seed++);
      const Registers read = Snapshot(Image(0), 20120, 1200);
      auto* sheet = Open<CSettingsSheet7460Base>(m.view, 0);
      ASSERT_NE(sheet, nullptr);
      CMainSettingsPage* page = sheet->MainPage();
      CGridCtrl* g = c.grid == 0 ? page->MainGrid() : sheet->FeederPage()->Grid();
      const QString before = g->GetItemText(c.row, c.col);
      Perform(g, c, [&](int r, int col, int code) { return page->OnMainGridEdit(r, col, code); });
      if (c.shown) {
        EXPECT_EQ(g->GetItemText(c.row, c.col).toStdString(), c.shown);
      }
      if (c.act == Act::Edit && c.changes.empty()) {
        EXPECT_EQ(g->GetItemText(c.row, c.col), before);
      }
      page->OnMainSettingsWrite();
      Expect(Sent(TakeRequests(0)), read, m.fixed, c.changes);
      EXPECT_TRUE(messages.texts.isEmpty());
      Close(sheet);
    }
  }
}

// --- the 7240 settings sheet (main and feeder pages) --------------------------

void Seed7240(RegisterImage& im, unsigned seed) {
  std::mt19937 rng(seed);
  for (int r = 10000; r < 14080; ++r) im.Set(r, Draw(rng));
  im.Set(10001, 12);           // feeder count
  im.Set(10071, 45);           // Demand Time not offered
  im.Set(10120 + 12, 12);      // feeder 0: Turn beyond the list
  im.Set(10120 + 10, 1);       // feeder 0: alarm use on
}

TEST_F(SettingsRoundTripTest, Sheet7240SendsBackWhatItReadAndOnlyTheEditedFields) {
  constexpr int F0 = 10120;    // feeder 0's block, row 2 of the feeder grid
  struct Row {
    const char* caption;
    Case c;
  };
  const std::vector<Row> rows = {
      {nullptr, {"no edit", Act::None, 0, 0, 0, "", {}}},
      {"Frequency", {"option cell opened", Act::Open, 0, 0, 0, "", {}}},
      {"orva Type", {"option", Act::Edit, 0, 0, 0, "36Ch", {{10000, 2}}}},
      {"Feeder Count", {"U16", Act::Edit, 0, 0, 0, "13", {{10001, 13}}}},
      {"Modbus ID", {"U16 beyond 16 bits is refused", Act::Edit, 0, 0, 0, "70000", {}}},
      {"Alarm Level", {"Tenths16", Act::Edit, 0, 0, 0, "45.5", {{10036, 455}}}},
      {"1st PT ratio", {"U32", Act::Edit, 0, 0, 0, "100000", {{10040, 0x0001}, {10041, 0x86A0}}}},
      {"Sag   Level", {"Tenths32", Act::Edit, 0, 0, 0, "180.0", {{10046, 0}, {10047, 1800}}}},
      {"Starting Current", {"Hundredths16", Act::Edit, 0, 0, 0, "1.15", {{10053, 115}}}},
      {"Demand Time", {"Demand Time", Act::Edit, 0, 0, 0, "60", {{10071, 60}}}},
      {"IP Address", {"address", Act::Edit, 0, 0, 0, "10.1.2.3", {{10012, 0x0A01}, {10013, 0x0203}}}},
      {"Gateway", {"address of three pieces is refused", Act::Edit, 0, 0, 0, "10.1.2", {}}},
      {nullptr, {"feeder Turn as a number", Act::Edit, 1, 2, kCol7240Turn, "11", {{F0 + 12, 11}}, "11"}},
      {nullptr, {"feeder Turn beyond 16 bits is refused", Act::Edit, 1, 2, kCol7240Turn, "70000", {}}},
      {nullptr, {"feeder OC Level", Act::Edit, 1, 2, kCol7240OcLevel, "12.34", {{F0 + 6, 0}, {F0 + 7, 1234}}}},
      {nullptr, {"input OC Level", Act::Edit, 1, 1, kCol7240OcLevel, "2.5", {{10090, 0}, {10091, 250}}}},
  };
  Registers fixed;   // the words no cell carries go out as 0
  for (int w = 0; w < kMeter7240MainWords; ++w)
    if (!kdw::IsCarriedMainWord7240(w)) fixed[10000 + w] = 0;

  Frame().AccessLevel = 1;
  unsigned seed = 1;
  for (const Row& row : rows) {
    Case c = row.c;
    if (row.caption) std::tie(c.row, c.col) = ValueCell(MeterModel::M7240, row.caption);
    SCOPED_TRACE(testing::Message() << c.what << " (seed " << seed << ")");
    SetDevice(0, 3);
    Seed7240(Image(0), seed++);
    const Registers read = Snapshot(Image(0), 10000, 4080);
    auto* sheet = Open<CDlgSettingORVA7240_Sheet>(27, 0);
    ASSERT_NE(sheet, nullptr);
    auto* page = sheet->MainPage();
    CGridCtrl* g = c.grid == 0 ? page->MainGrid() : sheet->FeederPage()->Grid();
    const QString before = g->GetItemText(c.row, c.col);
    Perform(g, c, [&](int r, int col, int code) { return page->OnMainGridEdit7240(r, col, code); });
    if (c.shown) {
      EXPECT_EQ(g->GetItemText(c.row, c.col).toStdString(), c.shown);
    }
    if (c.act == Act::Edit && c.changes.empty()) {
      EXPECT_EQ(g->GetItemText(c.row, c.col), before);
    }
    page->OnMainSettingsSet7240();
    Expect(Sent(TakeRequests(0)), read, fixed, c.changes);
    EXPECT_TRUE(messages.texts.isEmpty());
    Close(sheet);
  }
}

// --- the partner cloud page ------------------------------------------------------

TEST_F(SettingsRoundTripTest, CloudPageSendsBackWhatItReadAndOnlyTheEditedFields) {
  const std::vector<Case> cases = {
      {"no edit", Act::None, 0, 0, 0, "", {}},
      {"option", Act::Edit, 0, 2, 1, "3P3w", {{20124, 1}}},
      {"DHCP option", Act::Edit, 0, 3, 1, "Used", {{20239, 1}}},
      {"address", Act::Edit, 0, 4, 1, "10.0.0.9", {{20138, 0x0A00}, {20139, 0x0009}}},
      {"address piece beyond 255 is refused", Act::Edit, 0, 5, 1, "1.2.3.256", {}},
      {"U32", Act::Edit, 0, 10, 1, "4000000000", {{20180, 0xEE6B}, {20181, 0x2800}}},
      {"U32 negative is refused", Act::Edit, 0, 13, 1, "-5", {}},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << " (seed " << seed << ")");
    SetDevice(0, 2);
    Seed7460(Image(0), 2, seed++);
    Image(0).Set(20124, 4);   // "DIM": beyond the page's three voltage types
    Image(0).Set(20239, 0);   // DHCP off: the address rows are open
    const Registers read = Snapshot(Image(0), 20120, 120);
    CDlgSettingORVA7460_Sheet_Dovanet page(0);
    CGridCtrl* g = page.SettingsGrid();
    const QString before = g->GetItemText(c.row, c.col);
    Perform(g, c, [&](int r, int col, int) { return page.OnCloudGridEdit(r, col); });
    if (c.act == Act::Edit && c.changes.empty()) {
      EXPECT_EQ(g->GetItemText(c.row, c.col), before);
    }
    page.OnCloudPageWrite();
    const Registers sent = Sent(TakeRequests(0));
    EXPECT_EQ(sent.size(), 20u);
    Expect(sent, read, {{20121, 0x7683}}, c.changes, true);
    EXPECT_TRUE(messages.texts.isEmpty());
  }
}

// --- the older single-page views of the 7460 (page kinds 19, 20, 21) -------------
// They send nothing themselves: kind 19 keeps its edits in the cache, kinds 20
// and 21 in the image that the sheets' and the factory page's Writes send. So
// a view that was only opened changes neither, and an edit only its field.

TEST_F(SettingsRoundTripTest, OlderViewsChangeOnlyWhatIsEdited) {
  constexpr int kDemand = 21500;
  struct Row {
    int kind;
    Case c;
  };
  const std::vector<Row> rows = {
      {19, {"no edit", Act::None, 0, 0, 0, "", {}}},
      {19, {"Voltage Type opened", Act::Open, 0, 3, 1, "", {}}},
      {19, {"U16", Act::Edit, 0, 1, 1, "77", {{2, 77}}}},   // cache words
      {19, {"U16 beyond 16 bits is refused", Act::Edit, 0, 1, 1, "65536", {}}},
      {20, {"no edit", Act::None, 0, 0, 0, "", {}}},
      {20, {"feeder Primary", Act::Edit, 0, 1, kColFirst, "250", {{20240 + kWordPrimary, 250}}}},
      {21, {"no edit", Act::None, 0, 0, 0, "", {}}},
      {21, {"demand number", Act::Edit, 0, 1, 1, "1000", {{kDemand + 1, 1000}}}},
      {21, {"reset request", Act::Edit, 0, 1, 4, "Y", {{kDemand + 4, 0x7683}}}},
      {21, {"demand number beyond 16 bits is refused", Act::Edit, 0, 1, 2, "70000", {}}},
  };
  unsigned seed = 1;
  for (const Row& row : rows) {
    const Case& c = row.c;
    SCOPED_TRACE(testing::Message() << "kind " << row.kind << ": " << c.what << " (seed " << seed << ")");
    SetDevice(0, 2);
    std::mt19937 rng(seed);
    Seed7460(Image(0), 2, seed++);
    for (int r = kDemand; r < kDemand + 334; ++r) Image(0).Set(r, Draw(rng));
    Image(0).Set(20124, 0xFFFF);   // a Voltage Type in no list
    const Registers read = Snapshot(Image(0), 20120, 1714);
    CDevicePage* view = nullptr;
    CGridCtrl* g = nullptr;
    std::function<long(int, int, int)> notify = [](int, int, int) { return 0L; };
    if (row.kind == 19) {
      auto* v = Open<CDlgSettingORVA7460>(19, 0);
      view = v, g = v->SettingsGrid();
      notify = [v](int r, int col, int code) { return v->OnViewSettingsEdit7460(r, col, code); };
    } else if (row.kind == 20) {
      auto* v = Open<CDlgSettingFeederORVA7460>(20, 0);
      view = v, g = v->Grid();
    } else {
      auto* v = Open<CDlgSettingDEMAND_ORVA7460>(21, 0);
      view = v, g = v->DemandGrid();
    }
    ASSERT_NE(view, nullptr);
    Perform(g, c, notify);
    if (row.kind == 19) {
      MainSettingsBlock registers{};
      Image(0).CopyOut(kMainSettingsBase, registers.data(), kMainSettingsWords);
      const MainSettingsBlock host = kdw::UnpackMainBlock(registers);
      Registers cache, want;
      for (int w = 0; w < kMainSettingsWords; ++w) cache[w] = Frame().MainSettingsCache[0][w], want[w] = host[size_t(w)];
      Expect(cache, want, {}, c.changes);
      Expect(Snapshot(Image(0), 20120, 1714), read, {}, {});
    } else {
      Expect(Snapshot(Image(0), 20120, 1714), read, {}, c.changes);
    }
    EXPECT_TRUE(TakeRequests(0).empty());
    Close(view);
  }
}

}  // namespace

namespace {

// The 7240 feeder page's Wire rule locks channel cells but keeps their words,
// which the Write sends: a locked cell shows its word, never a "0" that the
// Write would not send. Every wiring option on every feeder row.
TEST_F(SettingsRoundTripTest, Sheet7240WireEditShowsWhatTheWriteSends) {
  SetDevice(0, 3);
  RegisterImage& im = Image(0);
  Seed7240(im, 77);
  auto* sheet = Open<CDlgSettingORVA7240_Sheet>(27, 0);
  ASSERT_NE(sheet, nullptr);
  CGridCtrl* g = sheet->FeederPage()->Grid();
  const auto& wirings = FeederOptions(FeederList::Wiring7240);
  for (int k = 0; k < kFeeders7240; ++k) {
    const int row = k + 2, block = FeederSettingsRegister7240(k);
    for (size_t option = 0; option < wirings.size(); ++option) {
      SCOPED_TRACE(testing::Message() << "feeder " << k + 1 << ", " << wirings[option]);
      const uint16_t channels[3] = {uint16_t(0xFFFF - k), uint16_t(300 + option), uint16_t(k * 7)};
      const QString text = QString::fromStdString(wirings[option]);
      if (g->GetItemText(row, kCol7240Wire) == text)   // an edit, not the text it holds
        g->ApplyCellEdit(row, kCol7240Wire, QString::fromStdString(wirings[(option + 1) % wirings.size()]));
      for (int i = 0; i < 3; ++i) im.Set(block + 2 + i, channels[i]);
      g->ApplyCellEdit(row, kCol7240Wire, text);
      EXPECT_EQ(im.Get(block), option);
      const auto locks = ChannelLocks7240(int(option));
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(im.Get(block + 2 + i), channels[i]);
        EXPECT_EQ(g->GetItemText(row, kCol7240Ch1 + i).toStdString(), std::to_string(channels[i])) << "#" << i + 1;
        EXPECT_EQ(bool(g->GetItemState(row, kCol7240Ch1 + i) & kdw::GVIS_READONLY),
                  locks[size_t(i)] == CellLock::Lock);
      }
    }
    if (k % 33 != 0) continue;   // the Write of every row is the same road: three of them
    sheet->MainPage()->OnMainSettingsSet7240();
    const Registers sent = Sent(TakeRequests(0));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(std::to_string(sent.at(block + 2 + i)), g->GetItemText(row, kCol7240Ch1 + i).toStdString());
  }
  Close(sheet);
}

}  // namespace

namespace {

// A cell that holds a text the page never took (a paste the page did not
// see) is read by the Write with the same parsers: a Serial Number of nine
// hexadecimal digits or an Alarm Level that only starts with a number sends
// nothing rather than a cut or saturated value.
TEST_F(SettingsRoundTripTest, WriteRefusesACellTextThatIsNoEntry) {
  struct Case {
    MeterModel model;
    int type, view;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {{MeterModel::M7472, 4, 41, "Serial Number", "123456789"},
                        {MeterModel::M7460, 2, 31, "Sag Period", "12-5"},
                        {MeterModel::M7460, 2, 31, "Sag Level", "180.57"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetDevice(0, c.type);
    Seed7460(Image(0), c.type, 3);
    auto* sheet = Open<CSettingsSheet7460Base>(c.view, 0);
    ASSERT_NE(sheet, nullptr);
    const auto [row, col] = ValueCell(c.model, c.caption);
    sheet->MainPage()->MainGrid()->SetItemText(row, col, QString::fromLatin1(c.text));
    messages.texts.clear();
    sheet->MainPage()->OnMainSettingsWrite();
    EXPECT_TRUE(TakeRequests(0).empty());
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Control Fail")});
    Close(sheet);
  }
}

// The screen shows what the next Write sends: every number, address and
// choice cell of the main pages (7460, 7472, 7240) and of the feeder rows
// (7460, 7472, the 7240's input and feeder rows), its shown text re-typed,
// changes none of its field's words, and entered into a field holding
// something else stores exactly the words it was drawn from. The images are
// random words rich in the edges, and all of one edge value. Where a value
// lies beyond what an entry may set (a no-load above 1000, a feeder count
// above the model's limit, Starting A below 0.05, OC Level below 1.00) only
// the re-typed text is checked. Text fields show no byte after their zero
// byte and stay as read because a cell left at its text is no edit; choice
// cells showing a code no option names are the choice-cell tests' ground.
std::vector<std::vector<uint16_t>> ShownTextImages(size_t size) {
  std::vector<std::vector<uint16_t>> images;
  for (uint16_t edge : {0x0000, 0xFFFF, 0x8000, 0x7FFF}) images.emplace_back(size, edge);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    images.emplace_back(size);
    for (auto& w : images.back()) w = Draw(rng);
  }
  return images;
}

template <typename Record>
std::function<bool(const std::string&, kdw::test::Words&)> EnterInto(
    std::function<bool(const std::string&, Record&)> store) {
  return [store](const std::string& text, kdw::test::Words& w) {
    Record r{};
    std::copy_n(w.begin(), r.size(), r.begin());
    const bool taken = store(text, r);
    std::copy(r.begin(), r.end(), w.begin());
    return taken;
  };
}

std::set<int> WordsFrom(int first, int count) {
  std::set<int> s;
  for (int k = 0; k < count; ++k) s.insert(first + k);
  return s;
}

TEST(SettingsShownText, EveryMainPageCellShowsWhatItsWordsHold) {
  using FK = FieldKind;
  int checked = 0;
  for (MeterModel model : {MeterModel::M7460, MeterModel::M7472, MeterModel::M7240}) {
    const size_t size = model == MeterModel::M7240 ? size_t(kMeter7240MainWords) : size_t(kMainSettingsWords);
    for (const std::vector<uint16_t>& image : ShownTextImages(size)) {
      for (const MainField& f : Layout(model).fields) {
        if (f.kind == FK::Text || f.kind == FK::MacHex) continue;
        const bool choice = f.kind == FK::Combo || f.kind == FK::ChannelType || f.kind == FK::DemandTime ||
                            f.kind == FK::TimeZone;
        if (choice && ChoiceFieldPosition(f, image) < 0) continue;
        const uint16_t w = image[size_t(f.word)];
        const bool exact = !(f.kind == FK::Noload && w > 1000) &&
                           !(f.kind == FK::FeederCount && w > Layout(model).feederCountLimit);
        kdw::test::ExpectShownTextStoresImage(
            "row " + std::to_string(f.row) + " column " + std::to_string(f.col), FieldText(f, image), image,
            WordsFrom(f.word, FieldWordCount(f)),
            [&](const std::string& text, kdw::test::Words& words) {
              return StoreEntry(model, f, text, std::span<uint16_t>(words)).accepted;
            },
            exact);
        ++checked;
      }
    }
  }
  // The partner cloud page: its number, address and list cells.
  for (const std::vector<uint16_t>& image : ShownTextImages(kMainSettingsWords)) {
    MainSettingsBlock block;
    std::copy(image.begin(), image.end(), block.begin());
    for (const ReducedField& f : CloudFields()) {
      if (f.readOnly || f.kind == FK::Text || (f.list && image[size_t(f.word)] >= f.list->size())) continue;
      kdw::test::ExpectShownTextStoresImage(
          "cloud row " + std::to_string(f.row), ReducedText(f, block), image,
          WordsFrom(f.word, f.list ? 1 : FieldWordCount(MainField{f.row, f.col, f.word, f.kind})),
          EnterInto<MainSettingsBlock>([&](const std::string& text, MainSettingsBlock& b) {
            return StoreReducedEntry(f, text, b).accepted;
          }));
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(SettingsShownText, EveryFeederCellShowsWhatItsWordsHold) {
  struct Column {
    int col;
    int word, words;
  };
  const Column columns[] = {{kColFirst, kWordPrimary, 1},       {kColTurn, kWordTurns, 1},
                            {kColStartingA, kWordStartingA, 1}, {kColOcLevel, kWordOcLevel, 2},
                            {kColTargetDemand, kWordTargetDemand, 2}, {kColDoId, kWordDoId, 1},
                            {kColDoPoint, kWordDoPoint, 1}};
  const RegisterImage empty;
  for (MeterModel model : {MeterModel::M7460, MeterModel::M7472}) {
    for (const std::vector<uint16_t>& image : ShownTextImages(kFeederSettingsWords)) {
      FeederSettingsRecord host;
      std::copy(image.begin(), image.end(), host.begin());
      for (int feeder : {0, 5}) {
        const FeederRowView view = ViewFeederRow(model, feeder, host, 0);
        for (const Column& c : columns) {
          if (view.lock[size_t(c.col)] == CellLock::Lock) continue;   // the Rogowski primary
          const std::string shown = c.col == kColTurn ? view.choice[kColTurn] : view.text[size_t(c.col)];
          const uint32_t v = c.words == 2 ? HostU32(host, c.word) : host[size_t(c.word)];
          const bool exact = !(c.col == kColStartingA && v < 5) && !(c.col == kColOcLevel && v < 100);
          kdw::test::ExpectShownTextStoresImage(
              "feeder column " + std::to_string(c.col), shown, image, WordsFrom(c.word, c.words),
              EnterInto<FeederSettingsRecord>([&](const std::string& text, FeederSettingsRecord& r) {
                return StoreFeederEntry(model, feeder, c.col, text, r, empty, 0).accepted;
              }),
              exact);
        }
      }
    }
  }
}

TEST(SettingsShownText, Every7240FeederCellShowsWhatItsWordsHold) {
  struct Column {
    int col;
    int word, words;
  };
  const Column feederColumns[] = {
      {kCol7240First, kFeeder7240Primary, 1},   {kCol7240Turn, kFeeder7240Turns, 1},
      {kCol7240Ch1, kFeeder7240Ch1, 1},         {kCol7240Ch1 + 1, kFeeder7240Ch1 + 1, 1},
      {kCol7240Ch1 + 2, kFeeder7240Ch1 + 2, 1}, {kCol7240StartingA, kFeeder7240StartingA, 1},
      {kCol7240OcLevel, kFeeder7240OcLevel, 2}, {kCol7240DoId, kFeeder7240DoId, 1},
      {kCol7240DoPoint, kFeeder7240DoPoint, 1}, {kCol7240LedX, kFeeder7240LedX, 1},
      {kCol7240LedY, kFeeder7240LedY, 1}};
  const Column inputColumns[] = {{kCol7240OcLevel, kInput7240OcLevel, 2},
                                 {kCol7240DoId, kInput7240DoId, 1},
                                 {kCol7240DoPoint, kInput7240DoPoint, 1}};
  auto value = [](const std::vector<uint16_t>& image, const Column& c) {
    return c.words == 2 ? uint32_t(image[size_t(c.word)]) | uint32_t(image[size_t(c.word + 1)]) << 16
                        : uint32_t(image[size_t(c.word)]);
  };
  auto exact = [](int col, uint32_t v) {
    return !(col == kCol7240StartingA && v < 5) && !(col == kCol7240OcLevel && v < 100);
  };
  for (const std::vector<uint16_t>& image : ShownTextImages(kMeter7240FeederWords)) {
    Meter7240FeederSettingsRecord host;
    std::copy(image.begin(), image.end(), host.begin());
    const FeederRowView7240 view = ViewFeederRow7240(0, host, 1);
    for (const Column& c : feederColumns) {
      const std::string shown = c.col == kCol7240Turn ? view.choice[kCol7240Turn] : view.text[size_t(c.col)];
      kdw::test::ExpectShownTextStoresImage(
          "7240 feeder column " + std::to_string(c.col), shown, image, WordsFrom(c.word, c.words),
          EnterInto<Meter7240FeederSettingsRecord>([&](const std::string& text, Meter7240FeederSettingsRecord& r) {
            return StoreFeederEntry7240(c.col, text, r).accepted;
          }),
          exact(c.col, value(image, c)));
    }
    std::vector<uint16_t> input(image.begin(), image.begin() + kMeter7240InputWords);
    Meter7240InputSettingsRecord inputHost;
    std::copy(input.begin(), input.end(), inputHost.begin());
    const FeederRowView7240 inputView = ViewInputRow7240(inputHost);
    for (const Column& c : inputColumns)
      kdw::test::ExpectShownTextStoresImage(
          "7240 input column " + std::to_string(c.col), inputView.text[size_t(c.col)], input,
          WordsFrom(c.word, c.words),
          EnterInto<Meter7240InputSettingsRecord>([&](const std::string& text, Meter7240InputSettingsRecord& r) {
            return StoreInputEntry7240(c.col, text, r).accepted;
          }),
          exact(c.col, value(input, c)));
  }
}

}  // namespace
