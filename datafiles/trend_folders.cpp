#include "datafiles/trend_folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "comm/device_files.h"
#include "platform/clock.h"
#include "platform/folder_lock.h"

namespace kdw {
namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::string Failure(int position, const std::string& what) {
  return "에러발생 : Trend/" + DevicePositionNumber(position) + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

std::string SetAsideTrendFolderName(int position, const std::string& name, int64_t time) {
  return SetAsideName(DevicePositionNumber(position) + " ", name, " removed " + SetAsideStamp(time));
}

std::vector<std::string> MoveTrendFolders(const DeviceListChange& move) {
  std::vector<std::string> failures;
  const std::string trend = move.folder + "/Trend";
  const int oldRows = std::min<int>(int(move.names.size()), 100);
  // Moving folders writes into Trend/: only one this copy may write into,
  // claimed for it and reached under the link rule (one another copy made
  // again and holds, or another user's link, is left as it is).
  if (struct stat there; ::lstat(trend.c_str(), &there) != 0) return failures;
  if (const std::string why = MakeAndClaimFolder(trend); !why.empty()) {
    failures.push_back("에러발생 : Trend: no device folder was moved: " + why);
    return failures;
  }
  auto folderOf = [&trend](int position) { return trend + "/" + DevicePositionNumber(position); };

  // Every folder whose device does not keep its number steps aside first, so
  // that the moves below never meet one another.
  std::array<std::string, 100> staged;
  for (int i = 0; i < oldRows; ++i) {
    if (move.moves[size_t(i)] == i || !Exists(folderOf(i))) continue;
    const std::string temporary = UnusedPath(trend + "/.moving " + DevicePositionNumber(i));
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
    const std::string aside = UnusedPath(trend + "/" + DevicePositionNumber(j) + " earlier " + SetAsideStamp(move.time));
    if (::rename(folderOf(j).c_str(), aside.c_str()) != 0)
      failures.push_back(Failure(j, "an earlier folder could not be set aside"));
  }
  // Then each to its device's new number, or aside under its device's name.
  for (int i = 0; i < oldRows; ++i) {
    if (staged[size_t(i)].empty()) continue;
    const int to = move.moves[size_t(i)];
    std::string target = to >= 0 && to < 100 ? folderOf(to) : std::string();
    if (target.empty() || Exists(target))
      target = UnusedPath(trend + "/" + SetAsideTrendFolderName(i, move.names[size_t(i)], move.time));
    if (::rename(staged[size_t(i)].c_str(), target.c_str()) != 0)
      failures.push_back(Failure(i, "its folder could not be moved (it is " + staged[size_t(i)] + ")"));
  }
  return failures;
}

namespace {

constexpr char kTrendLogShape[] = "_Trend_##_########_##.txt";

}  // namespace

int TrendLogFileDevice(const std::string& fileName) { return DeviceOfFileName(fileName, kTrendLogShape); }

std::vector<std::string> MoveTrendLogFiles(const DeviceListChange& move) {
  return MoveDeviceFiles(move, "Trend", kTrendLogShape);
}

}  // namespace kdw
