#pragma once
// The result codes of requests: the code a request carries (its
// ReplyMessageCode), the code its device's worker posts on the result ring
// for its outcome, and what the main frame shows for it. A request that fails
// (an exception reply, or no valid reply in its window) posts its own code
// plus kResultFailedOffset; a link lost under it posts kResultControlFail,
// as does a sequence of requests at its first failed piece. What a stop of
// the worker cut is told by the stop's report (kResultStopReport,
// comm/stop_report.h).
#include <cstdint>

enum RequestResult : uint16_t {
  kResultNone = 0,                  // posts nothing
  kResultControlSuccess = 2,        // "Control Success"
  kResultReplyFlag = 4,             // sets the request's ReplyFlag to 1, shows nothing
  kResultPasswordChangeSuccess = 5, // "Password Change Success"
  kResultLoginOk = 6,               // "Login OK!"
  kResultLogoutOk = 7,              // "LogOut OK!"
  // Shows nothing when answered: the DB-write unlock before a meter command,
  // the pieces of a Read or Write before its last.
  kResultQuiet = 11,
  // "Control Fail".
  kResultControlFail = 12,
  // As a request's own code, the same number means: its good reply posts
  // nothing (the worker pauses 300 ms after it), its silence is no failure,
  // and only a lost link (or a stop before its reply came) reports it, as
  // "Control Fail". For a command whose success shows nothing of its own.
  kResultSilentUnlessLost = kResultControlFail,
  // Posted by a stop of the device's worker, never a request's own code:
  // the stop filed a report of what it cut (TakeStopReport).
  kResultStopReport = 13,
  kResultReplyFlagFailed = 14,      // a kResultReplyFlag request failed: shows nothing
  kResultPasswordChangeFail = 15,   // "Password Change Fail"
  kResultLoginFail = 16,            // "Login Fail"
  kResultLogoutFail = 17,           // "LogOut Fail"
  kResultReadOk = 20,               // "Read Ok"
  kResultQuietFailed = 21,          // a kResultQuiet request failed: "Control Fail"
  kResultReadFailed = 30,           // a Read of its own ("Read Ok") failed: "Control Fail"
};

constexpr uint16_t kResultFailedOffset = 10;

// The code a request with this code posts when it fails.
constexpr uint16_t FailedResult(uint16_t code) { return static_cast<uint16_t>(code + kResultFailedOffset); }

static_assert(FailedResult(kResultControlSuccess) == kResultControlFail);
static_assert(FailedResult(kResultReplyFlag) == kResultReplyFlagFailed);
static_assert(FailedResult(kResultPasswordChangeSuccess) == kResultPasswordChangeFail);
static_assert(FailedResult(kResultLoginOk) == kResultLoginFail);
static_assert(FailedResult(kResultLogoutOk) == kResultLogoutFail);
static_assert(FailedResult(kResultQuiet) == kResultQuietFailed);
static_assert(FailedResult(kResultReadOk) == kResultReadFailed);
