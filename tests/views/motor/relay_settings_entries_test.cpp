// Every number and address cell of the relay settings pages takes an entry
// whole or refuses it: "220.7" in a whole-number cell, "12-5", "5x", "abc",
// "", "1e3", "0x10" and numbers beyond the field leave the cell's text and
// what the page stores (the protection page: the image; the communication
// page: what its WRITE sends) as they were; " 12 ", "+5" and the field's
// minimum and maximum change only the cell's own field. The cells come from
// the pages' own row tables.
#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "app/device_dialogs.h"
#include "datafiles/decode_relay.h"
#include "datafiles/decode_words.h"
#include "tests/support/entry_table.h"
#include "tests/support/page_fixture.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/motor/dlg_setting_sheet_protection.h"
#include "views/motor/relay_settings_model.h"

namespace {

using namespace kdw::motor;
using kdw::test::EntryField;
using kdw::test::NumberCell;
using kdw::test::Words;
using Diag = CDlgSettingSheetDiagnostic;
using Prot = CDlgSettingSheetProtection;
using Com = CDlgSettingSheetComSetting;
using P = ProtectionSettingsRecord;

uint16_t Reg(uint16_t wire) {
  uint8_t b[2];
  std::memcpy(b, &wire, 2);
  return uint16_t(b[0] << 8 | b[1]);
}

class RelaySettingsEntries : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    SetDevice(0, 1);
    std::mt19937 rng(5);
    RegisterImage& im = Image(0);
    for (int r = 0; r < 700; ++r) im.Set(r, uint16_t(rng() >> 7));
    im.Set(59, 0x0116);   // firmware 1.22: durations in tenths of a second
    im.Set(99, 17);       // a class within the relay's range
    view = Open<CDlgSettingLTW>(3, 0);
    ASSERT_NE(view, nullptr);
    TakeRequests(0);
  }
  void TearDown() override {
    Diag::SetDialogRunner({});
    PageFixture::TearDown();
  }
  CDlgSettingLTW* view = nullptr;
};

// The kind of a protection text row and how its value reads from the record
// (durations: the tenths register of the layout in use).
struct ProtectionEntry {
  EntryField field;
  std::function<double(const P&)> value;
};
std::optional<ProtectionEntry> EntryOf(ProtField f) {
  using kdw::test::Scaled;
  using kdw::test::Whole;
  using F = ProtField;
  auto u16 = [](uint16_t P::*m) { return [m](const P& r) { return double(r.*m); }; };
  auto fl = [](float P::*m) { return [m](const P& r) { return double(r.*m); }; };
  switch (f) {
    case F::CtRatio: return ProtectionEntry{kdw::test::RealField(), fl(&P::ctRatio)};
    case F::PtRatio: return ProtectionEntry{kdw::test::RealField(), fl(&P::ptRatio)};
    case F::OverCurrentThreshold: return ProtectionEntry{kdw::test::RealField(), fl(&P::overCurrentThreshold)};
    case F::UnderCurrentThreshold: return ProtectionEntry{kdw::test::RealField(), fl(&P::underCurrentThreshold)};
    case F::Class: return ProtectionEntry{Whole(0, 65535), u16(&P::tripClass)};
    case F::TimeToRun: return ProtectionEntry{Whole(0, 65535), u16(&P::timeToRun)};
    case F::RestartLimit: return ProtectionEntry{Whole(0, 65535), u16(&P::restartLimit)};
    case F::MinOprVoltage: return ProtectionEntry{Whole(0, 65535), u16(&P::minimumOperatingVoltage)};
    case F::GroundFaultAlarmThreshold: return ProtectionEntry{Whole(0, 65535), u16(&P::groundFaultAlarmThreshold)};
    case F::UnbalanceThreshold: return ProtectionEntry{Whole(0, 65535), u16(&P::unbalanceThreshold)};
    case F::MinOprCurrent: return ProtectionEntry{Scaled(2, 0, 65535), u16(&P::minimumOperatingCurrent)};
    case F::StallThreshold: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::stallThreshold)};
    case F::JamThreshold: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::jamThreshold)};
    case F::GroundFaultDuration: return ProtectionEntry{Scaled(3, 0, 65535), u16(&P::groundFaultDurationMs)};
    case F::GroundFaultDelayTime: return ProtectionEntry{Scaled(3, 0, 65535), u16(&P::groundFaultDelayTimeMs)};
    case F::AutoResetTime:
      return ProtectionEntry{Scaled(3, 0, 0xFFFFFFFFLL), [](const P& r) { return double(r.autoResetTime); }};
    case F::GroundFaultThreshold:
      return ProtectionEntry{Whole(0, 0xFFFFFFFFLL), [](const P& r) { return double(r.groundFaultThreshold); }};
    case F::OverCurrentDuration: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::overCurrentDuration)};
    case F::UnderCurrentDuration: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::underCurrentDuration)};
    case F::StallDuration: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::stallDuration)};
    case F::JamDuration: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::jamDuration)};
    case F::UnbalanceDuration: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::unbalanceDuration)};
    case F::CurrentPhaseLossDuration: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::currentPhaseLossDuration)};
    case F::VoltagePhaseLossDuration: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::voltagePhaseLossDuration)};
    case F::DelayTime: return ProtectionEntry{Scaled(1, 0, 65535), u16(&P::delayTime)};
    default: return std::nullopt;
  }
}

