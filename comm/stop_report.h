#pragma once
// What a stop of a device's worker tells of the requests it had: every stop
// (the program's close, a device list change, DisConnect, a lost link) ends
// in one StopReport that the worker files as it ends, and the main frame
// tells every report with the same lines. The report says of
// - the request in hand: told already by its own result (answered, refused
//   or unanswered within its window, a Read cut), sent with its reply window
//   cut by the stop (whether the device took it is not known), or not sent
//   (it still waited for the send lock or its turn);
// - the command of several requests the worker had begun: how many of its
//   requests went out and how many did not (the rest is dropped by the stop,
//   never sent by a later worker);
// - the other requests still queued, none of which went out (whether they
//   are dropped is the stopper's: a device that keeps its place across a
//   device list change keeps them).
// Filing posts kResultStopReport on the device's result ring, so the report
// is told in its turn with the device's other results.
//
// No Qt here.
#include <cstdint>

enum class StopCause : uint8_t {
  Closed,         // the program closes
  ListChanged,    // a device list change (Add/Remove, Config Read, Connect Setup)
  Disconnected,   // DisConnect
  LinkLost,       // the device closed the link or fell silent
};

enum class InHandFate : uint8_t {
  Told,       // nothing in hand, or told by its own result
  NotKnown,   // sent; the stop came before the device's reply
  NotSent,    // the stop came before it went out
};

struct StopReport {
  StopCause cause = StopCause::ListChanged;
  InHandFate inHand = InHandFate::Told;
  // The command of several requests the stop cut (commandAll 0: none):
  // commandSent of its commandAll requests went out, the rest did not.
  int commandSent = 0;
  int commandAll = 0;
  bool commandWrites = false;   // it writes to the device
  int untouched = 0;            // the other requests queued, none sent
  friend bool operator==(const StopReport&, const StopReport&) = default;
};

// True when the report has anything to tell.
bool TellsAnything(const StopReport& report);

// Keeps the report for the device and posts kResultStopReport on its result
// ring. At most kKeptStopReports wait per device; a further one replaces the
// oldest.
constexpr int kKeptStopReports = 8;
void FileStopReport(int device, const StopReport& report);
// The device's oldest report not taken yet; false when none waits.
bool TakeStopReport(int device, StopReport& out);
// Drops every report kept; for tests and a fresh start.
void ClearStopReports();
