// Every number cell of the ZHV motor and alarm page takes an entry whole or
// refuses it: "220.7" in a whole-number row, "12-5", "5x", "abc", "", "1e3",
// "0x10" and numbers beyond 16 bits leave the cell's text and what MOTOR WRITE
// and ALARM WRITE send as they were; " 12 ", "+5" and the row's minimum and
// maximum change only the row's own register. The rows come from the page's
// own tables.
#include <gtest/gtest.h>

#include <random>

#include "comm/comm_state.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/entry_table.h"
#include "tests/support/page_fixture.h"
#include "views/motor_dormant/dlg_setting_zhv.h"
#include "views/motor_dormant/setting_zhv_model.h"

namespace {

using kdw::dormant::ZhvRowEntry;
using kdw::test::NumberCell;
using kdw::test::Words;

uint16_t Host(uint16_t wire) {
  const auto* b = reinterpret_cast<const uint8_t*>(&wire);
  return uint16_t((b[0] << 8) | b[1]);
}

class SettingZhvEntries : public kdw::test::PageFixture {
 protected:
  void TearDown() override {
    ResetCommState();
    PageFixture::TearDown();
  }
};

TEST_F(SettingZhvEntries, MotorAndAlarmRowsTakeEveryNumberEntryWholeOrRefuseIt) {
  SetDevice(0, 0);
  std::mt19937 rng(11);
  RegisterImage& im = Image(0);
  for (int r = 340; r < 460; ++r) im.Set(r, uint16_t(rng() >> 9));
  auto* view = Open<CDlgSettingZHV>(4, 0);
  ASSERT_NE(view, nullptr);
  auto* page = view->MotorPage();
  // The page stores nothing on an edit: the WRITEs send what the cells hold,
  // registers 350-399 and then 400-459.
  auto store = [&] {
    page->OnMotorWrite();
    page->OnAlarmWrite();
    Words w;
    for (const DeviceRequest& q : TakeRequests(0))
      for (int i = 0; i < q.count; ++i) w.push_back(Host(q.data[i]));
    return w;
  };
  int driven = 0;
  for (bool alarm : {false, true}) {
    const int rows = alarm ? kdw::dormant::kAlarmRows : kdw::dormant::kMotorRows;
    for (int row = 1; row <= rows; ++row) {
      const ZhvRowEntry e = alarm ? kdw::dormant::AlarmRowEntry(row) : kdw::dormant::MotorRowEntry(row);
      if (e.kind != ZhvRowEntry::Number) continue;
      NumberCell c;
      c.what = alarm ? kdw::dormant::kAlarmCaptions[size_t(row - 1)] : kdw::dormant::kMotorCaptions[size_t(row - 1)];
      c.grid = alarm ? page->AlarmGrid() : page->MotorGrid();
      c.row = row, c.col = 1, c.field = kdw::test::Scaled(e.decimals, 0, 65535);
      c.words = {e.reg - 350};
      c.value = [at = size_t(e.reg - 350)](const Words& w) { return double(w[at]); };
      kdw::test::DriveEntries(c, store);
      ++driven;
    }
  }
  EXPECT_EQ(driven, 16 + 27);

  // A bearing number longer than its 15 bytes is refused too.
  CGridCtrl* g = page->MotorGrid();
  const QString before = g->GetItemText(3, 1);
  g->ApplyCellEdit(3, 1, QString(16, QLatin1Char('B')));
  EXPECT_EQ(g->GetItemText(3, 1), before);
  Close(view);
}

}  // namespace
