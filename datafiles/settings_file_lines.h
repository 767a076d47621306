#pragma once
// The line and field rules shared by the settings files (the meters' CSV
// files and the relays' setting files). A settings file is taken whole or
// refused: a reader checks every line and field it uses before anything is
// stored, and a refusal names the file, the line and the column.
//
// Fields are separated by commas. A field that begins with a double quote
// runs to its closing quote, and two double quotes inside it stand for one
// (the usual CSV quoting, as spreadsheets write it); a quote inside a field
// that does not begin with one is an ordinary byte, as older files hold it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/number_text.h"

namespace kdw {

struct CsvField {
  std::string text;
  bool quoted = false;
};

// Where and why a file is refused. `line` and `column` count from 1; a
// column of 0 is the line as a whole, a line of 0 the file as a whole.
struct FileFault {
  int line = 0;
  int column = 0;
  std::string columnName;  // empty when the column has none
  std::string why;         // ends without a full stop
};

// Splits a line into its fields; a fault when a quoted field is not closed
// or text follows its closing quote. `lineNumber` is for the fault.
std::optional<FileFault> SplitCsvLine(std::string_view line, int lineNumber,
                                      std::vector<CsvField>& fields);

// A text as a field: as it is, or in double quotes (its quotes doubled) when
// it holds a comma or a double quote, so that it reads back whole.
std::string CsvTextField(std::string_view text);

// True when a text cannot be carried by a settings file at all: it holds a
// line break (CR or LF).
bool HoldsLineBreak(std::string_view text);

// A field's text without the spaces and tabs around it.
std::string_view TrimmedField(std::string_view text);

// True when a field names `name`: compared without regard to case, blanks
// around the field's text ignored.
bool SameName(std::string_view text, std::string_view name);

// True for a line of nothing but commas and blanks (an empty line included).
bool IsBlankCsvLine(std::string_view line);

// Makes the lines of a file ready for its reader: a UTF-8 byte-order mark
// before the first line is dropped, and so are the blank lines at the end
// (a spreadsheet pads a file with them). A file in UTF-16, or a line that
// holds a CR (line ends of CR alone), is refused.
std::optional<FileFault> TidySettingsLines(std::vector<std::string>& lines);

// Checks that a line's fields fill the `expected` columns of its kind. More
// fields are taken when every extra one is empty (a final comma, a row padded
// to the width of a longer line); fewer only down to `required` (columns at
// the end that are written empty and not read). `line` is the raw line, for
// the hint at a wrong separator.
std::optional<FileFault> CheckFieldCount(const std::vector<CsvField>& fields, std::string_view line,
                                         int lineNumber, int expected, int required);

// Why a number field is refused: the field's text and what is wrong with it.
// `scale` is the field's decimals (0: a whole number).
std::string NumberFieldWhy(const CsvField& field, NumberFault fault, int scale);

// Why a field that must hold a number is refused when it is quoted.
std::string QuotedNumberWhy(const CsvField& field);

// A count of units of `scale` decimals as a file writes it ("-3.5" for -35 at
// scale 1), for the ranges that messages name.
std::string ScaledText(int64_t value, int scale);

// Field readers: the value, or why the field holds none of its kind.
// A number at `scale` decimals as a whole count of its units, within lo..hi.
std::optional<std::string> ReadScaledField(const CsvField& field, int scale, int64_t lo, int64_t hi,
                                           int64_t& out);
// Any finite number within +-limit.
std::optional<std::string> ReadDecimalField(const CsvField& field, double limit, double& out);
// One of the texts of a list, compared without regard to case or blanks
// around it: its position.
std::optional<std::string> ReadOptionField(const CsvField& field, const std::vector<std::string>& list,
                                           int& out);

// The field's text as a message shows it: in quotes, cut when long.
std::string ShownField(std::string_view text);

// The refusal as the operator reads it.
std::string FileFaultMessage(const std::string& path, const FileFault& fault);

}  // namespace kdw
