#pragma once
// devsim: a Modbus TCP and RTU server that imitates the relays 8600 and 8620
// and the meters 7460, 7472 and 7240. Requests are parsed and answered by
// libmodbus; this program only keeps the registers, makes their values move
// and obeys a line-based control channel that tests use to inject faults.
#include <modbus/modbus.h>

#include <atomic>
#include <deque>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

enum class Model { k8600, k8620, k7460, k7472, k7240 };

bool ParseModel(const std::string& text, Model& out);
const char* ModelName(Model model);
int MaxFeeders(Model model);

// One imitated device, answering one unit id.
struct Unit {
  Unit(int unitId, Model unitModel, int feederCount);
  ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  const int id;
  const Model model;
  const int feeders;

  // Everything below is guarded by mutex.
  std::mutex mutex;
  modbus_mapping_t* map = nullptr;  // 65536 coils, holding and input registers
  std::map<uint16_t, int> exceptions;  // wire address -> exception code
  bool silent = false;
  int delayMs = 0;
  uint64_t served = 0;
  int lastFunction = 0, lastAddress = 0, lastCount = 0;
  struct Seen {
    int function, address, count;
  };
  static constexpr size_t kHistory = 256;
  std::deque<Seen> history;  // the last kHistory requests, oldest first
  int splitMs = 0;           // reply in two pieces, this far apart
  int garbage = 0;           // bytes of noise sent before each reply
  uint64_t steps = 0;  // updater passes, drives the moving values

  // Register access that honours the model's shared stores (see Sync*).
  uint16_t Get(bool holding, int reg) const;
  void Set(bool holding, int reg, uint16_t value);
  // Before a holding read of [addr, addr+count): refresh holding words that
  // share their store with input registers.
  void SyncBeforeHoldingRead(int addr, int count);
  // After a holding write of [addr, addr+count): carry the words over to the
  // input registers that share their store.
  void SyncAfterHoldingWrite(int addr, int count);
  // What a holding write makes the device do beyond storing it: copies to
  // where the value is read back, log-on state, clearing the energy counters.
  void AfterHoldingWrite(int addr, int count);
  void AddInput32(int reg, uint32_t delta);
  void AddFeederEnergy(int reg, uint32_t delta);  // one EnergyCounterRecord
  void InitialEnergy(int reg, uint32_t total);

  void InitialValues();  // model defaults, once at start and on reset
  void Step();           // one pass of the value updater (every ~200 ms)
  void Reset();          // back to the start state, faults cleared

  int CurrentFeeders() const;
  void SetInput32(int reg, uint32_t value);
  void SetHolding32(int reg, uint32_t value);
  void SetFloat(int reg, float value);  // holding, high word first
};

struct Options {
  std::vector<int> tcpPorts;
  std::string rtuPath;
  int baud = 115200;
  int controlPort = -1;
  std::string bindAddress = "127.0.0.1";
  int finderPort = -1;        // UDP port of the device finder query; -1: off
  std::string finderAddress;  // address the finder answers announce
};

class Simulator;

// Global stop flag, set by SIGTERM/SIGINT.
extern std::atomic<bool> g_stop;
// When set, the value updater leaves every register alone.
extern std::atomic<bool> g_frozen;

// Units by id (nullptr where no unit). Owned by main.
extern Unit* g_units[256];

}  // namespace devsim
