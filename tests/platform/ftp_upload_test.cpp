// The FTP upload against a real server (pyftpdlib) on 127.0.0.1.
#include "platform/ftp_upload.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/comm/loopback_peer.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"

namespace {

using kdw::FtpUploadOutcome;
using kdw::test::FtpServer;

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen() & 0xFF);
  return s;
}

class FtpUploadTest : public ::testing::Test {
 protected:
  kdw::FtpUploadRequest Request(int port, const std::string& localPath) {
    kdw::FtpUploadRequest r;
    r.host = "127.0.0.1";
    r.port = port;
    r.user = "qump";
    r.password = "qump";
    r.localPath = localPath;
    r.remoteName = "usrApp.bin";
    r.timeouts = {2000, 1000, 500};
    return r;
  }
  std::string LocalFile(const std::string& name, const std::string& bytes) {
    const std::string path = local / name;
    kdw::test::WriteWholeFile(path, bytes);
    return path;
  }
  static double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }

  kdw::test::TempDir root;   // the server's folder
  kdw::test::TempDir local;  // the operator's files
};

TEST_F(FtpUploadTest, StoresTheFileByteForByteUnderTheRemoteNameInActiveMode) {
  FtpServer ftp(root.path().string(), {{"qump", "qump"}, {"admin", ""}});
  ASSERT_TRUE(ftp.Ok()) << ftp.Error();
  const std::string bytes = RandomBytes(1'000'003, 7);   // line ends and zeros included
  const std::string path = LocalFile("meter firmware 2.1.BIN", bytes);

  for (auto [user, password] : {std::pair{"qump", "qump"}, std::pair{"admin", ""}}) {
    SCOPED_TRACE(user);
    std::filesystem::remove(root / "usrApp.bin");
    kdw::FtpUploadRequest r = Request(ftp.Port(), path);
    r.user = user;
    r.password = password;
    uint64_t lastSent = 0, lastTotal = 0;
    bool sawLogin = false;
    const kdw::FtpUploadResult result = kdw::FtpPutFile(r, [&](uint64_t sent, uint64_t total, bool in) {
      EXPECT_GE(sent, lastSent);
      lastSent = sent;
      lastTotal = total;
      sawLogin = sawLogin || in;
    });
    EXPECT_EQ(result.outcome, FtpUploadOutcome::Stored) << result.error;
    EXPECT_EQ(lastSent, bytes.size());
    EXPECT_EQ(lastTotal, bytes.size());
    EXPECT_TRUE(sawLogin);
    EXPECT_TRUE(kdw::test::ReadWholeFile(root / "usrApp.bin") == bytes);
    EXPECT_FALSE(std::filesystem::exists(root / "meter firmware 2.1.BIN"));
  }
}

TEST_F(FtpUploadTest, NoConnectionOrNoLoginIsNotConnected) {
  const std::string path = LocalFile("a.bin", RandomBytes(1000, 1));
  int closedPort = 0;
  {
    kdw::test::LoopbackPeer peer;
    closedPort = peer.Port();
  }
  kdw::FtpUploadResult r = kdw::FtpPutFile(Request(closedPort, path));
  EXPECT_EQ(r.outcome, FtpUploadOutcome::NotConnected);
  EXPECT_EQ(r.error, curl_easy_strerror(CURLE_COULDNT_CONNECT));   // the reason it ended, nothing older

  FtpServer ftp(root.path().string(), {{"qump", "other"}});
  ASSERT_TRUE(ftp.Ok()) << ftp.Error();
  r = kdw::FtpPutFile(Request(ftp.Port(), path));   // wrong password
  EXPECT_EQ(r.outcome, FtpUploadOutcome::NotConnected);
  EXPECT_EQ(r.error.rfind(curl_easy_strerror(CURLE_LOGIN_DENIED), 0), 0u) << r.error;
  EXPECT_NE(r.error.find("(530 "), std::string::npos) << r.error;   // the server's own refusal
  EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));

  // Addresses and ports that cannot be used are refused before any attempt.
  for (auto [host, port] : {std::pair{"", 21}, std::pair{"192.168.  7. 74", 21},
                            std::pair{"127.0.0.1/x@y", 21}, std::pair{"127.0.0.1", 0},
                            std::pair{"127.0.0.1", 65536}}) {
    kdw::FtpUploadRequest q = Request(port, path);
    q.host = host;
    EXPECT_EQ(kdw::FtpPutFile(q).outcome, FtpUploadOutcome::NotConnected) << host << ":" << port;
  }
}

TEST_F(FtpUploadTest, ARefusedStoreIsATransferFailure) {
  FtpServer ftp(root.path().string(), {{"qump", "qump"}}, FtpServer::Mode::RefuseStor);
  ASSERT_TRUE(ftp.Ok()) << ftp.Error();
  const kdw::FtpUploadResult r = kdw::FtpPutFile(Request(ftp.Port(), LocalFile("a.bin", RandomBytes(5000, 2))));
  EXPECT_EQ(r.outcome, FtpUploadOutcome::TransferFailed);
  EXPECT_NE(r.error.find("(550 "), std::string::npos) << r.error;
  EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));
}

