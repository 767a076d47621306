#pragma once
// A device's link as the operator sees it and as requests see it, kept in one
// place: the tree's heading (DeviceLinkState) and the gate of the device's
// request queue always say the same. The link is up from the device's first
// valid reply on the present connection, on a serial line as on TCP (an open
// port or a connected socket is not yet a device that answers), until the
// link is lost or its worker stops. While it is down, a push is refused at
// once (SetRequestsNeedConnectedDevice), so nothing pressed then is ever sent.
//
// The device's worker drives it with one verb per event (connecting,
// answered, lost, stopped); the worker control tells a DisConnect as a loss.
// No Qt here.
#include <cstdint>
#include <span>

#include "comm/request_queue.h"
#include "comm/request_sequence.h"

// A piece of a request that was taken from the queue but not sent: the rest
// of a Read split into chunks, in the order it would have gone out.
struct UnsentPiece {
  uint16_t kind = 0;
  uint16_t address = 0;
  uint16_t count = 0;
  uint16_t code = 0;   // its ReplyMessageCode
  SequenceMark mark;
};

// A connection attempt begins: down until the device answers on it, and the
// queue refuses meanwhile. What is queued stays.
void LinkConnecting(int device);

// The worker stops (a device list change, Config Read, a link change,
// DisConnect, the program's end): down, and what is queued stays (a device
// list change or a disconnect decides about it). `inHand`, the rest of the
// request the worker held, is dropped: a Read's pieces leave their blocks
// unread. Nothing is posted: the worker tells what the stop cut
// (comm/stop_report.h). True when a piece of `inHand` would have been told.
bool LinkStopped(int device, std::span<const UnsentPiece> inHand);

// A valid reply arrived on the present connection: up, and the queue takes
// requests (from the first such reply on).
void LinkAnswered(int device);

// True while the link is up for requests.
bool LinkUp(int device);

// The link is lost (the device closed it or stayed silent), the worker gave
// up connecting, or the operator disconnected the device (whose worker's
// stop report told what it dropped): down, and every request still queued
// is dropped with `inHand`. None of them ever goes out on
// a later link. A dropped Read leaves the blocks it did not get unread. The
// loss is told once: one result "Control Fail" for all that would have been
// told, unless `told` says the worker already told it. True when the loss
// was told, now or before.
bool LinkLost(int device, std::span<const UnsentPiece> inHand = {}, bool told = false);

// At a stop or a loss, by the worker: the rest of a command of several
// requests that the worker had begun is dropped, never sent by a later
// worker (a Read's pieces leave their blocks unread); the other requests
// queued stay. Returns what the queue held as QueuedLeftoversOf told it
// before, for the stop's report.
QueuedLeftovers DropCutCommand(int device);
