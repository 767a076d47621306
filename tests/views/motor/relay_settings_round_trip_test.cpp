// A READ and then a WRITE with no edit sends every register of the relay
// settings pages exactly as it was read, whatever the registers hold (values
// the shown formats round, codes beyond the option lists, NaN pairs, text
// bytes that are not UTF-8, bytes after a name's zero byte); one edit changes
// only its own field's registers; an entry that does not fit its field is
// refused with the previous text back. One table per page.
//
// Words the pages fix: the protection WRITE sends register 111 as 0 and does
// not send register 68; the communication WRITE does not send register 389.
#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "app/device_dialogs.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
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

using Diag = CDlgSettingSheetDiagnostic;
using Prot = CDlgSettingSheetProtection;
using Com = CDlgSettingSheetComSetting;
using Registers = std::vector<std::pair<int, uint16_t>>;

uint16_t Reg(uint16_t wire) {
  uint8_t b[2];
  std::memcpy(b, &wire, 2);
  return uint16_t(b[0] << 8 | b[1]);
}

// A register value: mostly random, often one of the values that trip a
// format (0, all ones, the sign bit, a NaN high word, 1).
uint16_t Word(std::mt19937& rng) {
  static constexpr uint16_t kSpecial[] = {0, 0xFFFF, 0x8000, 0x7FC0, 0x0001};
  const uint32_t r = rng();
  return (r & 3) == 0 ? kSpecial[(r >> 2) % 5] : uint16_t(r >> 16);
}

void Fill(RegisterImage& image, int first, int last, std::mt19937& rng) {
  for (int reg = first; reg <= last; ++reg) image.Set(reg, Word(rng));
}

void SetFloat(RegisterImage& image, int reg, float v) {
  const auto pair = FloatToRegisterPair(v);
  image.Set(reg, pair[0]);
  image.Set(reg + 1, pair[1]);
}

// Registers first..last of the image with the given ones replaced.
std::vector<uint16_t> Expected(const RegisterImage& image, int first, int last, const Registers& changed) {
  std::vector<uint16_t> out;
  for (int reg = first; reg <= last; ++reg) out.push_back(image.Get(reg));
  for (auto [reg, value] : changed)
    if (reg >= first && reg <= last) out[size_t(reg - first)] = value;
  return out;
}

std::vector<uint16_t> Sent(const DeviceRequest& q) {
  std::vector<uint16_t> out;
  for (int i = 0; i < q.count; ++i) out.push_back(Reg(q.data[i]));
  return out;
}

class RelaySettingsRoundTrip : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    SetDevice(0, 1);
    view = Open<CDlgSettingLTW>(3, 0);
    ASSERT_NE(view, nullptr);
    TakeRequests(0);
  }
  void TearDown() override {
    Diag::SetDialogRunner({});
    PageFixture::TearDown();
  }

  // What the flags of the three reads do: every page redraws from the image.
  void Reread() {
    SetReplyFlag(0, Prot::kReplyTag, 3);
    SetReplyFlag(0, Com::kReplyTag, 3);
    SetReplyFlag(0, Diag::kReplyTag, 3);
    view->ProtectionPage()->OnTimer(Prot::kTimerId);
    view->ComSettingPage()->OnTimer(Com::kTimerId);
    view->DiagnosticPage()->OnTimer(Diag::kTimerId);
  }

  // WRITE CONFIG must send 69-113 as the image holds them, `changed` apart.
  void ExpectProtectionWrite(const Registers& changed, const std::string& what) {
    view->ProtectionPage()->OnProtectionWrite();
    const auto sent = TakeRequests(0);
    ASSERT_EQ(sent.size(), 1u) << what;
    Registers fixed = changed;
    fixed.emplace_back(111, 0);
    EXPECT_EQ(Sent(sent[0]), Expected(Image(0), 69, 113, fixed)) << what;
  }

  // WRITE of the communication page: 388, 142-145, 114-131, 390-417.
  void ExpectComWrite(const Registers& changed, const std::string& what) {
    view->ComSettingPage()->OnComSettingWrite();
    const auto sent = TakeRequests(0);
    ASSERT_EQ(sent.size(), 4u) << what;
    EXPECT_EQ(Sent(sent[0]), Expected(Image(0), 388, 388, changed)) << what;
    EXPECT_EQ(Sent(sent[1]), Expected(Image(0), 142, 145, changed)) << what;
    EXPECT_EQ(Sent(sent[2]), Expected(Image(0), 114, 131, changed)) << what;
    EXPECT_EQ(Sent(sent[3]), Expected(Image(0), 390, 417, changed)) << what;
  }

  // Image contents, each read into the pages and then written with no edit.
  struct FillCase {
    const char* name;
    std::function<void(RegisterImage&)> fill;
  };
  void ExpectEachUneditedWrite(const std::vector<FillCase>& cases,
                               const std::function<void(const std::string& what)>& expectWrite) {
    for (size_t i = 0; i < cases.size(); ++i) {
      Image(0).Clear();
      cases[i].fill(Image(0));
      MarkRead(0, 0, 459);
      Reread();
      expectWrite(cases[i].name + std::string(" #") + std::to_string(i));
    }
  }

  CDlgSettingLTW* view = nullptr;
};

