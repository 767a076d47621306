#pragma once
// Helpers of the data file tests: a scratch folder per test, whole-file
// reading and writing, running a command and taking its output.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "comm/register_image.h"

namespace kdwtest {

// Marks registers first .. first + count - 1 of an image as read from the
// device, their words kept: the image a read of a device holding just these
// words leaves.
inline void MarkRead(RegisterImage& image, int first, int count) {
  for (int r = first; r < first + count; ++r) image.Set(r, image.Get(r));
}

// Every register a meter or relay settings file takes, marked read.
inline void MarkSettingsRead(RegisterImage& image) {
  MarkRead(image, 69, 45);          // relay protection
  MarkRead(image, 114, 18);         // relay communication
  MarkRead(image, 264, 154);        // relay diagnosis
  MarkRead(image, 10000, 4080);     // 7240 main, input and 99 feeders
  MarkRead(image, 20120, 1200);     // 7460/7472 main block and 54 feeders
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kdw_df_XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes the folder the current directory for the life of the object.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ChangeDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }

 private:
  std::filesystem::path old_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs a shell command and returns its standard output.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// Quotes a text for the shell.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

}  // namespace kdwtest
