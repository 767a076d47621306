// The network device finder: the answer decoding, the grid, and a search
// against the simulator's answers. Every search runs in a network namespace
// of its own that has only the loopback interface: the test re-runs this
// binary there, so the query never leaves the machine.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/device_finder.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kInNamespace[] = "KDW_FINDER_NAMESPACE";

std::vector<uint8_t> Answer(std::initializer_list<uint8_t> ip, std::initializer_list<uint8_t> mac,
                            const std::string& host, uint8_t portLow, uint8_t portHigh) {
  std::vector<uint8_t> a(44, 0);
  std::copy(ip.begin(), ip.end(), a.begin());
  std::copy(mac.begin(), mac.end(), a.begin() + 4);
  std::memcpy(a.data() + 10, host.data(), std::min<size_t>(host.size(), 32));
  a[42] = portLow;
  a[43] = portHigh;
  return a;
}

TEST(FinderAnswer, DecodesEachFieldInTheGridsFormat) {
  auto a = Answer({192, 168, 0, 10}, {0x00, 0x1f, 0xab, 0x0c, 0x01, 0xff}, "meter-7", 0xF6, 0x01);
  DeviceFinderRow row = DecodeDeviceFinderAnswer(a.data(), static_cast<int>(a.size()));
  EXPECT_EQ(row.address, "192. 168.   0.  10");
  EXPECT_EQ(row.mac, "00:1F:AB:0C:01:FF");
  EXPECT_EQ(row.hostName, "meter-7");
  EXPECT_EQ(row.port, "502");

  // A host name filling all 32 bytes: all of it and nothing of the port.
  const std::string full(32, 'h');
  a = Answer({1, 2, 3, 4}, {}, full, 0x34, 0x12);
  row = DecodeDeviceFinderAnswer(a.data(), static_cast<int>(a.size()));
  EXPECT_EQ(row.hostName, full);
  EXPECT_EQ(row.port, "4660");

  // A longer datagram: only the first 44 bytes count.
  a.resize(128, 0x7f);
  EXPECT_EQ(DecodeDeviceFinderAnswer(a.data(), 128).port, "4660");
}

TEST(FinderAnswer, ShortOrEmptyAnswersReadTheMissingBytesAsZero) {
  const uint8_t part[] = {10, 0, 0, 5, 0xAA, 0xBB, 'x', 'y', 'z', 'w', 'n', 'a'};
  DeviceFinderRow row = DecodeDeviceFinderAnswer(part, 6);
  EXPECT_EQ(row.address, " 10.   0.   0.   5");
  EXPECT_EQ(row.mac, "AA:BB:00:00:00:00");
  EXPECT_EQ(row.hostName, "");
  EXPECT_EQ(row.port, "0");
  row = DecodeDeviceFinderAnswer(part, 12);
  EXPECT_EQ(row.hostName, "na");
  row = DecodeDeviceFinderAnswer(nullptr, 0);
  EXPECT_EQ(row.address, "  0.   0.   0.   0");
  EXPECT_EQ(row.mac, "00:00:00:00:00:00");
  EXPECT_EQ(row.port, "0");
}

TEST(FinderDialog, GridLayoutRowsAndClear) {
  kdw::test::EnsureQApplication();
  CDlgIP_Finder dialog;
  CGridCtrl* grid = dialog.Grid();
  ASSERT_EQ(grid->GetRowCount(), 1);
  ASSERT_EQ(grid->GetColumnCount(), 4);
  EXPECT_EQ(grid->GetFixedRowCount(), 1);
  EXPECT_EQ(grid->GetFixedColumnCount(), 0);
  const char* headers[] = {"IP Address", "port", "Mac Address", "Host Name"};
  for (int col = 0; col < 4; ++col) {
    EXPECT_EQ(grid->GetItemText(0, col), headers[col]);
    EXPECT_EQ(grid->GetColumnWidth(col), 200);
    EXPECT_TRUE(grid->GetItemFormat(0, col) & kdw::DT_CENTER);
  }
  EXPECT_FALSE(grid->GetWholeRowSelection());
  EXPECT_EQ(grid->GetGridBackColour(), kdw::RGB(255, 255, 255));
  EXPECT_EQ(dialog.Searching(), 0);

  const auto a = Answer({127, 0, 0, 1}, {0, 0x1f, 0, 0, 0, 2}, "one", 0xF6, 0x01);
  dialog.AddAnswerRow(DecodeDeviceFinderAnswer(a.data(), 44));
  dialog.AddAnswerRow(DecodeDeviceFinderAnswer(a.data(), 44));  // the same device twice: two rows
  ASSERT_EQ(grid->GetRowCount(), 3);
  EXPECT_EQ(grid->GetItemText(2, 0), "127.   0.   0.   1");
  EXPECT_EQ(grid->GetItemText(2, 1), "502");
  EXPECT_EQ(grid->GetItemText(2, 2), "00:1F:00:00:00:02");
  EXPECT_EQ(grid->GetItemText(2, 3), "one");
  EXPECT_EQ(grid->GetRowHeight(2), 32);
  dialog.OnClear();
  EXPECT_EQ(grid->GetRowCount(), 1);
  EXPECT_EQ(grid->GetItemText(0, 3), "Host Name");
}

// --- searches, only inside the test's own network namespace ----------------

