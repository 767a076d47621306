// A relay page's Write that sends registers as the register image holds them
// must never send one that was never read: an untouched image holds zeros,
// and they would go over the relay's settings.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <map>

#include <QMdiSubWindow>
#include <QTest>

#include "app/device_dialogs.h"
#include "app/read_first.h"
#include "controls/grid/GridCtrl.h"
#include "comm/frame_state.h"
#include "tests/support/devsim.h"
#include "tests/support/page_fixture.h"
#include "tests/support/sim_frame.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/motor/dlg_setting_sheet_protection.h"
#include "views/motor_dormant/dlg_setting_zhv.h"

namespace {

using Diag = CDlgSettingSheetDiagnostic;

class RelayWriteBeforeRead : public kdw::test::PageFixture {
 protected:
  void TearDown() override {
    Diag::SetDialogRunner({});
    PageFixture::TearDown();
  }
};

// Accepts the value dialog of a diagnosis cell as it came (or with `typed`),
// and the commissioning dialog with Star chosen.
void AcceptDialogs(const QString& typed = {}) {
  Diag::SetDialogRunner([typed](QDialog& d) {
    d.show();   // fills its fields as the operator sees them
    if (auto* value = dynamic_cast<CDlgKDW_ConfigWrite*>(&d); value && !typed.isEmpty())
      value->ValueEdit()->setText(typed);
    if (auto* commissioning = dynamic_cast<CDlgCommision*>(&d)) commissioning->ConnectionCombo()->setCurrentIndex(0);
    d.accept();
    const int result = d.result();
    d.hide();
    return result;
  });
}

TEST_F(RelayWriteBeforeRead, EachWriteOfImageBlocksWaitsForTheirRead) {
  constexpr int kLtw = 3, kZhv = 4;   // view types
  struct Case {
    const char* page;
    int viewType;
    std::vector<kdw::ImageBlock> sent;   // every block its Write takes from the image
    std::function<void(CDevicePage*)> write;
  };
  auto ltw = [](CDevicePage* p) { return dynamic_cast<CDlgSettingLTW*>(p); };
  auto zhv = [](CDevicePage* p) { return dynamic_cast<CDlgSettingZHV*>(p); };
  const Case cases[] = {
      {"protection", kLtw, {{69, 45}}, [&](CDevicePage* p) { ltw(p)->ProtectionPage()->OnProtectionWrite(); }},
      {"com setup", kLtw, {{114, 18}, {142, 4}, {388, 1}, {390, 28}},
       [&](CDevicePage* p) { ltw(p)->ComSettingPage()->OnComSettingWrite(); }},
      {"diagnosis value left as shown", kLtw, {{290, 2}},
       [&](CDevicePage* p) { ltw(p)->DiagnosticPage()->OnDiagnosisCellDblClk(Diag::Basic, 1, 1); }},
      {"commissioning", kLtw, {{270, 14}}, [&](CDevicePage* p) { ltw(p)->DiagnosticPage()->OnCommissioning(); }},
      {"dormant protection", kZhv, {{69, 45}}, [&](CDevicePage* p) { zhv(p)->ProtectionPage()->OnProtectionWrite(); }},
      {"dormant com setup", kZhv, {{114, 18}, {142, 4}, {388, 1}, {390, 28}},
       [&](CDevicePage* p) { zhv(p)->ComSettingPage()->OnComSettingWrite(); }},
      {"dormant motor", kZhv, {{350, 32}}, [&](CDevicePage* p) { zhv(p)->MotorPage()->OnMotorWrite(); }},
      {"dormant alarm", kZhv, {{400, 27}}, [&](CDevicePage* p) { zhv(p)->MotorPage()->OnAlarmWrite(); }},
      {"dormant phase order", kZhv, {{146, 6}}, [&](CDevicePage* p) { zhv(p)->PhaseOrderPage()->OnPhaseOrderWrite(); }},
  };
  const QString readFirst = QString::fromLatin1(kdw::kReadFirstRelayMessage);
  AcceptDialogs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    SetDevice(0, 0);
    // Every block read but for its last register, one block at a time; then
    // all of them. The page opens on the image as it stands.
    for (size_t missing = 0; missing <= c.sent.size(); ++missing) {
      Image(0).Clear();
      for (size_t k = 0; k < c.sent.size(); ++k)
        for (int r = 0; r < c.sent[k].count - (k == missing ? 1 : 0); ++r)
          Image(0).Set(c.sent[k].first + r, uint16_t(r + 1));
      auto* view = Open<CDevicePage>(c.viewType, 0);
      ASSERT_NE(view, nullptr);
      TakeRequests(0);
      messages.texts.clear();
      c.write(view);
      const std::vector<DeviceRequest> sent = TakeRequests(0);
      if (missing < c.sent.size()) {
        EXPECT_TRUE(sent.empty()) << "block " << missing;
        EXPECT_EQ(messages.Count(readFirst), 1) << "block " << missing;
      } else {
        EXPECT_FALSE(sent.empty());
        EXPECT_EQ(messages.texts.size(), 0) << messages.texts.join(", ").toStdString();
      }
      Close(view);
    }
  }
}

