#include "app/read_first.h"

#include <algorithm>

#include <QString>

#include "app/message_box.h"
#include "comm/device_list.h"
#include "comm/register_image.h"

namespace kdw {

namespace {

bool Refused(QWidget* page, ReadFirstDevice kind) {
  ShowMessage(QString::fromLatin1(kind == ReadFirstDevice::Relay ? kReadFirstRelayMessage : kReadFirstMessage),
              page);
  return false;
}

}  // namespace

bool ImageHolds(int device, std::initializer_list<ImageBlock> blocks) {
  return device >= 0 && device < kMaxDevices &&
         std::all_of(blocks.begin(), blocks.end(),
                     [device](const ImageBlock& b) { return m_ORVA_Memory[device].Held(b.first, b.count); });
}

bool ImageFilled(int device, std::initializer_list<ImageBlock> blocks) {
  return device >= 0 && device < kMaxDevices &&
         std::all_of(blocks.begin(), blocks.end(),
                     [device](const ImageBlock& b) { return m_ORVA_Memory[device].Filled(b.first, b.count); });
}

bool SettingsWereRead(int device, std::initializer_list<ImageBlock> blocks, QWidget* page, ReadFirstDevice kind) {
  return ImageHolds(device, blocks) || Refused(page, kind);
}

bool CopyWasRead(bool copyHeld, int device, std::initializer_list<ImageBlock> blocks, QWidget* page,
                 ReadFirstDevice kind) {
  return (copyHeld && ImageHolds(device, blocks)) || Refused(page, kind);
}

}  // namespace kdw
