#pragma once
// Reads a workbook the program wrote with an independent reader
// (tests/support/xlsx_dump.py: openpyxl, or the standard library's zip and
// XML readers) and returns its cells for comparison.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#ifndef KDW_PYTHON3
#define KDW_PYTHON3 "python3"
#endif

namespace kdw::test {

struct XlsxCellDump {
  std::string kind;    // "s" text, "n" number, "e" no value
  std::string value;   // a number as Python's repr of a float
  std::string style;   // openpyxl reader only
  bool operator==(const XlsxCellDump&) const = default;
};

struct XlsxDump {
  int exitCode = -1;
  std::string output;   // everything the reader printed
  std::map<std::pair<int, std::string>, XlsxCellDump> cells;   // (sheet, "B7")
  std::vector<std::string> layout;                              // the "X" lines

  const XlsxCellDump* Find(int sheet, const std::string& cell) const {
    const auto it = cells.find({sheet, cell});
    return it == cells.end() ? nullptr : &it->second;
  }
  // Text of a cell, "" when it has none.
  std::string Value(int sheet, const std::string& cell) const {
    const XlsxCellDump* c = Find(sheet, cell);
    return c ? c->value : std::string();
  }
  std::string Kind(int sheet, const std::string& cell) const {
    const XlsxCellDump* c = Find(sheet, cell);
    return c ? c->kind : std::string("e");
  }
};

inline std::string RunXlsxTool(const std::vector<std::string>& args, int* exitCode) {
  std::string command = std::string(KDW_PYTHON3) + " '" + KDW_SOURCE_DIR + "/tests/support/xlsx_dump.py'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>&1";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    *exitCode = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int status = ::pclose(p);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// mode "openpyxl" or "etree".
inline XlsxDump ReadXlsx(const std::string& path, const std::string& mode = "openpyxl") {
  XlsxDump d;
  d.output = RunXlsxTool({mode, path}, &d.exitCode);
  size_t start = 0;
  while (start < d.output.size()) {
    size_t end = d.output.find('\n', start);
    if (end == std::string::npos) end = d.output.size();
    const std::string line = d.output.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> f;
    size_t s = 0;
    for (;;) {
      const size_t tab = line.find('\t', s);
      f.push_back(line.substr(s, tab == std::string::npos ? std::string::npos : tab - s));
      if (tab == std::string::npos) break;
      s = tab + 1;
    }
    if (f[0] == "X") {
      d.layout.push_back(line);
    } else if (f.size() >= 4) {
      d.cells[{std::atoi(f[0].c_str()), f[1]}] = {f[2], f[3], f.size() > 4 ? f[4] : std::string()};
    }
  }
  return d;
}

// Zip entries with their CRCs.
inline std::map<std::string, std::string> XlsxParts(const std::string& path) {
  int code = 0;
  const std::string out = RunXlsxTool({"parts", path}, &code);
  std::map<std::string, std::string> parts;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) parts[line.substr(0, tab)] = line.substr(tab + 1);
    start = end + 1;
  }
  return parts;
}

inline std::string ReportTemplateSource() { return std::string(KDW_SOURCE_DIR) + "/res/orva 시험성적서.xlsx"; }

}  // namespace kdw::test
