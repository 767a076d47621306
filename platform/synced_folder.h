#pragma once
// Folders made to hold files that must outlast a power cut (the trend
// months, the traffic log): a folder made here has its name synced into the
// folder that holds it before anything is written into it, so a file that
// was synced never stands under a folder that the disk lost. No Qt.
#include <functional>
#include <string>

namespace kdw {

// Makes the folder `path` (mode 0777 less the umask) and, when it made it,
// syncs the folder that holds it (the current one for a bare name). The
// folder that holds it is reached under the link rule (platform/link_rule.h):
// through no link another user planted in a shared folder. 0 when it made
// the folder; otherwise mkdir's errno (EEXIST: something is under the name
// already, which is left as it is; EACCES with `refusal` set: a refused
// link on the way).
int MakeSyncedFolder(const std::string& path, std::string* refusal = nullptr);

// How the folder holding a new one is synced, given its path; an empty
// function restores the sync itself (open and fsync). A test sees which
// folders are synced through it.
using FolderSync = std::function<void(const std::string& parent)>;
void SetFolderSync(FolderSync sync);

}  // namespace kdw
