#pragma once
// A device list of TCP devices on the simulator at 127.0.0.1, unit ids 1, 2, ...
// in list order, scanned every second with a short scan delay; or of devices
// on serial lines COM n, COM n+1, ... at 115200 baud.
#include <initializer_list>
#include <string>
#include <utility>

#include "comm/device_list.h"

namespace kdw::test {

struct SimDevice {
  std::string name;
  int deviceType;
  int viewMode = 0;   // 0 Full, 1 Simple
};

inline DeviceList SimDeviceList(int tcpPort, std::initializer_list<SimDevice> devices) {
  DeviceList list;
  int i = 0;
  for (const SimDevice& d : devices) {
    DeviceConfig& row = list.Rows[i];
    row = DeviceConfig::DefaultRow(i);
    row.Name = d.name;
    row.UnitId = i + 1;
    row.DeviceType = d.deviceType;
    row.ViewMode = d.viewMode;
    row.LinkType = 1;
    row.IpAddress = "127.0.0.1";
    row.TcpPort = tcpPort;
    row.ScanPeriod = 1;
    row.ScanDelay = 20;
    ++i;
  }
  list.DeviceCount = i;
  return list;
}

inline DeviceList SimRtuDeviceList(int firstComPort, std::initializer_list<SimDevice> devices) {
  DeviceList list = SimDeviceList(0, devices);
  for (int i = 0; i < list.DeviceCount; ++i) {
    DeviceConfig& row = list.Rows[i];
    row.LinkType = 0;
    row.ComPort = firstComPort + i;
    row.BaudIndex = 12;   // 115200
  }
  return list;
}

}  // namespace kdw::test
