// The firmware upload of the 7460 and 7472 main settings pages: the rules
// without widgets, and the Firmware Update button against a real FTP server
// (pyftpdlib) on 127.0.0.1.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include "app/file_dialog.h"
#include "app/shell_dialogs.h"
#include "controls/widgets/button_qz.h"
#include "tests/comm/loopback_peer.h"
#include "tests/support/ftp_server.h"
#include "tests/support/page_fixture.h"
#include "tests/support/plain_text.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_settings/firmware_upload.h"
#include "views/meter_settings/firmware_upload_model.h"

namespace {

using namespace kdw::meter_settings;
using kdw::FtpUploadOutcome;
using kdw::test::FtpServer;

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen() & 0xFF);
  return s;
}

TEST(FirmwareUploadModel, TheAccountFollowsThePort) {
  const struct {
    int port;
    FirmwareFtpAccount account;
  } cases[] = {
      {21, {"admin", "", 21}},          {7460, {"qump", "qump", 7460}}, {2121, {"qump", "qump", 2121}},
      {20, {"qump", "qump", 20}},       {1, {"qump", "qump", 1}},       {65535, {"qump", "qump", 65535}},
  };
  for (const auto& c : cases) EXPECT_EQ(FirmwareAccount(c.port), c.account) << c.port;
  EXPECT_EQ(kFirmwarePortDefault, 7460);
}

TEST(FirmwareUploadModel, TextsAndTheVersionRow) {
  EXPECT_EQ(FirmwareVersionQuestion("1.22"), "The current version is 1.22.  Do you want to update? ");
  for (MeterModel m : {MeterModel::M7460, MeterModel::M7472})
    EXPECT_STREQ(Layout(m).statusCaptions.at(size_t(FirmwareVersionRow(m))), "Program Ver.");
  EXPECT_EQ(FirmwareVersionRow(MeterModel::M7460), 3);
  EXPECT_EQ(FirmwareVersionRow(MeterModel::M7472), 2);

  const struct {
    kdw::FtpUploadResult result;
    const char* text;
  } cases[] = {
      {{FtpUploadOutcome::Stored, ""}, "Upload success"},
      {{FtpUploadOutcome::TransferFailed, "550 Not enough privileges."}, "Upload Fail"},
      {{FtpUploadOutcome::NotConnected, "Couldn't connect to server"}, "Couldn't connect to server"},
      {{FtpUploadOutcome::NotConnected, ""}, "Connect Error"},
      {{FtpUploadOutcome::Cancelled, "cancelled"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FirmwareOutcomeText(c.result), c.text);
  // Cancelled by the operator (not by closing the page): the meter got nothing.
  EXPECT_EQ(FirmwareOutcomeText({FtpUploadOutcome::Cancelled, "cancelled"}, true), "Upload Fail");
}

TEST(FirmwareUploadModel, AFileNeedsAtLeast200000Bytes) {
  kdw::test::TempDir dir;
  const struct {
    size_t size;
    bool accepted;
  } cases[] = {{0, false}, {199'999, false}, {200'000, true}, {1'000'000, true}};
  for (const auto& c : cases) {
    const std::string path = dir / ("f" + std::to_string(c.size) + ".bin");
    kdw::test::WriteWholeFile(path, std::string(c.size, 'x'));
    EXPECT_EQ(IsFirmwareFileAccepted(path), c.accepted) << c.size;
  }
  EXPECT_FALSE(IsFirmwareFileAccepted(dir / "missing.bin"));
  std::filesystem::create_directory(dir / "folder.bin");
  EXPECT_FALSE(IsFirmwareFileAccepted(dir / "folder.bin"));
}

class FirmwareUploadPageTest : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    previousTimeouts_ = SetFirmwareTimeouts({3000, 1000, 500});
    previousPorts_ = kdw::SetFirmwarePortRunner([this](CDlgFirmwareUpdatePort& d) {
      offeredPorts.push_back(d.Port);
      if (port <= 0) return int(QDialog::Rejected);
      d.Port = port;
      return int(QDialog::Accepted);
    });
    previousFiles_ = kdw::SetFileDialogFunction([this](const kdw::FileDialogRequest& r) {
      fileRequests.push_back(r);
      return chosenFile;
    });
  }
  void TearDown() override {
    SetFirmwareTimeouts(previousTimeouts_);
    kdw::SetFirmwarePortRunner(std::move(previousPorts_));
    kdw::SetFileDialogFunction(std::move(previousFiles_));
    PageFixture::TearDown();
  }

  // Opens the settings sheet of device 0, a 7460 (type 2) or 7472 (type 4)
  // linked over TCP to 127.0.0.1, and returns its main page.
  CMainSettingsPage* OpenMain(int type, int linkType = 1) {
    DeviceConfig& row = SetDevice(0, type);
    row.LinkType = linkType;
    row.IpAddress = "127.0.0.1";
    CSettingsSheet7460Base* sheet = type == 2 ? static_cast<CSettingsSheet7460Base*>(Open<CDlgSettingORVA7460_Sheet>(31, 0))
                                              : Open<CDlgSettingORVA7472_Sheet>(41, 0);
    sheet_ = sheet;
    return sheet ? sheet->MainPage() : nullptr;
  }

  QString LocalFile(const std::string& name, const std::string& bytes) {
    kdw::test::WriteWholeFile(local / name, bytes);
    return QString::fromStdString(local / name);
  }

  // Lets the event loop run until the upload has ended (bounded).
  static bool WaitForEnd(CMainSettingsPage* page, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (page->FirmwareUpload()->IsRunning() && std::chrono::steady_clock::now() < until)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    return !page->FirmwareUpload()->IsRunning();
  }

  // Clicks Firmware Update and waits for the outcome.
  bool Upload(CMainSettingsPage* page) {
    page->FirmwareButton()->click();
    return WaitForEnd(page);
  }

  std::string Stored() const { return kdw::test::ReadWholeFile(root / "usrApp.bin"); }

  kdw::test::TempDir root;   // the server's folder
  kdw::test::TempDir local;  // the operator's files
  int port = 0;              // the port the operator types; 0 cancels the dialog
  QString chosenFile;        // empty: the file dialog is cancelled
  std::vector<int> offeredPorts;
  std::vector<kdw::FileDialogRequest> fileRequests;
  CDevicePage* sheet_ = nullptr;

 private:
  kdw::FtpTimeouts previousTimeouts_;
  kdw::FirmwarePortRunner previousPorts_;
  kdw::FileDialogFunction previousFiles_;
};