// Firmware 1.22 (tenths layout) or 1.21 (milliseconds).
void FillProtection(RegisterImage& image, std::mt19937& rng, bool newLayout) {
  Fill(image, 68, 113, rng);
  image.Set(59, newLayout ? 0x0116 : 0x0115);
}

TEST_F(RelaySettingsRoundTrip, ProtectionWriteWithoutEditSendsWhatWasRead) {
  // Values the shown formats cannot hold, codes beyond the lists, bits no row
  // shows, and a NaN pair.
  auto issue = [](RegisterImage& im, bool newLayout) {
    im.Set(59, newLayout ? 0x0116 : 0x0115);
    im.Set(69, 2);                      // frequency: shows "60 Hz"
    SetFloat(im, 70, 7.125f);           // CT ratio "7.12"
    im.Set(72, 7);                      // TCC: shows "Definite"
    im.Set(73, 0xF9A5);                 // bits 11-15 set
    SetFloat(im, 74, 13.75f);           // PT ratio "13.8"
    im.Set(84, 1234);                   // old-layout duration "1.2"
    im.Set(93, 9);                      // reset type
    im.Set(94, 0xFFF8);                 // alarm modes: bits 3-15 only
    im.Set(99, 31);                     // class above 30: shows "31"
    im.Set32(100, 2950);                // AutoResetTime "2.9"
    SetFloat(im, 102, 12.34f);          // OverCurrent Threshold "12.3"
    SetFloat(im, 104, 0.25f);           // UnderCurrent Threshold "0.2"
  };
  std::vector<FillCase> cases = {
      {"formats that cannot hold the values, new layout", [&](RegisterImage& im) { issue(im, true); }},
      {"formats that cannot hold the values, old layout", [&](RegisterImage& im) { issue(im, false); }},
      {"NaN pairs", [](RegisterImage& im) {
         for (int reg : {70, 74, 102, 104}) {
           im.Set(reg, 0x7FC0);
           im.Set(reg + 1, 0x1234);
         }
       }},
      {"all ones", [](RegisterImage& im) { for (int r = 68; r <= 113; ++r) im.Set(r, 0xFFFF); }},
  };
  for (uint32_t seed = 1; seed <= 24; ++seed)
    cases.push_back({"seed", [seed](RegisterImage& im) {
                       std::mt19937 rng(seed);
                       FillProtection(im, rng, seed % 2 == 0);
                     }});
  ExpectEachUneditedWrite(cases, [&](const std::string& what) { ExpectProtectionWrite({}, what); });
}

