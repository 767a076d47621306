// The shell dialogs, the small device dialogs and the alarm banner.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/alarm_banner.h"
#include "app/device_dialogs.h"
#include "app/main_frame.h"
#include "app/shell_dialogs.h"
#include "app/tree_commands.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/request_queue.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/grid_fit.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/queue_takes_any_time.h"

namespace {

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    Devices().Reset();
    Frame().Reset();
    ResetCommState();
  }
  void TearDown() override {
    Devices().Reset();
    Frame().Reset();
    ResetCommState();
  }
  // No worker holds a link and no device stands in the list: the commands'
  // requests are queued to be read back.
  kdw::test::QueueTakesAnyTime anyTime{true};
  kdw::test::MessageRecorder messages;
};

TEST_F(DialogsTest, PasswordDialogTakesOnlyZeroTo9999AndIgnoresEnter) {
  CDlgPassword dialog;
  dialog.caption = QStringLiteral("LogOn");
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "LogOn");
  EXPECT_EQ(dialog.PasswordEdit()->text(), "0");

  // Enter neither presses Ok nor ends the dialog.
  dialog.PasswordEdit()->setText(QStringLiteral("77"));
  QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);
  QTest::keyClick(&dialog, Qt::Key_Enter);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.password, 0);

  struct Case {
    const char* entry;
    bool accepted;
  } cases[] = {{"12345", false}, {"-1", false}, {"abc", false}, {"", false}, {"10000", false},
               {"9999", true}};
  for (const Case& c : cases) {
    messages.texts.clear();
    dialog.PasswordEdit()->setText(QString::fromLatin1(c.entry));
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.entry;
    EXPECT_EQ(messages.texts.size(), c.accepted ? 0 : 1) << c.entry;
  }
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.password, 9999);
}

TEST_F(DialogsTest, DiagnosisSetupEndsWithOkOnEnter) {
  CDlgKDW_ConfigWrite dialog;
  dialog.label = QStringLiteral("Rated Current");
  dialog.value = QStringLiteral("12.5");
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Diagnosis Setup");
  EXPECT_EQ(dialog.Label()->text(), "Rated Current");
  EXPECT_EQ(dialog.ValueEdit()->text(), "12.5");
  dialog.ValueEdit()->setText(QStringLiteral("13.0"));
  QTest::keyClick(dialog.ValueEdit(), Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.value, "13.0");
  EXPECT_EQ(dialog.WriteButton()->text(), "WRITE");
}

TEST_F(DialogsTest, CommisionShowsItsDefaultsAndWantsAMotorConnection) {
  CDlgCommision dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Commision");
  for (QLineEdit* e : {dialog.VoltageEdit(), dialog.CurrentEdit(), dialog.FrequencyEdit(),
                       dialog.VtRatioEdit(), dialog.CtRatioEdit()})
    EXPECT_EQ(e->text(), "0.0");
  EXPECT_EQ(dialog.SpeedEdit()->text(), "0");
  EXPECT_EQ(dialog.ConnectionCombo()->currentText(), "Star");
  dialog.VoltageEdit()->setText(QStringLiteral("6600.0"));
  dialog.ConnectionCombo()->setCurrentIndex(1);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.voltage, "6600.0");
  EXPECT_EQ(dialog.motorConnection, 1);

  // A connection the device reported outside Star/Delta shows blank, and OK
  // is refused until the operator chooses one.
  CDlgCommision unknown;
  unknown.motorConnection = 5;
  unknown.show();
  EXPECT_EQ(unknown.ConnectionCombo()->currentIndex(), -1);
  unknown.accept();
  EXPECT_TRUE(unknown.isVisible());
  EXPECT_EQ(unknown.motorConnection, 5);
  EXPECT_EQ(messages.texts.size(), 1);
  unknown.ConnectionCombo()->setCurrentIndex(0);
  unknown.accept();
  EXPECT_FALSE(unknown.isVisible());
  EXPECT_EQ(unknown.motorConnection, 0);
}