TEST_F(FirmwareUploadPageTest, BothPagesSendTheChosenFileAsUsrAppBin) {
  FtpServer ftp(root.path().string(), {{"qump", "qump"}});
  ASSERT_TRUE(ftp.Ok()) << ftp.Error();
  port = ftp.Port();
  const struct {
    int type;
    size_t size;
  } cases[] = {{2, 200'000}, {4, 1'000'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::filesystem::remove(root / "usrApp.bin");
    messages.texts.clear();
    offeredPorts.clear();
    fileRequests.clear();
    const std::string bytes = RandomBytes(c.size, unsigned(c.type));
    chosenFile = LocalFile("orva firmware.BIN", bytes);
    CMainSettingsPage* page = OpenMain(c.type);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->FirmwareButton()->isEnabled());

    page->FirmwareButton()->click();
    // The transfer runs behind the window; the button waits meanwhile.
    EXPECT_TRUE(page->FirmwareUpload()->IsRunning());
    EXPECT_FALSE(page->FirmwareButton()->isEnabled());
    ASSERT_NE(page->FirmwareUpload()->Progress(), nullptr);
    EXPECT_TRUE(page->FirmwareUpload()->Progress()->isVisible());
    // Its label names the operator's file as it is, never as markup.
    const QLabel* label = page->FirmwareUpload()->Progress()->findChild<QLabel*>();
    EXPECT_TRUE(kdw::test::ShowsAsItIs(label, page->FirmwareUpload()->Progress()->labelText()));
    ASSERT_TRUE(WaitForEnd(page));

    EXPECT_EQ(offeredPorts, std::vector<int>{7460});
    const QString version = page->StatusGrid()->GetItemText(FirmwareVersionRow(page->Model()), 1);
    EXPECT_EQ(version, "0.00");   // no reply from the meter yet
    EXPECT_EQ(messages.texts,
              QStringList({QString::fromStdString(FirmwareVersionQuestion("0.00")), "Upload success"}));
    EXPECT_EQ(messages.titles.value(0), "FirmwareUpdate");
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_FALSE(fileRequests[0].save);
    EXPECT_EQ(fileRequests[0].caption, "DB Open");
    EXPECT_EQ(fileRequests[0].fileName, "*.bin");
    EXPECT_EQ(fileRequests[0].defaultSuffix, "bin");
    EXPECT_TRUE(Stored() == bytes);
    EXPECT_TRUE(page->FirmwareButton()->isEnabled());
    EXPECT_EQ(page->FirmwareUpload()->Progress(), nullptr);
    Close(sheet_);
  }
}

