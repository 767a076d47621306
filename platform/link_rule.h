#pragma once
// Which links a file the program writes may be reached through. In a shared
// folder that anyone may write but only owners may clear (the sticky bit, as
// /tmp), another user may plant a link under the name a save or a log is
// about to use, to have it write over a file of the saver's own. Such a link
// is followed only when it is the follower's own or the folder owner's, the
// rule the system itself applies where it is switched on
// (fs.protected_symlinks); it holds here whether it is switched on or not.
#include <sys/stat.h>

#include <functional>
#include <string>

namespace kdw {

// Why the link `link` (its lstat `linkStat`), found in the folder `folder`
// ("" for the current one), may not be followed; empty when it may.
std::string LinkRefusal(const std::string& link, const struct stat& linkStat, const std::string& folder);
// The same, the folder given by its stat `folderStat` and shown as `folder`.
std::string LinkRefusal(const std::string& link, const struct stat& linkStat, const struct stat& folderStat,
                        const std::string& folder);

// Why `path` may not be reached: the first link on the way to it (a folder
// of it, the file itself, and every link of a chain they lead through) that
// the rule above refuses, in words that name the link. Empty when every
// link may be followed, and when the way cannot be looked at (a part
// missing or unreadable: the open that follows says what is wrong).
std::string RefusedLinkOnPath(const std::string& path);

class RuledPath;
namespace link_rule_detail {
RuledPath Walk(const std::string& path, bool toFolder);
}

// A path walked under the rule one step at a time, each step opened in the
// folder the step before opened, so that nothing swapped in between is
// followed: the folder it ends in, held open, and the last name in that
// folder, which was no link when it was looked at (or was not there). Links
// the rule allows are followed on the way, the last one too.
class RuledPath {
 public:
  RuledPath() = default;
  ~RuledPath();
  RuledPath(RuledPath&& other) noexcept;
  RuledPath& operator=(RuledPath&& other) noexcept;
  RuledPath(const RuledPath&) = delete;
  RuledPath& operator=(const RuledPath&) = delete;

  bool ok() const { return folder_ >= 0; }
  // The folder (an O_PATH descriptor, close-on-exec) and the name in it.
  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // Why the walk failed: the errno (EACCES for a refused link), and a
  // refused link in words (empty for other failures).
  int error() const { return error_; }
  const std::string& refusal() const { return refusal_; }

 private:
  friend RuledPath link_rule_detail::Walk(const std::string& path, bool toFolder);

  int folder_ = -1;
  std::string name_;
  int error_ = 0;
  std::string refusal_;
};

RuledPath WalkUnderLinkRule(const std::string& path);
// The same walk to the folder `path` itself, every part of it a step (its
// own name too, a link the rule allows followed): ok() with that folder held
// open and an empty name(). ENOTDIR where a part is no folder.
RuledPath WalkToFolderUnderLinkRule(const std::string& path);

// A path that reaches the folder the descriptor `folder` holds open, and the
// file `name` in it, for a library that takes names only:
// /proc/self/fd/<folder>/<name> (the folder itself without a name). Valid
// while the descriptor is open; needs /proc.
std::string PathThroughDescriptor(int folder, const std::string& name = std::string());
// Whether `path` is such a path with a name after the descriptor: a file in
// the held folder (the one step that must not follow a link), not the folder
// itself.
bool NamesFileThroughDescriptor(const char* path);
// Empty when paths through descriptors reach the folder `folder`; else why
// not, in words (no /proc mounted, as in a namespace without it).
std::string DescriptorPathsRefusal(int folder);
// The walk's failure in words: the refused link, or the system's reason for
// the errno (a part that is no folder, too many links, no permission).
std::string WalkFailureText(const RuledPath& walked);

// Opens `path` as open(2) does with `flags` (and `mode` for a file it
// makes), under the rule: every step is opened in the folder before it and
// the last one without following a link, so the file opened is the file
// that was checked. A link put under the last name after it was looked at
// is looked at in turn. -1 with errno set on failure; for a refused link
// errno is EACCES and `refusal` says which link, in words.
int OpenUnderLinkRule(const std::string& path, int flags, mode_t mode = 0, std::string* refusal = nullptr);

// Opens the folder `path` under the rule, as OpenUnderLinkRule opens a file:
// an O_PATH descriptor of the folder (close-on-exec) that an allowed link
// under its name leads to, never one another user planted in a shared
// folder. A path that ends in a folder ("/", ".", "x/", "x/..") is taken
// too. -1 with errno set on failure (ENOTDIR: no folder under the name;
// EACCES with `refusal` set: a refused link).
int OpenFolderUnderLinkRule(const std::string& path, std::string* refusal = nullptr);

// Test seam: called with the folder and name after the walk and before the
// last step is opened (a test puts something under the name there). Empty
// to remove.
using LinkRuleOpenHook = std::function<void(int folder, const std::string& name)>;
void SetLinkRuleOpenHook(LinkRuleOpenHook hook);

}  // namespace kdw