TEST_F(DialogsTest, OneValueShellDialogs) {
  CDlgFontSize font;
  font.Value = 8;
  font.show();
  EXPECT_EQ(font.windowTitle(), "Font Size");
  EXPECT_EQ(font.Edit()->text(), "8");
  font.Edit()->setText(QStringLiteral("x12"));
  font.accept();
  EXPECT_TRUE(font.isVisible());
  EXPECT_EQ(font.Value, 8);
  // A size outside what the grids take is refused with the range, the
  // dialog stays open and the size as it was.
  for (const char* outside : {"99999", "73", "4", "0", "-8", "2147483648", "99999999999999999999"}) {
    SCOPED_TRACE(outside);
    messages.texts.clear();
    font.Edit()->setText(QString::fromLatin1(outside));
    font.accept();
    EXPECT_TRUE(font.isVisible());
    EXPECT_EQ(font.Value, 8);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "Please enter an integer between 5 and 72.");
  }
  for (const char* inside : {"5", " 72 "}) {
    font.show();
    font.Edit()->setText(QString::fromLatin1(inside));
    font.accept();
    EXPECT_FALSE(font.isVisible());
    EXPECT_EQ(font.Value, QString::fromLatin1(inside).trimmed().toInt());
  }

  CDlgFirmwareUpdatePort port;
  port.Port = 21;
  port.show();
  EXPECT_EQ(port.windowTitle(), "Frimware Update");
  EXPECT_EQ(port.Edit()->text(), "21");
  port.Edit()->setText(QStringLiteral("2121"));
  QPushButton* cancel = nullptr;
  for (QPushButton* b : port.findChildren<QPushButton*>())
    if (b->text() == "Cancle") cancel = b;
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  EXPECT_EQ(port.result(), QDialog::Rejected);
  EXPECT_EQ(port.Port, 21);

  CDlgLoginAdmin admin;
  admin.show();
  EXPECT_EQ(admin.windowTitle(), "Admin Login");
  EXPECT_EQ(admin.Edit()->echoMode(), QLineEdit::Normal);
  admin.Edit()->setText(QStringLiteral("qwpr5826"));
  admin.accept();
  EXPECT_EQ(admin.Code, "qwpr5826");

  CDLG_ORVA_8620_SYSTEM_INFO info;
  EXPECT_EQ(info.windowTitle(), "System Info");
  EXPECT_EQ(info.InfoTexts(),
            (QStringList{"LTW HW Info", "LTW FW Info", "Product Info", "Version Info"}));

  CAboutHistory about;
  EXPECT_EQ(about.windowTitle(), "About Dedodud");
  EXPECT_TRUE(about.BuildLine().startsWith("Compile Date & Time : "));
  EXPECT_TRUE(about.BuildLine().contains(
      QRegularExpression("^Compile Date & Time : [A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d$")))
      << about.BuildLine().toStdString();
  EXPECT_TRUE(about.CompatibleVersion().isEmpty());
  EXPECT_FALSE(about.History().isEmpty());
}

// The tree's commands run the real dialogs when no test answers stand in.
TEST_F(DialogsTest, TreeCommandsRunTheRealDialogs) {
  InitAllQueuesAndRings();
  Devices().Rows[0].DeviceType = 1;
  Frame().SelectedDevice = 0;
  int seen = 0;
  auto answer = [&seen](const QString& entry) {
    QTimer::singleShot(0, [&seen, entry] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* password = qobject_cast<CDlgPassword*>(modal)) {
        ++seen;
        EXPECT_EQ(password->windowTitle(), "LogOn");
        password->PasswordEdit()->setText(entry);
        password->OkButton()->click();
      } else if (auto* admin = qobject_cast<CDlgLoginAdmin*>(modal)) {
        ++seen;
        admin->Edit()->setText(entry);
        admin->accept();
      } else if (modal) {
        qobject_cast<QDialog*>(modal)->reject();
      }
    });
  };
  answer(QStringLiteral("321"));
  RunDeviceCommand(kCmdLogin, nullptr);
  DeviceRequest r;
  ASSERT_EQ(PopDeviceRequest(0, r), 1);
  EXPECT_EQ(r.address, 138);
  EXPECT_EQ(r.data[0], WireWord(321));

  answer(QStringLiteral("meridoctavlus38"));
  RunDeviceCommand(kCmdAdminLogin, nullptr);
  EXPECT_EQ(Frame().AccessLevel, 2);
  EXPECT_EQ(seen, 2);
  InitAllQueuesAndRings();
}