// True when the only network interface is the loopback: the search may run.
bool OnlyLoopbackHere() {
  if (std::getenv(kInNamespace) == nullptr) return false;
  struct if_nameindex* names = if_nameindex();
  if (!names) return false;
  bool onlyLo = true;
  for (auto* n = names; n->if_index != 0; ++n)
    if (std::strcmp(n->if_name, "lo") != 0) onlyLo = false;
  if_freenameindex(names);
  return onlyLo;
}

// Answers the query like a faulty device: with a short and an over-long datagram.
class OddAnswerer {
 public:
  OddAnswerer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(5050);
    ip_mreq group{};
    inet_pton(AF_INET, "238.0.100.1", &group.imr_multiaddr);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
          setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
    timeval wait{0, 50000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (ok_) thread_ = std::thread([this] { Loop(); });
  }
  ~OddAnswerer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  bool Ok() const { return ok_; }

 private:
  void Loop() {
    for (int i = 0; i < 1200 && !stop_; ++i) {  // bounded: about 60 s
      uint8_t buffer[64];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n != 18 || std::memcmp(buffer, "*get_network_info*", 18) != 0) continue;
      const uint8_t shortAnswer[] = {10, 0, 0, 5, 0xAA, 0xBB};
      sendto(fd_, shortAnswer, sizeof shortAnswer, 0, reinterpret_cast<sockaddr*>(&from), length);
      std::vector<uint8_t> longAnswer(300, 0x41);
      sendto(fd_, longAnswer.data(), longAnswer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::multiset<QString> Rows(CGridCtrl* grid) {
  std::multiset<QString> rows;
  for (int r = 1; r < grid->GetRowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < 4; ++c) cells << grid->GetItemText(r, c);
    rows.insert(cells.join('|'));
  }
  return rows;
}

// The body, run by FinderSearch below inside the namespace.
TEST(FinderInNamespace, ListsEveryAnswerAndStopsWhenClosed) {
  if (!OnlyLoopbackHere()) GTEST_SKIP() << "runs only inside its own network namespace";
  kdw::test::EnsureQApplication();
  kdw::test::DevSimOptions options;
  options.units = {"1:7460", "2:8620", "7:7240"};
  options.extraArgs = {"--finder"};
  kdw::test::DevSim sim(options);
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  OddAnswerer odd;
  ASSERT_TRUE(odd.Ok());
  const QString port = QString::number(sim.TcpPort());

  auto dialog = std::make_unique<CDlgIP_Finder>();
  dialog->show();
  dialog->ScanButton()->click();
  EXPECT_EQ(dialog->Status, "Searching for ORVA");
  EXPECT_EQ(dialog->Searching(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Grid()->GetRowCount() == 6; }, 10000))
      << dialog->Grid()->GetRowCount();
  const std::multiset<QString> expected{
      "127.   0.   0.   1|" + port + "|00:1F:0A:0B:0C:01|devsim-7460-1",
      "127.   0.   0.   1|" + port + "|00:1F:0A:0B:0C:02|devsim-8620-2",
      "127.   0.   0.   1|" + port + "|00:1F:0A:0B:0C:07|devsim-7240-7",
      " 10.   0.   0.   5|0|AA:BB:00:00:00:00|",
      " 65.  65.  65.  65|16705|41:41:41:41:41:41|" + QString(32, 'A'),
  };
  std::multiset<QString> rows = Rows(dialog->Grid());
  EXPECT_EQ(rows.size(), 5u);
  for (const QString& row : expected) EXPECT_EQ(rows.count(row), 1u) << row.toStdString();

  // SCAN while searching: an empty grid, the same search goes on.
  dialog->ScanButton()->click();
  EXPECT_EQ(dialog->Grid()->GetRowCount(), 1);
  EXPECT_EQ(dialog->Searching(), 1);

  // Closing mid-search: the thread has ended before the dialog is gone.
  QElapsedTimer clock;
  clock.start();
  dialog->reject();
  EXPECT_LT(clock.elapsed(), 10000) << "the close waited for the 30 s search";
  EXPECT_FALSE(dialog->SearchThreadActive());
  EXPECT_EQ(dialog->Searching(), 0);
  EXPECT_EQ(dialog->Status, "End of Search");
  dialog.reset();

  // Opened again: SCAN starts a new search; the 30 s timer ends it.
  dialog = std::make_unique<CDlgIP_Finder>();
  dialog->OnScan();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Grid()->GetRowCount() == 6; }, 10000));
  dialog->OnTimer(CDlgIP_Finder::kTimerSearchEnd);
  EXPECT_FALSE(dialog->SearchThreadActive());
  EXPECT_EQ(dialog->Status, "End of Search");

  // Closed within the first second (before the query is sent): also at once.
  dialog->OnScan();
  QTest::qWait(200);
  clock.restart();
  dialog.reset();
  EXPECT_LT(clock.elapsed(), 10000) << "the close waited for the search";
}

TEST(FinderSearch, AgainstTheSimulatorInsideItsOwnNetworkNamespace) {
  if (std::getenv(kInNamespace)) GTEST_SKIP() << "already inside";
  if (std::system("unshare -n true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no network namespace (needs root)";
  if (std::system("unshare -n sh -c 'ip link set lo up' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cannot set up loopback in a namespace (is iproute2 installed?)";
  kdw::test::TempDir dir;
  const std::string log = dir / "finder.log";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string command =
      std::string(kInNamespace) + "=1 QT_QPA_PLATFORM=offscreen timeout 90 unshare -n sh -c '"
      "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo && "
      "exec \"$0\" --gtest_filter=FinderInNamespace.*' '" + std::string(self) + "' > '" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = kdw::test::ReadWholeFile(log);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
