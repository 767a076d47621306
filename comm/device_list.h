#pragma once
// The device list: 100 DeviceConfig rows, of which the first DeviceCount are
// in use, and the grids' font size. It lives in "KDW_Config.ini" next to the
// program (a profile file; see platform/profile.h). A device's row index is
// its device index everywhere in the system.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/register_image.h"

// Which device a row holds while the program runs: the key goes with the
// device's row through every change of the list (rows deleted before it, a
// list read again), so what belongs to a device (its pages, its queued
// requests, its trend folder) can follow it to its new row. Never saved, and
// no part of the device's settings: two rows compare equal whatever their
// keys. 0: no key given yet.
struct DeviceKey {
  uint32_t value = 0;
  bool operator==(const DeviceKey&) const { return true; }
};

struct DeviceConfig {
  std::string Name;                     // "Device  Name"
  int UnitId = 1;                       // "Device    ID" (low byte used)
  int DeviceType = 0;                   // "Device  Type": 0 8600, 1 8620, 2 7460, 3 7240, 4 7472
  int LinkType = 1;                     // "Com     Type": 0 serial (RTU), 1 TCP
  std::string IpAddress = "127.0.0.1";  // "IP   Address"
  int TcpPort = 502;                    // "TCP/IP  Port"
  int ComPort = 0;                      // "COM     Port": n of COM n (row index by default)
  int BaudIndex = 12;                   // "COM Baudrate": 0..14, 12 = 115200
  int DataBits = 1;                     // "COM  Databit": 0 seven, 1 eight
  int Parity = 0;                       // "COM   Parity": 0 none, 1 even, 2 odd
  int StopBits = 0;                     // "COM     Stop": 0 one, 1 two
  int ModbusMode = 0;                   // "Modbus  Mode": 0 Standard, 1 NonStandard
  int ViewMode = 0;                     // "View    Mode": 0 Full, 1 Simple
  std::string CsvFileName;              // "CSV FileName"
  int ReadAtStart = 0;                  // "File    Read"
  int ScanPeriod = 5;                   // "Comm   Cycle", seconds
  int ScanDelay = 100;                  // "CommWaitTime", milliseconds
  int TrendFlag = 0;                    // "Trend       "
  int LogFileFlag = 0;                  // "FileSaveFlag"
  DeviceKey Key;                        // not in the file

  // The defaults of row `index` (its COM port is the index).
  static DeviceConfig DefaultRow(int index);
  // The device used when no list file exists.
  static DeviceConfig DefaultDevice();

  bool operator==(const DeviceConfig&) const = default;
};

constexpr int kDeviceRows = kMaxDevices;
// The grids' font size stays within these points: pages size their fonts
// from it (some add to it), so a list file's number never reaches them
// unbounded.
constexpr int kMinFontSize = 5;
constexpr int kMaxFontSize = 72;
// `size` brought within kMinFontSize..kMaxFontSize.
int BoundedFontSize(int size);

// Why a list file was not read as a device list.
enum class DeviceListFault {
  None,
  CouldNotRead,  // a folder, no permission, a read error
  RefusedLink,   // reached through another user's link planted in a shared folder (the link rule)
  NoList,        // read, but text without an [ORVA] section
  NoCount,       // device sections, but an "ORVA Count" that is missing or no number
};

struct DeviceList {
  DeviceConfig Rows[kDeviceRows];
  int DeviceCount = 0;        // as read from the file; may lie outside 0..100
  int FontSize = 8;           // point size of the grids' fonts
  std::string DeviceListPath; // where later saves go
  // A list file that exists but was not read as a device list when it was
  // loaded (UnreadableFault says why). No save writes over it until it has
  // been read as a list; empty when there is none.
  std::string UnreadablePath;
  DeviceListFault UnreadableFault = DeviceListFault::None;
  // Why the file could not be read, in words (CouldNotRead: the system's
  // reason; RefusedLink: the link and its owner); empty for the others.
  std::string UnreadableReason;
  // The device sections of the file loaded that no row was read from: those
  // past the count (or past row 100), and any other "Device-..." section no
  // row reads (a second section of one name, "Device-0"). Each save writes
  // them back, as they stood, after the rows, so a save never drops a
  // device the file holds.
  std::vector<std::string> KeptDeviceSections;

  DeviceList() { Reset(); }
  // Every row to its defaults, DeviceCount 0, FontSize 8, no paths.
  void Reset();
  // Rows in use for everything that walks the list: DeviceCount within 0..100.
  int RowsInUse() const;
  // Rows that get a worker: DeviceCount when it is 0..100, else 0.
  int WorkerRows() const;
};

// The main frame's device list.
DeviceList& Devices();

// Gives each row in use that has no key, or the key of a row before it, a
// key of its own (new keys are never handed out twice).
void KeyDevices(DeviceList& list);
// Whether two rows name one device: the same name, model and link (link
// type; IP address and TCP port, or COM port; unit id).
bool SameDevice(const DeviceConfig& a, const DeviceConfig& b);
// A list read anew (`after`) takes the keys of `before`: each row of `after`
// gets the key of the first row of `before` that holds the same device and
// was not taken yet (two rows of one device pair up in order); the others
// get new keys.
void CarryDeviceKeys(const DeviceList& before, DeviceList& after);
// Where each device of `after` stood in `before`: for each position of
// `after` in use, the position in `before` of the row with its key and its
// model, else -1 (a new device, or one whose model changed); -1 beyond the
// rows in use.
std::array<int, kMaxDevices> DeviceOrigins(const DeviceList& before, const DeviceList& after);

// The program file's directory without a trailing slash; the current
// directory when that cannot be found.
std::string GetProgramDirectory();
// "<program directory>/KDW_Config.ini".
std::string DefaultDeviceListPath();
// "<folder>/KDW_Config.ini": the device list kept in `folder`.
std::string DeviceListPathIn(const std::string& folder);

// Writes the whole list to `path` through a temporary file that replaces the
// old one (a failed save leaves the old file): the rows in use, then the
// list's KeptDeviceSections. FontSize is first brought within 5..72 (below 5
// raised to 5), also when the save is refused. Returns false when the file
// could not be written (`error`, when given, says which file and why), and
// without writing anything when `path` is the list's UnreadablePath.
bool SaveDeviceList(const std::string& path, DeviceList& list = Devices(), std::string* error = nullptr);
// Reads the list from `path`: FontSize 0 or missing reads as 10, and any
// other size is brought within 5..72; every other number is kept as the file
// has it (the users of each bound it), so a save writes back what the file
// said. Without such a file, sets the default device
// (FontSize 8, DeviceCount 1, row 0 the default device) and returns false.
// A file that exists but cannot be read, that holds something other than
// blanks and has no [ORVA] section (no device list, so a save would replace
// it with an empty one), or that holds device sections but no count that
// reads as a number (a save would drop them) loads no devices (DeviceCount
// 0), becomes the list's UnreadablePath and returns false; reading that file
// later as a list clears UnreadablePath. An empty file is an empty list, and
// a list without device sections needs no count (it reads as 0). The file
// is reached under the link rule (platform/link_rule.h), as the folders the
// program writes into: a link another user planted in a shared folder
// (anyone may write, the sticky bit set) is not followed, whether or not
// the system's own guard is on; the list loads no devices and the path
// becomes the UnreadablePath (RefusedLink), so no save writes through it.
bool LoadDeviceList(const std::string& path, DeviceList& list = Devices());
// True when `path` names the list's UnreadablePath.
bool IsUnreadableDeviceList(const std::string& path, const DeviceList& list = Devices());
