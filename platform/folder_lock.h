#pragma once
// One copy of the program per folder. A copy locks every folder it may write
// into, and the device list file, for as long as it runs: an exclusive flock
// on the folder itself (opened for reading only, so that a folder this copy
// may not change, with a Trend/ or a list file inside that it may write, is
// locked too), and in the folders it runs in, one on a lock file
// (".KDW.lock") as well, where the folder takes one. The kernel lets a lock
// go when its holder ends, however it ends (a kill, a crash), so a lock
// never outlives its copy and its age means nothing: a copy that finds the
// lock held knows another copy runs now.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace kdw {

// The name of the lock file in a locked folder.
inline constexpr const char* kFolderLockName = ".KDW.lock";

class FolderLock {
 public:
  enum class State {
    Unlocked,        // not taken yet
    Held,            // this copy holds it
    InUse,           // another copy holds it
    NothingToShare,  // not there, or a place this copy can neither read nor write
                     // (nor lock): no copy of this user writes anything there
    Failed,          // whether another copy holds it cannot be told (Why says why)
  };
  enum class Kind {
    Folder,                // the folder itself
    FolderWithLockFile,    // the folder itself and its lock file
    File,                  // a regular file (a name that is none is left alone)
  };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of `path` without waiting. The place is reached as the
  // program's saves and appends reach it, under the link rule
  // (platform/link_rule.h): another user's link planted in a shared folder
  // leads to nothing of this copy's (NothingToShare), and no lock file is
  // made through it. The lock file is never followed through a link and
  // never read; a name under it that is no regular file fails the lock. It
  // is made 0666 less the umask, as every file of the program.
  State Take(const std::string& path, Kind kind = Kind::FolderWithLockFile);

  State state() const { return state_; }
  const std::string& folder() const { return folder_; }
  // Why the lock could not be taken, in words (Failed).
  const std::string& Why() const { return why_; }
  // Lets the lock go (the destructor does too).
  void Release();

 private:
  State TakeLockFile(int folder, const std::string& name, const std::string& path);

  int itselfFd_ = -1;  // the folder or file itself, when locked
  int fileFd_ = -1;    // the lock file, when locked
  State state_ = State::Unlocked;
  std::string folder_;
  std::string why_;
};

// Whether `a` and `b` name one folder (the same file, however reached);
// false when either cannot be looked at.
bool SameFolder(const std::string& a, const std::string& b);

// The locks of one copy: places taken in turn, a place that is the same
// folder or file as one taken before (in this call or held from an earlier
// one) counted once.
class CopyLocks {
 public:
  struct Place {
    std::string path;
    FolderLock::Kind kind = FolderLock::Kind::Folder;
  };
  // Takes the lock of each place; what each gave, in order (a place already
  // held under another name gives Held).
  std::vector<FolderLock::State> Take(const std::vector<Place>& places, std::vector<std::string>* whys = nullptr);
  void Release() {
    locks_.clear();
    held_.clear();
  }
  // Whether the folder or file (`dev`, `ino`) is one of those held.
  bool Holds(dev_t dev, ino_t ino) const {
    for (const auto& [d, i] : held_)
      if (d == dev && i == ino) return true;
    return false;
  }

 private:
  std::vector<FolderLock> locks_;
  std::vector<std::pair<dev_t, ino_t>> held_;  // what locks_ hold
};

// The path the link `link` names, one relative to the link's folder put
// under it; empty when `link` is no link.
std::string LinkTargetPath(const std::string& link);

// Makes the folder `path` when it is not there; where `path` is a link that
// leads nowhere, the folder it leads to (its parent must be there). Links
// are judged by the link rule (platform/link_rule.h): another user's link
// planted in a shared folder is no folder of this copy, whether it leads to
// a folder or nowhere. False, with errno set, when no folder is there
// afterwards (EACCES for a refused link).
bool MakeFolder(const std::string& path);

// The places this copy holds for as long as it runs. Holding starts with the
// places locked at the start, and every folder the program makes or first
// writes into later (a Trend/, Log/ or Wave/ made again, a device's trend
// folder) is claimed before it is written: the claim locks it as well, or
// tells that another copy holds it. Until holding starts (a tool or a test
// that is no copy of the program) every claim is granted.
void HoldForThisCopy(CopyLocks locks);
// Lets go of every place held (the program ends).
void LetGoOfHeldPlaces();
// Whether this copy may write into the folder `path`: empty when it may (it
// holds it now, the folder is not there, or whether another copy holds it
// cannot be told), else why not.
std::string ClaimFolder(const std::string& path);
// Makes the folder `path` when it is not there (MakeSyncedFolder, under the
// link rule) and claims it for this copy before anything is written into
// it: empty when this copy may write into it, else why not (another copy
// holds it, no folder is there or can be made there, a refused link).
std::string MakeAndClaimFolder(const std::string& path);

}  // namespace kdw
