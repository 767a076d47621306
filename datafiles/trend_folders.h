#pragma once
// The trend folders (Trend/NN, NN the device's position + 1) follow their
// devices when the device list changes: the folder of a device that moved
// takes its new number, and the folder of a device that was removed, or
// whose model changed, is set aside as "Trend/NN <name> removed
// YYYY-MM-DD hh.mm" (its old number, the device's name and when), so that
// no month file ever holds the rows of two devices. A folder found at a
// number that a moved or new device takes, left there by none of the old
// list's devices, is set aside as "Trend/NN earlier YYYY-MM-DD hh.mm". No Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "comm/device_files.h"

namespace kdw {

// Renames the folders; what could not be moved, as the operator is told
// ("에러발생 : Trend/NN: ...").
std::vector<std::string> MoveTrendFolders(const DeviceListChange& move);

// The hourly trend text files of the real-time trend views
// (Trend/NN_Trend_0P_YYYYMMDD_HH.txt, see views/trend/trend_log_file.h) follow
// their devices the same way, at once: the files of a device that moved take
// its new number; those of a device that was removed, or whose model or link
// changed, are set aside as "NN_Trend_0P_YYYYMMDD_HH <name> removed
// YYYY-MM-DD hh.mm.txt", and those found at a number that a moved or new
// device takes, left there by none of the old list's devices, as
// "... earlier YYYY-MM-DD hh.mm.txt"; so that no hourly file ever holds the
// lines of two devices. Returns what could not be moved, as the operator is
// told.
std::vector<std::string> MoveTrendLogFiles(const DeviceListChange& move);

// The device position (0-based) of an hourly trend text file's name, or -1
// when the name is none ("NN_Trend_PP_YYYYMMDD_HH.txt", NN two digits or more).
int TrendLogFileDevice(const std::string& fileName);

// "NN <name> removed YYYY-MM-DD hh.mm" (a "/", a "\" or a control character
// of the name becomes "_"); a name too long for a file name is cut, on a
// character boundary, so that the whole stays within 255 bytes with room
// left for a " (N)" that tells two such folders apart.
std::string SetAsideTrendFolderName(int position, const std::string& name, int64_t time);

}  // namespace kdw
