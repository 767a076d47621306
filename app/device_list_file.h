#pragma once
// Saving the main frame's device list where the operator sees the outcome: a
// list file that could not be read as a list is reported, and a save that is
// refused or fails is never silent.
#include <string>

class QString;
class QWidget;
struct DeviceList;

namespace kdw {

// Tells the operator that the list file list.UnreadablePath could not be read
// (or holds no device list) and will not be written over.
void TellDeviceListUnreadable(const DeviceList& list, QWidget* parent);

// Saves Devices() to `path` (its FontSize first brought within 5..72). A save
// refused because that file was not read as a device list, or one that fails
// (a full disk, a folder gone), is told to the operator; `failed` is the
// first line of the message for a failed save. True when the file was
// written.
bool SaveDevicesToAndTell(const std::string& path, const QString& failed, QWidget* parent);

// SaveDevicesToAndTell to Devices().DeviceListPath.
bool SaveDevicesAndTell(QWidget* parent);

}  // namespace kdw
