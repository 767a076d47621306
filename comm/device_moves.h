#pragma once
// When the device list changes, what the program holds for each device slot
// goes with the device to its new slot: its register image, its frame words
// (reply flags, selected feeder, feeder count, relay alarm words, settings
// caches), its link words. A slot that gets a new device, or none, starts
// afresh. A slot whose device changed loses its queued requests and pending
// events (their device is no longer there). No Qt here.
#include <array>

#include "comm/register_image.h"

// origins[j]: the slot the device now at slot j stood at before, or -1 for
// a new device or no device. Run with the device workers stopped.
void MoveDeviceSlots(const std::array<int, kMaxDevices>& origins);

// Whether slot `slot` holds the same device as before under `origins`.
inline bool SlotKept(const std::array<int, kMaxDevices>& origins, int slot) {
  return slot >= 0 && slot < kMaxDevices && origins[size_t(slot)] == slot;
}
