// The reduced settings pages that no tree item opens: the partner cloud page
// (made directly for a device) and the older 7460 views of page kinds 19, 20
// and 21 (made through the frame's opener).
#include <gtest/gtest.h>

#include <cstring>

#include "controls/grid/GridCtrl.h"
#include "tests/support/page_fixture.h"
#include "commissioning/lock_grid_cell.h"
#include "views/meter_settings/dlg_setting_demand_orva7460.h"
#include "views/meter_settings/dlg_setting_feeder_orva7460.h"
#include "views/meter_settings/dlg_setting_orva7460.h"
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
  for (int r = 20120; r < 20240; ++r) im.Set(r, 0);   // the block as a Read leaves it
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

TEST_F(ReducedSettingsPagesTest, OlderMainViewShowsEditsTheCacheAndGetsSixtyWords) {
  SetDevice(1, 2);
  RegisterImage& im = Image(1);
  im.Set(1, 253);                   // 25.3 degrees
  im.Set(3, 0x010A);                // version 1.10
  im.Set(20122, 54);
  im.Set(20123, 1);                 // 50Hz
  im.Set(20124, 3);                 // 1PDC
  im.Set(20125, 2);
  im.Set(20174, 2);                 // 60Min
  im.Set32(20154, 455);             // Temp Alarm
  im.Set32(20156, 24);              // Deadband
  im.Set32(20158, 22900);           // 1st PT ratio
  im.Set(20138, 0xC0A8);
  im.Set(20139, 0x074A);
  im.Set(20145, 0x0F02);
  im.Set(20146, 0x0501);
  im.Set32(20184, 0x12345678);      // serial, not shown
  auto* view = Open<CDlgSettingORVA7460>(19, 1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ViewType(), 19);
  EXPECT_TRUE(frame->IsDeviceViewOpen(1, 19));
  CGridCtrl* g = view->SettingsGrid();
  ASSERT_EQ(g->GetRowCount(), 14);
  ASSERT_EQ(g->GetColumnCount(), 6);
  EXPECT_EQ(Cell(g, 0, 4), "COMMUNICATION");
  EXPECT_EQ(Cell(g, 9, 2), "Overcurrent Delay Time");
  EXPECT_EQ(Cell(g, 1, 1), "54");
  EXPECT_EQ(Cell(g, 2, 1), "50Hz");
  EXPECT_EQ(Cell(g, 3, 1), "1PDC");
  EXPECT_EQ(Cell(g, 4, 1), "event(sag,swell,event) alarm");
  EXPECT_EQ(Cell(g, 10, 3), "60Min");
  EXPECT_EQ(Cell(g, 1, 3), "45.5");
  EXPECT_EQ(Cell(g, 2, 3), "2.4");
  EXPECT_EQ(Cell(g, 3, 3), "22900");
  EXPECT_EQ(Cell(g, 6, 5), "192.168.  7. 74");
  EXPECT_EQ(Cell(g, 9, 5), " 15.  2.  5.  1");
  EXPECT_TRUE(ReadOnly(g, 10, 5));
  EXPECT_EQ(Back(g, 6, 5), kdw::RGB(255, 50, 50));
  EXPECT_EQ(Cell(view->StatusGrid(), 0, 1), QString::fromUtf8("25.3 ℃"));
  EXPECT_EQ(Cell(view->StatusGrid(), 3, 1), "1.10");
  // The cache holds the whole block in host form, the cloud fields included.
  const auto& cache = *reinterpret_cast<const MainSettingsBlock*>(Frame().MainSettingsCache[1]);
  EXPECT_EQ(kdw::MainU32(cache, 34), 455u);
  EXPECT_EQ(kdw::MainU32(cache, 64), 0x12345678u);

  auto end = [&](int r, int c) { return view->OnViewSettingsEdit7460(r, c, kdw::GVN_ENDLABELEDIT); };
  EXPECT_EQ(Type(g, 1, 3, "12.34", end), -1);   // finer than tenths
  EXPECT_EQ(kdw::MainU32(cache, 34), 455u);
  EXPECT_EQ(Type(g, 1, 3, "12.3", end), 0);
  EXPECT_EQ(kdw::MainU32(cache, 34), 123u);
  EXPECT_EQ(Type(g, 10, 3, "30Min", end), 0);
  EXPECT_EQ(cache[54], 1);          // the list position, not the minutes
  EXPECT_EQ(Type(g, 2, 1, "50 Hz", end), -1);
  EXPECT_EQ(cache[3], 1);
  EXPECT_EQ(Type(g, 1, 1, "-5", end), -1);
  EXPECT_EQ(cache[2], 54);
  EXPECT_EQ(Type(g, 9, 5, "10.1.2.3", end), 0);
  EXPECT_EQ(cache[25], 0x0A01);
  EXPECT_EQ(im.Get(20145), 0x0F02);   // the image is not touched

  // Default refills the grid only; Set sends nothing.
  view->LoadDefaultSettings7460();
  EXPECT_EQ(Cell(g, 2, 1), "60Hz");
  EXPECT_EQ(Cell(g, 5, 3), "180");
  EXPECT_EQ(cache[25], 0x0A01);
  view->OnViewSettingsSet7460();
  EXPECT_TRUE(TakeRequests(1).empty());

  view->OnViewSettingsGet7460();
  const std::vector<DeviceRequest> sent = TakeRequests(1);
  ASSERT_EQ(sent.size(), 3u);
  const int reads[3][4] = {{20120, 25, 11, 0}, {20145, 2, 11, 0}, {20147, 33, 11, 19}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].RequestKind, 115);
    EXPECT_EQ(sent[i].address, reads[i][0]);
    EXPECT_EQ(sent[i].count, reads[i][1]);
    EXPECT_EQ(sent[i].ReplyMessageCode, reads[i][2]);
    EXPECT_EQ(sent[i].ReplyTag, reads[i][3]);
  }
  SetReplyFlag(1, 19, 3);
  view->OnTimer(CDlgSettingORVA7460::kReadTimerId);
  EXPECT_EQ(GetReplyFlag(1, 19), 0);
  EXPECT_EQ(Cell(g, 2, 1), "50Hz");
  EXPECT_EQ(kdw::MainU32(cache, 34), 455u);

  view->OnViewSettingsClick7460(6, 1);
  EXPECT_TRUE(view->IsPfPictureShown());
  view->OnViewSettingsClick7460(7, 1);
  EXPECT_FALSE(view->IsPfPictureShown());
  Close(view);
  EXPECT_FALSE(frame->IsDeviceViewOpen(1, 19));
}

