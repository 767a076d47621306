// The relay settings view and its three pages opened through the frame:
// what the grids show from the register image, what each button queues (byte
// for byte), the confirmations, the edits and the redraws on the reply flags
// and on a loaded relay setting file.
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <cstring>
#include <fstream>

#include "app/device_dialogs.h"
#include "app/shell_dialogs.h"
#include "comm/frame_state.h"
#include "controls/widgets/button_qz.h"
#include "datafiles/decode_words.h"
#include "datafiles/motor_setting_file.h"
#include "tests/support/page_fixture.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/motor/dlg_setting_sheet_protection.h"

namespace {

using kdw::motor::WireWord;
using Diag = CDlgSettingSheetDiagnostic;
using Prot = CDlgSettingSheetProtection;

std::array<int, 6> Head(const DeviceRequest& q) {
  return {q.RequestKind, q.address, q.count, q.reserved, q.ReplyMessageCode, q.ReplyTag};
}
uint16_t Reg(uint16_t wire) {
  uint8_t b[2];
  std::memcpy(b, &wire, 2);
  return uint16_t(b[0] << 8 | b[1]);
}
void SetFloat(RegisterImage& image, int reg, float v) {
  const auto pair = FloatToRegisterPair(v);
  image.Set(reg, pair[0]);
  image.Set(reg + 1, pair[1]);
}

class RelaySettingsPagesTest : public kdw::test::PageFixture {
 protected:
  void TearDown() override {
    Diag::SetDialogRunner({});
    PageFixture::TearDown();
  }

  CDlgSettingLTW* OpenView(int device = 0) {
    SetDevice(device, 0);
    MarkRead(device, 0, 459);   // the settings as read from a relay holding 0
    RegisterImage& image = Image(device);
    image.Set(59, 0x0116);             // firmware 1.22: tenths layout
    image.Set(69, 1);                  // 50 Hz
    SetFloat(image, 70, 2.5f);         // CT ratio
    image.Set(73, 0x0201);             // Fail Safe, OverCurrent
    image.Set(76, 3);                  // OverCurrent Duration 0.3 s
    image.Set(82, 300);
    image.Set(90, 1001);               // GroundFault Duration
    image.Set(97, 29);                 // Stall Threshold
    image.Set32(100, 2900);            // AutoResetTime
    image.Set(113, 29);                // Min Opr Current
    image.Set(118, 7);
    image.Set(120, 3);
    image.Set32(126, 0x0A00A8C0);      // 192.168.0.10
    image.Set(144, uint16_t(-3));
    SetFloat(image, 290, 400.0f);      // Motor Nominal Voltage
    SetFloat(image, 374, 1750.9f);     // Motor RPM (integer row)
    image.Set32(282, 1);               // Delta
    auto* view = Open<CDlgSettingLTW>(3, device);
    if (view) view->resize(900, 700);
    return view;
  }
};

TEST_F(RelaySettingsPagesTest, ViewHasThreeTabsAndOpensOncePerRelay) {
  CDlgSettingLTW* view = OpenView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->DeviceIndex(), 0);
  ASSERT_EQ(view->Tabs()->count(), 3);
  EXPECT_EQ(view->Tabs()->tabText(0), "PROTECTION SETUP ");
  EXPECT_EQ(view->Tabs()->tabText(1), "DIAGNOSIS SETUP  ");
  EXPECT_EQ(view->Tabs()->tabText(2), "COM SETUP        ");
  EXPECT_EQ(Open<CDlgSettingLTW>(3, 0), view);
  EXPECT_EQ(OpenChildren(), 1);
  SetDevice(1, 1);
  CDlgSettingLTW* second = Open<CDlgSettingLTW>(3, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, view);
  EXPECT_EQ(second->ProtectionPage()->DeviceIndex(), 1);
  const auto document = view->SharedDocument();
  Close(view);
  EXPECT_EQ(document->View(0, 3), nullptr);
  EXPECT_EQ(document->View(1, 3), second);
}

