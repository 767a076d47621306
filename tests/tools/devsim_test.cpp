// The device simulator checked from outside with libmodbus's client: every
// poll block of every model, stored writes, the shared stores, the control
// channel's faults and the RTU link.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/devsim.h"
#include "tests/support/pty_pair.h"

namespace {

using kdw::test::DevSim;

struct Block {
  int function;  // 3 or 4
  int address;   // wire address
  int count;
};

// Client helper: one libmodbus TCP connection to the simulator.
class Client {
 public:
  explicit Client(int port, int unit = 1, int timeoutMs = 5000) {
    ctx_ = modbus_new_tcp("127.0.0.1", port);
    // libmodbus refuses 1 000 000 microseconds or more (and keeps its 0.5 s).
    modbus_set_response_timeout(ctx_, static_cast<uint32_t>(timeoutMs / 1000),
                                static_cast<uint32_t>(timeoutMs % 1000) * 1000);
    modbus_set_slave(ctx_, unit);
    connected_ = modbus_connect(ctx_) == 0;
  }
  ~Client() {
    modbus_close(ctx_);
    modbus_free(ctx_);
  }
  bool Connected() const { return connected_; }
  modbus_t* ctx() { return ctx_; }
  void Unit(int unit) { modbus_set_slave(ctx_, unit); }
  int Read(int function, int address, int count, uint16_t* out) {
    return function == 3 ? modbus_read_registers(ctx_, address, count, out)
                         : modbus_read_input_registers(ctx_, address, count, out);
  }

 private:
  modbus_t* ctx_;
  bool connected_ = false;
};

// Sends one raw Modbus TCP request and collects the reply as it arrives,
// one entry per recv, until want bytes came or the limit passed.
std::vector<std::vector<uint8_t>> RawTcp(int port, const std::vector<uint8_t>& request, size_t want,
                                         std::chrono::milliseconds limit = std::chrono::seconds(2)) {
  std::vector<std::vector<uint8_t>> pieces;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return pieces;
  }
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  size_t got = 0;
  auto until = std::chrono::steady_clock::now() + limit;
  while (got < want && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    uint8_t buf[512];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    pieces.emplace_back(buf, buf + n);
    got += static_cast<size_t>(n);
  }
  close(fd);
  return pieces;
}

