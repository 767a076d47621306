#pragma once
// What the relay event lists show, without widgets: the rows of the
// protection list (8 records with their trip currents) and of the diagnostic
// list (30 records), built from the decoded event rings, and the rule that
// says when a list is rebuilt (its ring's head or change counter moved).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/decode_relay.h"

namespace kdw::motor {

extern const std::array<const char*, 15> kProtectionEventNames;
extern const std::array<const char*, 64> kDiagnosticEventNames;
// The name of a type or code; "Type Error" outside the table.
const char* ProtectionEventName(uint32_t type);
const char* DiagnosticEventName(uint32_t code);

// Seconds since 1970-01-01 00:00 UTC as "%04d-%02d-%02d %02d:%02d:%02d", in
// UTC whatever the local time zone.
std::string EventTimeText(uint32_t seconds);

// A ring's head as the lists take it: one above the record count is the
// highest valid head; anything above it counts as 0.
int BoundedHead(int head, int records);

using ProtectionRow = std::array<std::string, 6>;  // time, event, R, S, T, G (mA)
using DiagnosticRow = std::array<std::string, 2>;  // time, event
// The data rows top to bottom: the walk runs from the newest record (head -
// 1) backwards and puts each one on top, so the oldest comes first. Records
// with time 0 are left out.
std::vector<ProtectionRow> ProtectionRows(const ProtectionEventRing& ring);
std::vector<DiagnosticRow> DiagnosticRows(const DiagnosticEventRing& ring);

// The head and change counter a list was last built from (-1: never).
struct RingMark {
  int head = -1;
  int counter = -1;
  // True (and remembers them) when either differs from the remembered ones.
  bool Update(int boundedHead, int changeCounter) {
    if (boundedHead == head && changeCounter == counter) return false;
    head = boundedHead;
    counter = changeCounter;
    return true;
  }
};

}  // namespace kdw::motor
