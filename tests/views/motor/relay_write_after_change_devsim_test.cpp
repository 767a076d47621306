// On the wire, against the device simulator as an 8600: every writing page of
// the relay settings views opens, the relay's registers then change behind
// its back (another tool, a commissioning laptop), the page's own Read runs,
// then its Write with no edit. The relay ends holding what it held before the
// Write, register for register, apart from the words a Write always sets.
#include <QCoreApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/motor/dlg_setting_sheet_protection.h"
#include "views/motor_dormant/dlg_setting_zhv.h"

namespace {

constexpr int kWaitMs = 15000;
using Diag = CDlgSettingSheetDiagnostic;
using Registers = std::map<int, uint16_t>;

bool Has(const std::vector<std::string>& writes, const std::string& item) {
  return std::find(writes.begin(), writes.end(), item) != writes.end();
}

struct Range {
  int first, last;
};

// One writing page: the registers its Write sends as read, those it always
// sets, how its Read and Write are started, and the FC16 that ends its Write.
struct PageCase {
  const char* name;
  int view;                        // the page kind it opens on
  std::vector<Range> sent;         // sent as read
  Registers fixed;                 // sent as a fixed value
  std::function<void(QWidget*)> read;
  std::function<void(QWidget*)> write;
  std::string lastWrite;           // "16:first:count"
};

QWidget* Page(QWidget* view, const char* name) {
  if (auto* ltw = dynamic_cast<CDlgSettingLTW*>(view)) {
    if (std::string(name) == "protection") return ltw->ProtectionPage();
    if (std::string(name) == "com") return ltw->ComSettingPage();
    return ltw->DiagnosticPage();
  }
  auto* zhv = dynamic_cast<CDlgSettingZHV*>(view);
  if (std::string(name) == "protection") return zhv->ProtectionPage();
  if (std::string(name) == "com") return zhv->ComSettingPage();
  if (std::string(name) == "phase order") return zhv->PhaseOrderPage();
  return zhv->MotorPage();
}

std::vector<PageCase> Cases() {
  auto protection = [](QWidget* p) { static_cast<CDlgSettingSheetProtection*>(p)->OnProtectionRead(); };
  auto protectionWrite = [](QWidget* p) { static_cast<CDlgSettingSheetProtection*>(p)->OnProtectionWrite(); };
  auto com = [](QWidget* p) { static_cast<CDlgSettingSheetComSetting*>(p)->OnComSettingRead(); };
  auto comWrite = [](QWidget* p) { static_cast<CDlgSettingSheetComSetting*>(p)->OnComSettingWrite(); };
  Registers alarmZeros, motorZeros;
  for (int r = 382; r <= 399; ++r) motorZeros[r] = 0;
  for (int r = 427; r <= 459; ++r) alarmZeros[r] = 0;
  return {
      {"protection", 3, {{69, 110}, {112, 113}}, {{111, 0}}, protection, protectionWrite, "16:69:45"},
      {"com", 3, {{114, 131}, {142, 145}, {388, 417}}, {}, com, comWrite, "16:390:28"},
      {"diagnosis", 3, {{270, 283}, {290, 291}}, {},
       [](QWidget* p) { static_cast<Diag*>(p)->OnDiagnosisRead(); },
       [](QWidget* p) {
         auto* d = static_cast<Diag*>(p);
         d->OnDiagnosisCellDblClk(Diag::Basic, 1, 1);   // 290-291 confirmed unchanged
         d->OnCommissioning();                          // 270-283 confirmed unchanged
       },
       "16:270:14"},
      {"dormant protection", 4, {{69, 110}, {112, 113}}, {{111, 0}}, protection, protectionWrite, "16:69:45"},
      {"dormant com", 4, {{114, 131}, {142, 145}, {388, 417}}, {}, com, comWrite, "16:390:28"},
      {"dormant motor", 4, {{350, 381}}, motorZeros,
       [](QWidget* p) { static_cast<CDlgSettingSheetMotorAndAlarm*>(p)->OnMotorRead(); },
       [](QWidget* p) { static_cast<CDlgSettingSheetMotorAndAlarm*>(p)->OnMotorWrite(); }, "16:350:50"},
      {"dormant alarm", 4, {{400, 426}}, alarmZeros,
       [](QWidget* p) { static_cast<CDlgSettingSheetMotorAndAlarm*>(p)->OnAlarmRead(); },
       [](QWidget* p) { static_cast<CDlgSettingSheetMotorAndAlarm*>(p)->OnAlarmWrite(); }, "16:400:60"},
      // The phase order is polled all the time; its REFRESH shows the image.
      {"dormant phase order", 4, {{146, 151}}, {},
       [](QWidget* p) { static_cast<CDlgSettingSheetPhaseOrder*>(p)->RefreshPhaseOrderGrid(); },
       [](QWidget* p) { static_cast<CDlgSettingSheetPhaseOrder*>(p)->OnPhaseOrderWrite(); }, "16:146:6"},
  };
}

TEST(RelayWriteAfterChangeDevsim, EveryWritingPageSendsWhatItsReadRead) {
  kdw::test::EnsureQApplication();
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_TRUE(sim.Set(1, "hold", 59, 0x0115));   // firmware 1.21
  ASSERT_TRUE(sim.Set(1, "hold", 417, 0x4B44));   // marks the start list's read of 390-417

  kdw::test::SimFrame frame;
  ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8600", 0}})) << frame.Error();
  // The start list has been read; an 8600 reads 390-417 only then.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return m_ORVA_Memory[0].Get(59) == 0x0115 && m_ORVA_Memory[0].Get(417) == 0x4B44;
  }, kWaitMs));
  QTest::qWait(1000);
  Diag::SetDialogRunner([](QDialog& d) {
    d.show();
    d.accept();
    d.hide();
    return d.result();
  });

  unsigned seed = 100;
  for (const PageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    QWidget* view = c.view == 3 ? static_cast<QWidget*>(frame.Open<CDlgSettingLTW>(3, 0))
                                : static_cast<QWidget*>(frame.Open<CDlgSettingZHV>(4, 0));
    ASSERT_NE(view, nullptr);
    QWidget* page = Page(view, c.name + (std::string(c.name).rfind("dormant ", 0) == 0 ? 8 : 0));

    // The relay's registers change after the page opened.
    std::mt19937 rng(++seed);
    Registers changed;
    for (const Range& r : c.sent)
      for (int reg = r.first; reg <= r.last; ++reg) changed[reg] = uint16_t(rng());
    if (c.sent.front().first == 270) {   // a motor connection, so the dialog takes OK
      changed[282] = 0;
      changed[283] = 1;
    }
    if (c.sent.front().first == 146)   // phase order codes, one in no set
      changed = {{146, 3}, {147, 6}, {148, 5}, {149, 9}, {150, 1}, {151, 2}};
    for (auto [reg, value] : changed) ASSERT_TRUE(sim.Set(1, "hold", reg, value)) << reg;

    c.read(page);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      if (c.sent.front().first == 146) c.read(page);   // REFRESH once the poll has it
      for (auto [reg, value] : changed)
        if (m_ORVA_Memory[0].Get(reg) != value) return false;
      return true;
    }, kWaitMs)) << "the Read never brought the relay's registers";
    QTest::qWait(1200);   // the page's timer has redrawn

    ASSERT_EQ(sim.Command("history 1 clear"), "OK");
    c.write(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Has(sim.Fc16Writes(1), c.lastWrite); }, kWaitMs))
        << sim.Command("history 1");
    QTest::qWait(300);
    for (auto [reg, value] : changed) {
      const auto fixed = c.fixed.find(reg);
      EXPECT_EQ(sim.Get(1, "hold", reg), fixed != c.fixed.end() ? fixed->second : value) << reg;
    }
    for (auto [reg, value] : c.fixed) EXPECT_EQ(sim.Get(1, "hold", reg), value) << reg;
    // Closed as the operator would, so that no other page takes its redraw.
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        sub->close();
        break;
      }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(100);
  }
  Diag::SetDialogRunner({});
}

}  // namespace
