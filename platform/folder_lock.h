#pragma once
// One copy of the program per folder. A copy holds an exclusive flock on a
// lock file in each folder it writes (".KDW.lock") for as long as it runs. The
// kernel lets the lock go when the holder ends, however it ends (a kill, a
// crash), so a lock never outlives its copy and its age means nothing: a copy
// that finds the lock held knows another copy runs now.
#include <string>

namespace kdw {

// The name of the lock file in a locked folder.
inline constexpr const char* kFolderLockName = ".KDW.lock";

class FolderLock {
 public:
  enum class State {
    Unlocked,     // not taken yet
    Held,         // this copy holds the folder
    InUse,        // another copy holds it
    NotWritable,  // the folder takes no file of this copy (missing, read-only, another
                  // user's), so there is nothing to share
    Failed,       // whether another copy holds it cannot be told (Why says why)
  };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of `folder` without waiting. The lock file is never
  // followed through a link and never read.
  State Take(const std::string& folder);

  State state() const { return state_; }
  const std::string& folder() const { return folder_; }
  // Why the lock could not be taken, in words (Failed).
  const std::string& Why() const { return why_; }

  // Lets the lock go (the destructor does too).
  void Release();

 private:
  int fd_ = -1;
  State state_ = State::Unlocked;
  std::string folder_;
  std::string why_;
};

// Whether `a` and `b` name one folder (the same file, however reached);
// false when either cannot be looked at.
bool SameFolder(const std::string& a, const std::string& b);

}  // namespace kdw