TEST_F(RelaySettingsPagesTest, ProtectionPageShowsWritesAndSendsItsButtons) {
  CDlgSettingLTW* view = OpenView();
  ASSERT_NE(view, nullptr);
  Prot* page = view->ProtectionPage();
  const CGridCtrl* general = page->GeneralGrid();
  const CGridCtrl* function = page->FunctionGrid();
  EXPECT_EQ(Cell(general, 1, 1), "50 Hz");
  EXPECT_EQ(Cell(general, 3, 1), "2.50");
  EXPECT_EQ(Cell(general, 9, 1), "2.9");
  EXPECT_EQ(Cell(general, 10, 1), "Enable");
  EXPECT_EQ(Cell(general, 17, 1), "0.29");
  EXPECT_EQ(Cell(general, 6, 2), "Hour   ");
  EXPECT_EQ(Cell(function, 3, 1), "0.3");
  EXPECT_EQ(Cell(function, 3, 2), "sec         ");
  EXPECT_EQ(Cell(function, 8, 1), "2.9");
  EXPECT_EQ(Cell(function, 15, 1), "1.001");
  EXPECT_EQ(function->GetCell(1, 1)->GetBackColour(), 0x4CB122u);
  EXPECT_EQ(function->GetCell(4, 1)->GetBackColour(), 0x00FFFFu);
  EXPECT_EQ(function->GetCell(5, 1)->GetBackColour(), 0x808080u);
  EXPECT_TRUE(function->GetItemState(5, 1) & kdw::GVIS_READONLY);
  EXPECT_FALSE(function->GetItemState(2, 1) & kdw::GVIS_READONLY);

  // WRITE CONFIG of the unchanged grids sends the image's registers 69-113.
  page->OnProtectionWrite();
  std::vector<DeviceRequest> sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Head(sent[0]), (std::array<int, 6>{110, 69, 45, 0, 2, 0}));
  for (int reg = 69; reg <= 113; ++reg) EXPECT_EQ(Reg(sent[0].data[reg - 69]), Image(0).Get(reg)) << reg;

  // The other buttons in their row order; CLEAR ENERGY and CLEAR RunHour ask.
  messages.answerYes = false;
  page->OnClearEnergy();
  page->OnClearRunHour();
  EXPECT_TRUE(TakeRequests(0).empty());
  EXPECT_EQ(messages.texts, (QStringList{"Are you sure want to Clear Energy?",
                                         "Are you sure want to Clear Run Hour?"}));
  EXPECT_EQ(messages.titles, (QStringList{"Clear Energy", "Clear Run Hour"}));
  messages.answerYes = true;
  for (int b = 0; b < Prot::kButtons; ++b) page->ButtonAt(Prot::Button(b))->click();
  sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 8u);
  const std::array<int, 6> expected[] = {{111, 0, 1, 0, 2, 0},    {111, 1, 1, 0, 2, 0},
                                         {111, 2, 1, 0, 2, 0},    {112, 132, 6, 0, 2, 0},
                                         {110, 69, 45, 0, 2, 0},  {100, 69, 45, 3, 11, 3},
                                         {111, 5, 1, 0, 2, 0},    {111, 6, 1, 0, 2, 0}};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Head(sent[i]), expected[i]) << i;
}

TEST_F(RelaySettingsPagesTest, ProtectionEditsGoIntoTheImageAndReadRedraws) {
  CDlgSettingLTW* view = OpenView();
  ASSERT_NE(view, nullptr);
  Prot* page = view->ProtectionPage();
  CGridCtrl* general = page->GeneralGrid();
  CGridCtrl* function = page->FunctionGrid();
  general->SetItemText(17, 1, "0.57");
  page->OnProtectionCellEdit(false, 17);
  EXPECT_EQ(Image(0).Get(113), 57);
  function->SetItemText(3, 1, "1.5");
  page->OnProtectionCellEdit(true, 3);
  EXPECT_EQ(Image(0).Get(82), 1500);
  EXPECT_EQ(Image(0).Get(76), 15);
  function->SetItemText(1, 1, "Disable");
  page->OnProtectionCellEdit(true, 1);
  EXPECT_EQ(Image(0).Get(73), 0x0001);
  EXPECT_EQ(function->GetCell(1, 1)->GetBackColour(), 0x00FFFFu);
  EXPECT_EQ(function->GetCell(2, 1)->GetBackColour(), 0x808080u);
  EXPECT_TRUE(function->GetItemState(3, 1) & kdw::GVIS_READONLY);
  EXPECT_TRUE(TakeRequests(0).empty());   // edits send nothing

  // The grids redraw only when flag 3 is up.
  Image(0).Set(113, 115);
  page->OnTimer(Prot::kTimerId);
  EXPECT_EQ(Cell(general, 17, 1), "0.57");
  SetReplyFlag(0, 3, 3);
  page->OnTimer(Prot::kTimerId);
  EXPECT_EQ(Cell(general, 17, 1), "1.15");
  EXPECT_EQ(GetReplyFlag(0, 3), 0);
  // Firmware before 1.22: the millisecond registers.
  Image(0).Set(59, 0x0115);
  SetReplyFlag(0, 3, 3);
  page->OnTimer(Prot::kTimerId);
  EXPECT_EQ(Cell(function, 3, 1), "1.5");
  Image(0).Set(82, 2000);
  SetReplyFlag(0, 3, 3);
  page->OnTimer(Prot::kTimerId);
  EXPECT_EQ(Cell(function, 3, 1), "2.0");
}

