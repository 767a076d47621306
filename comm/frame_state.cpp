#include "comm/frame_state.h"

namespace {
FrameState& Instance() {
  static auto* state = [] {
    auto* s = new FrameState;
    s->Reset();
    return s;
  }();
  return *state;
}
}  // namespace

void FrameState::Reset() {
  *this = FrameState{};
  for (int& f : FeederCount) f = 54;
}

FrameState& Frame() { return Instance(); }

void SetReplyFlag(int device, int tag, int value) {
  if (device < 0 || device >= kMaxDevices || tag < 0 || tag >= kReplyFlagCount) return;
  Instance().ReplyFlags[device][tag] = value;
}

int GetReplyFlag(int device, int tag) {
  if (device < 0 || device >= kMaxDevices || tag < 0 || tag >= kReplyFlagCount) return 0;
  return Instance().ReplyFlags[device][tag];
}

const OptionLists& GetOptionLists() {
  static const OptionLists lists;
  return lists;
}
