#pragma once
// A serial port on termios, opened exclusively, raw, with reads that return
// at once with whatever has arrived.
//
// "COM n" names resolve through a ports folder holding links named COM1 ..
// COM99 (so any device node or pseudo-terminal can stand behind a number):
// the folder is $KDW_PORTS_DIR when set, else "ports" beside the program.
// Without such a link, COM n is /dev/ttyS<n-1>.
#include <cstdint>
#include <functional>
#include <string>

namespace kdw {

// Baud rate of a baud index 0..14 (110, 300, 600, 1200, 2400, 4800, 9600,
// 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000); 0 for others.
int BaudRateOfIndex(int index);

// The folder of COM links, and the device path of "COM n" ("" for n < 1).
std::string PortsDirectory();
std::string ComPortPath(int n);

class SerialPort {
 public:
  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort() { Close(); }

  // Opens for reading and writing, exclusively; false when it cannot.
  bool Open(const std::string& path);
  // Raw 8 data bits, one stop bit, parity checking off (the parity bits stay
  // as the port had them), DTR and RTS on, no hardware flow control, and the
  // rate of the baud index (another index keeps the port's rate). False when
  // the port refuses the settings.
  bool Configure(int baudIndex);
  // Reads return at once with what has arrived (possibly nothing).
  bool SetReadReturnsAtOnce();

  // Bytes read (0 when nothing is waiting), -1 on an error.
  int Read(uint8_t* buffer, int size);
  // Waits up to timeoutMs for a byte to arrive; true when one is waiting.
  bool WaitReadable(int timeoutMs);
  // Waits up to waitMs for bytes and reads what has arrived: the bytes read,
  // 0 when none came, -1 on an error. A look that finds nothing never comes
  // back early: on a hung-up line (the port reads as readable at once and
  // gives nothing) or a port in error it waits out waitMs all the same, so a
  // caller that looks again and again never spins.
  int ReadWithin(uint8_t* buffer, int size, int waitMs);
  // Bytes written, -1 on an error.
  int Write(const uint8_t* bytes, int length);
  // Throws away every byte received and not yet read.
  void DiscardInput();
  // Reads and throws away what arrives until the line has been quiet for
  // quietMs, for at most limitMs in all (times on the program's tick). False
  // when the limit passed first or stop() turned true (looked at every 10 ms).
  // A hung-up line counts as quiet, and the wait sleeps through it.
  bool WaitQuiet(int quietMs, int limitMs, const std::function<bool()>& stop = {});
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Current output rate in bits per second (0 when unknown); for tests.
  int CurrentRate() const;

 private:
  int fd_ = -1;
};

}  // namespace kdw
