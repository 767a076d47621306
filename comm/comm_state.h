#pragma once
// Per-device state words that a device's worker and the user-interface thread
// share. Plain words are atomics read and written without a further lock;
// DeviceTxFlag and DeviceRxFlag are set and reset under the device's lock so
// that the indicator timer never loses a blink.
#include <atomic>
#include <mutex>

#include "comm/register_image.h"

// 0 before the first attempt; 2 while connecting, until the device's first
// valid reply on the present connection, and after any failure, close or
// loss; 1 from that first valid reply on (TCP and serial alike). Set only
// through comm/device_link.h, together with the request queue's gate.
extern std::atomic<int> DeviceLinkState[kMaxDevices];
// 1 after each frame sent / each valid reply; reset by the indicator timer.
extern std::atomic<int> DeviceTxFlag[kMaxDevices];
extern std::atomic<int> DeviceRxFlag[kMaxDevices];
// 1 while the worker has nothing to send until its next scan period.
extern std::atomic<int> DeviceIdleFlag[kMaxDevices];
// 1 from the launch of a worker until it ends or is stopped.
extern std::atomic<int> CommThreadRunning[kMaxDevices];
// 1 once the meter's settings were loaded from its CSV file.
extern std::atomic<int> SettingsFromCsvFlag[kMaxDevices];

// The device's lock, held only around DeviceTxFlag and DeviceRxFlag.
std::mutex& DeviceLock(int device);

// Sets the flag to 1 under the device's lock (device 0..99, else nothing).
void RaiseTxFlag(int device);
void RaiseRxFlag(int device);
// Returns the flag and resets it to 0 under the device's lock.
int TakeTxFlag(int device);
int TakeRxFlag(int device);

// Zeroes every word above; for tests and a fresh start.
void ResetCommState();