TEST_F(RelaySettingsPagesTest, ComPageReadsWritesAllOrNoneAndClampsTheTimeZone) {
  CDlgSettingLTW* view = OpenView();
  ASSERT_NE(view, nullptr);
  CDlgSettingSheetComSetting* page = view->ComSettingPage();
  CGridCtrl* com = page->ComGrid();
  CGridCtrl* server = page->ServerGrid();
  EXPECT_EQ(Cell(com, 1, 2), "7");
  EXPECT_EQ(Cell(com, 2, 2), "9600");
  EXPECT_EQ(Cell(com, 7, 2), "192.168.0.10");
  EXPECT_EQ(Cell(com, 12, 2), "-3");
  EXPECT_EQ(Cell(com, 12, 1), "Time Zone(-12~12)");
  EXPECT_EQ(Cell(server, 6, 1), "Modbus Server Port     ");

  com->SetItemText(12, 2, "13");
  page->OnComSettingCellEdit(12, 2);
  EXPECT_EQ(Cell(com, 12, 2), "12");
  com->SetItemText(12, 2, "-20");
  page->OnComSettingCellEdit(12, 2);
  EXPECT_EQ(Cell(com, 12, 2), "-12");
  com->SetItemText(10, 2, "20");
  page->OnComSettingCellEdit(10, 2);
  EXPECT_EQ(Cell(com, 10, 2), "20");
  EXPECT_EQ(Cell(com, 12, 2), "-12");

  page->ReadButton()->click();
  page->WriteButton()->click();
  std::vector<DeviceRequest> sent = TakeRequests(0);
  // The read covers every register the write sends, in one sequence.
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(Head(sent[0]), (std::array<int, 6>{100, 114, 18, 0, 11, 0}));
  EXPECT_EQ(Head(sent[1]), (std::array<int, 6>{100, 142, 4, 0, 11, 0}));
  EXPECT_EQ(Head(sent[2]), (std::array<int, 6>{100, 388, 30, 0, 2, 30}));
  EXPECT_EQ(Head(sent[3]), (std::array<int, 6>{113, 388, 1, 0, 11, 0}));
  EXPECT_EQ(Reg(sent[3].data[0]), 20);
  EXPECT_EQ(Head(sent[4]), (std::array<int, 6>{110, 142, 4, 0, 11, 0}));
  EXPECT_EQ(Reg(sent[4].data[2]), uint16_t(-12));
  EXPECT_EQ(Head(sent[5]), (std::array<int, 6>{110, 114, 18, 0, 11, 0}));
  EXPECT_EQ(Reg(sent[5].data[126 - 114]), 0x0A00);
  EXPECT_EQ(Reg(sent[5].data[127 - 114]), 0xA8C0);
  EXPECT_EQ(Head(sent[6]), (std::array<int, 6>{110, 390, 28, 0, 2, 0}));
  EXPECT_TRUE(messages.texts.isEmpty());

  // A name above 32 characters: the message, and the rest still goes out.
  server->SetItemText(1, 2, QString(33, 'n'));
  page->OnComSettingWrite();
  EXPECT_EQ(messages.texts, QStringList{"Max Length 32!!"});
  EXPECT_EQ(TakeRequests(0).size(), 4u);

  // A queue that cannot take all four takes none.
  for (int i = 0; i < 97; ++i) ASSERT_EQ(PushDeviceRequest(0, kdw::motor::ComSettingReadRequests()[0]), 0);
  messages.texts.clear();
  server->SetItemText(1, 2, "ok");
  page->OnComSettingWrite();
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"});
  EXPECT_EQ(TakeRequests(0).size(), 97u);

  // Flag 30 redraws.
  Image(0).Set(118, 9);
  SetReplyFlag(0, 30, 3);
  page->OnTimer(CDlgSettingSheetComSetting::kTimerId);
  EXPECT_EQ(Cell(com, 1, 2), "9");
  EXPECT_EQ(Cell(com, 12, 2), "-3");
}

