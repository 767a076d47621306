#include "comm/device_list.h"

#include <atomic>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/profile.h"

namespace {

// The 19 keys, exactly 12 characters each, in the order they are written.
constexpr const char* kName = "Device  Name";
constexpr const char* kUnitId = "Device    ID";
constexpr const char* kType = "Device  Type";
constexpr const char* kLinkType = "Com     Type";
constexpr const char* kIp = "IP   Address";
constexpr const char* kTcpPort = "TCP/IP  Port";
constexpr const char* kComPort = "COM     Port";
constexpr const char* kBaud = "COM Baudrate";
constexpr const char* kDataBits = "COM  Databit";
constexpr const char* kParity = "COM   Parity";
constexpr const char* kStop = "COM     Stop";
constexpr const char* kModbusMode = "Modbus  Mode";
constexpr const char* kViewMode = "View    Mode";
constexpr const char* kCsv = "CSV FileName";
constexpr const char* kFileRead = "File    Read";
constexpr const char* kCycle = "Comm   Cycle";
constexpr const char* kWait = "CommWaitTime";
constexpr const char* kTrend = "Trend       ";
constexpr const char* kFileSave = "FileSaveFlag";

constexpr const char* kMainSection = "ORVA";
constexpr const char* kFontKey = "FONT  Size";
constexpr const char* kCountKey = "ORVA Count";

constexpr size_t kMaxStringBytes = 255;

std::string DeviceSection(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Device-%d", i);
  return buf;
}

std::string ReadText(const kdw::ProfileFile& f, const std::string& section, const char* key) {
  return f.GetString(section, key, "", kMaxStringBytes);
}

// A file read whole is a device list when it has the main section, or holds
// nothing but blanks (a list not yet written).
bool IsDeviceListText(const kdw::ProfileFile& f) {
  return f.HasSection(kMainSection) || f.Text().find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// A section the reader would take for a device's: "Device-" and anything,
// in any case.
bool IsDeviceSectionName(const std::string& name) {
  static const char kPrefix[] = "device-";
  if (name.size() < sizeof kPrefix - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kPrefix; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

// The row (1..rows) a section of this name is read into, or 0: the reader
// asks for "Device-%d", matched without regard to case.
int DeviceSectionRow(const std::string& name, int rows) {
  if (!IsDeviceSectionName(name)) return 0;
  const std::string digits = name.substr(7);
  if (digits.empty() || digits.size() > 3 || digits[0] == '0') return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= rows ? n : 0;
}

// The count is there and starts with a number (GetInt reads it as that).
bool HasReadableCount(const kdw::ProfileFile& f) {
  if (!f.HasKey(kMainSection, kCountKey)) return false;
  const std::string v = f.GetString(kMainSection, kCountKey, "");
  size_t at = (!v.empty() && (v[0] == '+' || v[0] == '-')) ? 1 : 0;
  return at < v.size() && v[at] >= '0' && v[at] <= '9';
}

bool HasDeviceSection(const kdw::ProfileFile& f) {
  for (const auto& [name, text] : f.SectionTexts()) {
    if (IsDeviceSectionName(name)) return true;
  }
  return false;
}

// The device sections no row of `rows` is read from, in file order.
std::vector<std::string> UnreadDeviceSections(const kdw::ProfileFile& f, int rows) {
  std::vector<std::string> kept;
  std::vector<bool> read(static_cast<size_t>(rows) + 1, false);
  for (const auto& [name, text] : f.SectionTexts()) {
    if (!IsDeviceSectionName(name)) continue;
    const int row = DeviceSectionRow(name, rows);
    // Only the first section of a name is read.
    if (row > 0 && !read[static_cast<size_t>(row)]) {
      read[static_cast<size_t>(row)] = true;
      continue;
    }
    kept.push_back(text);
  }
  return kept;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

int BoundedFontSize(int size) { return Clamp(size, kMinFontSize, kMaxFontSize); }

DeviceConfig DeviceConfig::DefaultRow(int index) {
  DeviceConfig c;
  c.ComPort = index;
  return c;
}

DeviceConfig DeviceConfig::DefaultDevice() {
  DeviceConfig c;
  c.Name = "Device_1";
  c.DeviceType = 2;
  return c;
}

namespace {
std::atomic<uint32_t> g_lastDeviceKey{0};
}  // namespace

void KeyDevices(DeviceList& list) {
  const int rows = list.RowsInUse();
  for (int i = 0; i < rows; ++i) {
    DeviceKey& key = list.Rows[i].Key;
    bool taken = key.value == 0;
    for (int j = 0; j < i && !taken; ++j) taken = list.Rows[j].Key.value == key.value;
    if (taken) key.value = ++g_lastDeviceKey;
  }
}

bool SameDevice(const DeviceConfig& a, const DeviceConfig& b) {
  if (a.Name != b.Name || a.DeviceType != b.DeviceType || a.LinkType != b.LinkType ||
      a.UnitId != b.UnitId)
    return false;
  if (a.LinkType == 0) return a.ComPort == b.ComPort;
  return a.IpAddress == b.IpAddress && a.TcpPort == b.TcpPort;
}

void CarryDeviceKeys(const DeviceList& before, DeviceList& after) {
  const int old = before.RowsInUse();
  std::vector<bool> taken(size_t(old), false);
  for (int j = 0; j < after.RowsInUse(); ++j) {
    after.Rows[j].Key = DeviceKey{};
    for (int i = 0; i < old; ++i) {
      if (taken[size_t(i)] || before.Rows[i].Key.value == 0 || !SameDevice(before.Rows[i], after.Rows[j]))
        continue;
      taken[size_t(i)] = true;
      after.Rows[j].Key = before.Rows[i].Key;
      break;
    }
  }
  KeyDevices(after);
}

std::array<int, kMaxDevices> DeviceOrigins(const DeviceList& before, const DeviceList& after) {
  std::array<int, kMaxDevices> origins;
  origins.fill(-1);
  const int old = before.RowsInUse();
  for (int j = 0; j < after.RowsInUse(); ++j) {
    const DeviceConfig& row = after.Rows[j];
    if (row.Key.value == 0) continue;
    for (int i = 0; i < old; ++i) {
      if (before.Rows[i].Key.value != row.Key.value) continue;
      if (before.Rows[i].DeviceType == row.DeviceType) origins[size_t(j)] = i;
      break;
    }
  }
  return origins;
}

void DeviceList::Reset() {
  for (int i = 0; i < kDeviceRows; ++i) Rows[i] = DeviceConfig::DefaultRow(i);
  DeviceCount = 0;
  FontSize = 8;
  DeviceListPath.clear();
  UnreadablePath.clear();
  UnreadableFault = DeviceListFault::None;
  UnreadableReason.clear();
  KeptDeviceSections.clear();
}

int DeviceList::RowsInUse() const { return Clamp(DeviceCount, 0, kDeviceRows); }

int DeviceList::WorkerRows() const {
  return (DeviceCount >= 0 && DeviceCount <= kDeviceRows) ? DeviceCount : 0;
}

DeviceList& Devices() {
  static DeviceList list;
  return list;
}

std::string GetProgramDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string dir;
  if (!ec) {
    std::string full = exe.string();
    size_t slash = full.rfind('/');
    if (slash != std::string::npos) dir = full.substr(0, slash);
  }
  if (dir.empty()) {
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    dir = ec ? std::string(".") : cwd.string();
  }
  return dir;
}

std::string DeviceListPathIn(const std::string& folder) { return folder + "/KDW_Config.ini"; }
std::string DefaultDeviceListPath() { return DeviceListPathIn(GetProgramDirectory()); }

bool IsUnreadableDeviceList(const std::string& path, const DeviceList& list) {
  const std::string& bad = list.UnreadablePath;
  if (bad.empty() || path.empty()) return false;
  if (path == bad) return true;
  std::error_code ec;
  if (std::filesystem::equivalent(path, bad, ec) && !ec) return true;
  // The same name spelt another way, also once the file is gone.
  auto normal = [](const std::string& p) {
    std::error_code e;
    std::filesystem::path a = std::filesystem::absolute(p, e);
    return (e ? std::filesystem::path(p) : a).lexically_normal();
  };
  return normal(path) == normal(bad);
}

bool SaveDeviceList(const std::string& path, DeviceList& list, std::string* error) {
  list.FontSize = BoundedFontSize(list.FontSize);
  // Never the operator's list that could not be read: an empty list would replace it.
  if (IsUnreadableDeviceList(path, list)) {
    if (error) {
      *error = list.UnreadableFault == DeviceListFault::RefusedLink
                   ? path + ": " + list.UnreadableReason + "; nothing is read from or written through it"
                   : path + ": the list in it could not be read, so it is not written over";
    }
    return false;
  }
  kdw::ProfileFile f;
  f.WriteInt(kMainSection, kFontKey, list.FontSize);
  f.WriteInt(kMainSection, kCountKey, list.DeviceCount);
  const int rows = list.RowsInUse();
  for (int i = 0; i < rows; ++i) {
    const DeviceConfig& d = list.Rows[i];
    const std::string s = DeviceSection(i + 1);
    f.WriteString(s, kName, d.Name);
    f.WriteInt(s, kUnitId, d.UnitId);
    f.WriteInt(s, kType, d.DeviceType);
    f.WriteInt(s, kLinkType, d.LinkType);
    f.WriteString(s, kIp, d.IpAddress);
    f.WriteInt(s, kTcpPort, d.TcpPort);
    f.WriteInt(s, kComPort, d.ComPort);
    f.WriteInt(s, kBaud, d.BaudIndex);
    f.WriteInt(s, kDataBits, d.DataBits);
    f.WriteInt(s, kParity, d.Parity);
    f.WriteInt(s, kStop, d.StopBits);
    f.WriteInt(s, kModbusMode, d.ModbusMode);
    f.WriteInt(s, kViewMode, d.ViewMode);
    f.WriteString(s, kCsv, d.CsvFileName);
    f.WriteInt(s, kFileRead, d.ReadAtStart);
    f.WriteInt(s, kCycle, d.ScanPeriod);
    f.WriteInt(s, kWait, d.ScanDelay);
    f.WriteInt(s, kTrend, d.TrendFlag);
    f.WriteInt(s, kFileSave, d.LogFileFlag);
  }
  if (list.KeptDeviceSections.empty()) return f.Save(path, error);
  std::string text = f.Text();
  for (const std::string& section : list.KeptDeviceSections) text += section;
  kdw::ProfileFile whole;
  whole.Parse(text);
  return whole.Save(path, error);
}

bool LoadDeviceList(const std::string& path, DeviceList& list) {
  // The sections kept belong to the file they were read from.
  list.KeptDeviceSections.clear();
  kdw::ProfileFile f;
  DeviceListFault fault = DeviceListFault::None;
  std::string why;
  switch (f.ReadUnderLinkRule(path, &why)) {
    case kdw::ProfileFile::ReadResult::Missing:
      list.FontSize = 8;
      list.DeviceCount = 1;
      list.Rows[0] = DeviceConfig::DefaultDevice();
      return false;
    case kdw::ProfileFile::ReadResult::Unreadable:
      fault = DeviceListFault::CouldNotRead;
      break;
    case kdw::ProfileFile::ReadResult::RefusedLink:
      fault = DeviceListFault::RefusedLink;
      break;
    case kdw::ProfileFile::ReadResult::Loaded:
      if (!IsDeviceListText(f)) {
        fault = DeviceListFault::NoList;
      } else if (!HasReadableCount(f) && HasDeviceSection(f)) {
        // Without its count a list's devices would load as none, and the
        // next save would drop them.
        fault = DeviceListFault::NoCount;
      }
      break;
  }
  if (fault != DeviceListFault::None) {
    list.FontSize = 10;
    list.DeviceCount = 0;
    list.UnreadablePath = path;
    list.UnreadableFault = fault;
    list.UnreadableReason = why;
    return false;
  }
  if (IsUnreadableDeviceList(path, list)) {
    list.UnreadablePath.clear();
    list.UnreadableFault = DeviceListFault::None;
    list.UnreadableReason.clear();
  }

  const int font = f.GetInt(kMainSection, kFontKey, 0);
  list.FontSize = font == 0 ? 10 : BoundedFontSize(font);
  list.DeviceCount = f.GetInt(kMainSection, kCountKey, 0);

  // A count outside 0..100 never fills rows past the table.
  const int rows = list.RowsInUse();
  for (int i = 0; i < rows; ++i) {
    DeviceConfig& d = list.Rows[i];
    const std::string s = DeviceSection(i + 1);
    d.Name = ReadText(f, s, kName);
    d.UnitId = f.GetInt(s, kUnitId, 0);
    d.DeviceType = f.GetInt(s, kType, 0);
    d.LinkType = f.GetInt(s, kLinkType, 0);
    d.IpAddress = ReadText(f, s, kIp);
    d.TcpPort = f.GetInt(s, kTcpPort, 0);
    d.ComPort = f.GetInt(s, kComPort, 0);
    d.BaudIndex = f.GetInt(s, kBaud, 0);
    d.DataBits = f.GetInt(s, kDataBits, 0);
    d.Parity = f.GetInt(s, kParity, 0);
    d.StopBits = f.GetInt(s, kStop, 0);
    d.ModbusMode = f.GetInt(s, kModbusMode, 0);
    d.ViewMode = f.GetInt(s, kViewMode, 0);
    d.CsvFileName = ReadText(f, s, kCsv);
    d.ReadAtStart = f.GetInt(s, kFileRead, 0);
    d.ScanPeriod = f.GetInt(s, kCycle, 0);
    d.ScanDelay = f.GetInt(s, kWait, 0);
    d.TrendFlag = f.GetInt(s, kTrend, 0);
    d.LogFileFlag = f.GetInt(s, kFileSave, 0);
  }
  list.KeptDeviceSections = UnreadDeviceSections(f, rows);
  return true;
}
