#include "comm/poll_lists.h"

#include "comm/register_image.h"

namespace {

constexpr uint16_t kFc3 = 100;
constexpr uint16_t kFc3High = 115;  // FC3 with 20000 taken off high addresses
constexpr uint16_t kFc4 = 114;

PollList g_initial[5];
PollList g_rebuild[2];
PollList g_start[5];  // types 2, 3, 4 used
PollList g_minute[5];  // type 0 used
PollList g_device[kMaxDevices];
const PollList g_empty;

struct Block {
  uint16_t address;
  uint16_t count;
};

// Stores blocks given in sending order so that the last entry goes out first
// (the stack order of the fixed initial and rebuild tables).
template <size_t N>
void FillStackOrder(PollList& list, const Block (&blocks)[N], uint16_t kind) {
  list.Clear();
  for (size_t i = N; i-- > 0;) list.Add(blocks[i].address, blocks[i].count, kind);
}

// Appends ceil(items / perBlock) blocks of perBlock x itemSize registers from
// start on; the last block holds only the remaining items.
void AddGrouped(PollList& list, int start, int items, int perBlock, int itemSize, uint16_t kind) {
  for (int first = 0; first < items; first += perBlock) {
    int n = items - first < perBlock ? items - first : perBlock;
    int blockIndex = first / perBlock;
    list.Add(static_cast<uint16_t>(start + blockIndex * perBlock * itemSize),
             static_cast<uint16_t>(n * itemSize), kind);
  }
}

int FeederCountFrom(int device, int reg, int limit) {
  int f = m_ORVA_Memory[device].Get(reg);
  return (f >= 1 && f <= limit) ? f : limit;
}

void BuildType2Or4(int device, int limit) {
  if (device < 0 || device >= kMaxDevices) return;
  const int f = FeederCountFrom(device, 20122, limit);
  PollList& list = g_device[device];
  list.Clear();
  list.Add(0, 64, kFc4);
  list.Add(2300, 120, kFc4);
  list.Add(5920, 80, kFc4);
  AddGrouped(list, 6000, f, 3, 34, kFc4);
  AddGrouped(list, 8000, f, 6, 18, kFc4);
  for (int i = 0; i < f; ++i) list.Add(static_cast<uint16_t>(2420 + 64 * i), 64, kFc4);
  list.Add(9000, 120, kFc4);
  if (f >= 7) list.Add(9120, 106, kFc4);
}

void CopyUnchanged(const PollList& src, PollList& dst) { dst = src; }

void CopyReversed(const PollList& src, PollList& dst) {
  dst.Clear();
  for (int i = src.count; i-- > 0;) dst.Add(src.address[i], src.regCount[i], src.kind[i]);
}

}  // namespace

void PollList::Add(uint16_t addr, uint16_t n, uint16_t requestKind) {
  if (count < 0 || count >= kPollListCapacity) return;
  address[count] = addr;
  regCount[count] = n;
  kind[count] = requestKind;
  ++count;
}

void FillPollTablesType0() {
  static constexpr Block initial[] = {{142, 10}, {140, 1},   {0, 68},    {69, 45},
                                      {114, 18}, {160, 104}, {264, 126}, {390, 28},
                                      {460, 98}, {558, 122}, {1500, 48}, {1700, 12}};
  static constexpr Block rebuild[] = {{142, 10}, {140, 1},  {0, 68},    {160, 104},
                                      {0, 68},   {460, 98}, {558, 122}, {1700, 12}};
  FillStackOrder(g_initial[0], initial, kFc3);
  FillStackOrder(g_rebuild[0], rebuild, kFc3);
  // The harmonic selection index, which the rows take and the rebuild list
  // does not read.
  g_minute[0].Clear();
  g_minute[0].Add(320, 2, kFc3);
}

void FillPollTablesType1() {
  static constexpr Block initial[] = {{142, 10}, {140, 1},   {0, 68},    {69, 45},
                                      {114, 18}, {160, 104}, {264, 126}, {390, 28},
                                      {460, 98}, {558, 122}, {1500, 48}, {1700, 12}};
  static constexpr Block rebuild[] = {{390, 28},  {142, 10}, {140, 1},   {0, 68},   {160, 104},
                                      {264, 126}, {460, 98}, {558, 122}, {1700, 12}};
  FillStackOrder(g_initial[1], initial, kFc3);
  FillStackOrder(g_rebuild[1], rebuild, kFc3);
}

void FillPollTableType2() {
  PollList& l = g_initial[2];
  l.Clear();
  // Stack order: the last entry goes out first.
  l.Add(2300, 120, kFc4);
  l.Add(0, 64, kFc4);
  l.Add(5920, 80, kFc4);
  l.Add(20120, 120, kFc3High);
}

void FillPollTableType3() {
  PollList& l = g_initial[3];
  l.Clear();
  l.Add(8000, 22, kFc4);
  l.Add(120, 110, kFc4);
  l.Add(0, 120, kFc4);
}

void FillPollTableType4() {
  PollList& l = g_initial[4];
  l.Clear();
  l.Add(2300, 120, kFc4);
  l.Add(0, 64, kFc4);
  // The 7472 reads this block with FC3 here only (kind 115 leaves an address
  // below 20000 as it is).
  l.Add(5920, 80, kFc3High);
  l.Add(20120, 120, kFc3High);
}

