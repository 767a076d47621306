#pragma once
// Appending lines to a text file that must keep whole lines only, whatever
// failed before: the traffic log and the hourly trend files. Each append
// opens the file, writes and closes it again.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kdw {

// How an append writes, as ::write does (a test makes writes fail or stop part
// way); an empty function is ::write.
using AppendWriter = std::function<ssize_t(int fd, const void* data, size_t size)>;

struct AppendOutcome {
  bool written = false;
  int error = 0;    // the errno of the failure (ENOENT: the folder is gone)
  std::string why;  // the failure in words
};

// Appends `lines` (one or more lines, each with its line end) to the regular
// file `path`, which is made (0666 less the umask) when missing. All of it
// lands, or the file is left with whole lines:
// - a file found ending mid-line (an append cut short that could not be taken
//   back, a program that died while writing) gets that line ended with CR LF
//   before the new lines; a file that may be written but not read is taken
//   to end on a whole line;
// - an append that stops part way (a full disk) takes back the piece it
//   wrote, unless something else was added to the file meanwhile (then the
//   next append ends the line instead).
// Opening never waits (a FIFO under the name); what is not a regular file
// (a FIFO, a device, a folder) is refused and left as it is, and so is a way
// through a link another user planted in a shared folder
// (platform/link_rule.h), the link named in `why`.
AppendOutcome AppendWholeLines(const std::string& path, std::string_view lines,
                               const AppendWriter& writer = {});

}  // namespace kdw
