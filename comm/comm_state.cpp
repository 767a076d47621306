#include "comm/comm_state.h"

std::atomic<int> DeviceLinkState[kMaxDevices];
std::atomic<int> DeviceTxFlag[kMaxDevices];
std::atomic<int> DeviceRxFlag[kMaxDevices];
std::atomic<int> DeviceIdleFlag[kMaxDevices];
std::atomic<int> CommThreadRunning[kMaxDevices];
std::atomic<int> SettingsFromCsvFlag[kMaxDevices];

namespace {
std::mutex g_deviceLocks[kMaxDevices];
bool Valid(int device) { return device >= 0 && device < kMaxDevices; }

void Raise(std::atomic<int>* flags, int device) {
  if (!Valid(device)) return;
  std::lock_guard<std::mutex> lock(g_deviceLocks[device]);
  flags[device].store(1);
}

int Take(std::atomic<int>* flags, int device) {
  if (!Valid(device)) return 0;
  std::lock_guard<std::mutex> lock(g_deviceLocks[device]);
  return flags[device].exchange(0);
}
}  // namespace

std::mutex& DeviceLock(int device) {
  static std::mutex spare;
  return Valid(device) ? g_deviceLocks[device] : spare;
}

void RaiseTxFlag(int device) { Raise(DeviceTxFlag, device); }
void RaiseRxFlag(int device) { Raise(DeviceRxFlag, device); }
int TakeTxFlag(int device) { return Take(DeviceTxFlag, device); }
int TakeRxFlag(int device) { return Take(DeviceRxFlag, device); }

void ResetCommState() {
  for (int i = 0; i < kMaxDevices; ++i) {
    DeviceLinkState[i].store(0);
    DeviceTxFlag[i].store(0);
    DeviceRxFlag[i].store(0);
    DeviceIdleFlag[i].store(0);
    CommThreadRunning[i].store(0);
    SettingsFromCsvFlag[i].store(0);
  }
}