std::vector<uint8_t> ReadRequest(int unit, int function, int address, int count) {
  return {0x12, 0x34, 0, 0, 0, 6, static_cast<uint8_t>(unit), static_cast<uint8_t>(function),
          static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
          static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
}

// A read of more than 125 registers, which libmodbus's client refuses to
// ask for: sent and checked by hand. Returns the byte count of the reply or -1.
int ReadLongTcp(int port, int unit, int function, int address, int count) {
  std::vector<uint8_t> reply;
  for (auto& piece : RawTcp(port, ReadRequest(unit, function, address, count), 9 + 2 * count))
    reply.insert(reply.end(), piece.begin(), piece.end());
  if (reply.size() < 9 || reply[0] != 0x12 || reply[1] != 0x34 || reply[7] != function) return -1;
  const size_t length = (reply[4] << 8) | reply[5];
  if (reply.size() != 6 + length || length != 3u + reply[8]) return -1;
  return reply[8];
}

uint16_t Crc16(const uint8_t* data, size_t length) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

void AddChunks(std::vector<Block>& out, int function, int first, int total, int step) {
  for (int a = first; a < first + total; a += step) out.push_back({function, a, std::min(step, first + total - a)});
}

// Every block the client polls from each model, at the largest feeder
// count (and the 7240's simple view), in wire addresses.
std::vector<Block> PollBlocks(const std::string& model) {
  std::vector<Block> b;
  if (model == "8600" || model == "8620") {
    for (Block x : {Block{3, 142, 10}, {3, 140, 1}, {3, 0, 68}, {3, 69, 45}, {3, 114, 18}, {3, 160, 104},
                    {3, 264, 126}, {3, 390, 28}, {3, 460, 98}, {3, 558, 122}, {3, 1500, 48}, {3, 1700, 12}})
      b.push_back(x);
    return b;
  }
  if (model == "7460" || model == "7472") {
    const int f = model == "7460" ? 54 : 12;
    for (Block x : {Block{3, 120, 120}, {3, 120, 25}, {3, 145, 2}, {3, 147, 33}, {3, 180, 60}}) b.push_back(x);
    AddChunks(b, 3, 240, model == "7460" ? 1080 : 240, 120);
    for (Block x : {Block{4, 0, 64}, {4, 2300, 120}, {4, 5920, 80}, {4, 9000, 120}, {4, 9120, 106}}) b.push_back(x);
    if (model == "7472") b.push_back({3, 5920, 80});
    AddChunks(b, 4, 6000, 34 * f, 102);
    AddChunks(b, 4, 8000, 18 * f, 108);
    for (int i = 0; i < f; ++i) b.push_back({4, 2420 + 64 * i, 64});
    return b;
  }
  // 7240
  for (Block x : {Block{4, 10000, 19}, {4, 10019, 2}, {4, 10021, 69}, {4, 10090, 30}, {4, 0, 120},
                  {4, 120, 110}, {4, 8000, 22}, {4, 15000, 117}, {4, 15117, 98}})
    b.push_back(x);
  AddChunks(b, 4, 10120, 3960, 120);
  AddChunks(b, 4, 8022, 18 * 99, 108);
  AddChunks(b, 4, 230, 60 * 99, 120);
  AddChunks(b, 4, 15215, 44 * 99, 88);
  AddChunks(b, 4, 8000, 18 * 99, 108);
  return b;
}

class DevSimTest : public ::testing::Test {
 protected:
  DevSimTest() : sim_({"1:8600", "2:8620", "3:7460", "4:7472", "5:7240"}) {}
  void SetUp() override { ASSERT_TRUE(sim_.Ok()) << sim_.Error(); }
  DevSim sim_;
};

TEST_F(DevSimTest, AnswersEveryPollBlockOfEveryModel) {
  const std::pair<int, std::string> units[] = {{1, "8600"}, {2, "8620"}, {3, "7460"}, {4, "7472"}, {5, "7240"}};
  Client client(sim_.TcpPort());
  ASSERT_TRUE(client.Connected());
  uint16_t regs[125];
  for (const auto& [unit, model] : units) {
    client.Unit(unit);
    for (const Block& block : PollBlocks(model)) {
      SCOPED_TRACE(model + " fc" + std::to_string(block.function) + " " + std::to_string(block.address) +
                   " x " + std::to_string(block.count));
      if (block.count > MODBUS_MAX_READ_REGISTERS) {
        EXPECT_EQ(ReadLongTcp(sim_.TcpPort(), unit, block.function, block.address, block.count), 2 * block.count);
      } else {
        EXPECT_EQ(client.Read(block.function, block.address, block.count, regs), block.count)
            << modbus_strerror(errno);
      }
    }
  }
  EXPECT_EQ(sim_.Command("last 3"), "4 5812 64");  // feeder record 54 of the 7460
}

TEST_F(DevSimTest, ValuesArePlausibleAndMove) {
  Client client(sim_.TcpPort(), 3);
  ASSERT_TRUE(client.Connected());
  uint16_t r[64];
  ASSERT_EQ(client.Read(3, 122, 1, r), 1);
  EXPECT_EQ(r[0], 54);  // 7460 feeder count in its settings
  ASSERT_EQ(client.Read(4, 2420, 64, r), 64);
  const uint32_t volts = (static_cast<uint32_t>(r[16]) << 16) | r[17];
  EXPECT_GT(volts, 21000u);
  EXPECT_LT(volts, 23000u);
  client.Unit(5);
  ASSERT_EQ(client.Read(4, 10001, 1, r), 1);
  EXPECT_EQ(r[0], 99);  // 7240 feeder count
  ASSERT_EQ(client.Read(4, 150, 2, r), 2);  // input phase R voltage
  const uint32_t inputVolts = (static_cast<uint32_t>(r[0]) << 16) | r[1];
  EXPECT_GT(inputVolts, 21000u);
  EXPECT_LT(inputVolts, 23000u);
  ASSERT_EQ(client.Read(4, 8000, 2, r), 2);
  const uint32_t before = (static_cast<uint32_t>(r[0]) << 16) | r[1];
  client.Unit(2);
  ASSERT_EQ(client.Read(3, 160, 1, r), 1);
  EXPECT_EQ((r[0] >> 4) & 0x0F, 1);  // 8620 motor condition OK
  ASSERT_EQ(client.Read(3, 1240, 64, r), 64);  // voltage R waveform: 16 samples per cycle
  EXPECT_EQ(r[0], r[16]);
  EXPECT_GT(std::abs(r[4] - 32768), 800);
  // Energy keeps rising (the updater runs every 200 ms).
  uint32_t after = before;
  client.Unit(5);
  for (int i = 0; i < 30 && after == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(client.Read(4, 8000, 2, r), 2);
    after = (static_cast<uint32_t>(r[0]) << 16) | r[1];
  }
  EXPECT_GT(after, before);
}

TEST_F(DevSimTest, WritesAreStoredAndReadBackWhereTheClientReads) {
  Client client(sim_.TcpPort(), 3);
  ASSERT_TRUE(client.Connected());
  // 7460 settings: written with FC16 and read with FC3 at the same wire address.
  const uint16_t block[3] = {0, 0x7683, 12};
  ASSERT_EQ(modbus_write_registers(client.ctx(), 120, 3, block), 3);
  uint16_t r[4];
  ASSERT_EQ(client.Read(3, 120, 3, r), 3);
  EXPECT_EQ(r[2], 12);
  EXPECT_EQ(sim_.Get(3, "hold", 122), 12);
  // Commands with either unlock word are accepted and stored.
  for (uint16_t word : {uint16_t{0x7683}, uint16_t{0x1234}}) {
    EXPECT_EQ(modbus_write_registers(client.ctx(), 121, 1, &word), 1);
    EXPECT_EQ(modbus_write_registers(client.ctx(), 171, 1, &word), 1);
    EXPECT_EQ(sim_.Get(3, "hold", 171), word);
  }
  // FC6 and FC5.
  EXPECT_EQ(modbus_write_register(client.ctx(), 1430, 0x7683), 1);
  EXPECT_EQ(sim_.Get(3, "hold", 1430), 0x7683);
  EXPECT_EQ(modbus_write_bit(client.ctx(), 0, 1), 1);
  EXPECT_EQ(sim_.Command("coil 3 0"), "1");
  EXPECT_EQ(modbus_write_bit(client.ctx(), 0, 0), 1);
  EXPECT_EQ(sim_.Command("coil 3 0"), "0");

  // 7240: settings written with FC16 at 10000.. come back in the FC4 reads.
  client.Unit(5);
  const uint16_t settings[2] = {3, 7};
  ASSERT_EQ(modbus_write_registers(client.ctx(), 10000, 2, settings), 2);
  ASSERT_EQ(client.Read(4, 10000, 2, r), 2);
  EXPECT_EQ(r[1], 7);
  ASSERT_EQ(client.Read(3, 10001, 1, r), 1);
  EXPECT_EQ(r[0], 7);
  EXPECT_EQ(sim_.Get(5, "input", 10001), 7);
  EXPECT_EQ(modbus_write_register(client.ctx(), 14079, 0x55), 1);  // last feeder word
  EXPECT_EQ(sim_.Get(5, "input", 14079), 0x55);
  // Outside the settings areas the two spaces stay apart.
  EXPECT_EQ(modbus_write_register(client.ctx(), 14529, 1), 1);  // LED ON
  EXPECT_EQ(sim_.Get(5, "hold", 14529), 1);
  EXPECT_EQ(sim_.Get(5, "input", 14529), 0);

  // 7472: the min/max block reads the same with FC3 as with FC4.
  client.Unit(4);
  uint16_t in[80], hold[80];
  ASSERT_TRUE(sim_.Command("freeze on") == "OK");
  ASSERT_EQ(client.Read(4, 5920, 80, in), 80);
  ASSERT_EQ(client.Read(3, 5920, 80, hold), 80);
  EXPECT_EQ(0, std::memcmp(in, hold, sizeof in));
  EXPECT_NE(in[1], 0);

  // Relay log-on: 138 sets the log-on state at 140, 0xFFFF at 139 clears it.
  client.Unit(2);
  EXPECT_EQ(modbus_write_register(client.ctx(), 138, 1234), 1);
  EXPECT_EQ(sim_.Get(2, "hold", 140), 1);
  EXPECT_EQ(modbus_write_register(client.ctx(), 139, 0xFFFF), 1);
  EXPECT_EQ(sim_.Get(2, "hold", 140), 0);
}

// Writes that the meter carries over to where it is read back.
TEST_F(DevSimTest, PresetsMacAndClearsComeBackWhereRead) {
  ASSERT_EQ(sim_.Command("freeze on"), "OK");
  Client client(sim_.TcpPort(), 3);  // 7460
  ASSERT_TRUE(client.Connected());
  uint16_t r[4];
  // Energy preset: written at 2002 + 18k, read at 8000 + 18k.
  const uint16_t counters[4] = {0x0001, 0x0002, 0x0000, 0x0064};
  ASSERT_EQ(modbus_write_registers(client.ctx(), 2002 + 18 * 2, 4, counters), 4);
  ASSERT_EQ(client.Read(4, 8000 + 18 * 2, 4, r), 4);
  EXPECT_EQ(0, std::memcmp(r, counters, sizeof r));
  // MAC and serial number: written at 1396, read in the settings block.
  const uint16_t macSerial[4] = {0x0A0B, 0x0C0D, 0x1234, 0x5678};
  ASSERT_EQ(modbus_write_registers(client.ctx(), 1396, 4, macSerial), 4);
  ASSERT_EQ(client.Read(3, 145, 2, r), 2);
  EXPECT_EQ(r[0], 0x0A0B);
  EXPECT_EQ(r[1], 0x0C0D);
  EXPECT_EQ(sim_.Get32(3, "hold", 184), 0x12345678);
  // WH Clear zeroes the counters.
  const uint16_t unlock = 0x7683;
  ASSERT_EQ(modbus_write_registers(client.ctx(), 121, 1, &unlock), 1);
  ASSERT_EQ(modbus_write_registers(client.ctx(), 171, 1, &unlock), 1);
  EXPECT_EQ(sim_.Get32(3, "input", 8000 + 18 * 2), 0);

  // 7240: the preset goes to the same numbers it is read from.
  client.Unit(5);
  ASSERT_EQ(modbus_write_registers(client.ctx(), 8022, 2, counters + 2), 2);
  ASSERT_EQ(client.Read(4, 8022, 2, r), 2);
  EXPECT_EQ(r[1], 0x0064);
  const uint16_t clear = 0x7683;
  ASSERT_EQ(modbus_write_registers(client.ctx(), 10060, 1, &clear), 1);
  EXPECT_EQ(sim_.Get32(5, "input", 8000), 0);
  // Unfrozen, counters rise again from where they were set.
  ASSERT_EQ(sim_.Command("freeze off"), "OK");
  long after = 0;
  for (int i = 0; i < 30 && after == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = sim_.Get32(5, "input", 8000);
  }
  EXPECT_GT(after, 0);
  EXPECT_LT(after, 1000);
}

TEST_F(DevSimTest, ControlSetsAndReadsRegisters) {
  Client client(sim_.TcpPort(), 1);
  ASSERT_TRUE(client.Connected());
  ASSERT_EQ(sim_.Command("freeze on"), "OK");
  EXPECT_TRUE(sim_.Set(1, "hold", 5000, 4321));
  EXPECT_EQ(sim_.Command("set32 1 input 6000 305419896"), "OK");  // 0x12345678
  EXPECT_EQ(sim_.Command("setf 1 2 12.5"), "OK");
  uint16_t r[2];
  ASSERT_EQ(client.Read(3, 5000, 1, r), 1);
  EXPECT_EQ(r[0], 4321);
  ASSERT_EQ(client.Read(4, 6000, 2, r), 2);
  EXPECT_EQ(r[0], 0x1234);
  EXPECT_EQ(r[1], 0x5678);
  EXPECT_EQ(sim_.Get32(1, "input", 6000), 0x12345678);
  ASSERT_EQ(client.Read(3, 2, 2, r), 2);
  EXPECT_EQ(r[0], 0x4148);  // 12.5f, high word first
  EXPECT_EQ(r[1], 0x0000);
  EXPECT_EQ(sim_.Command("getf 1 2"), "12.5");
  EXPECT_EQ(sim_.Command("last 1"), "3 2 2");

  // Refusals.
  for (const char* bad : {"get 9 hold 1", "get 1 coils 1", "set 1 hold 70000 1", "set 1 hold 1 70000",
                          "exception 1 10 99", "silent 1 maybe", "frobnicate", "tcp sideways"})
    EXPECT_EQ(sim_.Command(bad).rfind("ERR", 0), 0u) << bad;

  // reset restores the start values and clears counts.
  EXPECT_EQ(sim_.Command("reset"), "OK");
  EXPECT_EQ(sim_.Get(1, "hold", 5000), 0);
  EXPECT_EQ(sim_.Count(1), 0);
}

TEST_F(DevSimTest, InjectedExceptionSilenceAndDelay) {
  Client client(sim_.TcpPort(), 3, 500);
  ASSERT_TRUE(client.Connected());
  uint16_t r[125];
  // An exception on one address touches every request covering it, only those.
  ASSERT_EQ(sim_.Command("exception 3 122 2"), "OK");
  EXPECT_EQ(client.Read(3, 120, 25, r), -1);
  EXPECT_EQ(errno, EMBXILADD);
  EXPECT_EQ(client.Read(3, 123, 2, r), 2);
  EXPECT_EQ(client.Read(4, 122, 1, r), -1);  // by wire address, either space
  const uint16_t word = 1;
  EXPECT_EQ(modbus_write_registers(client.ctx(), 121, 2, r), -1);
  EXPECT_EQ(modbus_write_registers(client.ctx(), 121, 1, &word), 1);
  ASSERT_EQ(sim_.Command("exception 3 122 4"), "OK");
  EXPECT_EQ(client.Read(3, 122, 1, r), -1);
  EXPECT_EQ(errno, EMBXSFAIL);
  ASSERT_EQ(sim_.Command("exception 3 122 0"), "OK");
  EXPECT_EQ(client.Read(3, 120, 25, r), 25);

  // Silent: no answer at all, but the request is counted.
  const long before = sim_.Count(3);
  ASSERT_EQ(sim_.Command("silent 3 on"), "OK");
  EXPECT_EQ(client.Read(3, 120, 1, r), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(sim_.Count(3), before + 1);
  ASSERT_EQ(sim_.Command("silent 3 off"), "OK");
  modbus_flush(client.ctx());
  EXPECT_EQ(client.Read(3, 120, 1, r), 1);

  // Delay: the answer comes after the delay (and beyond a shorter time-out).
  ASSERT_EQ(sim_.Command("delay 3 300"), "OK");
  auto start = std::chrono::steady_clock::now();
  Client patient(sim_.TcpPort(), 3, 2000);
  EXPECT_EQ(patient.Read(3, 120, 1, r), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(280));
  Client hasty(sim_.TcpPort(), 3, 100);
  EXPECT_EQ(hasty.Read(3, 120, 1, r), -1);
  ASSERT_EQ(sim_.Command("delay 3 0"), "OK");

  // Unit ids nobody imitates get no answer.
  client.Unit(77);
  EXPECT_EQ(client.Read(3, 0, 1, r), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
}

TEST_F(DevSimTest, CloseAndTcpOffDropClients) {
  Client a(sim_.TcpPort(), 1);
  ASSERT_TRUE(a.Connected());
  uint16_t r[1];
  ASSERT_EQ(a.Read(3, 0, 1, r), 1);
  ASSERT_EQ(sim_.Command("close"), "OK");
  EXPECT_EQ(a.Read(3, 0, 1, r), -1);
  Client b(sim_.TcpPort(), 1);
  ASSERT_TRUE(b.Connected());
  EXPECT_EQ(b.Read(3, 0, 1, r), 1);

  ASSERT_EQ(sim_.Command("tcp off"), "OK");
  EXPECT_EQ(b.Read(3, 0, 1, r), -1);
  Client refused(sim_.TcpPort(), 1);
  EXPECT_FALSE(refused.Connected());
  ASSERT_EQ(sim_.Command("tcp on"), "OK");
  Client again(sim_.TcpPort(), 1);
  ASSERT_TRUE(again.Connected());
  EXPECT_EQ(again.Read(3, 0, 1, r), 1);
}

TEST_F(DevSimTest, HistorySplitAndGarbage) {
  Client client(sim_.TcpPort(), 3);
  ASSERT_TRUE(client.Connected());
  uint16_t r[120];
  const uint16_t word = 0x7683;
  ASSERT_EQ(client.Read(3, 120, 25, r), 25);
  ASSERT_EQ(modbus_write_registers(client.ctx(), 121, 1, &word), 1);
  ASSERT_EQ(client.Read(4, 2420, 64, r), 64);
  EXPECT_EQ(sim_.Command("history 3"), "3:120:25 16:121:1 4:2420:64");
  EXPECT_EQ(sim_.Command("history 3 clear"), "OK");
  EXPECT_EQ(sim_.Command("history 3"), "");

  // Split: the reply comes in two pieces; libmodbus's client still reads it.
  ASSERT_EQ(sim_.Command("split 3 150"), "OK");
  auto pieces = RawTcp(sim_.TcpPort(), ReadRequest(3, 3, 120, 10), 9 + 20);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size() + pieces[1].size(), 29u);
  EXPECT_EQ(client.Read(3, 120, 10, r), 10);
  ASSERT_EQ(sim_.Command("split 3 0"), "OK");

  // Garbage: noise before the frame.
  ASSERT_EQ(sim_.Command("garbage 3 3"), "OK");
  std::vector<uint8_t> all;
  for (auto& piece : RawTcp(sim_.TcpPort(), ReadRequest(3, 3, 120, 1), 3 + 11)) all.insert(all.end(), piece.begin(), piece.end());
  ASSERT_EQ(all.size(), 14u);
  EXPECT_EQ(all[0], 0xA5);
  EXPECT_EQ(all[2], 0xA5);
  EXPECT_EQ(all[3], 0x12);  // then the frame, transaction id first
  EXPECT_EQ(all[10], 3);
}

TEST_F(DevSimTest, SurvivesMalformedRequests) {
  // Random bytes, a request cut short, an unknown function, an oversized write.
  std::vector<uint8_t> noise(600);
  uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  const auto brief = std::chrono::milliseconds(300);
  RawTcp(sim_.TcpPort(), noise, 1, brief);
  RawTcp(sim_.TcpPort(), {0, 1, 0, 0, 0, 6, 1, 3, 0}, 1, brief);
  auto unknown = RawTcp(sim_.TcpPort(), {0, 1, 0, 0, 0, 2, 1, 0x2B}, 9);
  ASSERT_FALSE(unknown.empty());
  EXPECT_EQ(unknown[0].size(), 9u);
  EXPECT_EQ(unknown[0][7], 0x2B | 0x80);  // illegal function
  std::vector<uint8_t> big = {0, 2, 0, 0, 0x01, 0x07, 3, 16, 0, 0, 0, 200, 144};
  big.resize(big.size() + 250, 0);
  RawTcp(sim_.TcpPort(), big, 9, brief);
  Client client(sim_.TcpPort(), 3);
  uint16_t r[2];
  EXPECT_EQ(client.Read(3, 122, 1, r), 1);
}

TEST(DevSim, SeveralPortsAndClientsAtOnce) {
  kdw::test::DevSimOptions options;
  options.units = {"1:7460", "2:8620"};
  options.tcpPorts = 2;
  DevSim sim(options);
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_NE(sim.TcpPort(0), sim.TcpPort(1));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      Client c(sim.TcpPort(i % 2), 1 + i / 2);
      uint16_t r[10];
      for (int k = 0; k < 20; ++k)
        if (c.Read(3, 142, 10, r) == 10) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 80);
  EXPECT_EQ(sim.Count(1) + sim.Count(2), 80);
}

TEST(DevSim, StopsCleanlyOnSigterm) {
  DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  Client c(sim.TcpPort(), 1);  // a connected client must not hold it up
  ASSERT_TRUE(c.Connected());
  sim.Stop();
  ASSERT_TRUE(WIFEXITED(sim.ExitStatus())) << sim.ExitStatus();
  EXPECT_EQ(WEXITSTATUS(sim.ExitStatus()), 0);
}

TEST(DevSim, RefusesBadCommandLines) {
  kdw::test::DevSimOptions options;
  options.units = {"1:9999"};
  DevSim sim(options);
  EXPECT_FALSE(sim.Ok());
}

TEST(DevSim, AnswersRtuOnAPtyPairForEachUnit) {
  kdw::test::PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  kdw::test::DevSimOptions options;
  options.units = {"1:7460:feeders=7", "2:8620"};
  options.tcpPorts = 0;
  options.rtuPath = pty.A();
  options.baud = 115200;
  DevSim sim(options);
  ASSERT_TRUE(sim.Ok()) << sim.Error();

  modbus_t* ctx = modbus_new_rtu(pty.B().c_str(), 115200, 'N', 8, 1);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
  modbus_set_response_timeout(ctx, 1, 0);
  uint16_t r[125];
  // Alternate between the units so the line serves both.
  for (int round = 0; round < 3; ++round) {
    modbus_set_slave(ctx, 1);
    ASSERT_EQ(modbus_read_registers(ctx, 122, 1, r), 1) << modbus_strerror(errno);
    EXPECT_EQ(r[0], 7);
    ASSERT_EQ(modbus_read_input_registers(ctx, 2420, 64, r), 64) << modbus_strerror(errno);
    modbus_set_slave(ctx, 2);
    ASSERT_EQ(modbus_read_registers(ctx, 160, 104, r), 104) << modbus_strerror(errno);
    EXPECT_EQ((r[0] >> 4) & 0x0F, 1);
  }
  modbus_set_slave(ctx, 1);
  const uint16_t count = 3;
  EXPECT_EQ(modbus_write_registers(ctx, 122, 1, &count), 1);
  EXPECT_EQ(sim.Get(1, "hold", 122), 3);
  // The relays' 126-register block, which devsim frames itself, on RTU.
  ASSERT_EQ(modbus_read_registers(ctx, 0, 1, r), 1);  // (unit 1 again on the line)
  {
    uint8_t req[8] = {2, 3, 0x01, 0x08, 0x00, 126, 0, 0};  // 264 x 126
    const uint16_t crc = Crc16(req, 6);
    req[6] = static_cast<uint8_t>(crc);
    req[7] = static_cast<uint8_t>(crc >> 8);
    const int fd = modbus_get_socket(ctx);
    ASSERT_EQ(write(fd, req, sizeof req), 8);
    std::vector<uint8_t> reply;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (reply.size() < 257 && std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[300];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) reply.insert(reply.end(), buf, buf + n);
    }
    ASSERT_EQ(reply.size(), 257u);
    EXPECT_EQ(reply[0], 2);
    EXPECT_EQ(reply[1], 3);
    EXPECT_EQ(reply[2], 252);
    EXPECT_EQ(Crc16(reply.data(), 255), reply[255] | (reply[256] << 8));
  }
  // An exception reply travels on RTU too.
  ASSERT_EQ(sim.Command("exception 1 122 2"), "OK");
  EXPECT_EQ(modbus_read_registers(ctx, 122, 1, r), -1);
  EXPECT_EQ(errno, EMBXILADD);
  // Unknown units stay silent on the line.
  modbus_set_slave(ctx, 9);
  modbus_set_response_timeout(ctx, 0, 300000);
  EXPECT_EQ(modbus_read_registers(ctx, 0, 1, r), -1);
  modbus_close(ctx);
  modbus_free(ctx);
}

}  // namespace
