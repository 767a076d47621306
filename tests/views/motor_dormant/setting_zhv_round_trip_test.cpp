// The ZHV settings view's own pages: MOTOR WRITE, ALARM WRITE and the phase
// order WRITE with no edit send every register as the page was filled from
// it (hundredths the shown text rounds nothing of, bearing numbers whose bytes
// are not UTF-8 or go on after a zero byte, codes in no row's set); one edit
// changes only its own registers; entries that do not fit are refused.
//
// Words the pages fix: MOTOR WRITE sends registers 382-399 as 0, ALARM WRITE
// registers 427-459 as 0.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "comm/comm_state.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/entry_table.h"
#include "tests/support/page_fixture.h"
#include "views/motor_dormant/dlg_setting_zhv.h"
#include "views/motor_dormant/setting_zhv_model.h"

namespace {

using Registers = std::vector<std::pair<int, uint16_t>>;

uint16_t Host(uint16_t wire) {
  const auto* b = reinterpret_cast<const uint8_t*>(&wire);
  return uint16_t((b[0] << 8) | b[1]);
}

uint16_t Word(std::mt19937& rng) {
  static constexpr uint16_t kSpecial[] = {0, 0xFFFF, 0x8000, 29, 115, 150};
  const uint32_t r = rng();
  return (r & 3) == 0 ? kSpecial[(r >> 2) % 6] : uint16_t(r >> 16);
}

void SetBytes(RegisterImage& image, int first, const std::string& bytes) {
  for (int k = 0; k < 8; ++k) {
    const auto at = [&](size_t i) { return i < bytes.size() ? uint8_t(bytes[i]) : uint8_t(0); };
    image.Set(first + k, uint16_t(at(size_t(2 * k)) | at(size_t(2 * k + 1)) << 8));
  }
}

class SettingZhvRoundTrip : public kdw::test::PageFixture {
 protected:
  void TearDown() override {
    ResetCommState();
    PageFixture::TearDown();
  }

  // Opens the view on the image as it stands (the motor page fills once).
  CDlgSettingZHV* OpenView() {
    auto* view = Open<CDlgSettingZHV>(4, 0);
    EXPECT_NE(view, nullptr);
    return view;
  }

  // The three writes must send the image's registers, `changed` apart, with
  // the words the pages fix as 0.
  void ExpectWrites(CDlgSettingZHV* view, const Registers& changed, const std::string& what) {
    std::vector<uint16_t> expected(460);
    for (int reg = 146; reg <= 151; ++reg) expected[size_t(reg)] = Image(0).Get(reg);
    for (int reg = 350; reg <= 381; ++reg) expected[size_t(reg)] = Image(0).Get(reg);
    for (int reg = 400; reg <= 426; ++reg) expected[size_t(reg)] = Image(0).Get(reg);
    for (auto [reg, value] : changed) expected[size_t(reg)] = value;
    view->MotorPage()->OnMotorWrite();
    view->MotorPage()->OnAlarmWrite();
    view->PhaseOrderPage()->OnPhaseOrderWrite();
    const auto sent = TakeRequests(0);
    ASSERT_EQ(sent.size(), 3u) << what;
    const std::pair<int, int> blocks[] = {{350, 50}, {400, 60}, {146, 6}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(sent[i].address, blocks[i].first) << what;
      ASSERT_EQ(sent[i].count, blocks[i].second) << what;
      for (int k = 0; k < blocks[i].second; ++k)
        EXPECT_EQ(Host(sent[i].data[k]), expected[size_t(blocks[i].first + k)])
            << what << " register " << blocks[i].first + k;
    }
  }
};

// The three blocks as a read of a relay holding 0 there leaves them.
void ReadZeros(RegisterImage& image) {
  for (auto [first, count] : {std::pair{146, 6}, {350, 32}, {400, 27}})
    for (int reg = first; reg < first + count; ++reg) image.Set(reg, 0);
}

void FillRandom(RegisterImage& image, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int reg = 146; reg <= 151; ++reg) image.Set(reg, uint16_t(rng() % 8));
  for (int reg = 350; reg <= 426; ++reg) image.Set(reg, Word(rng));
  for (int reg = 427; reg <= 459; ++reg) image.Set(reg, 0);   // always sent as 0
}