// A diagnosis value the operator typed is wholly his: it goes out unread.
TEST_F(RelayWriteBeforeRead, ATypedDiagnosisValueNeedsNoRead) {
  SetDevice(0, 0);
  auto* view = Open<CDlgSettingLTW>(3, 0);
  ASSERT_NE(view, nullptr);
  AcceptDialogs(QStringLiteral("380.5"));
  view->DiagnosticPage()->OnDiagnosisCellDblClk(Diag::Basic, 1, 1);
  const std::vector<DeviceRequest> sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, 290);
  EXPECT_EQ(messages.texts.size(), 0) << messages.texts.join(", ").toStdString();
}

// On the wire: an 8600 on TCP with nothing listening yet; each writing page
// whose Write sends a copy of its own opens then, before the relay's first
// reply. The relay starts serving, the start list reads what the Write sends;
// the Write without a Read sends nothing and says so (its copy holds the
// zeros of the page's start). After the page's Read the Write sends what the
// relay holds.
TEST(RelayWriteBeforeReadDevsim, APageOpenedBeforeTheFirstReplyWritesOnlyAfterItsRead) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_EQ(sim.Command("tcp off"), "OK");
  struct Case {
    const char* name;
    int view;                // the page kind
    kdw::ImageBlock block;   // what the Write sends as read
    std::string write;       // its FC16
  };
  // One view holds all three (a second view of the device would take the
  // protection Read's redraw): the dormant relay's Setup, whose protection
  // page is the 8600 Setup's.
  const Case cases[] = {{"protection", 4, {69, 45}, "16:69:45"},
                        {"dormant motor", 4, {350, 32}, "16:350:50"},
                        {"dormant phase order", 4, {146, 6}, "16:146:6"}};
  std::map<int, long> relay;   // what the relay holds, none of it 0
  for (const Case& c : cases)
    for (int r = c.block.first; r < c.block.first + c.block.count; ++r) {
      relay[r] = r == 111 ? 0 : 0x0100 + r % 7;   // 111 is always written as 0
      if (c.block.first == 146) relay[r] = 1 + (r - 146) % 3;
      ASSERT_TRUE(sim.Set(1, "hold", r, relay[r])) << r;
    }

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8600", 0}})) << frame.Error();
  auto* zhv = frame.Open<CDlgSettingZHV>(4, 0);
  ASSERT_NE(zhv, nullptr);
  auto texts = [](const CGridCtrl* g) {
    QStringList t;
    for (int r = 1; r < g->GetRowCount(); ++r) t << g->GetItemText(r, 1);
    return t;
  };
  const CGridCtrl* grids[] = {zhv->ProtectionPage()->GeneralGrid(), zhv->MotorPage()->MotorGrid(),
                              zhv->PhaseOrderPage()->Grid()};
  std::vector<QStringList> opened;
  for (const CGridCtrl* g : grids) opened.push_back(texts(g));

  ASSERT_EQ(sim.Command("tcp on"), "OK");
  ASSERT_TRUE(QTest::qWaitFor([] { return m_ORVA_Memory[0].Held(69, 45) && m_ORVA_Memory[0].Held(350, 32) &&
                                          m_ORVA_Memory[0].Held(146, 6); }, 30000));
  const QString readFirst = QString::fromLatin1(kdw::kReadFirstRelayMessage);
  std::function<void()> reads[] = {[&] { zhv->ProtectionPage()->OnProtectionRead(); },
                                   [&] { zhv->MotorPage()->OnMotorRead(); },
                                   [&] { zhv->PhaseOrderPage()->RefreshPhaseOrderGrid(); }};
  std::function<void()> writes[] = {[&] { zhv->ProtectionPage()->OnProtectionWrite(); },
                                    [&] { zhv->MotorPage()->OnMotorWrite(); },
                                    [&] { zhv->PhaseOrderPage()->OnPhaseOrderWrite(); }};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(sim.Command("history 1 clear"), "OK");
    const int refused = frame.messages.Count(readFirst);
    writes[i]();
    EXPECT_EQ(frame.messages.Count(readFirst), refused + 1);
    EXPECT_EQ(PendingRequestCount(0), 0) << "the Write queued something";

    reads[i]();
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts(grids[i]) != opened[i]; }, 30000)) << "never redrawn";
    writes[i]();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.BlocksWritten(1).empty(); }, 30000));
    EXPECT_EQ(sim.BlocksWritten(1), std::vector<std::string>{c.write});
    for (int r = c.block.first; r < c.block.first + c.block.count; ++r)
      EXPECT_EQ(sim.Get(1, "hold", r), relay[r]) << r;
  }
}

}  // namespace