TEST_F(RelaySettingsRoundTrip, ProtectionEditChangesOnlyItsField) {
  struct Case {
    bool function;
    int row;
    const char* text;
    Registers registers;
  };
  const auto ct = FloatToRegisterPair(7.125f);
  const auto uc = FloatToRegisterPair(0.25f);
  const Case cases[] = {
      {false, 1, "50 Hz", {{69, 1}}},                        // choice
      {false, 3, "7.125", {{70, ct[0]}, {71, ct[1]}}},       // float
      {false, 10, "Disable", {{73, 0x07FE}}},                // switch: its bit only
      {false, 15, "Enable", {{94, 0xFFFC}}},                 // AlerMode #3
      {false, 6, "65535", {{92, 65535}}},                    // 16-bit integer
      {false, 9, "2.95", {{100, 0}, {101, 2950}}},           // u32 in ms
      {false, 17, "0.29", {{113, 29}}},                      // hundredths
      {true, 5, "0.25", {{104, uc[0]}, {105, uc[1]}}},
      {true, 6, "1.2", {{78, 12}, {84, 1200}}},              // duration: both layouts
      {true, 14, "70000", {{106, 1}, {107, 70000 - 65536}}}, // u32 in mA
      {true, 15, "1.001", {{90, 1001}}},                     // thousandths
      {true, 8, "1.10", {{97, 11}}},                         // tenths, exact
  };
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.text) + " seed " + std::to_string(seed);
      std::mt19937 rng(seed);
      Image(0).Clear();
      FillProtection(Image(0), rng, true);
      Image(0).Set(73, 0x07FF);   // every function on, so every row is editable
      Image(0).Set(94, 0xFFF8);
      Image(0).Set(69, 0);
      Reread();
      const std::vector<uint16_t> before = Expected(Image(0), 68, 113, {});
      CGridCtrl* grid = c.function ? view->ProtectionPage()->FunctionGrid() : view->ProtectionPage()->GeneralGrid();
      grid->ApplyCellEdit(c.row, 1, QString::fromLatin1(c.text));
      ASSERT_EQ(Cell(grid, c.row, 1), c.text) << what;
      // The edit is in the image at once, and only there.
      EXPECT_EQ(Expected(Image(0), 68, 113, {}), [&] {
        std::vector<uint16_t> e = before;
        for (auto [reg, value] : c.registers) e[size_t(reg - 68)] = value;
        return e;
      }()) << what;
      for (int reg = 68; reg <= 113; ++reg) Image(0).Set(reg, before[size_t(reg - 68)]);
      ExpectProtectionWrite(c.registers, what);
    }
  }
}

TEST_F(RelaySettingsRoundTrip, ProtectionEntriesThatDoNotFitAreRefused) {
  struct Case {
    bool function;
    int row;
    const char* text;
  };
  const Case cases[] = {
      {false, 6, "70000"},     // Time to Run: 16 bits
      {false, 6, "12-5"},      // only starts with a number
      {true, 6, "1.234"},      // a duration finer than the tenths the relay keeps
      {true, 8, "1.15"},       // Stall Threshold: tenths
      {false, 3, "7.25xyz"},   // CT ratio
      {false, 8, "-1"},        // Restart Limit: unsigned
      {false, 17, "655.36"},   // Min Opr Current: 65536 hundredths
      {false, 3, "1e39"},      // CT ratio: beyond a float
      {false, 9, "4294967.296"},
      {true, 14, "4294967296"},
      {true, 3, "6553.6"},     // a duration beyond its tenths register
  };
  std::mt19937 rng(7);
  FillProtection(Image(0), rng, true);
  Image(0).Set(73, 0x07FF);
  Reread();
  for (const Case& c : cases) {
    CGridCtrl* grid = c.function ? view->ProtectionPage()->FunctionGrid() : view->ProtectionPage()->GeneralGrid();
    const QString before = Cell(grid, c.row, 1);
    const std::vector<uint16_t> image = Expected(Image(0), 68, 113, {});
    grid->ApplyCellEdit(c.row, 1, QString::fromLatin1(c.text));
    EXPECT_EQ(Cell(grid, c.row, 1), before) << c.text;
    EXPECT_EQ(Expected(Image(0), 68, 113, {}), image) << c.text;
  }
  ExpectProtectionWrite({}, "after the refused entries");
}

// Registers of the communication page, with a domain name of `name` bytes
// (then zeros, then `tail` after the first zero).
void SetDomainName(RegisterImage& image, const std::string& bytes) {
  for (int k = 0; k < 16; ++k) {
    const auto at = [&](size_t i) { return i < bytes.size() ? uint8_t(bytes[i]) : uint8_t(0); };
    image.Set(390 + k, uint16_t(at(size_t(2 * k)) | at(size_t(2 * k + 1)) << 8));
  }
}

void FillCom(RegisterImage& image, std::mt19937& rng) {
  Fill(image, 114, 131, rng);
  Fill(image, 142, 145, rng);
  Fill(image, 388, 417, rng);
}

