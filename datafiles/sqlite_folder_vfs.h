#pragma once
// SQLite's file layer as the program uses it: every file SQLite opens is
// opened without blocking, and the folder VFS opens a database and its side
// files (-journal, -wal, -shm) in a folder held open by a descriptor
// (platform/link_rule.h), never through a link under their names.
#include <string>

struct sqlite3_vfs;

// Every file SQLite opens in this process is opened without blocking, so a
// FIFO or device put in the place of a database cannot hang its reader; a
// regular file opens as before. Called by every open of SqliteDb.
void OpenFilesWithoutBlocking();

// The VFS of OpenDatabaseInFolder: the default VFS, but it takes a name as
// it is instead of resolving its links, and a name it is given through a
// folder descriptor (PinnedFileName) is opened without following a link
// under it; the folder itself (SQLite opens it to sync a file it made)
// opens through its descriptor. Null when SQLite has no VFS.
sqlite3_vfs* FolderVfs();
// The name under which the folder VFS reaches the file `name` in the folder
// that the descriptor `folder` holds open.
std::string PinnedFileName(int folder, const std::string& name);

// Makes the file `name` in the folder `folder` holds open, through the
// folder VFS, writes `bytes` into it as SQLite writes a database and syncs
// it; throws SqliteException (`what` names the file in its text) on failure.
void WriteNewFileInFolder(int folder, const std::string& name, const std::string& bytes,
                          const char* what);
// Syncs the folder `folder` holds open, so that a name made or changed in it
// lasts through a power cut: the folder is opened as SQLite opens a folder
// to sync it, through the VFS's open and the descriptor. False when it could
// not be.
bool SyncFolder(int folder);
