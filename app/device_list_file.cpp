#include "app/device_list_file.h"

#include <QString>

#include "app/message_box.h"
#include "comm/device_list.h"

namespace kdw {
namespace {

QString Reason(const DeviceList& list) { return QString::fromStdString(list.UnreadableReason); }

// The system's reason, where it gave one, after the file's name.
QString Because(const DeviceList& list) {
  return list.UnreadableReason.empty() ? QString() : QStringLiteral("\n(%1)").arg(Reason(list));
}

// What is wrong with the file, as the middle of a sentence about it.
QString Fault(const DeviceList& list) {
  const QString path = QString::fromStdString(list.UnreadablePath);
  switch (list.UnreadableFault) {
    case DeviceListFault::NoList:
      return QStringLiteral("the file\n%1\nholds no device list (it has no [ORVA] section)").arg(path);
    case DeviceListFault::NoCount:
      return QStringLiteral("the device list file\n%1\nholds devices but no device count (ORVA Count)")
          .arg(path);
    case DeviceListFault::RefusedLink:
      return QStringLiteral("the device list file\n%1\nis not read: %2").arg(path, Reason(list));
    default:
      return QStringLiteral("the program could not read\n%1%2").arg(path, Because(list));
  }
}

}  // namespace

void TellDeviceListUnreadable(const DeviceList& list, QWidget* parent) {
  const QString path = QString::fromStdString(list.UnreadablePath);
  QString what;
  switch (list.UnreadableFault) {
    case DeviceListFault::NoList:
      what = QStringLiteral("The device list file\n%1\nholds no device list (it has no [ORVA] section).\n\n"
                            "The program does not write over this file until it holds a device list; ")
                 .arg(path);
      break;
    case DeviceListFault::NoCount:
      what = QStringLiteral("The device list file\n%1\nholds device sections, but its device count "
                            "(ORVA Count) is missing or not a number, so no device was loaded.\n\n"
                            "The program does not write over this file until it holds a device count; ")
                 .arg(path);
      break;
    case DeviceListFault::RefusedLink:
      what = QStringLiteral("The device list file\n%1\nis not read: %2.\n\n"
                            "No device was loaded, and nothing is read from or written through this link; ")
                 .arg(path, Reason(list));
      break;
    default:
      what = QStringLiteral("The program could not read the device list file\n%1%2\n\n"
                            "The program does not write over this file until it can be read; ")
                 .arg(path, Because(list));
      break;
  }
  ShowMessage(what + QStringLiteral("Config Write saves the list to another file."), parent);
}

bool SaveDevicesToAndTell(const std::string& path, const QString& failed, QWidget* parent) {
  DeviceList& list = Devices();
  // A size from the font dialog is bounded even when the save is refused:
  // the pages size their fonts from it.
  list.FontSize = BoundedFontSize(list.FontSize);
  if (IsUnreadableDeviceList(path, list)) {
    ShowMessage(QStringLiteral("The device list was not saved: %1\nand the program does not write over "
                               "it. Config Write saves the list to another file.")
                    .arg(Fault(list)),
                parent);
    return false;
  }
  // The caller's text, then which file and why.
  std::string error;
  if (SaveDeviceList(path, list, &error)) return true;
  ShowMessage(failed + u'\n' + QString::fromStdString(error), parent);
  return false;
}

bool SaveDevicesAndTell(QWidget* parent) {
  const std::string path = Devices().DeviceListPath;
  return SaveDevicesToAndTell(
      path, QStringLiteral("The device list could not be saved to\n%1").arg(QString::fromStdString(path)),
      parent);
}

}  // namespace kdw
