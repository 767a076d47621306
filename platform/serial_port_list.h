#pragma once
// The serial ports of this machine as the link settings list them: first the
// links of the ports folder (COM1 .. COM99, each standing for the device it
// points to), then the machine's /dev/ttyS* (ttyS k is COM k+1 when no link
// of that number exists), then /dev/ttyUSB* and /dev/ttyACM*, which have a
// COM number only through a link in the ports folder.
#include <string>
#include <vector>

namespace kdw {

struct SerialPortEntry {
  int number = -1;    // n of "COM n" (0..99), -1 when the port has none
  std::string path;   // the device the number stands for
};

// portsDir: the folder of COM links ("" for PortsDirectory()); devDir: the
// device folder ("/dev" in the program, another folder in tests).
std::vector<SerialPortEntry> ListSerialPorts(const std::string& portsDir = {},
                                             const std::string& devDir = "/dev");

// The COM number of a port name such as "COM3" or "com12": the leading run of
// the letters C, O and M (either case) is skipped and the rest read as a
// number; -1 when no number 0..99 follows.
int ComNumberOfName(const std::string& name);

}  // namespace kdw
