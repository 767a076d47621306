#pragma once
// Copying a file over another one.
#include <cstdint>
#include <string>

namespace kdw {

class AtomicFileWriter;

// Why `to` cannot take a copy of `from`: "<to>: is a folder", or "<to>: is
// the file to be copied" when both name one file (by another name or
// through a link). Empty when it can, also when `to` is not there yet.
std::string CopyTargetRefusal(const std::string& from, const std::string& to);

// Copies the regular file `from` into a save under way; false (and `error`)
// when it cannot be read (also through a link another user planted in a
// shared folder, platform/link_rule.h), holds more than `maxBytes` (refused
// before a byte is copied), or the bytes cannot be written.
bool CopyFileInto(const std::string& from, AtomicFileWriter& to, std::string* error = nullptr,
                  uint64_t maxBytes = UINT64_MAX);

// Copies `from` to `to`, replacing a file of that name. The copy goes to a
// temporary file beside `to` that then takes its name, so a failed copy never
// leaves a half-written file nor destroys the one it would replace; the
// replaced file's permissions carry over. Copying a
// file onto itself, from something that is not a readable regular file, or
// onto a folder fails. On failure `error` (when given) says why.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* error = nullptr);

}  // namespace kdw