TEST_F(FtpUploadTest, SilentServersEndWithinTheTimeOuts) {
  const std::string path = LocalFile("a.bin", RandomBytes(4'000'000, 3));
  {
    // Accepts the connection but never greets: the login waits for a reply.
    kdw::test::LoopbackPeer silent;
    const auto start = std::chrono::steady_clock::now();
    const kdw::FtpUploadResult r = kdw::FtpPutFile(Request(silent.Port(), path));
    EXPECT_EQ(r.outcome, FtpUploadOutcome::NotConnected);
    EXPECT_LT(SecondsSince(start), 15.0);   // the default would be 20 s and more
  }
  {
    // Stops reading the file after 64 KiB and never answers again.
    FtpServer ftp(root.path().string(), {{"qump", "qump"}}, FtpServer::Mode::Stall);
    ASSERT_TRUE(ftp.Ok()) << ftp.Error();
    const auto start = std::chrono::steady_clock::now();
    uint64_t sent = 0;
    const kdw::FtpUploadResult r =
        kdw::FtpPutFile(Request(ftp.Port(), path), [&](uint64_t s, uint64_t, bool) { sent = s; });
    EXPECT_EQ(r.outcome, FtpUploadOutcome::TransferFailed) << r.error;
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, 1'000'000u);   // counted as sent only as it leaves (little kept unsent)
    EXPECT_LT(SecondsSince(start), 15.0);
    EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));   // the part it holds is deleted
  }
  {
    // Takes the whole file, then never confirms it.
    FtpServer ftp(root.path().string(), {{"qump", "qump"}}, FtpServer::Mode::Mute);
    ASSERT_TRUE(ftp.Ok()) << ftp.Error();
    const auto start = std::chrono::steady_clock::now();
    const kdw::FtpUploadResult r = kdw::FtpPutFile(Request(ftp.Port(), path));
    EXPECT_EQ(r.outcome, FtpUploadOutcome::TransferFailed) << r.error;
    EXPECT_LT(SecondsSince(start), 15.0);   // libcurl alone would wait a minute
    EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));   // unconfirmed: not taken as stored
  }
  {
    // Takes the file, but slower than the floor: it ends, and what the server
    // holds is deleted.
    FtpServer ftp(root.path().string(), {{"qump", "qump"}}, FtpServer::Mode::Slow);
    ASSERT_TRUE(ftp.Ok()) << ftp.Error();
    kdw::FtpUploadRequest q = Request(ftp.Port(), path);
    q.timeouts = {2000, 2000, 2000, 256 * 1024};
    const auto start = std::chrono::steady_clock::now();
    const kdw::FtpUploadResult r = kdw::FtpPutFile(q);
    EXPECT_EQ(r.outcome, FtpUploadOutcome::TransferFailed) << r.error;
    EXPECT_NE(r.error.find("slower than 262144 bytes/s"), std::string::npos) << r.error;
    EXPECT_LT(SecondsSince(start), 15.0);
    EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));
  }
}

// Servers that create the file as soon as STOR comes: an upload that ends
// before the server answered the STOR deletes it all the same, whether the
// answer never comes or comes after the operator cancelled.
TEST_F(FtpUploadTest, AStoreLeftUnansweredLeavesNoFile) {
  const std::string path = LocalFile("a.bin", RandomBytes(300'000, 7));
  const struct {
    const char* name;
    FtpServer::Mode mode;
    bool cancelOnceCreated;
    FtpUploadOutcome outcome;
  } cases[] = {
      {"STOR unanswered", FtpServer::Mode::StorSilent, false, FtpUploadOutcome::TransferFailed},
      {"STOR answered late, cancelled first", FtpServer::Mode::StorLate, true, FtpUploadOutcome::Cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FtpServer ftp(root.path().string(), {{"qump", "qump"}}, c.mode);
    ASSERT_TRUE(ftp.Ok()) << ftp.Error();
    kdw::FtpUploadRequest q = Request(ftp.Port(), path);
    if (c.cancelOnceCreated) q.timeouts = {120000, 120000, 120000};
    std::atomic<bool> cancel{false};
    std::atomic<bool> created{false};
    std::atomic<bool> over{false};
    std::thread operatorThread([&] {
      if (!c.cancelOnceCreated) return;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!over && std::chrono::steady_clock::now() < until) {
        if (std::filesystem::exists(root / "usrApp.bin")) {
          created = true;
          cancel = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const auto start = std::chrono::steady_clock::now();
    const kdw::FtpUploadResult r = kdw::FtpPutFile(q, {}, &cancel);
    over = true;
    operatorThread.join();
    EXPECT_EQ(r.outcome, c.outcome) << r.error;
    EXPECT_LT(SecondsSince(start), 60.0);
    if (c.cancelOnceCreated) {
      EXPECT_TRUE(created.load());
    }
    EXPECT_EQ(r.error.find("could not be deleted"), std::string::npos) << r.error;
    EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));
  }
}

TEST_F(FtpUploadTest, TheCancelFlagEndsATransferAtOnce) {
  FtpServer ftp(root.path().string(), {{"qump", "qump"}}, FtpServer::Mode::Stall);
  ASSERT_TRUE(ftp.Ok()) << ftp.Error();
  kdw::FtpUploadRequest q = Request(ftp.Port(), LocalFile("a.bin", RandomBytes(4'000'000, 4)));
  q.timeouts = {120000, 120000, 120000};
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  const kdw::FtpUploadResult r =
      kdw::FtpPutFile(q, [&](uint64_t s, uint64_t, bool) { if (s > 0) cancel = true; }, &cancel);
  EXPECT_EQ(r.outcome, FtpUploadOutcome::Cancelled);
  EXPECT_LT(SecondsSince(start), 60.0);   // well before the 120 s stall time-out
  // The server had begun to store the file: the part it holds is deleted.
  EXPECT_FALSE(std::filesystem::exists(root / "usrApp.bin"));
}

}  // namespace