TEST_F(ReducedSettingsPagesTest, OlderFeederViewShowsPlainChannelsAndStoresEditsInTheImage) {
  SetDevice(0, 2);
  RegisterImage& im = Image(0);
  auto reg = [](int feeder, int w) { return FeederSettingsRegister(feeder) + w; };
  im.Set(reg(0, 0), 8);             // 1P3w(RN): "#1" only
  im.Set(reg(0, 4), 7);
  im.Set(reg(0, 17), 0xBEEF);
  im.Set32(reg(0, 8), 12345);
  im.Set(reg(1, 0), 4);             // 3P3w(2CT): "#1" and "#3"
  im.Set(reg(2, 0), 11);            // no option, "#1" open
  auto* view = Open<CDlgSettingFeederORVA7460>(20, 0);
  ASSERT_NE(view, nullptr);
  CGridCtrl* g = view->Grid();
  ASSERT_EQ(g->GetRowCount(), 55);
  EXPECT_EQ(Cell(g, 0, 7), "#1");
  EXPECT_EQ(Cell(g, 0, 11), "");
  QString caption;
  ASSERT_TRUE(g->FindColumnGroup(11, nullptr, nullptr, nullptr, &caption));
  EXPECT_EQ(caption, "OC Level");
  EXPECT_EQ(Cell(g, 1, 1), "1P3w(RN)");
  EXPECT_EQ(Cell(g, 1, 7), "7");
  EXPECT_EQ(Cell(g, 1, 11), "123.45");
  const bool open[3][3] = {{true, false, false}, {true, false, true}, {true, false, false}};
  for (int r = 1; r <= 3; ++r)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadOnly(g, r, 7 + i), !open[r - 1][i]) << r << i;
  EXPECT_EQ(Cell(g, 3, 1), "11");   // a wiring code the view's list lacks

  auto end = [&](int r, int c) { return view->OnFeederViewEdit7460(r, c); };
  EXPECT_EQ(Type(g, 1, 1, "not used", end), 0);
  EXPECT_EQ(im.Get(reg(0, 0)), 0);
  EXPECT_EQ(im.Get(reg(0, 4)), 7);  // the channel stays
  EXPECT_TRUE(ReadOnly(g, 1, 7));
  EXPECT_EQ(Back(g, 1, 7), kLockedCellBackColour);
  EXPECT_EQ(Type(g, 2, 9, "9", end), 0);
  EXPECT_EQ(im.Get(reg(1, 6)), 9);
  EXPECT_EQ(Type(g, 2, 7, "70000", end), -1);
  EXPECT_EQ(im.Get(reg(1, 4)), 0);
  EXPECT_EQ(Type(g, 1, 10, "0.01", end), 0);
  EXPECT_EQ(im.Get(reg(0, 7)), 5);
  EXPECT_EQ(Cell(g, 1, 10), "0.05");
  EXPECT_EQ(Type(g, 1, 12, "-5", end), 0);
  EXPECT_EQ(im.Get(reg(0, 10)), 0xFFFF);
  EXPECT_EQ(im.Get(reg(0, 11)), 0xFFFB);
  EXPECT_EQ(im.Get(reg(0, 17)), 0xBEEF);
  EXPECT_EQ(im.Get32(reg(0, 8)), 12345u);
  EXPECT_TRUE(TakeRequests(0).empty());

  // The settings sheet's completed Write redraws the view.
  im.Set(reg(0, 5), 44);
  SetReplyFlag(0, 20, 3);
  view->OnTimer(CDlgSettingFeederORVA7460::kRedrawTimerId);
  EXPECT_EQ(GetReplyFlag(0, 20), 0);
  EXPECT_EQ(Cell(g, 1, 8), "44");
  EXPECT_EQ(Cell(g, 1, 12), "-5");
}

