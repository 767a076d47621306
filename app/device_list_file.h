#pragma once
// Saving the main frame's device list where the operator sees the outcome: a
// list file that could not be read is reported, and a save that is refused
// or fails is never silent.
#include <string>

class QWidget;

namespace kdw {

// Tells the operator that the list file at `path` could not be read and will
// not be written over.
void TellDeviceListUnreadable(const std::string& path, QWidget* parent);

// Saves Devices() to its DeviceListPath, its FontSize first brought within
// 5..72. A save refused because that file
// could not be read, or one that fails (a full disk, a folder gone), is told
// to the operator. True when the file was written.
bool SaveDevicesAndTell(QWidget* parent);

}  // namespace kdw
