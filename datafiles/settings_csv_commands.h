#pragma once
// What the meters' settings-file commands do once the operator has chosen a
// file, and the start-up preload of the meters' settings files. The file
// dialogs themselves belong to the application.
#include <string>

// Reads a 7460/7472 (or 7240) settings file into the device's register image
// and flags the device's open setup pages for a redraw (ReplyFlags 32 and 33,
// or 35 and 36). A file that is refused flags nothing.
void ReadSettingsCsv7460(const std::string& path, int device);
void ReadSettingsCsv7240(const std::string& path, int device);

// Fills the staging from the device for a write. The 7460/7472 main settings
// come from MainSettingsCache[device] when `settingsSheetOpen` (the device's
// settings sheet, whose main page keeps the operator's edits there), else from
// the register image; the feeders always from the register image.
void FillStagingForWrite7460(int device, bool settingsSheetOpen);
void FillStagingForWrite7240(int device);

// Whether every block a settings file of the device takes was read from it
// (or loaded from a settings file, or edited): the main block and the 54
// feeders of a 7460/7472 (and, while its settings sheet is open, its
// MainSettingsCache was filled from a main block so held); the main, input
// and 99 feeder records of a 7240. A file never holds the zeros of registers
// never read.
bool SettingsFileBlocksRead7460(int device, bool settingsSheetOpen);
bool SettingsFileBlocksRead7240(int device);

// The write commands after the dialog: trailing blanks of the path are
// removed, and an empty path writes nothing (false). A device whose blocks
// were not all read (see above) gets no file: the operator sees the
// read-first text, an earlier file of that name is kept, and false is
// returned. Otherwise the staging is filled and the file written; false when
// it could not be written (the operator has seen "Create a file fails").
bool WriteSettingsCsv7460(const std::string& path, int device, bool settingsSheetOpen);
bool WriteSettingsCsv7240(const std::string& path, int device);

// Removes trailing blanks (spaces and tabs) of a chosen path.
std::string TrimTrailingBlanks(const std::string& path);

// At start, after the device list was read and before any worker starts:
// every meter row whose read-at-start field is exactly 1 and whose CSV file
// name is not empty has that file read into its register image (a bare name
// is taken from the current directory; a missing file is created with the
// defaults, which do not count as read: a Write or a file save still needs a
// Read). The device's SettingsFromCsvFlag is set, so its worker starts with
// its ordinary poll list.
void PreloadDeviceCsvFiles();