TEST_F(RelaySettingsRoundTrip, ComWriteWithoutEditSendsWhatWasRead) {
  std::vector<FillCase> cases = {
      {"codes beyond the lists", [](RegisterImage& im) {
         im.Set(120, 9);        // baud: shows "1200"
         im.Set(121, 5);        // role
         im.Set(145, 7);        // SNTP use
         im.Set(144, 0x8000);   // time zone -32768
         im.Set(416, 0xFFF0);
       }},
      {"a name that is not UTF-8", [](RegisterImage& im) { SetDomainName(im, "\xB0\xA1\xB3\xAA"); }},
      {"bytes after the name's zero", [](RegisterImage& im) {
         SetDomainName(im, std::string("Caf\xE9", 4) + std::string(1, '\0') + "junk\xFF");
       }},
      {"32 bytes, no zero", [](RegisterImage& im) { SetDomainName(im, std::string(32, '\xC3')); }},
  };
  for (uint32_t seed = 1; seed <= 24; ++seed)
    cases.push_back({"seed", [seed](RegisterImage& im) {
                       std::mt19937 rng(seed);
                       FillCom(im, rng);
                     }});
  ExpectEachUneditedWrite(cases, [&](const std::string& what) { ExpectComWrite({}, what); });
}

// A time zone beyond +-12 as read, an edit ended at its text again, stays as
// read and on screen; another entry beyond is clamped, on screen and in the Write.
TEST_F(RelaySettingsRoundTrip, TimeZoneReadBeyondItsRangeStaysWhenEnteredAsShown) {
  for (int16_t zone : {int16_t(100), int16_t(-32768), int16_t(13)}) {
    const std::string shownText = std::to_string(zone);
    const QString shown = QString::fromStdString(shownText);
    std::mt19937 rng(3);
    Image(0).Clear();
    FillCom(Image(0), rng);
    Image(0).Set(144, uint16_t(zone));
    Reread();
    CGridCtrl* grid = view->ComSettingPage()->ComGrid();
    ASSERT_EQ(Cell(grid, kdw::motor::kTimeZoneRow, 2), shown);
    // Another zone first, then the text as read again.
    grid->ApplyCellEdit(kdw::motor::kTimeZoneRow, 2, QStringLiteral("5"));
    grid->ApplyCellEdit(kdw::motor::kTimeZoneRow, 2, shown);
    EXPECT_EQ(Cell(grid, kdw::motor::kTimeZoneRow, 2), shown);
    ExpectComWrite({}, "zone " + shownText + " entered as shown");
    const std::string beyond = zone > 0 ? "14" : "-14";
    grid->ApplyCellEdit(kdw::motor::kTimeZoneRow, 2, QString::fromStdString(beyond));
    EXPECT_EQ(Cell(grid, kdw::motor::kTimeZoneRow, 2), zone > 0 ? "12" : "-12");
    ExpectComWrite({{144, uint16_t(zone > 0 ? 12 : -12)}}, "zone " + shownText + " then " + beyond);
  }
}

