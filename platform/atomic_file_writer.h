#pragma once
// Saving a file over an earlier one without ever losing it: the new bytes go
// to a temporary file in the same folder, are flushed to the disk, and only
// then take the file's name (a rename, which replaces the name at once). A
// save that fails at any step (a full disk, a write error, no right to write)
// removes the temporary file and leaves the earlier file as it was.
//
// The target is refused untouched when it is not a regular file (a folder, a
// FIFO, a device), or when it is there but may not be written. A link saves
// the file it points to (through every link of a chain, also to a file not
// made yet) and stays a link; a link in a shared folder that anyone may
// write (the sticky bit set) is followed only when it is the saver's own or
// the folder owner's (platform/link_rule.h), else the save is refused
// naming the link.
//
// The new file takes the earlier one's name only when it can be everything
// the earlier file was: the same owner, group, permissions, access list and
// other extended attributes, and the earlier file has no other name (hard
// link). Otherwise the file is written in place, and so keeps all of it; so
// is a file that may be written in a folder that takes no new file (a
// shared folder open only for its files). A save in place gathers the new
// bytes first (in a private file elsewhere when the folder takes none),
// reserves room for them in the file (a full disk refuses before anything
// is overwritten), then writes them over it, flushes it and cuts it to
// their length. A new file gets the usual permissions for a new file.
//
// Every file a save makes, beside the file or in the private folder, is
// named with the program's own mark ("kdw-save-"), the zip library's file
// of a workbook too (it is named after the save's own). A temporary file
// left beside the file by a save that was killed is removed at the next
// save in its folder of a file of the same kind (the same extension: a
// report's by the next report saved there, whichever), once it is older
// than a few seconds and no save under way holds it (each save keeps its
// temporary file locked while it runs), also when the saver may remove but
// not read it; the private copies that killed saves in place gathered go at
// the next save. A file without the mark is never removed, whatever its
// name looks like (a hidden dated backup of the operator's). A save killed while it wrote over a file is told at
// the next start or save (LookForInterruptedSaves).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kdw {

// The steps of a save, for the fault seam below.
// Create fails the save before anything is made; MakeTemporary is the
// making of the temporary file beside the target (EACCES there: a folder that
// takes no new file); Owner is the handing of the owner and group together
// to the new file (EPERM there: a saver who may not give the owner away);
// Reserve is the reserving of room for a save in place.
enum class AtomicWriteStep { Create, Write, Sync, Close, Rename, MakeTemporary, Owner, Reserve };

class AtomicFileWriter {
 public:
  // Checks the target and makes the temporary file beside it. ok() says
  // whether that worked; when it did not, error() says why.
  explicit AtomicFileWriter(const std::string& path);
  // Removes the temporary file unless Commit() succeeded.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool ok() const { return fd_ >= 0 || handedOver_ || committed_; }
  const std::string& error() const { return error_; }
  // An earlier file is there (and is kept if the save fails).
  bool ReplacesAFile() const { return replaces_; }
  // The temporary file, for a writer that fills it by name (empty once the
  // writer failed or committed).
  const std::string& TemporaryPath() const { return temp_; }
  // The file is written in place at Commit() (its folder takes no new file).
  bool WritesInPlace() const { return inPlace_; }
  // A save in place failed after it began to write over the file (the disk
  // failed after its room was reserved): the file is no longer the earlier one.
  bool PartlyOverwritten() const { return overwritten_; }
  // The file that is saved, every link followed.
  const std::string& TargetPath() const { return path_; }

  // Appends bytes to the temporary file; false (and error()) when they could
  // not all be written. After a failure every later call fails too.
  bool Write(std::string_view bytes);
  // Closes the writer's own handle on the temporary file, so that a library
  // that writes a file by name (a workbook's zip layer) can fill or replace
  // TemporaryPath(); Write() then fails and Commit() takes the file under
  // that name. False (and error()) when the handle's data could not be
  // written.
  bool HandOver();
  // Flushes the temporary file to the disk, gives it the replaced file's
  // permissions and its name. False (and error()) when any step fails; the
  // temporary file is then removed and the earlier file is untouched.
  bool Commit();

 private:
  bool Fail(const std::string& reason);
  void Discard();
  std::string TakeWhatTheFileWas();
  bool StartInPlace(int folderError);
  bool CommitInPlace(const std::string& whyInPlace);

  std::string path_;   // the file that is saved (a link resolved)
  std::string temp_;
  std::string error_;
  int fd_ = -1;
  int holdFd_ = -1;    // keeps the temporary file locked while it is filled by name
  bool committed_ = false;
  bool handedOver_ = false;
  bool replaces_ = false;  // an earlier file is there
  bool overwritten_ = false;
  bool inPlace_ = false;   // temp_ is a private file elsewhere, copied in place at Commit()
  std::string folderRefusal_;  // why the folder took no temporary file
};

// What a failed save tells the operator after the writer's own message: a
// new line with the file and why, and, when a file was there, that it is
// kept as it was.
std::string SaveFailureDetail(const AtomicFileWriter& writer);

// Looks for saves in place that were killed while they wrote over a file
// (by this program or an earlier run of it, as this user) and notes them.
// Every save does so when it starts; the program does at its start.
void LookForInterruptedSaves();
// The notices of the saves found interrupted, one per file, naming it; each
// is given once.
std::vector<std::string> TakeInterruptedSaveNotices();

// Saves `bytes` as the file `path` through an AtomicFileWriter. False, with
// `error` saying why (SaveFailureDetail without its first line end), when it
// failed.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Test seam: called before each step of every save; a non-zero errno makes
// that step fail with it. An empty function (the default) injects nothing.
using AtomicWriteFault = std::function<int(AtomicWriteStep)>;
AtomicWriteFault SetAtomicWriteFault(AtomicWriteFault fault);

}  // namespace kdw