TEST_F(RelaySettingsEntries, ProtectionPageTakesEveryNumberEntryWholeOrRefusesIt) {
  constexpr int first = P::kFirstRegister;
  auto store = [&] {
    Words w;
    for (int r = first; r < first + P::kRegisters; ++r) w.push_back(m_ORVA_Memory[0].Get(r));
    return w;
  };
  int driven = 0;
  for (bool functionGrid : {false, true}) {
    const int rows = functionGrid ? kFunctionRows : kGeneralRows;
    for (int row = 1; row <= rows; ++row) {
      const ProtectionGridRow& info = functionGrid ? kFunctionGridRows[size_t(row - 1)] : kGeneralGridRows[size_t(row - 1)];
      if (KindOf(info.field) != CellKind::Text) continue;
      const std::optional<ProtectionEntry> entry = EntryOf(info.field);
      ASSERT_TRUE(entry) << info.caption << " is a number cell the test does not know";
      NumberCell c;
      c.what = info.caption;
      c.grid = functionGrid ? view->ProtectionPage()->FunctionGrid() : view->ProtectionPage()->GeneralGrid();
      c.row = row, c.col = 1, c.field = entry->field;
      for (int reg : ProtectionFieldRegisters(info.field)) c.words.insert(reg - first);
      c.value = [value = entry->value](const Words& w) {
        ProtectionBlock block;
        std::copy(w.begin(), w.end(), block.begin());
        return value(DecodeProtectionSettings(block));
      };
      kdw::test::DriveEntries(c, store);
      ++driven;
    }
  }
  EXPECT_EQ(driven, 25);
}

// The communication page stores nothing on an edit: its WRITE sends what the
// cells hold, so that is what every entry is checked against.
TEST_F(RelaySettingsEntries, ComSetupTakesEveryNumberEntryWholeOrRefusesIt) {
  // The WRITE's registers in the order sent: 388, 142-145, 114-131, 390-417.
  auto index = [](int reg) {
    if (reg == 388) return 0;
    if (reg >= 142 && reg <= 145) return 1 + reg - 142;
    if (reg >= 114 && reg <= 131) return 5 + reg - 114;
    return 23 + reg - 390;
  };
  Com* page = view->ComSettingPage();
  auto store = [&] {
    page->OnComSettingWrite();
    Words w;
    for (const DeviceRequest& q : TakeRequests(0))
      for (int i = 0; i < q.count; ++i) w.push_back(Reg(q.data[i]));
    return w;
  };
  auto word = [&](CGridCtrl* g, int row, int reg, EntryField field) {
    NumberCell c;
    c.what = "register " + std::to_string(reg);
    c.grid = g, c.row = row, c.col = 2, c.field = field;
    c.words = {index(reg)};
    c.value = [at = size_t(index(reg))](const Words& w) { return double(w[at]); };
    return c;
  };
  auto address = [&](CGridCtrl* g, int row, int reg) {
    NumberCell c;
    c.what = "address at register " + std::to_string(reg);
    c.grid = g, c.row = row, c.col = 2, c.field = kdw::test::AddressField();
    c.words = {index(reg), index(reg + 1)};
    // "a.b.c.d": register n = d * 256 + c, n + 1 = b * 256 + a.
    c.value = [n = size_t(index(reg))](const Words& w) {
      const uint16_t first = w[n], second = w[n + 1];
      return double(uint32_t(second & 0xFF) << 24 | uint32_t(second >> 8) << 16 | uint32_t(first & 0xFF) << 8 |
                    uint32_t(first >> 8));
    };
    return c;
  };
  const EntryField u16 = kdw::test::Whole(0, 65535);
  CGridCtrl* com = page->ComGrid();
  CGridCtrl* server = page->ServerGrid();
  const std::vector<NumberCell> cells = {
      word(com, 1, 118, u16),     word(com, 4, 122, u16),      word(com, 5, 125, u16),
      word(com, 6, 124, u16),     address(com, 7, 126),        address(com, 8, 128),
      address(com, 9, 130),       word(com, 10, 388, u16),     address(com, 11, 142),
      address(server, 2, 406),    address(server, 3, 408),     address(server, 4, 410),
      address(server, 5, 412),    word(server, 6, 414, u16),   word(server, 7, 415, u16),
  };
  // Every row that is neither a choice nor the domain name is here.
  int plain = 0;
  for (int r = 1; r <= kComRows; ++r) plain += !ComRowOptions(r) && r != kTimeZoneRow;
  for (int r = 2; r <= kServerRows; ++r) plain += !ServerRowOptions(r);
  EXPECT_EQ(size_t(plain), cells.size());
  for (const NumberCell& c : cells) kdw::test::DriveEntries(c, store);

  // The time zone takes whole numbers only, and one beyond +-12 as +-12.
  struct Zone {
    const char* text;
    std::optional<int16_t> stored;
    const char* shown;
  };
  const Zone zones[] = {{"220.7", {}, nullptr}, {"12-5", {}, nullptr}, {"5x", {}, nullptr},
                        {"abc", {}, nullptr},   {"", {}, nullptr},     {"1e3", {}, nullptr},
                        {"0x10", {}, nullptr},  {" -7 ", -7, " -7 "},  {"+5", 5, "+5"},
                        {"13", 12, "12"},       {"-99999", -12, "-12"}};
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.text);
    const QString before = com->GetItemText(kTimeZoneRow, 2);
    const Words was = store();
    com->ApplyCellEdit(kTimeZoneRow, 2, QString::fromLatin1(z.text));
    const Words now = store();
    if (!z.stored) {
      EXPECT_EQ(com->GetItemText(kTimeZoneRow, 2), before);
      EXPECT_TRUE(now == was);
      continue;
    }
    EXPECT_EQ(com->GetItemText(kTimeZoneRow, 2).toStdString(), z.shown);
    EXPECT_EQ(int16_t(now[size_t(index(144))]), *z.stored);
  }

  // A domain name beyond its 32 bytes is refused like any entry that does not fit.
  const QString name = server->GetItemText(1, 2);
  server->ApplyCellEdit(1, 2, QString(33, QLatin1Char('n')));
  EXPECT_EQ(server->GetItemText(1, 2), name);
  server->ApplyCellEdit(1, 2, QString(32, QLatin1Char('n')));
  EXPECT_EQ(server->GetItemText(1, 2), QString(32, QLatin1Char('n')));
}

