#pragma once
// Opening files that an operator names: only a regular file is taken, and
// what is read from it is bounded. A FIFO, a device (a link to /dev/zero), a
// folder or a socket is refused at once; opening never waits for a FIFO's
// other end.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kdw {

enum class FileRefusal {
  None,
  Missing,       // no such file
  NotRegular,    // a folder, FIFO, device or socket
  Unreadable,    // it exists but could not be opened or read (no right to read, a read error)
  TooLarge,      // larger than the reader's bound
  LineTooLong,   // a line longer than the reader's bound
  RefusedLink,   // reached through a link the link rule refuses (platform/link_rule.h)
};

// Opens `path` for reading and returns the descriptor (close-on-exec,
// blocking again once it is known to be a regular file), or -1 with `why`
// set. `error`, when given, says why in words.
int OpenRegularFileForRead(const std::string& path, FileRefusal* why = nullptr,
                           std::string* error = nullptr);
// The same under the link rule (platform/link_rule.h): no link another user
// planted in a shared folder is followed, also not one put under the name
// after it was looked at (RefusedLink, `error` naming the link and its
// owner).
int OpenRegularFileUnderLinkRule(const std::string& path, FileRefusal* why = nullptr,
                                 std::string* error = nullptr);

struct TextFileLimits {
  size_t maxBytes = 1 << 20;      // the whole file
  size_t maxLineBytes = 1 << 14;  // one line, its line end not counted
  size_t maxLines = 0;            // lines kept; later ones are not read (0: all)
};

struct TextFileLines {
  FileRefusal refusal = FileRefusal::None;
  std::vector<std::string> lines;  // line ends (LF, CR LF) removed
  std::string error;               // why it was refused, in words
  bool ok() const { return refusal == FileRefusal::None; }
};

// What a file that is not a regular one is, in words ("a folder", "a FIFO
// (named pipe)", "a device", "a socket"), for the messages that refuse it.
const char* FileKindText(mode_t mode);

// Reads the lines of a regular text file within the limits. A file (or a
// line) beyond its bound is refused whole: no line is returned.
TextFileLines ReadRegularTextFile(const std::string& path, const TextFileLimits& limits);

}  // namespace kdw