TEST_F(RelaySettingsRoundTrip, ComEditChangesOnlyItsFieldAndMisfitsAreRefused) {
  struct Case {
    bool server;
    int row;
    const char* text;
    Registers registers;
  };
  const Case cases[] = {
      {false, 1, "247", {{118, 247}}},
      {false, 2, "9600", {{120, 3}}},
      {false, 3, "Modbus Master", {{121, 1}}},
      {false, 5, "502", {{125, 502}}},
      {false, 7, "192.168.0.10", {{126, 0x0A00}, {127, 0xA8C0}}},
      {false, 10, "20", {{388, 20}}},
      {false, 11, "10.10.10.10", {{142, 0x0A0A}, {143, 0x0A0A}}},
      {false, 12, "-5", {{144, 0xFFFB}}},
      {false, 12, "13", {{144, 12}}},   // the edit clamps it
      {false, 13, "Enable", {{145, 1}}},
      {true, 1, "kdw\\xE9", {{390, 0x646B}, {391, 0xE977}, {392, 0}, {393, 0}, {394, 0}, {395, 0},
                            {396, 0}, {397, 0}, {398, 0}, {399, 0}, {400, 0}, {401, 0}, {402, 0},
                            {403, 0}, {404, 0}, {405, 0}}},
      {true, 3, "8.8.4.4", {{408, 0x0404}, {409, 0x0808}}},
      {true, 6, "65535", {{414, 65535}}},
      {true, 8, "Enable", {{416, 0xA5A8}}},   // DNS use: bit 3 only
  };
  auto prepare = [&](uint32_t seed) {
    std::mt19937 rng(seed);
    Image(0).Clear();
    FillCom(Image(0), rng);
    Image(0).Set(120, 0);
    Image(0).Set(121, 0);
    Image(0).Set(145, 0);
    Image(0).Set(416, 0xA5A0);
    SetDomainName(Image(0), std::string("old\xFF", 4) + std::string(1, '\0') + "tail");
    Reread();
  };
  for (const Case& c : cases) {
    prepare(11);
    CGridCtrl* grid = c.server ? view->ComSettingPage()->ServerGrid() : view->ComSettingPage()->ComGrid();
    grid->ApplyCellEdit(c.row, 2, QString::fromLatin1(c.text));
    ExpectComWrite(c.registers, c.text);
  }

  const std::pair<bool, int> rows[] = {{false, 7}, {false, 5}, {false, 1}, {false, 11}, {true, 2},
                                       {true, 7},  {false, 11}, {false, 5}, {false, 12}, {true, 1}};
  const char* texts[] = {"300.1.1.1", "70000", "-1", "1.2.3.256", "8.8.8.-8", "65536", "10", "5x", "12-5",
                         "a name longer than its thirty-two bytes"};
  prepare(12);
  for (size_t i = 0; i < std::size(texts); ++i) {
    CGridCtrl* grid = rows[i].first ? view->ComSettingPage()->ServerGrid() : view->ComSettingPage()->ComGrid();
    const QString before = Cell(grid, rows[i].second, 2);
    grid->ApplyCellEdit(rows[i].second, 2, QString::fromLatin1(texts[i]));
    EXPECT_EQ(Cell(grid, rows[i].second, 2), before) << texts[i];
  }
  ExpectComWrite({}, "after the refused entries");
}

