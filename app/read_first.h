#pragma once
// The rule every page Write follows when it sends registers as the device's
// register image holds them: it sends nothing unless every one of those
// registers was read (or loaded from a settings file, or edited) since the
// image was cleared. An untouched image holds zeros, not what the device
// holds, and a Write of them would overwrite the device's settings.
#include <initializer_list>

class QWidget;

namespace kdw {

// A register block of the image: first register, number of registers.
struct ImageBlock {
  int first;
  int count;
};

// Who the operator is told to read from.
enum class ReadFirstDevice { Meter, Relay };

// The texts shown when a Write is refused.
inline const char* const kReadFirstMessage = "Read the settings first: some of them were never read from the meter.";
inline const char* const kReadFirstRelayMessage =
    "Read the settings first: some of them were never read from the relay.";

// True when every register of `blocks` is held in the image of `device`;
// otherwise the page shows the read-first text for `kind` (also for a device
// index outside the list) and the Write must send nothing.
bool SettingsWereRead(int device, std::initializer_list<ImageBlock> blocks, QWidget* page,
                      ReadFirstDevice kind = ReadFirstDevice::Meter);

}  // namespace kdw