TEST_F(SettingZhvRoundTrip, WritesWithoutEditSendWhatWasRead) {
  struct Case {
    const char* name;
    std::function<void(RegisterImage&)> fill;
  };
  std::vector<Case> cases = {
      {"hundredths the old truncation lost", [](RegisterImage& im) {
         im.Set(363, 29);     // BPFI "0.29"
         im.Set(364, 115);    // "1.15"
         im.Set(350, 57);     // Motor Kw "0.57"
         im.Set(400, 29);
         im.Set(426, 150);    // MinCurrent "1.50"
       }},
      {"bearing numbers that are not UTF-8", [](RegisterImage& im) {
         SetBytes(im, 355, "\xB0\xA1\xB3\xAA");
         SetBytes(im, 367, std::string("Caf\xE9", 4) + std::string(1, '\0') + "tail");
       }},
      {"a bearing number of 16 bytes", [](RegisterImage& im) { SetBytes(im, 355, "0123456789ABCDEF"); }},
      {"phase codes in no set", [](RegisterImage& im) {
         for (int reg = 146; reg <= 151; ++reg) im.Set(reg, uint16_t(reg % 2 ? 7 : 0));
       }},
  };
  for (uint32_t seed = 1; seed <= 16; ++seed)
    cases.push_back({"seed", [seed](RegisterImage& im) { FillRandom(im, seed); }});
  SetDevice(0, 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    Image(0).Clear();
    ReadZeros(Image(0));
    cases[i].fill(Image(0));
    CDlgSettingZHV* view = OpenView();
    ASSERT_NE(view, nullptr);
    ExpectWrites(view, {}, cases[i].name + std::string(" #") + std::to_string(i));
    Close(view);
  }
}

TEST_F(SettingZhvRoundTrip, OneEditChangesOnlyItsRegistersAndMisfitsAreRefused) {
  enum Grid { Motor, Alarm, Phase };
  struct Case {
    Grid grid;
    int row;
    const char* text;
    Registers registers;
  };
  const Case cases[] = {
      {Motor, 4, "0.29", {{363, 29}}},          // hundredths, exact
      {Motor, 5, "1.15", {{364, 115}}},
      {Motor, 15, "12.340", {{350, 1234}}},     // zeros past the hundredths
      {Motor, 16, "400.0", {{351, 4000}}},      // tenths
      {Motor, 18, "65535", {{353, 65535}}},     // integer
      {Motor, 3, "ABC", {{355, 0x4241}, {356, 0x0043}, {357, 0}, {358, 0}, {359, 0}, {360, 0},
                         {361, 0}, {362, 0}}},
      {Motor, 10, "\\xB0\\xA1", {{367, 0xA1B0}, {368, 0}, {369, 0}, {370, 0}, {371, 0}, {372, 0},
                                 {373, 0}, {374, 0}}},
      {Alarm, 1, "0.29", {{400, 29}}},          // a level
      {Alarm, 2, "7", {{401, 7}}},              // a count
      {Alarm, 27, "1.50", {{426, 150}}},        // MinCurrent in hundredths
      {Phase, 1, "Vs", {{146, 3}}},
      {Phase, 6, "It", {{151, 6}}},
  };
  SetDevice(0, 0);
  for (const Case& c : cases) {
    Image(0).Clear();
    FillRandom(Image(0), 5);
    for (int reg = 350; reg <= 426; ++reg) Image(0).Set(reg, 0xFFFF);   // shows nothing the edits type
    // Bytes after each name's zero: no text shows them, so a write that read
    // back a row the operator left alone would lose them.
    SetBytes(Image(0), 355, std::string("old\xFF", 4) + std::string(1, '\0') + "tail");
    SetBytes(Image(0), 367, std::string("old", 3) + std::string(1, '\0') + "\x01");
    CDlgSettingZHV* view = OpenView();
    ASSERT_NE(view, nullptr);
    CGridCtrl* grid = c.grid == Motor   ? view->MotorPage()->MotorGrid()
                      : c.grid == Alarm ? view->MotorPage()->AlarmGrid()
                                        : view->PhaseOrderPage()->Grid();
    grid->ApplyCellEdit(c.row, 1, QString::fromLatin1(c.text));
    EXPECT_EQ(Cell(grid, c.row, 1), c.text);
    ExpectWrites(view, c.registers, c.text);
    Close(view);
  }

  // Entries that do not fit: the previous text comes back, nothing changes.
  const std::pair<Grid, int> rows[] = {{Motor, 4},  {Motor, 18}, {Motor, 16}, {Motor, 3},
                                       {Alarm, 2},  {Alarm, 27}, {Motor, 15}, {Motor, 16}};
  const char* texts[] = {"655.36", "65536", "-0.1", "0123456789ABCDEF", "70000", "-1", "12.345", "400.05"};
  Image(0).Clear();
  FillRandom(Image(0), 6);
  CDlgSettingZHV* view = OpenView();
  ASSERT_NE(view, nullptr);
  for (size_t i = 0; i < std::size(texts); ++i) {
    CGridCtrl* grid = rows[i].first == Motor ? view->MotorPage()->MotorGrid() : view->MotorPage()->AlarmGrid();
    const QString before = Cell(grid, rows[i].second, 1);
    grid->ApplyCellEdit(rows[i].second, 1, QString::fromLatin1(texts[i]));
    EXPECT_EQ(Cell(grid, rows[i].second, 1), before) << texts[i];
  }
  ExpectWrites(view, {}, "after the refused entries");
}