// The diagnosis page writes one pair per edit and the commissioning block:
// each OK without a change sends the registers as they stand.
TEST_F(RelaySettingsRoundTrip, DiagnosisEditsWithoutChangeSendWhatWasRead) {
  QString typed;   // empty: accept the dialog as it was filled
  int runs = 0;
  // The dialogs fill their edits when they are shown, as exec() does.
  Diag::SetDialogRunner([&](QDialog& d) {
    ++runs;
    d.show();
    if (auto* edit = dynamic_cast<CDlgKDW_ConfigWrite*>(&d); edit && !typed.isEmpty())
      edit->ValueEdit()->setText(typed);
    d.accept();
    d.hide();
    return d.result();
  });
  Diag* page = view->DiagnosticPage();
  const int rows[Diag::kGrids] = {kdw::motor::kLeftRows, kdw::motor::kMiddleRows, kdw::motor::kRightRows,
                                  kdw::motor::kBasicRows};
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    Image(0).Clear();
    Fill(Image(0), 264, 417, rng);
    Image(0).Set(282, 0);                 // a connection the dialog can show
    Image(0).Set(283, uint16_t(seed % 2));
    if (seed == 1) {
      SetFloat(Image(0), 290, 1.2345f);   // "1.234" or "1.235"
      SetFloat(Image(0), 298, 2.9f);      // integer row: "2"
      SetFloat(Image(0), 270, 380.25f);   // commissioning "%.1f"
      SetFloat(Image(0), 276, 1750.6f);   // speed "%d"
    }
    Reread();
    for (int g = 0; g < Diag::kGrids; ++g) {
      for (int r = 1; r <= rows[g]; ++r) {
        const kdw::motor::DiagnosisRow& row = *page->RowOf(Diag::Grid(g), r);
        const std::vector<uint16_t> pair = Expected(Image(0), row.firstRegister, row.firstRegister + 1, {});
        page->OnDiagnosisCellDblClk(Diag::Grid(g), r, 1);
        const auto sent = TakeRequests(0);
        ASSERT_EQ(sent.size(), 1u) << g << "/" << r;
        EXPECT_EQ(Sent(sent[0]), pair) << "seed " << seed << " grid " << g << " row " << r;
        EXPECT_EQ(Expected(Image(0), row.firstRegister, row.firstRegister + 1, {}), pair);
      }
    }
    const std::vector<uint16_t> before = Expected(Image(0), 264, 417, {});
    page->OnCommissioning();
    const auto sent = TakeRequests(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(sent[0]), std::vector<uint16_t>(before.begin() + 6, before.begin() + 20)) << "seed " << seed;
    EXPECT_EQ(Expected(Image(0), 264, 417, {}), before);
  }

  // One edit: its pair only; an entry beyond a float sends nothing.
  typed = QStringLiteral("1.5");
  page->OnDiagnosisCellDblClk(Diag::Left, 4, 1);
  auto sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, 290);
  EXPECT_EQ(Sent(sent[0]), (std::vector<uint16_t>{0x3FC0, 0x0000}));
  typed = QStringLiteral("7");   // an integer row, sent as a float
  page->OnDiagnosisCellDblClk(Diag::Middle, 1, 1);
  sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Sent(sent[0]), (std::vector<uint16_t>{0x40E0, 0x0000}));
  typed = QStringLiteral("1e39");
  const QString shown = Cell(page->GridAt(Diag::Left), 5, 1);
  page->OnDiagnosisCellDblClk(Diag::Left, 5, 1);
  EXPECT_TRUE(TakeRequests(0).empty());
  EXPECT_EQ(Cell(page->GridAt(Diag::Left), 5, 1), shown);

  // Commissioning with one value changed: only its pair differs.
  Diag::SetDialogRunner([](QDialog& d) {
    d.show();
    dynamic_cast<CDlgCommision&>(d).VoltageEdit()->setText("400");
    d.accept();
    d.hide();
    return d.result();
  });
  const auto v = FloatToRegisterPair(400.0f);
  const std::vector<uint16_t> expected = Expected(Image(0), 270, 283, {{270, v[0]}, {271, v[1]}});
  page->OnCommissioning();
  sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Sent(sent[0]), expected);
  EXPECT_GT(runs, 0);
}

// The screen shows what the next Write sends: every number and address cell
// of the protection and communication pages, its shown text entered into a
// field holding something else, stores exactly the registers it was drawn
// from. Images: random words rich in 0, 0xFFFF, 0x8000 and 1, all zeros, all
// ones, all 0x8000, and the class above 30. Choice and switch rows are the
// choice-cell tests' ground; the rows whose format rounds what they hold
// (floats, the auto reset time in tenths, durations in milliseconds) keep
// their registers because a cell left at its text is no edit.
std::vector<std::vector<uint16_t>> ShownTextImages(size_t size) {
  std::vector<std::vector<uint16_t>> images = {std::vector<uint16_t>(size, 0), std::vector<uint16_t>(size, 0xFFFF),
                                               std::vector<uint16_t>(size, 0x8000)};
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> w(size);
    for (auto& x : w) x = Word(rng);
    images.push_back(w);
  }
  return images;
}