TEST_F(FirmwareUploadPageTest, StopsBeforeAnyTransfer) {
  FtpServer ftp(root.path().string(), {{"qump", "qump"}});
  ASSERT_TRUE(ftp.Ok()) << ftp.Error();
  CMainSettingsPage* page = OpenMain(2);
  ASSERT_NE(page, nullptr);
  chosenFile = LocalFile("short.bin", std::string(199'999, 'x'));

  port = 0;   // the port dialog is cancelled
  EXPECT_TRUE(Upload(page));
  EXPECT_TRUE(messages.texts.isEmpty());
  EXPECT_TRUE(fileRequests.empty());

  port = ftp.Port();
  messages.answerYes = false;   // "Do you want to update?" No
  EXPECT_TRUE(Upload(page));
  EXPECT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(fileRequests.empty());

  messages.answerYes = true;
  messages.texts.clear();
  EXPECT_TRUE(Upload(page));   // 199,999 bytes
  EXPECT_EQ(messages.texts.value(1), "Invalid file");
  EXPECT_EQ(messages.texts.size(), 2);

  messages.texts.clear();
  chosenFile.clear();          // the file dialog is cancelled
  EXPECT_TRUE(Upload(page));
  EXPECT_EQ(messages.texts.size(), 1);
  EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));
  Close(sheet_);

  // A meter on a serial line is told so before the version question.
  messages.texts.clear();
  page = OpenMain(4, 0);
  ASSERT_NE(page, nullptr);
  chosenFile = LocalFile("fine.bin", std::string(300'000, 'x'));
  EXPECT_TRUE(Upload(page));
  EXPECT_EQ(messages.texts, QStringList{"Not Tcp/Ip Mode"});
  EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));
}

TEST_F(FirmwareUploadPageTest, FailuresShowOneOutcome) {
  CMainSettingsPage* page = OpenMain(2);
  ASSERT_NE(page, nullptr);
  chosenFile = LocalFile("fw.bin", RandomBytes(2'000'000, 9));
  const QString question = QString::fromStdString(FirmwareVersionQuestion("0.00"));

  {
    // Nobody listens: one message about the connection, no "Upload Fail".
    kdw::test::LoopbackPeer peer;
    port = peer.Port();
  }
  EXPECT_TRUE(Upload(page));
  ASSERT_EQ(messages.texts.size(), 2);
  EXPECT_EQ(messages.texts[0], question);
  EXPECT_FALSE(messages.texts[1].isEmpty());
  EXPECT_NE(messages.texts[1], "Upload Fail");
  EXPECT_NE(messages.texts[1], "Upload success");

  {
    FtpServer ftp(root.path().string(), {{"qump", "qump"}}, FtpServer::Mode::RefuseStor);
    ASSERT_TRUE(ftp.Ok()) << ftp.Error();
    port = ftp.Port();
    messages.texts.clear();
    EXPECT_TRUE(Upload(page));
    EXPECT_EQ(messages.texts, QStringList({question, "Upload Fail"}));
  }
  {
    // The server stops answering mid-transfer: the window goes on answering
    // while the upload runs, and the upload ends within the time-outs.
    FtpServer ftp(root.path().string(), {{"qump", "qump"}}, FtpServer::Mode::Stall);
    ASSERT_TRUE(ftp.Ok()) << ftp.Error();
    port = ftp.Port();
    messages.texts.clear();
    const auto start = std::chrono::steady_clock::now();
    page->FirmwareButton()->click();
    EXPECT_TRUE(page->FirmwareUpload()->IsRunning());
    EXPECT_TRUE(WaitForEnd(page));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(messages.texts, QStringList({question, "Upload Fail"}));
    EXPECT_TRUE(page->FirmwareButton()->isEnabled());
  }
}