TEST_F(RelaySettingsPagesTest, DiagnosisButtonsEditsCommissioningAndModes) {
  CDlgSettingLTW* view = OpenView();
  ASSERT_NE(view, nullptr);
  Diag* page = view->DiagnosticPage();
  CGridCtrl* basic = page->GridAt(Diag::Basic);
  CGridCtrl* left = page->GridAt(Diag::Left);
  EXPECT_EQ(Cell(basic, 1, 1), "400.000");
  EXPECT_EQ(Cell(basic, 3, 1), "1750");
  EXPECT_EQ(Cell(left, 4, 1), "400.000");
  EXPECT_FALSE(page->DetailMode());
  EXPECT_TRUE(basic->isVisibleTo(page));
  EXPECT_FALSE(left->isVisibleTo(page));

  // GET SETTING twice: two coils, one read three seconds after the last.
  page->OnDiagnosisRead();
  page->OnDiagnosisRead();
  EXPECT_TRUE(page->ReadTimer()->isActive());
  page->OnTimer(Diag::kReadTimerId);
  EXPECT_FALSE(page->ReadTimer()->isActive());
  std::vector<DeviceRequest> sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(Head(sent[0]), (std::array<int, 6>{111, 11, 1, 0, 0, 23}));
  EXPECT_EQ(Head(sent[1]), (std::array<int, 6>{111, 11, 1, 0, 0, 23}));
  EXPECT_EQ(Head(sent[2]), (std::array<int, 6>{100, 264, 126, 23, 11, 23}));

  // The confirmed coil buttons, No then Yes.
  const int coils[] = {19, 20, 18, 25, 26, 28, 14};
  const Diag::Button buttons[] = {Diag::ClearLearn, Diag::Reboot, Diag::ResetFactory, Diag::GoIdle,
                                  Diag::Check,      Diag::Resume, Diag::Update};
  messages.answerYes = false;
  for (Diag::Button b : buttons) page->ButtonAt(b)->click();
  EXPECT_TRUE(TakeRequests(0).empty());
  EXPECT_EQ(messages.texts.first(), "Are you sure want to ClearLearn?");
  EXPECT_EQ(messages.titles.first(), "ClearLearn");
  EXPECT_EQ(messages.texts.last(), "Are you sure want to Update?");
  messages.answerYes = true;
  for (Diag::Button b : buttons) page->ButtonAt(b)->click();
  sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(Head(sent[i]), (std::array<int, 6>{111, coils[i], 1, 0, 2, 0}));

  // A value edit: header and caption cells open nothing; WRITE sends the pair
  // and echoes it.
  QString label;
  QString shown;
  QString typed = QStringLiteral("380.5");
  int runs = 0;
  Diag::SetDialogRunner([&](QDialog& d) {
    ++runs;
    auto& dialog = dynamic_cast<CDlgKDW_ConfigWrite&>(d);
    label = dialog.label;
    shown = dialog.value;
    dialog.ValueEdit()->setText(typed);
    dialog.accept();
    return d.result();
  });
  page->OnDiagnosisCellDblClk(Diag::Basic, 0, 1);
  page->OnDiagnosisCellDblClk(Diag::Basic, 1, 0);
  EXPECT_EQ(runs, 0);
  page->OnDiagnosisCellDblClk(Diag::Basic, 1, 1);
  EXPECT_EQ(label, "Motor Nominal Voltage");
  EXPECT_EQ(shown, "400.000");
  EXPECT_EQ(Cell(basic, 1, 1), "380.5");
  sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Head(sent[0]), (std::array<int, 6>{110, 290, 2, 0, 2, 0}));
  EXPECT_EQ(Reg(sent[0].data[0]), FloatToRegisterPair(380.5f)[0]);
  EXPECT_EQ(RegisterPairToFloat(Image(0).Get(290), Image(0).Get(291)), 380.5f);
  typed = QStringLiteral("1800");
  page->OnDiagnosisCellDblClk(Diag::Basic, 3, 1);
  sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, 374);
  EXPECT_EQ(RegisterPairToFloat(Image(0).Get(374), Image(0).Get(375)), 1800.0f);

  // Commissioning: the dialog starts from the image; Delta preselected.
  Diag::SetDialogRunner([&](QDialog& d) {
    auto& dialog = dynamic_cast<CDlgCommision&>(d);
    EXPECT_EQ(dialog.motorConnection, 1);
    EXPECT_EQ(dialog.voltage, "0.0");
    dialog.VoltageEdit()->setText("380");
    dialog.SpeedEdit()->setText("1750");
    for (QLineEdit* e : {dialog.CurrentEdit(), dialog.FrequencyEdit(), dialog.VtRatioEdit(), dialog.CtRatioEdit()})
      e->setText("0.0");
    dialog.ConnectionCombo()->setCurrentIndex(0);
    dialog.accept();
    return d.result();
  });
  page->OnCommissioning();
  sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Head(sent[0]), (std::array<int, 6>{110, 270, 14, 0, 2, 0}));
  EXPECT_EQ(Reg(sent[0].data[0]), 0x43BE);   // 380.0f
  EXPECT_EQ(Reg(sent[0].data[6]), FloatToRegisterPair(1750.0f)[0]);
  EXPECT_EQ(Image(0).Get32(282), 0u);
  EXPECT_EQ(Image(0).Get(270), 0x43BE);
  // Without a chosen connection the dialog refuses OK: nothing is sent.
  Image(0).Set32(282, 0x00010000);
  Diag::SetDialogRunner([&](QDialog& d) {
    EXPECT_EQ(dynamic_cast<CDlgCommision&>(d).motorConnection, -1);
    d.show();   // the dialog shows the connection blank
    d.accept();
    const int result = d.result();
    d.hide();
    return result;
  });
  messages.texts.clear();
  page->OnCommissioning();
  EXPECT_TRUE(TakeRequests(0).empty());
  EXPECT_EQ(messages.texts, QStringList{"Please choose the Motor Connection."});

  // Mode: a wrong code keeps basic mode; the code in lower case switches.
  QString code = QStringLiteral("nope");
  Diag::SetDialogRunner([&](QDialog& d) {
    dynamic_cast<CDlgLoginAdmin&>(d).Edit()->setText(code);
    d.accept();
    return d.result();
  });
  messages.texts.clear();
  page->OnToggleExpertMode();
  EXPECT_EQ(messages.texts, QStringList{"Password Fail"});
  EXPECT_FALSE(page->DetailMode());
  code = QStringLiteral("qwpr5826");
  page->OnToggleExpertMode();
  EXPECT_TRUE(page->DetailMode());
  EXPECT_TRUE(left->isVisibleTo(page));
  EXPECT_FALSE(basic->isVisibleTo(page));
  EXPECT_EQ(page->ButtonAt(Diag::Mode)->accessibleName(), "BASIC MODE");
  EXPECT_EQ(Cell(left, 4, 1), "380.500");   // the echoed edit
  code = QStringLiteral("LOBT");
  page->OnToggleExpertMode();
  EXPECT_FALSE(page->DetailMode());

  // Flag 23 redraws.
  SetFloat(Image(0), 290, 1.5f);
  SetReplyFlag(0, 23, 3);
  page->OnTimer(Diag::kTimerId);
  EXPECT_EQ(Cell(basic, 1, 1), "1.500");
  EXPECT_EQ(GetReplyFlag(0, 23), 0);
}

