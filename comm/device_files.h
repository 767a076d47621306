#pragma once
// Files named after a device's position (NN, the position + 1) follow their
// devices when the device list changes: the files of a device that moved
// take its new number; those of a device that was removed, or whose model or
// link changed, are set aside under the device's name; those found at a
// number that a moved or new device takes, left there by none of the old
// list's devices, are set aside as earlier ones. So no file ever holds the
// lines of two devices. Used by the traffic log (Log/) and the trend files
// (Trend/). No Qt.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kdw {

// How the device list changed.
struct DeviceListChange {
  std::string folder;              // the folder that holds Trend and Log
  std::array<int, 100> moves{};    // old position -> new position, -1 gone
  std::vector<std::string> names;  // the devices of the old list, in order
  int newRows = 0;                 // devices in the new list
  int64_t time = 0;                // seconds since 1970, for the set-aside names
};

// "NN" of a position (0-based): "01" .. "100".
std::string DevicePositionNumber(int position);
// "YYYY-MM-DD hh.mm" of a local time, as set-aside names carry it.
std::string SetAsideStamp(int64_t time);
// `path`, or `path (2)`, `path (3)` ... whichever does not exist yet.
std::string UnusedPath(const std::string& path);
// head + the device's name + tail: a "/", a "\" or a control character of
// the name becomes "_"; a name too long for a file name is cut, on a
// character boundary, so that the whole stays within 255 bytes with room
// left for the " (N)" of UnusedPath.
std::string SetAsideName(const std::string& head, const std::string& name, const std::string& tail);

// The device position (0-based) of a device file's name "NN<shape>" (NN two
// digits or more, 01..100; "#" in the shape a digit), or -1.
int DeviceOfFileName(const std::string& fileName, const char* shape);

// Moves the device files "NN<shape>" (text files, ".txt") in
// change.folder/`sub` after their devices: a removed device's as
// "<name without .txt> <device> removed YYYY-MM-DD hh.mm.txt", one no old
// device left as "... earlier YYYY-MM-DD hh.mm.txt". Returns what could not be
// moved, as the operator is told ("에러발생 : <sub>/<file>: ...").
std::vector<std::string> MoveDeviceFiles(const DeviceListChange& change, const std::string& sub,
                                         const char* shape);

}  // namespace kdw