// Start lists are stored in sending order.
void FillStartListType2() {
  PollList& l = g_start[2];
  l.Clear();
  l.Add(20120, 25, kFc3High);
  l.Add(20145, 2, kFc3High);
  l.Add(20147, 33, kFc3High);
  l.Add(20180, 60, kFc3High);
  for (int k = 0; k < 9; ++k) l.Add(static_cast<uint16_t>(20240 + 120 * k), 120, kFc3High);
  l.Add(5920, 80, kFc4);
  l.Add(2300, 120, kFc4);
  l.Add(0, 64, kFc4);
}

void FillStartListType3() {
  PollList& l = g_start[3];
  l.Clear();
  l.Add(10000, 19, kFc4);
  l.Add(10019, 2, kFc4);
  l.Add(10021, 69, kFc4);
  l.Add(10090, 30, kFc4);
  for (int k = 0; k < 33; ++k) l.Add(static_cast<uint16_t>(10120 + 120 * k), 120, kFc4);
  l.Add(0, 120, kFc4);
  l.Add(120, 110, kFc4);
  l.Add(8000, 22, kFc4);
}

// The 7472 reads its whole settings area as the 7460 does: its Setup page
// writes all nine feeder chunks back, and a chunk never read would go out as
// the zeros of an untouched image.
void FillStartListType4() {
  PollList& l = g_start[4];
  l.Clear();
  l.Add(20120, 25, kFc3High);
  l.Add(20145, 2, kFc3High);
  l.Add(20147, 33, kFc3High);
  l.Add(20180, 60, kFc3High);
  for (int k = 0; k < 9; ++k) l.Add(static_cast<uint16_t>(20240 + 120 * k), 120, kFc3High);
  l.Add(5920, 80, kFc4);
  l.Add(2300, 120, kFc4);
  l.Add(0, 64, kFc4);
}

void FillAllPollTables() {
  FillPollTablesType0();
  FillPollTablesType1();
  FillPollTableType2();
  FillPollTableType3();
  FillPollTableType4();
  FillStartListType2();
  FillStartListType3();
  FillStartListType4();
}

const PollList& InitialPollList(int deviceType) {
  return (deviceType >= 0 && deviceType <= 4) ? g_initial[deviceType] : g_empty;
}

const PollList& RebuildPollList(int deviceType) {
  return (deviceType == 0 || deviceType == 1) ? g_rebuild[deviceType] : g_empty;
}

const PollList& StartPollList(int deviceType) {
  return (deviceType >= 2 && deviceType <= 4) ? g_start[deviceType] : g_empty;
}

void BuildPollListType2(int device) { BuildType2Or4(device, 54); }

void BuildPollListType4(int device) { BuildType2Or4(device, 12); }

void BuildPollListType3(int device, int viewMode) {
  if (device < 0 || device >= kMaxDevices) return;
  const int f = FeederCountFrom(device, 10001, 99);
  const bool simple = viewMode == 1;
  PollList& list = g_device[device];
  list.Clear();
  list.Add(0, 120, kFc4);
  list.Add(120, 110, kFc4);
  if (simple) {
    list.Add(15000, 117, kFc4);
    list.Add(15117, 98, kFc4);
  }
  list.Add(8000, 22, kFc4);
  AddGrouped(list, 8022, f, 6, 18, kFc4);
  AddGrouped(list, 230, f, 2, 60, kFc4);
  if (simple) AddGrouped(list, 15215, f, 2, 44, kFc4);
  AddGrouped(list, 8000, f, 6, 18, kFc4);
}

const PollList& MinutePollList(int deviceType) {
  return (deviceType >= 0 && deviceType <= 4) ? g_minute[deviceType] : g_empty;
}

const PollList& DevicePollList(int device) {
  return (device >= 0 && device < kMaxDevices) ? g_device[device] : g_empty;
}

void LoadStartWorkingList(int deviceType, bool settingsFromCsv, PollList& working) {
  const bool meter = deviceType >= 2 && deviceType <= 4;
  if (meter && !settingsFromCsv) {
    CopyReversed(StartPollList(deviceType), working);
  } else {
    CopyUnchanged(InitialPollList(deviceType), working);
  }
}

void RebuildWorkingList(int device, int deviceType, int viewMode, PollList& working) {
  working.Clear();
  if (device < 0 || device >= kMaxDevices) return;
  switch (deviceType) {
    case 0:
    case 1:
      CopyUnchanged(RebuildPollList(deviceType), working);
      break;
    case 2:
      BuildPollListType2(device);
      CopyReversed(g_device[device], working);
      break;
    case 3:
      BuildPollListType3(device, viewMode);
      CopyReversed(g_device[device], working);
      break;
    case 4:
      BuildPollListType4(device);
      CopyReversed(g_device[device], working);
      break;
    default:
      break;
  }
}

void ResetPollLists() {
  for (auto& l : g_initial) l.Clear();
  for (auto& l : g_rebuild) l.Clear();
  for (auto& l : g_start) l.Clear();
  for (auto& l : g_minute) l.Clear();
  for (auto& l : g_device) l.Clear();
}
