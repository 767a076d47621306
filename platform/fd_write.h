#pragma once
// Writes all of a buffer to a non-blocking descriptor, within a bounded number
// of short waits, so a stalled peer never blocks a worker for long.
#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace kdw {

// `writeSome(bytes, n)` writes what it can, as write() or send() do. Returns
// the number of bytes written, or -1 when nothing could be written.
template <class WriteSome>
int WriteAllBounded(int fd, const uint8_t* bytes, int length, WriteSome writeSome) {
  int done = 0;
  for (int round = 0; done < length && round < 50; ++round) {
    ssize_t n = writeSome(bytes + done, static_cast<size_t>(length - done));
    if (n > 0) {
      done += static_cast<int>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return done > 0 ? done : -1;
    } else {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
  return done;
}

}  // namespace kdw
