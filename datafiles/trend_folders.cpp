#include "datafiles/trend_folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "comm/comm_log.h"
#include "platform/clock.h"

namespace kdw {
namespace {

// The longest file name the file systems take, in bytes.
constexpr size_t kNameMax = 255;
// What Unused may add to a name: " (999)".
constexpr size_t kUnusedSuffixMax = 6;

std::string Number(int position) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", position + 1);
  return text;
}

std::string Stamp(int64_t time) {
  LocalTime t;
  if (!ToLocalTime(time, t)) return std::to_string(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// `path`, or `path (2)`, `path (3)` ... whichever does not exist yet.
std::string Unused(const std::string& path) {
  std::string candidate = path;
  for (int n = 2; Exists(candidate) && n < 1000; ++n) candidate = path + " (" + std::to_string(n) + ")";
  return candidate;
}

std::string Failure(int position, const std::string& what) {
  return "에러발생 : Trend/" + Number(position) + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

namespace {

// head + the device's name + tail, the name made fit for a file name.
std::string SetAsideName(const std::string& head, const std::string& name, const std::string& tail) {
  std::string clean = name;
  for (char& c : clean)
    if (c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 0x20)) c = '_';
  // A file name holds at most kNameMax bytes, and Unused may add " (999)":
  // a long name is cut to what fits, before a character that would not fit
  // whole (never inside a UTF-8 sequence), so the folder can be made.
  const size_t room = kNameMax - kUnusedSuffixMax - head.size() - tail.size();
  if (clean.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
  }
  return head + clean + tail;
}

}  // namespace

std::string SetAsideTrendFolderName(int position, const std::string& name, int64_t time) {
  return SetAsideName(Number(position) + " ", name, " removed " + Stamp(time));
}

std::vector<std::string> MoveTrendFolders(const TrendFolderMove& move) {
  std::vector<std::string> failures;
  const std::string trend = move.folder + "/Trend";
  const int oldRows = std::min<int>(int(move.names.size()), 100);
  auto folderOf = [&trend](int position) { return trend + "/" + Number(position); };

  // Every folder whose device does not keep its number steps aside first, so
  // that the moves below never meet one another.
  std::array<std::string, 100> staged;
  for (int i = 0; i < oldRows; ++i) {
    if (move.moves[size_t(i)] == i || !Exists(folderOf(i))) continue;
    const std::string temporary = Unused(trend + "/.moving " + Number(i));
    if (::rename(folderOf(i).c_str(), temporary.c_str()) != 0) {
      failures.push_back(Failure(i, "its folder could not be moved"));
      continue;
    }
    staged[size_t(i)] = temporary;
  }
  // A folder still standing at a number that now holds another device.
  std::array<bool, 100> kept{};
  for (int i = 0; i < oldRows; ++i)
    if (move.moves[size_t(i)] == i) kept[size_t(i)] = true;
  for (int j = 0; j < std::min(move.newRows, 100); ++j) {
    if (kept[size_t(j)] || !Exists(folderOf(j))) continue;
    const std::string aside = Unused(trend + "/" + Number(j) + " earlier " + Stamp(move.time));
    if (::rename(folderOf(j).c_str(), aside.c_str()) != 0)
      failures.push_back(Failure(j, "an earlier folder could not be set aside"));
  }
  // Then each to its device's new number, or aside under its device's name.
  for (int i = 0; i < oldRows; ++i) {
    if (staged[size_t(i)].empty()) continue;
    const int to = move.moves[size_t(i)];
    std::string target = to >= 0 && to < 100 ? folderOf(to) : std::string();
    if (target.empty() || Exists(target))
      target = Unused(trend + "/" + SetAsideTrendFolderName(i, move.names[size_t(i)], move.time));
    if (::rename(staged[size_t(i)].c_str(), target.c_str()) != 0)
      failures.push_back(Failure(i, "its folder could not be moved (it is " + staged[size_t(i)] + ")"));
  }
  return failures;
}

namespace {

// The device position (0-based) of a device file's name "NN<shape>" (NN
// two digits or more, 01..100; "#" in the shape a digit), or -1.
int DeviceOfFileName(const std::string& fileName, const char* shape) {
  const size_t underscore = fileName.find('_');
  if (underscore < 2 || underscore == std::string::npos || underscore > 3) return -1;
  const std::string rest = fileName.substr(underscore);
  if (rest.size() != std::strlen(shape)) return -1;
  for (size_t i = 0; i < rest.size(); ++i) {
    const bool digit = rest[i] >= '0' && rest[i] <= '9';
    if (shape[i] == '#' ? !digit : rest[i] != shape[i]) return -1;
  }
  int number = 0;
  for (size_t i = 0; i < underscore; ++i) {
    if (fileName[i] < '0' || fileName[i] > '9') return -1;
    number = number * 10 + (fileName[i] - '0');
  }
  return number >= 1 && number <= 100 ? number - 1 : -1;
}

constexpr char kTrendLogShape[] = "_Trend_##_########_##.txt";
constexpr char kCommLogShape[] = "_Log_########.txt";

// The device files "NN<shape>" (text files, ".txt") in move.folder/`sub`
// follow their devices: the files of a device that moved take its new
// number; those of a device that was removed, or whose model or link
// changed, are set aside as "<name without .txt> <device> removed
// YYYY-MM-DD hh.mm.txt", and those found at a number that a moved or new
// device takes, left there by none of the old list's devices, as
// "... earlier YYYY-MM-DD hh.mm.txt"; so that no file ever holds two
// devices' lines. What could not be moved, as the operator is told.
std::vector<std::string> MoveDeviceFiles(const TrendFolderMove& move, const std::string& sub, const char* shape) {
  std::vector<std::string> failures;
  const std::string folder = move.folder + "/" + sub;
  const int oldRows = std::min<int>(int(move.names.size()), 100);
  // The files by device position.
  std::map<int, std::vector<std::string>> files;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      const int device = DeviceOfFileName(name, shape);
      struct stat info;
      if (device >= 0 && ::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
        files[device].push_back(name);
    }
    ::closedir(dir);
  }
  if (files.empty()) return failures;

  auto stem = [](const std::string& name) { return name.substr(0, name.size() - 4); };
  auto renamed = [&failures, &folder, &sub](const std::string& from, const std::string& to, const std::string& what) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    const int error = errno;
    failures.push_back("에러발생 : " + sub + "/" + from.substr(folder.size() + 1) + ": " + what + ": " +
                       std::strerror(error));
    return false;
  };
  auto setAsideEarlier = [&](const std::string& name) {
    renamed(folder + "/" + name, Unused(folder + "/" + stem(name) + " earlier " + Stamp(move.time) + ".txt"),
            "an earlier file could not be set aside");
  };
  std::array<bool, 100> kept{};
  for (int i = 0; i < oldRows; ++i)
    if (move.moves[size_t(i)] == i) kept[size_t(i)] = true;

  // The files of every device that does not keep its number step aside
  // first, so that the moves below never meet one another.
  std::vector<std::pair<std::string, std::string>> staged;   // (temporary, final name)
  for (int i = 0; i < oldRows; ++i) {
    if (kept[size_t(i)]) continue;
    const int to = move.moves[size_t(i)];
    for (const std::string& name : files[i]) {
      const std::string temporary = Unused(folder + "/.moving " + name);
      if (!renamed(folder + "/" + name, temporary, "the file could not be moved")) continue;
      if (to >= 0 && to < 100) {
        staged.emplace_back(temporary, Number(to) + name.substr(name.find('_')));
      } else {
        staged.emplace_back(temporary, SetAsideName(stem(name) + " ", move.names[size_t(i)],
                                                    " removed " + Stamp(move.time) + ".txt"));
      }
    }
  }
  // Files at a number beyond the old list that a new device now takes.
  for (int j = oldRows; j < std::min(move.newRows, 100); ++j)
    for (const std::string& name : files[j]) setAsideEarlier(name);
  // Then each to its device's new number, or aside under its device's name;
  // a file standing in the way was left by no device of the old list.
  for (const auto& [temporary, name] : staged) {
    if (Exists(folder + "/" + name)) setAsideEarlier(name);
    renamed(temporary, Unused(folder + "/" + name), "the file could not be moved");
  }
  return failures;
}

}  // namespace

int TrendLogFileDevice(const std::string& fileName) { return DeviceOfFileName(fileName, kTrendLogShape); }
int CommLogFileDevice(const std::string& fileName) { return DeviceOfFileName(fileName, kCommLogShape); }

std::vector<std::string> MoveTrendLogFiles(const TrendFolderMove& move) {
  return MoveDeviceFiles(move, "Trend", kTrendLogShape);
}

std::vector<std::string> MoveCommLogFiles(const TrendFolderMove& move) {
  std::vector<std::string> failures;
  // No line is appended while the files move; the count of a device's lines
  // lost since its last failure follows it too.
  MoveCommLogDevices(move.moves, [&] { failures = MoveDeviceFiles(move, "Log", kCommLogShape); });
  return failures;
}

}  // namespace kdw