TEST(RelayShownText, EveryProtectionNumberCellShowsWhatItsRegistersHold) {
  using kdw::motor::ProtField;
  using F = ProtField;
  const std::set<ProtField> rounded = {F::CtRatio, F::PtRatio, F::OverCurrentThreshold,
                                       F::UnderCurrentThreshold, F::AutoResetTime};
  const std::set<ProtField> durations = {F::OverCurrentDuration, F::UnderCurrentDuration, F::StallDuration,
                                         F::JamDuration, F::UnbalanceDuration, F::CurrentPhaseLossDuration,
                                         F::VoltagePhaseLossDuration, F::DelayTime};
  constexpr int first = ProtectionSettingsRecord::kFirstRegister;
  std::vector<std::vector<uint16_t>> images = ShownTextImages(46);
  for (uint16_t tripClass : {31, 32, 0x8000, 0xFFFF}) {
    images.push_back(images.back());
    images.back()[99 - first] = tripClass;
  }
  int checked = 0;
  for (bool newLayout : {true, false}) {
    for (const std::vector<uint16_t>& image : images) {
      kdw::motor::ProtectionBlock block;
      std::copy(image.begin(), image.end(), block.begin());
      const auto record = DecodeProtectionSettings(block);
      for (bool functionGrid : {false, true}) {
        const auto& rows = functionGrid ? std::span<const kdw::motor::ProtectionGridRow>(kdw::motor::kFunctionGridRows)
                                        : std::span<const kdw::motor::ProtectionGridRow>(kdw::motor::kGeneralGridRows);
        for (const auto& row : rows) {
          if (kdw::motor::KindOf(row.field) != kdw::motor::CellKind::Text || rounded.count(row.field)) continue;
          std::vector<int> regs = kdw::motor::ProtectionFieldRegisters(row.field);
          if (durations.count(row.field)) {
            if (!newLayout) continue;   // milliseconds shown in tenths
            regs.resize(1);             // the tenths register the cell shows
          }
          std::set<int> words;
          for (int reg : regs) words.insert(reg - first);
          kdw::test::ExpectShownTextStoresImage(
              row.caption + std::string(newLayout ? " (tenths layout)" : " (milliseconds layout)"),
              kdw::motor::ProtectionValueText(row.field, record, newLayout), image, words,
              [&](const std::string& text, kdw::test::Words& w) {
                kdw::motor::ProtectionBlock b;
                std::copy(w.begin(), w.end(), b.begin());
                const bool taken = kdw::motor::ApplyProtectionText(row.field, text, b, newLayout);
                std::copy(b.begin(), b.end(), w.begin());
                return taken;
              });
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(RelayShownText, EveryCommunicationNumberCellShowsWhatItsRegistersHold) {
  using kdw::motor::ComRegisters;
  // Rows and the registers each shows (choice rows and the domain name,
  // which does not show bytes after its zero byte, left out).
  struct Row {
    bool server;
    int row;
    std::vector<int> regs;
  };
  const Row table[] = {
      {false, 1, {118}},      {false, 4, {122}},      {false, 5, {125}},      {false, 6, {124}},
      {false, 7, {126, 127}}, {false, 8, {128, 129}}, {false, 9, {130, 131}}, {false, 10, {388}},
      {false, 11, {142, 143}}, {false, 12, {144}},
      {true, 2, {406, 407}},  {true, 3, {408, 409}},  {true, 4, {410, 411}},  {true, 5, {412, 413}},
      {true, 6, {414}},       {true, 7, {415}},
  };
  // Words laid out as 114-131, 142-145, 388-417.
  auto index = [](int reg) { return reg <= 131 ? reg - 114 : reg <= 145 ? 18 + reg - 142 : 22 + reg - 388; };
  auto load = [](const kdw::test::Words& w) {
    ComRegisters r;
    std::copy_n(w.begin(), 18, r.com.begin());
    std::copy_n(w.begin() + 18, 4, r.sntp.begin());
    std::copy_n(w.begin() + 22, 30, r.server.begin());
    return r;
  };
  for (const std::vector<uint16_t>& image : ShownTextImages(52)) {
    const ComRegisters registers = load(image);
    const auto comTexts = kdw::motor::ComTexts(registers);
    const auto serverTexts = kdw::motor::ServerTexts(registers);
    for (const Row& row : table) {
      std::set<int> words;
      for (int reg : row.regs) words.insert(index(reg));
      const std::string shown = row.server ? serverTexts[size_t(row.row - 1)] : comTexts[size_t(row.row - 1)];
      kdw::test::ExpectShownTextStoresImage(
          row.server ? kdw::motor::kServerGridRows[size_t(row.row - 1)].name
                     : kdw::motor::kComGridRows[size_t(row.row - 1)].name,
          shown,
          image, words, [&](const std::string& text, kdw::test::Words& w) {
            ComRegisters r = load(w);
            const bool taken = row.server ? kdw::motor::ApplyServerText(row.row, text, r, nullptr)
                                          : kdw::motor::ApplyComText(row.row, text, r);
            std::copy(r.com.begin(), r.com.end(), w.begin());
            std::copy(r.sntp.begin(), r.sntp.end(), w.begin() + 18);
            std::copy(r.server.begin(), r.server.end(), w.begin() + 22);
            return taken;
          });
    }
  }
}

}  // namespace
