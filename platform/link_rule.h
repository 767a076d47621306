#pragma once
// Which links a file the program writes may be reached through. In a shared
// folder that anyone may write but only owners may clear (the sticky bit, as
// /tmp), another user may plant a link under the name a save or a log is
// about to use, to have it write over a file of the saver's own. Such a link
// is followed only when it is the follower's own or the folder owner's, the
// rule the system itself applies where it is switched on
// (fs.protected_symlinks); it holds here whether it is switched on or not.
#include <sys/stat.h>

#include <string>

namespace kdw {

// Why the link `link` (its lstat `linkStat`), found in the folder `folder`
// ("" for the current one), may not be followed; empty when it may.
std::string LinkRefusal(const std::string& link, const struct stat& linkStat, const std::string& folder);

// Why `path` may not be reached: the first link on the way to it (a folder
// of it, the file itself, and every link of a chain they lead through) that
// the rule above refuses, in words that name the link. Empty when every
// link may be followed, and when the way cannot be looked at (a part
// missing or unreadable: the open that follows says what is wrong).
std::string RefusedLinkOnPath(const std::string& path);

}  // namespace kdw
