#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/fd_write.h"

namespace kdw {

bool SetCustomRate(int fd, int rate);   // serial_baud2.cpp
int GetOutputRate(int fd);

namespace {

constexpr int kRates[15] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                            19200, 38400, 56000, 57600, 115200, 128000, 256000};

// The POSIX speed constant of a rate, or 0 when termios has none.
speed_t PosixSpeed(int rate) {
  switch (rate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<size_t>(n));
  auto slash = p.rfind('/');
  if (slash == std::string::npos || slash == 0) return slash == 0 ? "/" : ".";
  return p.substr(0, slash);
}

}  // namespace

int BaudRateOfIndex(int index) { return index >= 0 && index < 15 ? kRates[index] : 0; }

std::string PortsDirectory() {
  const char* env = std::getenv("KDW_PORTS_DIR");
  if (env && *env) return env;
  return ProgramDirectory() + "/ports";
}

std::string ComPortPath(int n) {
  if (n < 1) return {};
  std::string link = PortsDirectory() + "/COM" + std::to_string(n);
  struct stat st;
  if (lstat(link.c_str(), &st) == 0) return link;
  return "/dev/ttyS" + std::to_string(n - 1);
}

bool SerialPort::Open(const std::string& path) {
  Close();
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // TIOCEXCL keeps other users out (not root); the lock keeps out every
  // program that locks its ports too, this one included.
  if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool SerialPort::Configure(int baudIndex) {
  if (fd_ < 0) return false;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return false;
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF | IXANY | INPCK);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  int rate = BaudRateOfIndex(baudIndex);
  speed_t speed = PosixSpeed(rate);
  if (speed != 0) {
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
  }
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  if (rate != 0 && speed == 0 && !SetCustomRate(fd_, rate)) return false;
  // DTR and RTS on; a pseudo-terminal has no modem lines, which is fine.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd_, TIOCMBIS, &lines);
  return true;
}

bool SerialPort::SetReadReturnsAtOnce() {
  if (fd_ < 0) return false;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return false;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  int flags = fcntl(fd_, F_GETFL);
  return flags >= 0 && fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
}

int SerialPort::Read(uint8_t* buffer, int size) {
  if (fd_ < 0 || size <= 0) return -1;
  ssize_t n = ::read(fd_, buffer, static_cast<size_t>(size));
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

bool SerialPort::WaitReadable(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  return r > 0 && (p.revents & POLLIN);
}

int SerialPort::ReadWithin(uint8_t* buffer, int size, int waitMs) {
  waitMs = std::max(waitMs, 0);
  if (fd_ < 0 || size <= 0) {
    SleepMs(waitMs);
    return -1;
  }
  pollfd p{fd_, POLLIN, 0};
  const int r = ::poll(&p, 1, waitMs);
  if (r == 0) return 0;   // the wait passed with nothing
  const int n = r > 0 && (p.revents & POLLIN) ? Read(buffer, size) : 0;
  if (n > 0) return n;
  // Back early with nothing: a hung-up line, a port in error, a signal.
  SleepMs(waitMs);
  return n < 0 || (r > 0 && (p.revents & (POLLERR | POLLNVAL))) ? -1 : 0;
}

int SerialPort::Write(const uint8_t* bytes, int length) {
  if (fd_ < 0 || length < 0) return -1;
  // A raw port takes small frames at once; a few rounds cover a full buffer.
  return kdw::WriteAllBounded(fd_, bytes, length, [this](const uint8_t* b, size_t n) {
    return ::write(fd_, b, n);
  });
}

void SerialPort::DiscardInput() {
  if (fd_ < 0) return;
  (void)tcflush(fd_, TCIFLUSH);
  // What a driver keeps past the flush is read off as well.
  uint8_t sink[256];
  for (int i = 0; i < 64 && Read(sink, sizeof sink) > 0; ++i) {
  }
}

bool SerialPort::WaitQuiet(int quietMs, int limitMs, const std::function<bool()>& stop) {
  if (fd_ < 0) return false;
  const uint32_t quiet = static_cast<uint32_t>(std::max(quietMs, 0));
  const uint32_t limit = static_cast<uint32_t>(std::max(limitMs, 0));
  const uint32_t start = TickCount();
  uint32_t lastByte = start;
  int slice = 0;   // the first look takes what is waiting without waiting
  for (;;) {
    if (stop && stop()) return false;
    // The line is judged at the start of a look that found nothing: every
    // byte that came before that moment was read by the look, so a worker
    // held up between two looks never takes waiting bytes for silence.
    const uint32_t looked = TickCount();
    uint8_t sink[256];
    if (ReadWithin(sink, sizeof sink, slice) > 0) {
      lastByte = TickCount();
    } else if (TickDiff(looked, lastByte) >= quiet) {
      return true;
    }
    if (TickDiff(TickCount(), start) >= limit) return false;
    slice = 10;
  }
}

void SerialPort::Close() {
  if (fd_ >= 0) {
    // The exclusive mark stays on a pseudo-terminal whose other end is open;
    // drop it so the port can be opened again.
    (void)ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
}

int SerialPort::CurrentRate() const { return fd_ >= 0 ? GetOutputRate(fd_) : 0; }

}  // namespace kdw
