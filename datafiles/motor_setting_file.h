#pragma once
// The relay setting file: the protection, diagnosis and communication
// settings of a relay (8600, 8620) as 94 lines of "section,key,value", in a
// fixed order, CR LF line ends. Writing copies the settings out of the
// device's register image; reading puts the file's values into the register
// image and flags the relay's setting pages for a redraw. Neither talks to
// the relay.
#include <optional>
#include <string>
#include <vector>

#include "datafiles/settings_file_lines.h"

constexpr int kMotorSettingLines = 94;
// A file is read up to this line; later lines are not looked at.
constexpr int kMotorSettingReadLimit = 1001;
// What a file may hold before it is refused unread. A written line is at most
// about 100 bytes (the longest key and a float with all the decimals it
// needs) and a file of 1001 lines of those under 100 KB: the bounds leave room for
// comments and hand-made files, never for a runaway read.
constexpr int kMotorSettingMaxLineBytes = 16 * 1024;
constexpr int kMotorSettingMaxFileBytes = 1024 * 1024;

// Position of the text in the list, compared in upper case; 0 when the list
// is empty or holds no such text.
int FindOptionIndex(const std::string& text, const std::vector<std::string>& list);

// Section and key of line n (1..94).
const char* MotorSettingSection(int line);
const char* MotorSettingKey(int line);

// The 94 lines of the device's settings, each ended by CR LF. Every value is
// written so that it reads back as it is: a float with the decimals it needs,
// a code that no option names as its number. A value no file can carry (a
// float that is not a number, a class above 30, a code whose number is an
// option's text) gives no lines, and `refusal` (if given) says which.
std::string FormatMotorSettingLines(int device, std::string* refusal = nullptr);

// Whether every register the file's lines take (69-113, 114-131, 264-417)
// was read from the relay (or loaded from a setting file, or edited).
bool MotorSettingFileBlocksRead(int device);

// Writes the device's settings to the file; a value no file can carry refuses
// the save before the file is touched, naming the setting. On failure (something that is not
// a regular file included) the operator sees "Create a file fails.!" and false
// is returned. A relay whose registers were not all read gets no file: the
// operator sees the read-first text, an earlier file is kept, false.
bool WriteMotorSettingFileTo(const std::string& path, int device);

// Reads the file into the device's register image (registers 68-113,
// 114-131 and 264-417) and sets the device's ReplyFlags 3, 23 and 30 to 3.
// A register the file's lines set whole is stored and counts as read; one
// they change only in part (a bit of a switch word) takes its new value but
// counts as read only when it already did; the others are left as they are,
// so a file never makes a register it does not carry count as read. A file that cannot be opened shows
// "File Open Error.!" and changes nothing (false); so does one that is not a
// regular file (a folder, a FIFO, a device), is larger than
// kMotorSettingMaxFileBytes or has a line longer than
// kMotorSettingMaxLineBytes, and the message then says why.
//
// The file is taken whole or refused: line n must name the section and key
// of setting n (compared without regard to case), and its value must be one
// of its kind: an option of its list, a number as the whole field (not
// quoted, not empty) that is whole at the setting's decimals and fits its
// register, an address of four numbers 0-255. The first fault refuses the
// file with a message naming the file, the line and the field, and nothing
// is stored (false). A file that ends before line 94 is loaded; the settings
// it lacks keep their values, and the operator is told which. Lines after 94
// are not read.
bool ReadMotorSettingFileFrom(const std::string& path, int device);

// Checks the lines (the file's, from its first) and applies them to the
// device's register image; what ReadMotorSettingFileFrom does once the file
// is read. The first fault is returned, and then nothing is stored.
std::optional<kdw::FileFault> ApplyMotorSettingLines(const std::vector<std::string>& lines, int device);