// The screen shows what the next Write sends: every number row of the MOTOR
// and ALARM grids, its shown text entered into a field holding something
// else, stores exactly the register it was drawn from (images of random
// words rich in 0, 0xFFFF and 0x8000, and all of one edge value). The bearing
// numbers show no byte after a zero byte and keep their registers because a
// cell left at its text is no edit.
TEST(SettingZhvShownText, EveryNumberRowShowsWhatItsRegisterHolds) {
  using namespace kdw::dormant;
  std::vector<std::vector<uint16_t>> images;
  for (uint16_t edge : {0x0000, 0xFFFF, 0x8000}) images.emplace_back(60, edge);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    images.emplace_back(60);
    for (auto& w : images.back()) w = Word(rng);
  }
  int checked = 0;
  for (const std::vector<uint16_t>& image : images) {
    // The same words from 350 (motor) and from 400 (alarm), in two images.
    RegisterImage motor, alarm;
    for (int i = 0; i < 60; ++i) motor.Set(350 + i, image[size_t(i)]), alarm.Set(400 + i, image[size_t(i)]);
    const auto motorTexts = MotorValueTexts(motor);
    const auto alarmTexts = AlarmValueTexts(alarm);
    for (int row = 1; row <= kMotorRows; ++row) {
      const ZhvRowEntry e = MotorRowEntry(row);
      if (e.kind != ZhvRowEntry::Number) continue;
      kdw::test::ExpectShownTextStoresImage(
          kMotorCaptions[size_t(row - 1)], motorTexts[size_t(row - 1)], image, {e.reg - 350},
          [&](const std::string& text, kdw::test::Words& w) {
            MotorRegisters b{};
            std::copy_n(w.begin(), b.size(), b.begin());
            const bool taken = ApplyMotorText(row, text, b);
            std::copy(b.begin(), b.end(), w.begin());
            return taken;
          });
      ++checked;
    }
    for (int row = 1; row <= kAlarmRows; ++row) {
      kdw::test::ExpectShownTextStoresImage(
          kAlarmCaptions[size_t(row - 1)], alarmTexts[size_t(row - 1)], image, {AlarmRowEntry(row).reg - 400},
          [&](const std::string& text, kdw::test::Words& w) {
            AlarmRegisters b{};
            std::copy_n(w.begin(), b.size(), b.begin());
            const bool taken = ApplyAlarmText(row, text, b);
            std::copy(b.begin(), b.end(), w.begin());
            return taken;
          });
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