TEST_F(RelaySettingsPagesTest, ALoadedSettingFileRedrawsAllThreePages) {
  CDlgSettingLTW* view = OpenView();
  ASSERT_NE(view, nullptr);
  const std::string path = (dir.path() / "relay.txt").string();
  ASSERT_TRUE(WriteMotorSettingFileTo(path, 0));
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("CT ratio,2.5", "CT ratio,7.5");
  replace("nom_voltage,400.0", "nom_voltage,415.0");
  replace("Modbus 485_ID,7", "Modbus 485_ID,12");
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_TRUE(ReadMotorSettingFileFrom(path, 0));
  view->ProtectionPage()->OnTimer(Prot::kTimerId);
  view->DiagnosticPage()->OnTimer(Diag::kTimerId);
  view->ComSettingPage()->OnTimer(CDlgSettingSheetComSetting::kTimerId);
  EXPECT_EQ(Cell(view->ProtectionPage()->GeneralGrid(), 3, 1), "7.50");
  EXPECT_EQ(Cell(view->DiagnosticPage()->GridAt(Diag::Basic), 1, 1), "415.000");
  EXPECT_EQ(Cell(view->ComSettingPage()->ComGrid(), 1, 2), "12");
  EXPECT_EQ(GetReplyFlag(0, 3), 0);
  EXPECT_EQ(GetReplyFlag(0, 23), 0);
  EXPECT_EQ(GetReplyFlag(0, 30), 0);
}

}  // namespace