// The diagnosis page writes one value per dialog: an entry that is not wholly
// a number of its row's kind sends nothing and leaves the cell as it was.
TEST_F(RelaySettingsEntries, DiagnosisTakesEveryEntryWholeOrRefusesIt) {
  QString typed;
  Diag::SetDialogRunner([&](QDialog& d) {
    d.show();
    if (auto* edit = dynamic_cast<CDlgKDW_ConfigWrite*>(&d)) edit->ValueEdit()->setText(typed);
    d.accept();
    d.hide();
    return d.result();
  });
  Diag* page = view->DiagnosticPage();
  const int rows[Diag::kGrids] = {kLeftRows, kMiddleRows, kRightRows, kBasicRows};
  for (int g = 0; g < Diag::kGrids; ++g) {
    for (int r = 1; r <= rows[g]; ++r) {
      const DiagnosisRow& row = *page->RowOf(Diag::Grid(g), r);
      SCOPED_TRACE(testing::Message() << row.caption);
      const EntryField field =
          row.integer ? kdw::test::Whole(INT32_MIN, INT32_MAX) : kdw::test::RealField();
      for (const kdw::test::EntryCase& e : kdw::test::EntryCases(field)) {
        SCOPED_TRACE(e.text);
        CGridCtrl* grid = page->GridAt(Diag::Grid(g));
        const QString before = grid->GetItemText(r, 1);
        const RegisterImage& im = m_ORVA_Memory[0];
        const uint16_t hi = im.Get(row.firstRegister), lo = im.Get(row.firstRegister + 1);
        typed = QString::fromStdString(e.text);
        page->OnDiagnosisCellDblClk(Diag::Grid(g), r, 1);
        const auto sent = TakeRequests(0);
        if (!e.stored) {
          EXPECT_TRUE(sent.empty());
          EXPECT_EQ(grid->GetItemText(r, 1), before);
          EXPECT_EQ(im.Get(row.firstRegister), hi);
          EXPECT_EQ(im.Get(row.firstRegister + 1), lo);
          continue;
        }
        if (typed == before) continue;
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].address, row.firstRegister);
        const float want = float(*e.stored);
        EXPECT_EQ(RegisterPairToFloat(Reg(sent[0].data[0]), Reg(sent[0].data[1])), want);
      }
    }
  }
}

}  // namespace
