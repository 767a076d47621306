#include "datafiles/settings_file_lines.h"

namespace kdw {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<FileFault> SplitCsvLine(std::string_view line, int lineNumber,
                                      std::vector<CsvField>& fields) {
  fields.clear();
  size_t i = 0;
  while (true) {
    CsvField f;
    const int column = int(fields.size()) + 1;
    if (i < line.size() && line[i] == '"') {
      f.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            f.text += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        f.text += line[i++];
      }
      if (!closed) return FileFault{lineNumber, column, {}, "a quoted field has no closing quote"};
      if (i < line.size() && line[i] != ',')
        return FileFault{lineNumber, column, {}, "text follows the closing quote of a quoted field"};
    } else {
      const size_t comma = line.find(',', i);
      const size_t end = comma == std::string_view::npos ? line.size() : comma;
      f.text = std::string(line.substr(i, end - i));
      i = end;
    }
    fields.push_back(std::move(f));
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return std::nullopt;
}

std::string CsvTextField(std::string_view text) {
  if (text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool HoldsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string_view TrimmedField(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view text, std::string_view name) {
  text = TrimmedField(text);
  if (text.size() != name.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lower(name[i])) return false;
  return true;
}

bool IsBlankCsvLine(std::string_view line) {
  for (char c : line)
    if (c != ',' && !IsBlank(c)) return false;
  return true;
}

std::optional<FileFault> TidySettingsLines(std::vector<std::string>& lines) {
  if (!lines.empty()) {
    const std::string& first = lines.front();
    if (first.size() >= 2 && ((uint8_t(first[0]) == 0xFF && uint8_t(first[1]) == 0xFE) ||
                              (uint8_t(first[0]) == 0xFE && uint8_t(first[1]) == 0xFF)))
      return FileFault{0, 0, {}, "the file is UTF-16 text; a settings file is 8-bit text (UTF-8)"};
    if (first.compare(0, 3, kUtf8Bom) == 0) lines.front().erase(0, 3);
  }
  while (!lines.empty() && IsBlankCsvLine(lines.back())) lines.pop_back();
  for (size_t n = 0; n < lines.size(); ++n)
    if (lines[n].find('\r') != std::string::npos)
      return FileFault{int(n) + 1, 0, {},
                       "the line holds a CR inside it: the file's lines end in CR alone, not in CR LF or LF"};
  return std::nullopt;
}

std::optional<FileFault> CheckFieldCount(const std::vector<CsvField>& fields, std::string_view line,
                                         int lineNumber, int expected, int required) {
  const int count = int(fields.size());
  bool extraEmpty = true;
  for (int i = expected; i < count; ++i)
    if (!fields[size_t(i)].text.empty()) extraEmpty = false;
  if (count >= required && (count <= expected || extraEmpty)) return std::nullopt;
  std::string why = "the line has " + std::to_string(count) + (count == 1 ? " field" : " fields") +
                    " where " + std::to_string(expected) + " are expected";
  if (count <= 2) {
    if (line.find(';') != std::string_view::npos) why += " (its fields are separated by \";\", not by commas)";
    else if (line.find('\t') != std::string_view::npos) why += " (its fields are separated by tabs, not by commas)";
  }
  return FileFault{lineNumber, 0, {}, why};
}

std::string ShownField(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, kShown)) + "...\"";
}

std::string NumberFieldWhy(const CsvField& field, NumberFault fault, int scale) {
  if (fault == NumberFault::Empty) return "the field is empty; a number is expected";
  std::string why = ShownField(field.text) + " ";
  if (fault == NumberFault::NotWhole) {
    static const char* const kDecimals[] = {"is not a whole number", "has more than one decimal",
                                            "has more than two decimals", "has more than three decimals"};
    return why + (scale >= 0 && scale <= 3 ? kDecimals[scale] : "has more decimals than the field holds");
  }
  if (fault == NumberFault::TooLarge) return why + "does not fit the field";
  return why + "is not a number";
}

std::string QuotedNumberWhy(const CsvField& field) {
  return ShownField(field.text) + " is in quotes; a number is expected";
}

std::string ScaledText(int64_t v, int scale) {
  if (scale <= 0) return std::to_string(v);
  int64_t unit = 1;
  for (int i = 0; i < scale; ++i) unit *= 10;
  const uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  std::string frac = std::to_string(magnitude % uint64_t(unit));
  frac.insert(0, size_t(scale) - frac.size(), '0');
  return (v < 0 ? "-" : "") + std::to_string(magnitude / uint64_t(unit)) + "." + frac;
}

std::optional<std::string> ReadScaledField(const CsvField& field, int scale, int64_t lo, int64_t hi,
                                           int64_t& out) {
  if (field.quoted) return QuotedNumberWhy(field);
  const ExactInt v = ParseExactScaled(field.text, scale);
  if (!v.ok()) return NumberFieldWhy(field, v.fault, scale);
  if (v.value < lo || v.value > hi)
    return ShownField(field.text) + " does not fit the field (" + ScaledText(lo, scale) + " to " +
           ScaledText(hi, scale) + ")";
  out = v.value;
  return std::nullopt;
}

std::optional<std::string> ReadDecimalField(const CsvField& field, double limit, double& out) {
  if (field.quoted) return QuotedNumberWhy(field);
  const ExactDouble v = ParseExactDouble(field.text);
  if (!v.ok()) return NumberFieldWhy(field, v.fault, 6);
  if (v.value > limit || v.value < -limit) return ShownField(field.text) + " does not fit the field";
  out = v.value;
  return std::nullopt;
}

std::optional<std::string> ReadOptionField(const CsvField& field, const std::vector<std::string>& list,
                                           int& out) {
  auto upper = [](std::string_view t) {
    std::string s(TrimmedField(t));
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
  };
  const std::string text = upper(field.text);
  for (size_t i = 0; i < list.size(); ++i)
    if (upper(list[i]) == text) {
      out = int(i);
      return std::nullopt;
    }
  std::string options;
  for (const std::string& o : list) options += (options.empty() ? "" : ", ") + o;
  return ShownField(field.text) + " is not one of the options (" + options + ")";
}

std::string FileFaultMessage(const std::string& path, const FileFault& fault) {
  std::string where;
  if (fault.line > 0) {
    where = "line " + std::to_string(fault.line);
    if (fault.column > 0) {
      where += ", column " + std::to_string(fault.column);
      if (!fault.columnName.empty()) where += " (" + fault.columnName + ")";
    }
    where += ": ";
  }
  return "The settings file was refused, and nothing was loaded from it:\n" + path + "\n" + where +
         fault.why + ".";
}

}  // namespace kdw
