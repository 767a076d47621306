#include "comm/device_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "platform/clock.h"
#include "platform/folder_lock.h"

namespace kdw {
namespace {

// The longest file name the file systems take, in bytes.
constexpr size_t kNameMax = 255;
// What UnusedPath may add to a name: " (999)".
constexpr size_t kUnusedSuffixMax = 6;

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string DevicePositionNumber(int position) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", position + 1);
  return text;
}

std::string SetAsideStamp(int64_t time) {
  LocalTime t;
  if (!ToLocalTime(time, t)) return std::to_string(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

std::string UnusedPath(const std::string& path) {
  std::string candidate = path;
  for (int n = 2; Exists(candidate) && n < 1000; ++n) candidate = path + " (" + std::to_string(n) + ")";
  return candidate;
}

std::string SetAsideName(const std::string& head, const std::string& name, const std::string& tail) {
  std::string clean = name;
  for (char& c : clean)
    if (c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 0x20)) c = '_';
  // A file name holds at most kNameMax bytes, and UnusedPath may add " (999)":
  // a long name is cut to what fits, before a character that would not fit
  // whole (never inside a UTF-8 sequence), so the file or folder can be made.
  const size_t room = kNameMax - kUnusedSuffixMax - head.size() - tail.size();
  if (clean.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
  }
  return head + clean + tail;
}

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

std::vector<std::string> MoveDeviceFiles(const DeviceListChange& change, const std::string& sub,
                                         const char* shape) {
  std::vector<std::string> failures;
  const std::string folder = change.folder + "/" + sub;
  const int oldRows = std::min<int>(int(change.names.size()), 100);
  // Moving files writes into the folder: only one this copy may write into,
  // claimed for it and reached under the link rule (one another copy made
  // again and holds, or another user's link, is left as it is).
  if (struct stat there; ::lstat(folder.c_str(), &there) != 0) return failures;
  if (const std::string why = MakeAndClaimFolder(folder); !why.empty()) {
    failures.push_back("에러발생 : " + sub + ": no file in it was moved: " + why);
    return failures;
  }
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
    renamed(folder + "/" + name, UnusedPath(folder + "/" + stem(name) + " earlier " + SetAsideStamp(change.time) + ".txt"),
            "an earlier file could not be set aside");
  };
  std::array<bool, 100> kept{};
  for (int i = 0; i < oldRows; ++i)
    if (change.moves[size_t(i)] == i) kept[size_t(i)] = true;

  // The files of every device that does not keep its number step aside
  // first, so that the moves below never meet one another.
  std::vector<std::pair<std::string, std::string>> staged;   // (temporary, final name)
  for (int i = 0; i < oldRows; ++i) {
    if (kept[size_t(i)]) continue;
    const int to = change.moves[size_t(i)];
    for (const std::string& name : files[i]) {
      const std::string temporary = UnusedPath(folder + "/.moving " + name);
      if (!renamed(folder + "/" + name, temporary, "the file could not be moved")) continue;
      if (to >= 0 && to < 100) {
        staged.emplace_back(temporary, DevicePositionNumber(to) + name.substr(name.find('_')));
      } else {
        staged.emplace_back(temporary, SetAsideName(stem(name) + " ", change.names[size_t(i)],
                                                    " removed " + SetAsideStamp(change.time) + ".txt"));
      }
    }
  }
  // Files at a number beyond the old list that a new device now takes.
  for (int j = oldRows; j < std::min(change.newRows, 100); ++j)
    for (const std::string& name : files[j]) setAsideEarlier(name);
  // Then each to its device's new number, or aside under its device's name;
  // a file standing in the way was left by no device of the old list.
  for (const auto& [temporary, name] : staged) {
    if (Exists(folder + "/" + name)) setAsideEarlier(name);
    renamed(temporary, UnusedPath(folder + "/" + name), "the file could not be moved");
  }
  return failures;
}

}  // namespace kdw
