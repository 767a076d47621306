#pragma once
// The hourly trend text files of the real-time trend views: every tick of a
// pane appends one line to Trend/NN_Trend_0P_YYYYMMDD_HH.txt under the
// current directory (NN the device index + 1, at least two digits; P the
// pane 1..4; the date and hour of the tick's local time), so a new file
// begins with the first tick of each clock hour. A line is the tick's time
// "hhmmss" followed by ten fields, each "," and a series' value text, ended
// with CR LF. The files are written, never read; the file stays open only for
// the one write. When the device list changes, the files follow their devices
// to their new numbers, and those of a removed device are set aside
// (MoveTrendLogFiles, datafiles/trend_folders.h), so no file ever holds two
// devices' lines.
#include <array>
#include <string>

#include "platform/clock.h"

namespace kdw::trend {

// The process's current directory ("." when it cannot be read).
std::string CurrentDirectoryText();

// "NN_Trend_0P_YYYYMMDD_HH.txt".
std::string TrendLogFileName(int device, int pane, const LocalTime& time);
// directory + "/Trend/" + the name.
std::string TrendLogFilePath(const std::string& directory, int device, int pane, const LocalTime& time);
// "hhmmss,t0,t1,...,t9\r\n".
std::string TrendLogLine(const LocalTime& time, const std::array<std::string, 10>& texts);

// Makes the Trend folder under the current directory when it is missing,
// and claims it for this copy (kdw::ClaimFolder). False when it is missing
// and cannot be made, or another copy holds it (the next call tries again).
bool EnsureTrendFolder();

// Appends the line of one tick to its hourly file under the current
// directory. The Trend folder is claimed for this copy first, and made
// again when it has gone; false (the line is dropped) when another copy
// holds it, or the file cannot be opened or written. The file holds whole
// lines only (AppendWholeLines of platform/line_append.h).
bool AppendTrendLogLine(int device, int pane, const LocalTime& time, const std::array<std::string, 10>& texts);

// A failed append is reported once: when no hourly file was failing before,
// the failure leaves a report (the file and why) that this hands over, once.
// A file's next successful append ends its run of failures; the next failure
// after every file works again is reported again. True when there was one.
bool TakeTrendLogFailure(std::string& text);
// Forgets the failures and a report not yet taken (for tests).
void ResetTrendLogFailures();

}  // namespace kdw::trend
