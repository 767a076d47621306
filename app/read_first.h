#pragma once
// The rule every page Write follows when it sends registers as the device's
// register image holds them: it sends nothing unless every one of those
// registers was read (or loaded from a settings file, or edited) since the
// image was cleared, and no Read has failed to get them since. An untouched
// image holds zeros, not what the device holds, and a Write of them would
// overwrite the device's settings.
//
// A page whose Write sends a copy of its own (the registers as its grids were
// filled from them) checks that copy: it notes whether the image held those
// registers when it took the copy (ImageHolds, asked before the copy), and
// its Write asks CopyWasRead.
#include <initializer_list>

#include "datafiles/data_messages.h"

class QWidget;

namespace kdw {

// A register block of the image: first register, number of registers.
struct ImageBlock {
  int first;
  int count;
};

// Who the operator is told to read from.
enum class ReadFirstDevice { Meter, Relay };

// The texts shown when a Write is refused (kReadFirstMessage,
// kReadFirstRelayMessage) are in datafiles/data_messages.h: a settings file
// saved of registers never read is refused with them too.

// True when every register of `blocks` is held in the image of `device`;
// otherwise the page shows the read-first text for `kind` (also for a device
// index outside the list) and the Write must send nothing.
bool SettingsWereRead(int device, std::initializer_list<ImageBlock> blocks, QWidget* page,
                      ReadFirstDevice kind = ReadFirstDevice::Meter);

// True when every register of `blocks` is held in the image of `device`;
// says nothing. Asked before a page copies those registers, it tells whether
// the copy holds what the device held.
bool ImageHolds(int device, std::initializer_list<ImageBlock> blocks);

// True when every register of `blocks` holds a value in the image of
// `device`, read or not (the defaults of a missing settings file are shown,
// but no Write sends them).
bool ImageFilled(int device, std::initializer_list<ImageBlock> blocks);

// The rule for a Write that sends a page's own copy of `blocks`: true when
// the copy was taken while the image held them (`copyHeld`) and the image
// still holds them (no Read failed to get them since); otherwise the page
// shows the read-first text and the Write must send nothing.
bool CopyWasRead(bool copyHeld, int device, std::initializer_list<ImageBlock> blocks, QWidget* page,
                 ReadFirstDevice kind = ReadFirstDevice::Meter);

}  // namespace kdw
