#pragma once
// Meter settings CSV files: the main settings, the "Input" row and 99 feeder
// rows of a meter, in two variants (7460/7472 and 7240). The writer turns the
// settings staging into a file; the reader resets the staging, fills it from a
// file and packs it into the device's register image.
//
// Lines end in CR LF when written; CR LF and LF are read. Fields are separated
// by commas; a text that holds a comma or a double quote is written in double
// quotes (its quotes doubled) and read back whole. Numbers are written and
// read with "." whatever the locale; texts are bytes (UTF-8 for Korean text).
//
// A file is taken whole or refused. Every line the reader uses must have the
// fields of its kind (a final comma and rows padded with empty fields are
// taken), the rows must carry their labels ("Input", "Feeder_01" ...) in
// order, and every field that is read must hold a value of its column: a
// number as the whole field (not quoted, not empty), whole at the column's
// decimals ("2.0", "2.29E+04" and "1.50" are taken where they are whole) and
// within what the column's register holds (a negative number only for the
// 7240's signed temperature limits and for the 32-bit whole numbers, which
// the writer writes signed), a text of at most 20 bytes. The first fault
// refuses the file with a message naming the file, the line and the column,
// and nothing is loaded. A file that ends before its last rows is loaded: the
// rows it lacks keep the defaults, and the operator is told which.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/settings_file_lines.h"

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
// "Create a file fails" and false is returned; a text that holds a line break
// (which no line of the file can carry) refuses the save, naming its column,
// before the file is touched.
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
// device's settings as loaded from a file; true when it was loaded. The words
// the file carries count as read; the words it does not carry take the
// defaults of the reset and count as read too (a Write after a load sends
// them), except the words kept from the image (IsKeptFromImage*), whose read
// marks stay as they were. A missing file gets a default file written in its
// place, and the defaults are loaded: the pages show them, but they are no
// reading of the device and count as unread.
// A file that is there but cannot be read (no right to read it, not a regular
// file, beyond the bounds above) or is refused (see above) is kept as it is:
// the operator is told why, and neither the register image, the staging nor
// the device's mark changes (false).
bool ReadMeterCsv7460(const std::string& path, int device);
bool ReadMeterCsv7240(const std::string& path, int device);

// Line parsers: write into the staging only, and give the line's first fault
// (a fault may leave the fields before it stored). `lineNumber` counts from 1
// (the values are line 2, the "Input" row line 4); a feeder row is line
// entry + 5.
std::optional<kdw::FileFault> ParseCsvValues7460(std::string_view line, int lineNumber = 2);
std::optional<kdw::FileFault> ParseCsvValues7240(std::string_view line, int lineNumber = 2);
std::optional<kdw::FileFault> ParseCsvInputRow7460(std::string_view line, int lineNumber = 4);
std::optional<kdw::FileFault> ParseCsvInputRow7240(std::string_view line, int lineNumber = 4);
std::optional<kdw::FileFault> ParseCsvFeederRow7460(std::string_view line, int entry);  // entry 0..98
std::optional<kdw::FileFault> ParseCsvFeederRow7240(std::string_view line, int entry);
