#include "comm/request_sequence.h"

#include "comm/request_queue.h"

namespace {

SequenceReporter g_reporters[kMaxDevices];

void Mix(uint32_t& h, uint16_t word) {
  for (int shift : {0, 8}) {
    h ^= uint32_t((word >> shift) & 0xFF);
    h *= 16777619u;
  }
}

// A request of its own: its code on success; its failed code when refused or
// not answered in time (a kResultSilentUnlessLost request is never reported
// for its silence, nor when answered); kResultControlFail when the link went
// down under it.
uint16_t SingleResult(uint16_t code, PieceOutcome outcome) {
  if (code == kResultNone) return kResultNone;
  const bool onlyLoss = code == kResultSilentUnlessLost;
  switch (outcome) {
    case PieceOutcome::Answered: return onlyLoss ? uint16_t(kResultNone) : code;
    case PieceOutcome::Refused: return FailedResult(code);
    case PieceOutcome::NoReply: return onlyLoss ? uint16_t(kResultNone) : FailedResult(code);
    case PieceOutcome::LinkLost: return kResultControlFail;
  }
  return kResultNone;
}

}  // namespace

uint32_t SequenceSignature(std::span<const DeviceRequest> requests) {
  uint32_t h = 2166136261u;
  for (const DeviceRequest& r : requests) {
    for (uint16_t w : {r.RequestKind, r.address, r.count, r.ReplyMessageCode, r.ReplyTag}) Mix(h, w);
  }
  return h;
}

uint16_t SequenceReporter::Report(const SequenceMark& mark, uint16_t code, PieceOutcome outcome) {
  if (mark.id == 0) return SingleResult(code, outcome);
  uint16_t post = kResultNone;
  if (outcome == PieceOutcome::Answered) {
    if (code == kResultReplyFlag) {
      post = kResultReplyFlag;   // the flag it sets shows nothing
    } else if (mark.last && failedSequence_ != mark.id) {
      if (failing_ && failingSignature_ == mark.signature) failing_ = false;
      post = code == kResultSilentUnlessLost ? uint16_t(kResultNone) : code;
    }
  } else if (outcome == PieceOutcome::NoReply && code == kResultSilentUnlessLost) {
    // Silence is no failure for a kResultSilentUnlessLost request.
  } else if (failedSequence_ != mark.id) {
    failedSequence_ = mark.id;
    const bool again = mark.repeat && failing_ && failingSignature_ == mark.signature;
    failing_ = true;
    failingSignature_ = mark.signature;
    post = again ? kResultNone : kResultControlFail;
  }
  if (mark.last && failedSequence_ == mark.id) failedSequence_ = 0;
  return post;
}

SequenceReporter& SequenceReporterOf(int device) {
  static SequenceReporter outside;   // for an index outside 0..99: shared by none of the devices
  if (device < 0 || device >= kMaxDevices) {
    outside.Reset();
    return outside;
  }
  return g_reporters[device];
}

void ResetSequenceReporters() {
  for (SequenceReporter& r : g_reporters) r.Reset();
}
