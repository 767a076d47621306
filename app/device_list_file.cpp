#include "app/device_list_file.h"

#include <QString>

#include "app/message_box.h"
#include "comm/device_list.h"

namespace kdw {

void TellDeviceListUnreadable(const std::string& path, QWidget* parent) {
  ShowMessage(QStringLiteral("The program could not read the device list file\n%1\n\n"
                             "The program does not write over this file until it can be read; "
                             "Config Write saves the list to another file.")
                  .arg(QString::fromStdString(path)),
              parent);
}

bool SaveDevicesAndTell(QWidget* parent) {
  DeviceList& list = Devices();
  // A size from the font dialog is bounded even when the save is refused:
  // the pages size their fonts from it.
  list.FontSize = BoundedFontSize(list.FontSize);
  const std::string path = list.DeviceListPath;
  if (IsUnreadableDeviceList(path, list)) {
    ShowMessage(QStringLiteral("The device list was not saved: the program could not read\n%1\n"
                               "and does not write over it. Config Write saves the list to "
                               "another file.")
                    .arg(QString::fromStdString(path)),
                parent);
    return false;
  }
  if (SaveDeviceList(path, list)) return true;
  ShowMessage(QStringLiteral("The device list could not be saved to\n%1")
                  .arg(QString::fromStdString(path)),
              parent);
  return false;
}

}  // namespace kdw