TEST_F(ReducedSettingsPagesTest, DemandViewShowsCorrectionsAndStoresOnlyEditsInTheImage) {
  SetDevice(2, 2);
  RegisterImage& im = Image(2);
  const int base = 21500;
  const uint16_t top[] = {15, 80, 90, 100, 1, 0xBEEF};
  for (int i = 0; i < 6; ++i) im.Set(base + i, top[i]);
  im.Set(base + 10, 7);             // feeder 0: use beyond the list
  im.Set(base + 11, 250);
  im.Set(base + 12, 0x1111);
  im.Set(base + 16, 2);             // feeder 1
  im.Set(base + 333, 0x2222);
  auto* view = Open<CDlgSettingDEMAND_ORVA7460>(21, 2);
  ASSERT_NE(view, nullptr);
  CGridCtrl* d = view->DemandGrid();
  CGridCtrl* f = view->FeederGrid();
  EXPECT_EQ(Cell(d, 0, 4), "Demand Max Reset");
  EXPECT_EQ(Cell(f, 0, 2), "Taget Demand KW");
  EXPECT_EQ(Cell(f, 54, 0), "#54");
  EXPECT_EQ(Cell(d, 1, 3), "100");
  EXPECT_EQ(Cell(d, 1, 4), "N");
  EXPECT_EQ(Cell(f, 1, 1), "7");   // a use the list lacks shows as its number
  EXPECT_EQ(Cell(f, 1, 2), "250");
  EXPECT_EQ(Cell(f, 2, 1), "2:External DO use");
  // The redraw shows its correction but stores nothing: the block goes out
  // as read until a cell is edited.
  EXPECT_EQ(im.Get(base + 4), 1);
  EXPECT_EQ(im.Get(base + 10), 7);
  EXPECT_EQ(im.Get(base + 5), 0xBEEF);
  EXPECT_EQ(im.Get(base + 12), 0x1111);
  EXPECT_EQ(im.Get(base + 333), 0x2222);

  im.Set(base + 4, 0x7683);
  SetReplyFlag(2, 21, 3);
  view->OnTimer(CDlgSettingDEMAND_ORVA7460::kRedrawTimerId);
  EXPECT_EQ(Cell(d, 1, 4), "Y");
  EXPECT_EQ(im.Get(base + 4), 0x7683);

  auto top_end = [&](int r, int c) { return view->OnDemandGridEndEdit(r, c); };
  auto feeder_end = [&](int r, int c) { return view->OnFeederDemandGridEndEdit(r, c); };
  EXPECT_EQ(Type(d, 1, 1, "1000", top_end), 0);
  EXPECT_EQ(im.Get(base + 1), 1000);
  EXPECT_EQ(Type(d, 1, 1, "70000", top_end), -1);
  EXPECT_EQ(im.Get(base + 1), 1000);
  EXPECT_EQ(Type(d, 1, 4, "y", top_end), 0);   // exact comparison: "N"
  EXPECT_EQ(im.Get(base + 4), 0);
  EXPECT_EQ(Cell(d, 1, 4), "N");
  EXPECT_EQ(Type(d, 1, 4, "Y", top_end), 0);
  EXPECT_EQ(im.Get(base + 4), 0x7683);
  // The stray use left as shown keeps its code; choosing the first option
  // stores it.
  EXPECT_EQ(Type(f, 1, 1, "7", feeder_end), 0);
  EXPECT_EQ(im.Get(base + 10), 7);
  EXPECT_EQ(Type(f, 1, 1, "0:not used", feeder_end), 0);
  EXPECT_EQ(im.Get(base + 10), 0);
  EXPECT_EQ(Type(f, 54, 1, "1:Internal DO use", feeder_end), 0);
  EXPECT_EQ(im.Get(base + 10 + 6 * 53), 1);
  EXPECT_EQ(Type(f, 54, 2, "321", feeder_end), 0);
  EXPECT_EQ(im.Get(base + 11 + 6 * 53), 321);
  EXPECT_EQ(im.Get(base + 333), 0x2222);
  EXPECT_TRUE(TakeRequests(2).empty());
}

}  // namespace