TEST_F(DialogsTest, StatusOverviewColoursOnlyTheRelays) {
  // Two meters and one relay; the rest of the slots empty.
  Devices().Rows[0].Name = "Meter A";
  Devices().Rows[0].DeviceType = 2;
  Devices().Rows[1].Name = "Relay B";
  Devices().Rows[1].DeviceType = 1;
  Devices().Rows[2].Name = "Meter C";
  Devices().Rows[2].DeviceType = 3;
  Devices().FontSize = 12;
  DeviceLinkState[1] = 1;
  Frame().MotorAlarmFlag[1] = 1;
  Frame().MotorDiagnosisFlag[1] = 0;
  Frame().MotorLoginFlag[1] = 1;

  CDlgORVA_Device_Status dialog;
  CGridCtrl* grid = dialog.Grid();
  EXPECT_EQ(dialog.windowTitle(), "Device Status View");
  EXPECT_EQ(grid->GetRowCount(), 101);
  EXPECT_EQ(grid->GetColumnCount(), 5);
  EXPECT_EQ(grid->GetFont().pointSize(), 12);
  EXPECT_EQ(grid->GetItemText(0, 3), "DiagnosisStatus");
  EXPECT_EQ(grid->GetItemText(2, 0), "Relay B");
  EXPECT_EQ(grid->GetItemText(4, 0), "Not Allocation");
  EXPECT_EQ(grid->GetItemText(100, 0), "Not Allocation");
  EXPECT_TRUE(grid->GetItemState(50, 2) & kdw::GVIS_READONLY);
  // Every column 100 pixels, or wider where its heading needs it.
  for (int c = 0; c < 5; ++c) EXPECT_GE(grid->GetColumnWidth(c), 100);
  EXPECT_EQ(grid->GetColumnWidth(2), 100);   // "Alarm"
  EXPECT_EQ(kdw::test::GridCuts(*grid), std::vector<std::string>{});

  auto back = [grid](int r, int c) { return grid->GetCell(r, c)->GetBackColour(); };
  const kdw::COLORREF green = kdw::RGB(0, 255, 0), red = kdw::RGB(255, 0, 0),
                      white = kdw::RGB(255, 255, 255);
  EXPECT_EQ(back(2, 1), green);
  EXPECT_EQ(back(2, 2), red);
  EXPECT_EQ(back(2, 3), red);
  EXPECT_EQ(back(2, 4), green);
  for (int r : {1, 3, 4, 100})
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(back(r, c), white) << r << "," << c;

  // The timer follows the state words.
  DeviceLinkState[1] = 2;
  Frame().MotorAlarmFlag[1] = 0;
  dialog.OnTimer(CDlgORVA_Device_Status::kTimerColours);
  EXPECT_EQ(back(2, 1), red);
  EXPECT_EQ(back(2, 2), green);

  // Enter and Esc do nothing; closing hides it.
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The overview is open on the screen while the links change: each colour
// tick must redraw the cells, not only the grid's frame.
TEST_F(DialogsTest, StatusOverviewRedrawsItsCellsOnEveryColourTick) {
  Devices().Rows[0].Name = "Relay A";
  Devices().Rows[0].DeviceType = 1;
  DeviceLinkState[0] = 1;
  CDlgORVA_Device_Status dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QCoreApplication::processEvents();

  PaintCounter cells(dialog.Grid()->viewport());
  DeviceLinkState[0] = 2;
  dialog.OnTimer(CDlgORVA_Device_Status::kTimerColours);
  EXPECT_TRUE(QTest::qWaitFor([&] { return cells.paints > 0; }, 2000));
  EXPECT_EQ(dialog.Grid()->GetCell(1, 1)->GetBackColour(), kdw::RGB(255, 0, 0));
}

TEST_F(DialogsTest, AlarmBannerRisesWithTheTimersTextAndOnlyHides) {
  QTemporaryDir dir;
  DeviceList list;
  list.DeviceCount = 1;
  list.Rows[0].Name = "Pump 7";
  list.Rows[0].DeviceType = 1;
  ASSERT_TRUE(SaveDeviceList((dir.path() + "/KDW_Config.ini").toStdString(), list));
  CMainFrame::Options options;
  options.programDirectory = dir.path();
  options.startCommunication = false;
  auto frame = std::make_unique<CMainFrame>(options);
  frame->show();
  QPointer<CAlarmMessageBox> banner = frame->AlarmBanner();
  ASSERT_TRUE(banner);
  EXPECT_FALSE(banner->isVisible());
  EXPECT_TRUE(banner->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(banner->size(), QSize(520, 110));

  m_ORVA_Memory[0].Set(160, uint16_t(4 << 4));   // Electrical Fault
  frame->OnTimer(CMainFrame::kTimerMotorCondition);
  EXPECT_TRUE(banner->isVisible());
  EXPECT_FALSE(banner->isMinimized());
  EXPECT_EQ(banner->LabelText(), "Pump 7 Electrical Fault ");
  EXPECT_EQ(banner->LabelText(), banner->Text);

  // Enter hides it; it lives on and shows the next condition's text.
  QTest::keyClick(banner, Qt::Key_Return);
  EXPECT_FALSE(banner->isVisible());
  ASSERT_TRUE(banner);
  m_ORVA_Memory[0].Set(160, uint16_t(5 << 4));
  frame->OnTimer(CMainFrame::kTimerMotorCondition);
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->LabelText(), "Pump 7 Mechanical Fault ");
  banner->close();
  EXPECT_FALSE(banner->isVisible());
  ASSERT_TRUE(banner);
  EXPECT_EQ(frame->AlarmBanner(), banner.data());
  m_ORVA_Memory[0].Clear();
}

// A message box is wide enough for its whole caption: a title bar of the
// box's width holds the caption in a bold title font beside the window's
// icon and its three buttons, whatever the text (a short outcome, a
// question with its own title, a long message).
TEST_F(DialogsTest, MessageBoxesShowTheirWholeCaption) {
  kdw::SetMessageFunction({});   // the real boxes, closed by the test
  struct Case {
    QString text;
    QString title;
    kdw::MessageButtons buttons;
    kdw::MessageIcon icon;
  } cases[] = {
      {"Control Fail", "", kdw::MessageButtons::Ok, kdw::MessageIcon::None},
      {"Are you sure want to Clear Run Hour?", "Clear Run Hour", kdw::MessageButtons::YesNo,
       kdw::MessageIcon::Question},
      {"OK", "Device list file could not be read", kdw::MessageButtons::OkCancel, kdw::MessageIcon::Warning},
      {QString(300, QChar('w')), "", kdw::MessageButtons::Ok, kdw::MessageIcon::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.isEmpty() ? c.text.left(20).toStdString() : c.title.toStdString());
    int width = -1, needed = 0;
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), c.title.isEmpty() ? kdw::ApplicationTitle() : c.title);
      QStyleOptionTitleBar bar;
      bar.initFrom(box);
      bar.subControls = QStyle::SC_All;
      bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
      bar.rect = QRect(0, 0, box->width(), box->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, box));
      width = box->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, box).width();
      QFont font = QApplication::font("QMdiSubWindowTitleBar");
      font.setBold(true);
      needed = QFontMetrics(font).horizontalAdvance(box->windowTitle());
      qobject_cast<QDialog*>(box)->reject();
    });
    kdw::MessageRequest request;
    request.text = c.text;
    request.title = c.title;
    request.buttons = c.buttons;
    request.icon = c.icon;
    kdw::ShowMessage(request);
    EXPECT_GE(width, needed) << "caption room " << width << " px for " << needed << " px";
  }
}

}  // namespace
