#pragma once
// Poll lists: the register blocks a device's worker reads to keep its register
// image fresh. Fixed tables (initial, rebuild and start lists) are filled once
// at start-up by FillAllPollTables; the meters' per-device lists are rebuilt by
// their worker from the feeder count found in the register image.
//
// Entry i is (address[i], count[i], kind[i]); only the first `count` entries
// are valid. The worker always takes the last entry of its working list.
#include <cstdint>

constexpr int kPollListCapacity = 200;

struct PollList {
  int count = 0;
  uint16_t address[kPollListCapacity]{};
  uint16_t regCount[kPollListCapacity]{};
  uint16_t kind[kPollListCapacity]{};  // RequestKind

  void Clear() { *this = PollList{}; }
  void Add(uint16_t addr, uint16_t n, uint16_t requestKind);
};

// Fillers, in the order the main frame's constructor calls them.
void FillPollTablesType0();   // initial and rebuild list of type 0 (8600)
void FillPollTablesType1();   // initial and rebuild list of type 1 (8620)
void FillPollTableType2();    // initial list of type 2 (7460)
void FillPollTableType3();    // initial list of type 3 (7240)
void FillPollTableType4();    // initial list of type 4 (7472)
void FillStartListType2();
void FillStartListType3();
void FillStartListType4();
// All of the above, in that order.
void FillAllPollTables();

// The fixed tables. Out-of-range types give an empty list.
const PollList& InitialPollList(int deviceType);   // types 0..4
const PollList& RebuildPollList(int deviceType);   // types 0, 1
const PollList& StartPollList(int deviceType);     // types 2, 3, 4
// Blocks the trend rows take that the type's scan list does not carry: the
// worker reads them once a minute besides its scans, whenever its working
// list is empty (given in sending order). The 8600's harmonic selection
// index (320 x 2); empty for the other types, whose scans read every word
// their rows take.
const PollList& MinutePollList(int deviceType);

// Builders: overwrite the device's per-device list from its register image.
void BuildPollListType2(int device);                 // 7460, F from reg 20122 (1..54 else 54)
void BuildPollListType4(int device);                 // 7472, F from reg 20122 (1..12 else 12)
void BuildPollListType3(int device, int viewMode);   // 7240, F from reg 10001 (1..99 else 99)
const PollList& DevicePollList(int device);          // device 0..99

// The worker's working list. The worker always sends the LAST entry of its
// working list first. The initial and rebuild lists are stored in that stack
// order and copied unchanged; the start lists and per-device lists are stored
// in sending order and copied reversed. These two helpers apply that rule.
//
// At the start of a worker: for a meter (types 2, 3, 4) whose settings did not
// come from its CSV file the type's start list, otherwise the type's initial
// list.
void LoadStartWorkingList(int deviceType, bool settingsFromCsv, PollList& working);
// At each rebuild: the relays' rebuild table, or the meter's per-device list
// built anew from its register image (the 7240's also from the view mode).
// An unknown type or a device outside 0..99 gives an empty list.
void RebuildWorkingList(int device, int deviceType, int viewMode, PollList& working);

// Clears every table and every per-device list (tests).
void ResetPollLists();
