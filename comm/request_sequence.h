#pragma once
// How the outcome of a queued request becomes the result code the main frame
// shows. A request pushed on its own reports as its ReplyMessageCode says.
// Requests pushed together (a page's Read or Write of several blocks, a
// command with its unlock) form a sequence, which reports once:
// - its first failed piece posts kResultControlFail and nothing more of that
//   sequence is shown;
// - else only its last piece reports, with its own code;
// - a piece whose code only sets a reply flag (kResultReplyFlag) still sets
//   it when answered, whether or not the sequence failed.
// A sequence queued again by a timer (a continuous read) that fails as the
// same sequence failed last time stays silent, until a run of it succeeds.
#include <cstdint>
#include <span>

#include "comm/register_image.h"
#include "comm/request_result.h"

struct DeviceRequest;

// Where a queued request stands in what was pushed with it. Kept beside the
// request in its queue slot; the device never sees it.
struct SequenceMark {
  uint16_t id = 0;          // 0: pushed on its own; else the sequence's number on its device
  bool last = false;        // the sequence's last piece
  bool repeat = false;      // queued again by a timer
  uint32_t signature = 0;   // the sequence's requests, as SequenceSignature gives it
  friend bool operator==(const SequenceMark&, const SequenceMark&) = default;
};

// A digest of the requests' kind, address, count, code and tag, the same for
// the same sequence queued again.
uint32_t SequenceSignature(std::span<const DeviceRequest> requests);

enum class PieceOutcome {
  Answered,   // a valid reply was stored
  Refused,    // an exception reply
  NoReply,    // no valid reply in the request's window
  LinkLost,   // the link went down while the request was outstanding
};

// One device's reporting state, kept by its worker across restarts.
class SequenceReporter {
 public:
  // The result code to post for a request's outcome (kResultNone: post
  // nothing). Call it once per request.
  uint16_t Report(const SequenceMark& mark, uint16_t code, PieceOutcome outcome);
  void Reset() { *this = SequenceReporter(); }
  // True when the sequence has shown its failure and has not ended since:
  // nothing more of it is shown.
  bool HasFailed(uint16_t sequence) const { return sequence != 0 && failedSequence_ == sequence; }

 private:
  uint16_t failedSequence_ = 0;   // the sequence that has shown its failure
  bool failing_ = false;          // the last sequence to fail has not succeeded since
  uint32_t failingSignature_ = 0;
};

// The reporters of the 100 device slots.
SequenceReporter& SequenceReporterOf(int device);
void ResetSequenceReporters();