// The operator ends a running upload from its progress window, by its Cancel
// button, its close box or Esc: the upload stops at once, the part the server
// had begun to store is deleted, and the operator is told it failed. The
// window stays, its Cancel disabled, until the upload has really ended.
TEST_F(FirmwareUploadPageTest, TheProgressWindowCancelsTheUploadAsAFailure) {
  FtpServer ftp(root.path().string(), {{"qump", "qump"}}, FtpServer::Mode::Stall);
  ASSERT_TRUE(ftp.Ok()) << ftp.Error();
  SetFirmwareTimeouts({120000, 120000, 120000});
  port = ftp.Port();
  CMainSettingsPage* page = OpenMain(2);
  ASSERT_NE(page, nullptr);
  chosenFile = LocalFile("fw.bin", RandomBytes(2'000'000, 6));
  const QString question = QString::fromStdString(FirmwareVersionQuestion("0.00"));
  const struct {
    const char* how;
    std::function<void(QProgressDialog*)> cancel;
  } cases[] = {
      {"Cancel button", [](QProgressDialog* p) {
         auto* button = p->findChild<QPushButton*>();
         ASSERT_NE(button, nullptr);
         EXPECT_EQ(button->text(), "Cancel");
         button->click();
       }},
      {"close box", [](QProgressDialog* p) { p->close(); }},
      {"Esc", [](QProgressDialog* p) { QTest::keyClick(p, Qt::Key_Escape); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    messages.texts.clear();
    page->FirmwareButton()->click();
    ASSERT_TRUE(page->FirmwareUpload()->IsRunning());
    // Until the server has begun to store the file.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(root / "usrApp.bin") && std::chrono::steady_clock::now() < until)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(std::filesystem::exists(root / "usrApp.bin"));
    const auto start = std::chrono::steady_clock::now();
    QProgressDialog* progress = page->FirmwareUpload()->Progress();
    c.cancel(progress);
    // Shown until the end, with nothing left to press.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int looks = 0;
    while (page->FirmwareUpload()->IsRunning() && std::chrono::steady_clock::now() < limit) {
      ASSERT_EQ(page->FirmwareUpload()->Progress(), progress);
      if (!progress->isVisible() || progress->findChild<QPushButton*>()->isEnabled()) {
        ADD_FAILURE() << "hidden, or Cancel still enabled, while the upload runs";
        break;
      }
      ++looks;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_GT(looks, 0);
    ASSERT_TRUE(WaitForEnd(page));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));   // not the 120 s time-out
    EXPECT_EQ(messages.texts, QStringList({question, "Upload Fail"}));
    EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));
    EXPECT_TRUE(page->FirmwareButton()->isEnabled());
    EXPECT_EQ(page->FirmwareUpload()->Progress(), nullptr);
  }
}

TEST_F(FirmwareUploadPageTest, ClosingThePageEndsARunningUpload) {
  FtpServer ftp(root.path().string(), {{"qump", "qump"}}, FtpServer::Mode::Stall);
  ASSERT_TRUE(ftp.Ok()) << ftp.Error();
  SetFirmwareTimeouts({120000, 120000, 120000});
  port = ftp.Port();
  CMainSettingsPage* page = OpenMain(4);
  ASSERT_NE(page, nullptr);
  chosenFile = LocalFile("fw.bin", RandomBytes(2'000'000, 5));
  page->FirmwareButton()->click();
  ASSERT_TRUE(page->FirmwareUpload()->IsRunning());
  const auto start = std::chrono::steady_clock::now();
  Close(sheet_);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));   // not the 120 s time-out
  EXPECT_EQ(messages.texts.size(), 1);   // the question only; nobody is told of a closed page's upload
}

}  // namespace
