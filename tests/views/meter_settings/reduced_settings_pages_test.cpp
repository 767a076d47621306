// The reduced settings pages that no tree item opens: the partner cloud page
// (made directly for a device) and the older 7460 views of page kinds 19, 20
// and 21 (made through the frame's opener).
#include <gtest/gtest.h>

#include <cstring>

#include "controls/grid/GridCtrl.h"
#include "tests/support/page_fixture.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"
#include "views/meter_settings/reduced_settings_model.h"

namespace {

using namespace kdw::meter_settings;

class ReducedSettingsPagesTest : public kdw::test::PageFixture {
 protected:
  static bool ReadOnly(const CGridCtrl* g, int r, int c) { return g->GetItemState(r, c) & kdw::GVIS_READONLY; }
  static kdw::COLORREF Back(const CGridCtrl* g, int r, int c) { return g->GetCell(r, c)->GetBackColour(); }
  static uint16_t Wire(uint16_t reg) {
    const uint8_t be[2] = {uint8_t(reg >> 8), uint8_t(reg & 0xFF)};
    uint16_t w;
    std::memcpy(&w, be, 2);
    return w;
  }
  // Types a text into a cell and ends the edit as the grid does.
  template <class Handler>
  static long Type(CGridCtrl* g, int r, int c, const char* text, Handler end) {
    g->SetItemText(r, c, QString::fromUtf8(text));
    return end(r, c);
  }
};

TEST_F(ReducedSettingsPagesTest, CloudPageShowsTheBlockEditsTheCacheAndSendsItsSevenWrites) {
  SetDevice(3, 4);
  RegisterImage& im = Image(3);
  im.Set(20123, 1);                 // 50Hz
  im.Set(20124, 2);                 // 1P3w
  im.Set(20239, 0);                 // DHCP not used
  im.Set(20138, 0xC0A8);            // 192.168.7.74
  im.Set(20139, 0x074A);
  im.Set(20145, 0x0F02);            // MAC 15.2.5.1
  im.Set(20146, 0x0501);
  im.Set32(20180, 4000000000u);     // site ID
  im.Set32(20182, 77);              // device ID
  im.Set32(20184, 0x12345678);      // serial
  im.Set32(20186, 1000);            // sampling period
  CDlgSettingORVA7460_Sheet_Dovanet page(3);
  const CGridCtrl* g = page.SettingsGrid();
  ASSERT_EQ(g->GetRowCount(), 14);
  EXPECT_EQ(Cell(g, 0, 1), "Value");
  EXPECT_EQ(Cell(g, 12, 0), "Serial Number");
  EXPECT_EQ(Cell(g, 1, 1), "50Hz");
  EXPECT_EQ(Cell(g, 2, 1), "1P3w");
  EXPECT_EQ(Cell(g, 3, 1), "Not Used");
  EXPECT_EQ(Cell(g, 4, 1), "192.168.  7. 74");
  EXPECT_EQ(Cell(g, 7, 1), " 15.  2.  5.  1");
  EXPECT_EQ(Cell(g, 10, 1), "4000000000");
  EXPECT_EQ(Cell(g, 12, 1), "12345678 EC");
  EXPECT_EQ(Cell(g, 13, 1), "1000");
  EXPECT_EQ(Cell(page.StatusGrid(), 3, 0), "Program Ver.");
  // The redraw stored the block's host form in the cache.
  EXPECT_EQ(Frame().MainSettingsCache[3][4], 2);
  EXPECT_EQ(kdw::MainU32(*reinterpret_cast<const MainSettingsBlock*>(Frame().MainSettingsCache[3]), 64), 0x12345678u);
  // Without DHCP the addresses are white and editable but for the MAC.
  EXPECT_FALSE(ReadOnly(g, 4, 1));
  EXPECT_TRUE(ReadOnly(g, 7, 1));
  EXPECT_TRUE(ReadOnly(g, 12, 1));

  auto end = [&](int r, int c) { return page.OnCloudGridEdit(r, c); };
  CGridCtrl* eg = page.SettingsGrid();
  EXPECT_EQ(Type(eg, 3, 1, "Used", end), 0);
  EXPECT_EQ(Frame().MainSettingsCache[3][119], 1);
  for (int r = 4; r <= 9; ++r) {
    EXPECT_TRUE(ReadOnly(g, r, 1)) << r;
    EXPECT_EQ(Back(g, r, 1), kdw::RGB(128, 128, 128)) << r;
  }
  EXPECT_EQ(Type(eg, 3, 1, "Not Used", end), 0);
  EXPECT_FALSE(ReadOnly(g, 9, 1));
  EXPECT_TRUE(ReadOnly(g, 7, 1));
  EXPECT_EQ(Back(g, 7, 1), kdw::RGB(255, 255, 255));
  // An address that is not four numbers 0..255 is refused; the cache keeps its words.
  EXPECT_EQ(Type(eg, 4, 1, "10.1", end), -1);
  EXPECT_EQ(Frame().MainSettingsCache[3][18], 0xC0A8);
  EXPECT_EQ(Type(eg, 4, 1, "10.1.2.3", end), 0);
  EXPECT_EQ(Frame().MainSettingsCache[3][18], 0x0A01);
  EXPECT_EQ(Frame().MainSettingsCache[3][19], 0x0203);
  EXPECT_EQ(im.Get(20138), 0xC0A8);   // the image is not touched

  page.OnCloudPageRead();
  std::vector<DeviceRequest> sent = TakeRequests(3);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].RequestKind, 115);
  EXPECT_EQ(sent[0].address, 20120);
  EXPECT_EQ(sent[0].count, 120);
  EXPECT_EQ(sent[0].ReplyMessageCode, 20);
  EXPECT_EQ(sent[0].ReplyTag, 32);

  page.OnCloudPageWrite();
  sent = TakeRequests(3);
  ASSERT_EQ(sent.size(), 7u);
  const struct {
    int address, count, code;
  } expected[] = {{20121, 1, 4}, {20123, 2, 4}, {20138, 6, 4}, {20180, 4, 4},
                  {20186, 2, 4}, {20234, 4, 4}, {20239, 1, 2}};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(sent[i].RequestKind, 117) << i;
    EXPECT_EQ(sent[i].address, expected[i].address) << i;
    EXPECT_EQ(sent[i].count, expected[i].count) << i;
    EXPECT_EQ(sent[i].ReplyMessageCode, expected[i].code) << i;
    EXPECT_EQ(sent[i].ReplyTag, 0) << i;
  }
  EXPECT_EQ(sent[0].data[0], Wire(0x7683));
  EXPECT_EQ(sent[1].data[0], Wire(1));
  EXPECT_EQ(sent[1].data[1], Wire(2));
  EXPECT_EQ(sent[2].data[0], Wire(0x0A01));
  EXPECT_EQ(sent[2].data[1], Wire(0x0203));
  EXPECT_EQ(sent[3].data[0], Wire(4000000000u >> 16));   // high word first
  EXPECT_EQ(sent[3].data[1], Wire(4000000000u & 0xFFFF));
  EXPECT_EQ(sent[4].data[1], Wire(1000));
  EXPECT_EQ(sent[6].data[0], Wire(0));

  // A read raises flag 32; the page redraws from the image and raises 18.
  SetReplyFlag(3, 32, 3);
  page.OnTimer(CDlgSettingORVA7460_Sheet_Dovanet::kReadTimerId);
  EXPECT_EQ(GetReplyFlag(3, 32), 0);
  EXPECT_EQ(GetReplyFlag(3, 18), 3);
  EXPECT_EQ(Cell(g, 4, 1), "192.168.  7. 74");

  // A cell whose text does not fit sends nothing.
  eg->SetItemText(10, 1, QStringLiteral("-1"));
  page.OnCloudPageWrite();
  EXPECT_TRUE(TakeRequests(3).empty());
  EXPECT_EQ(messages.Count("Control Fail"), 1);
}

TEST_F(ReducedSettingsPagesTest, CloudSerialCheckByte) {
  EXPECT_EQ(CloudSerialText(0), "00000000 00");
  EXPECT_EQ(CloudSerialText(0x12345678), "12345678 EC");
  EXPECT_EQ(CloudSerialText(0xFFFFFFFF), "FFFFFFFF 04");
}

}  // namespace
