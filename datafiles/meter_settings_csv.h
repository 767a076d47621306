#pragma once
// Meter settings CSV files: the main settings, the "Input" row and 99 feeder
// rows of a meter, in two variants (7460/7472 and 7240). The writer turns the
// settings staging into a file; the reader resets the staging, fills it from a
// file and packs it into the device's register image.
//
// Lines end in CR LF when written; CR LF and LF are read. Fields are separated
// by commas, without quoting. Numbers are written and read with "." whatever
// the locale; texts are bytes (UTF-8 for Korean text).
#include <string>
#include <string_view>
#include <vector>

// Number of fields each parser takes from its line.
constexpr int kValuesFields7460 = 98;
constexpr int kValuesFields7240 = 58;
constexpr int kInputRowFields = 15;
constexpr int kFeederRowFields = 17;

// The texts of the fixed lines.
const std::string& CsvHeaderLine7460();   // line 0, with its final comma
const std::string& CsvHeaderLine7240();
extern const char kCsvFeederHeaderLine[];  // line 2, no final comma

// Writes the staging as a file of the variant. The feeder entries 54..98 and
// the "Input" row of the 7460/7472 staging are zeroed first, so that nothing
// of an earlier device reaches the file. On failure the operator sees
// "Create a file fails" and false is returned.
bool WriteMeterCsv7460(const std::string& path);
bool WriteMeterCsv7240(const std::string& path);

// What a settings file may hold before it is refused unread. The longest line
// a file can carry is the 7460/7472 values line: 98 fields of at most 20
// bytes (the texts; numbers take at most 11) and their commas, about 2 KB; a
// whole file is under 30 KB. The bounds leave ample room for hand-made files,
// never for a runaway read.
constexpr int kMeterCsvMaxLineBytes = 16 * 1024;
constexpr int kMeterCsvMaxFileBytes = 1024 * 1024;

// Reads a file of the variant into register image `device` and marks the
// device's settings as loaded from a file. A missing file gets a default file
// written in its place, and the defaults are loaded. A file that is there but
// cannot be read (no right to read it, not a regular file, beyond the bounds
// above) is kept as it is: the operator is told why, and neither the register
// image nor the device's mark changes.
void ReadMeterCsv7460(const std::string& path, int device);
void ReadMeterCsv7240(const std::string& path, int device);

// Line parsers: write into the staging only. A value that does not fit its
// word is refused: the word keeps its value, and the reader then restores it
// from the device's register image.
void ParseCsvValues7460(std::string_view line);
void ParseCsvValues7240(std::string_view line);
void ParseCsvInputRow7460(std::string_view line);
void ParseCsvInputRow7240(std::string_view line);
void ParseCsvFeederRow7460(std::string_view line, int entry);  // entry 0..98
void ParseCsvFeederRow7240(std::string_view line, int entry);

// Splits a line into exactly `count` fields at commas; fields beyond the
// line's last one are empty.
std::vector<std::string_view> SplitCsvFields(std::string_view line, int count);
