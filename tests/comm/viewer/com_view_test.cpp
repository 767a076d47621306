#include "comm/viewer/com_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_log.h"
#include "comm/device_list.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_commviewer";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing it down among the static destructors at exit
  // races Qt's own globals.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find(end, pos);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(pos, e - pos));
    pos = e + end.size();
  }
  return out;
}

class ComViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ResetCommLogState();
    Devices().Reset();
    Devices().DeviceCount = 3;
    Devices().Rows[0].Name = "Incomer";
    Devices().Rows[1].Name = "Feeder panel";
    Devices().Rows[2].Name = "Motor 1";
  }
  void TearDown() override {
    DestroyProtocolViewer();
    ResetCommLogState();
    Devices().Reset();
  }

  // Opens the viewer on `device` with the display running, as after its
  // start timer.
  CDlg_ORVA_Com_View* OpenOn(int device) {
    CDlg_ORVA_Com_View* v = OpenProtocolViewer(nullptr);
    v->DeviceCombo()->setCurrentIndex(device);
    v->OnStartTimer();
    return v;
  }
  static void Pump() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  static std::string Shown(CDlg_ORVA_Com_View* v) {
    return v->TextBox()->toPlainText().toStdString();
  }
};

TEST_F(ComViewTest, ShowsTheSameLinesAsTheFile) {
  kdw::test::ScopedTimeZone zone("UTC0");
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cwd(dir.path());
  kdw::test::FakeClock clock;
  clock.now = 1710460800 + 3661;  // 01:01:01
  kdw::test::ScopedClock scoped(&clock);

  CDlg_ORVA_Com_View* v = OpenOn(1);
  EXPECT_EQ(v->windowTitle(), "Protocol Viewer");
  EXPECT_FALSE(v->isModal());
  ASSERT_EQ(ViewerDevice(), 1);

  std::vector<uint8_t> tx(30), rx(45);
  for (size_t i = 0; i < tx.size(); ++i) tx[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < rx.size(); ++i) rx[i] = static_cast<uint8_t>(0xF0 + i);
  LogCommTraffic(true, 1, tx.data(), static_cast<int>(tx.size()), kLogSent);
  LogCommTraffic(true, 1, rx.data(), static_cast<int>(rx.size()), kLogReceived);
  LogCommTraffic(true, 0, tx.data(), 4, kLogSent);  // another device: file only
  LogCommTraffic(true, 1, nullptr, 0, kLogTryConnect);
  Pump();

  std::vector<std::string> fromFile;
  for (const std::string& l :
       SplitLines(kdw::test::ReadWholeFile(dir / "Log/02_Log_20240315.txt"), "\r\n")) {
    ASSERT_EQ(l.rfind("01:01:01 - ", 0), 0u) << l;
    fromFile.push_back("[Feeder panel] " + l.substr(11));
  }
  // 30 TX bytes: 28 + 2; 45 RX bytes: 20 + 20 + 5.
  ASSERT_EQ(fromFile.size(), 5u);
  std::vector<std::string> expected = {fromFile[0], fromFile[1], "", fromFile[2],
                                       fromFile[3], fromFile[4], "", "[Feeder panel] Try Connect",
                                       ""};
  EXPECT_EQ(SplitLines(Shown(v), "\n"), expected);
}

TEST_F(ComViewTest, StartsItselfHalfASecondAfterCreation) {
  CDlg_ORVA_Com_View* v = OpenProtocolViewer(nullptr);
  v->DeviceCombo()->setCurrentIndex(2);
  v->TextBox()->setPlainText("old text");
  EXPECT_FALSE(ViewerDisplayRunning());
  QElapsedTimer t;
  t.start();
  while (!ViewerDisplayRunning() && t.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_TRUE(ViewerDisplayRunning());
  EXPECT_EQ(ViewerDevice(), 2);
  EXPECT_TRUE(v->TextBox()->toPlainText().isEmpty());
}

TEST_F(ComViewTest, EnterAndEscNeverCloseAndClosingOnlyHides) {
  CDlg_ORVA_Com_View* v = OpenOn(0);
  EXPECT_TRUE(v->isVisible());
  EXPECT_TRUE(ViewerOpen());
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(v, &press);
    EXPECT_TRUE(v->isVisible()) << key;
  }
  v->close();
  EXPECT_FALSE(v->isVisible());
  EXPECT_FALSE(ViewerOpen());
  EXPECT_EQ(ProtocolViewer(), v);  // hidden, not deleted

  // While closed it takes no lines; opened again it is the same window.
  const uint8_t b[] = {0x42};
  LogCommTraffic(false, 0, b, 1, kLogSent);
  Pump();
  EXPECT_TRUE(v->TextBox()->toPlainText().isEmpty());
  EXPECT_EQ(OpenProtocolViewer(nullptr), v);
  EXPECT_TRUE(ViewerOpen());
  LogCommTraffic(false, 0, b, 1, kLogSent);
  Pump();
  EXPECT_EQ(Shown(v), "[Incomer] TX :  42\n\n");
}

