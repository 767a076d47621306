#include "app/read_first.h"

#include <algorithm>

#include <QString>

#include "app/message_box.h"
#include "comm/device_list.h"
#include "comm/register_image.h"

namespace kdw {

bool SettingsWereRead(int device, std::initializer_list<ImageBlock> blocks, QWidget* page, ReadFirstDevice kind) {
  const bool held = device >= 0 && device < kMaxDevices &&
                    std::all_of(blocks.begin(), blocks.end(), [device](const ImageBlock& b) {
                      return m_ORVA_Memory[device].Held(b.first, b.count);
                    });
  if (!held)
    ShowMessage(QString::fromLatin1(kind == ReadFirstDevice::Relay ? kReadFirstRelayMessage : kReadFirstMessage),
                page);
  return held;
}

}  // namespace kdw
