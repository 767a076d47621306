#pragma once
// What an operator keeps beside a file that the program saves (hidden dated
// or numbered copies, named much as a save's temporary files), and what a
// save of the program killed part way leaves there (its temporary file and
// the zip library's beside it). A save must keep the first whole and remove
// the second:
//
//   const kdw::test::SaveNeighbours around = kdw::test::PlantSaveNeighbours(path);
//   ... save `path` ...
//   EXPECT_EQ(around.Faults(), "");
//
// The killed save is made in a forked child (see bounded_child.h).
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/atomic_file_writer.h"
#include "tests/support/bounded_child.h"

namespace kdw::test {

struct SaveNeighbours {
  std::map<std::string, std::string> operatorFiles;  // path: what it holds
  std::vector<std::string> leftovers;                // paths
  std::string error;                                 // why they could not be planted

  // What is wrong after a save: an operator's file gone or changed, a
  // leftover still there; empty when nothing is.
  std::string Faults() const {
    std::string faults = error;
    for (const auto& [path, bytes] : operatorFiles) {
      std::ifstream in(path, std::ios::binary);
      const std::string now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (!in.is_open() && !std::filesystem::exists(path))
        faults += "the operator's " + path + " is gone\n";
      else if (now != bytes)
        faults += "the operator's " + path + " changed\n";
    }
    for (const std::string& path : leftovers)
      if (std::filesystem::exists(std::filesystem::symlink_status(path))) faults += "the leftover " + path + " stays\n";
    return faults;
  }
};

// An hour old, older than any save under way.
inline bool MakeOld(const std::string& path) {
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW) == 0;
}

// Plants both beside `path` (whose folder must be there).
inline SaveNeighbours PlantSaveNeighbours(const std::string& path) {
  SaveNeighbours around;
  const std::filesystem::path file(path);
  const std::string folder = file.parent_path().string() + "/";
  const std::string name = file.filename().string();
  const std::string extension = file.extension().string();   // with its "."

  // A save killed after it wrote part of the file: its writer is never
  // destroyed, so its temporary file stays, unlocked once the child ends.
  const ChildRun run = RunInChild(
      [&] {
        auto* killed = new AtomicFileWriter(path);
        if (!killed->ok() || !killed->Write("part of a save")) return "no killed save: " + killed->error();
        return killed->TemporaryPath();
      },
      std::chrono::seconds(20));
  if (!run.finished || run.output.empty() || run.output.find('/') == std::string::npos) {
    around.error = "no killed save could be left: " + run.output + "\n";
    return around;
  }
  // A workbook's save killed while the zip library wrote it.
  around.leftovers = {run.output, run.output + ".q1w2e3"};
  std::ofstream(around.leftovers[1], std::ios::binary) << "zip";

  for (const std::string& hidden :
       {".budget" + extension + ".20251201", ".notes" + extension + ".deadbeef",
        ".x" + extension + ".deadbeef.abc123", "." + name + ".20251201", "." + name + ".0badcafe.Z9y8X7"}) {
    around.operatorFiles[folder + hidden] = "the operator's " + hidden + "\n";
  }
  for (const auto& [at, bytes] : around.operatorFiles) std::ofstream(at, std::ios::binary) << bytes;
  for (const auto& [at, bytes] : around.operatorFiles)
    if (!MakeOld(at)) around.error += "cannot age " + at + "\n";
  for (const std::string& at : around.leftovers)
    if (!MakeOld(at)) around.error += "cannot age " + at + "\n";
  return around;
}

}  // namespace kdw::test