TEST_F(ComViewTest, ButtonsAndDeviceChoice) {
  CDlg_ORVA_Com_View* v = OpenOn(0);
  ASSERT_EQ(v->DeviceCombo()->count(), 3);
  EXPECT_EQ(v->DeviceCombo()->itemText(2), "Motor 1");
  const uint8_t b[] = {0x01};
  v->StopButton()->click();
  EXPECT_FALSE(ViewerDisplayRunning());
  LogCommTraffic(false, 0, b, 1, kLogReceived);
  Pump();
  EXPECT_EQ(Shown(v), "");
  v->StartButton()->click();
  LogCommTraffic(false, 0, b, 1, kLogReceived);
  Pump();
  EXPECT_EQ(Shown(v), "[Incomer] RX :  01\n\n");

  // Choosing another device switches at the next line; earlier lines stay.
  v->DeviceCombo()->setCurrentIndex(2);
  emit v->DeviceCombo()->activated(2);
  EXPECT_EQ(ViewerDevice(), 2);
  LogCommTraffic(false, 0, b, 1, kLogReceived);
  LogCommTraffic(false, 2, b, 1, kLogSent);
  Pump();
  EXPECT_EQ(Shown(v), "[Incomer] RX :  01\n\n[Motor 1] TX :  01\n\n");

  v->ClearButton()->click();
  EXPECT_EQ(Shown(v), "");
}

TEST_F(ComViewTest, ClearedWhenItHolds401Lines) {
  CDlg_ORVA_Com_View* v = OpenOn(0);
  for (int i = 1; i <= 400; ++i) v->AppendViewerLine(QString::number(i));
  EXPECT_EQ(v->TextBox()->document()->blockCount(), 401);
  EXPECT_TRUE(Shown(v).rfind("[Incomer] 1\n", 0) == 0);
  v->AppendViewerLine("401");
  EXPECT_EQ(Shown(v), "[Incomer] 401\n");
}

TEST_F(ComViewTest, AFloodFromSeveralWorkersNeverWaitsForTheBusyWindow) {
  CDlg_ORVA_Com_View* v = OpenOn(1);
  constexpr int kWorkers = 4;
  constexpr int kFrames = 1000;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  std::vector<uint8_t> frame(60, 0xAB);  // 3 lines and a blank each
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < kFrames; ++i) {
        LogCommTraffic(false, 1, frame.data(), static_cast<int>(frame.size()), kLogSent);
      }
      finished.fetch_add(1);
    });
  }
  // The user-interface thread is busy and handles no events until every
  // worker is through (bounded, in case a worker is stuck).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (finished.load() < kWorkers && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(finished.load(), kWorkers) << "a worker waited for the user-interface thread";
  for (auto& t : workers) t.join();
  EXPECT_TRUE(Shown(v).empty());  // nothing was shown while the window was busy

  Pump();
  // 16,000 lines were offered; the queue kept the newest, the box at most 400.
  EXPECT_EQ(v->DroppedLineCount(), kWorkers * kFrames * 4 - CDlg_ORVA_Com_View::kMaxPendingLines);
  const std::vector<std::string> lines = SplitLines(Shown(v), "\n");
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(lines.size(), 400u);
  const std::string full = "[Feeder panel] TX : " + [] {
    std::string s;
    for (int i = 0; i < 28; ++i) s += " ab";
    return s;
  }();
  for (const std::string& l : lines) {
    EXPECT_TRUE(l.empty() || l.rfind("[Feeder panel] TX :  ab", 0) == 0) << l;
    EXPECT_LE(l.size(), full.size());
  }
}

}  // namespace
