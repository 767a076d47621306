#include "datafiles/trend_month_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "comm/device_list.h"
#include "datafiles/data_messages.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/sqlite_folder_vfs.h"
#include "platform/clock.h"
#include "platform/folder_lock.h"
#include "platform/link_rule.h"
#include "platform/synced_folder.h"

namespace kdw {

namespace {

std::atomic<int> g_busyTimeoutMs{60000};

}  // namespace

void SetTrendBusyTimeoutMs(int ms) { g_busyTimeoutMs = ms; }
int TrendBusyTimeoutMs() { return g_busyTimeoutMs.load(); }

namespace {

// The wait for a file another connection has locked: up to `limitMs`, and
// never beyond the writer's last moment (the end of the program).
struct BusyWait {
  const std::atomic<int64_t>* lastMoment = nullptr;  // steady clock, ns
  int limitMs = 0;
  std::chrono::steady_clock::time_point start;
};

int OnBusy(void* context, int count) {
  auto* wait = static_cast<BusyWait*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) wait->start = now;
  if (now.time_since_epoch().count() >= wait->lastMoment->load()) return 0;
  if (now - wait->start >= std::chrono::milliseconds(wait->limitMs)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(count < 20 ? 1 : 5));
  return 1;
}

// ".<name>.making-" of a month file <name>: the prefix of the names its
// makers use in the month's folder, each followed by the maker's process id.
std::string MakingPrefix(const std::string& name) { return "." + name + ".making-"; }

// Removes from the month's folder (held open by `folder`) what makers of the
// month that no longer run left behind (a file made part way and its side
// files).
void RemoveLeftMakings(int folder, const std::string& name) {
  const std::string start = MakingPrefix(name);
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string found = entry->d_name;
    if (found.compare(0, start.size(), start) != 0) continue;
    const long pid = std::strtol(found.c_str() + start.size(), nullptr, 10);
    if (pid > 0 && pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
      ::unlinkat(folder, found.c_str(), 0);
  }
  ::closedir(dir);
}

// The bytes of a month with its empty table, in write-ahead-log mode (the
// file format's read and write versions 2, bytes 18 and 19 of the header, as
// SQLite's switch sets them; with no log beside it, the switch has nothing
// else to do). Made once, by SQLite, in memory.
const std::string& EmptyMonthImage() {
  static const std::string image = [] {
    std::string bytes;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        sqlite3_exec(db, TrendTableCreateStatement().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
      sqlite3_int64 size = 0;
      if (unsigned char* data = sqlite3_serialize(db, "main", &size, 0)) {
        bytes.assign(reinterpret_cast<const char*>(data), size_t(size));
        sqlite3_free(data);
      }
    }
    sqlite3_close(db);
    if (bytes.size() >= 100) bytes[18] = bytes[19] = 2;
    return bytes;
  }();
  return image;
}

// Writes the empty month into the new file `name` of the month's folder,
// through SQLite's own file layer as every other write of a month, never
// through a link under the name.
void WriteEmptyMonth(int folder, const std::string& name) {
  const std::string& image = EmptyMonthImage();
  if (image.size() < 100) throw SqliteException(SQLITE_ERROR, "the new month could not be made");
  WriteNewFileInFolder(folder, name, image, "the new month");
}

// Gives `from` the name `to` in the folder `folder` holds open unless `to`
// is there already; false then.
bool RenameUnlessThere(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    throw SqliteException(SQLITE_CANTOPEN, ("unable to name the new month: " + std::string(std::strerror(errno))).c_str());
  // A file system without an exclusive rename: a second name, then the
  // first one goes.
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
    ::unlinkat(folder, from.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  if (::faccessat(folder, to.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) return false;
  if (::renameat(folder, from.c_str(), folder, to.c_str()) == 0) return true;
  throw SqliteException(SQLITE_CANTOPEN, ("unable to name the new month: " + std::string(std::strerror(errno))).c_str());
}

bool SameFile(const std::string& path, dev_t dev, ino_t ino) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && info.st_dev == dev && info.st_ino == ino;
}

}  // namespace

// One device's month file, open while the month lasts.
struct TrendWriter::OpenMonth {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  BusyWait wait;
  // The month's folder, held open while the file is: SQLite opens the month
  // and its side files in it (closed after db).
  RuledPath folder;
  SqliteDb db;
  bool writeAheadLog = false;
  bool tableKnown = false;
  // Finalized before db closes.
  std::unique_ptr<SqliteStatement> begin, commit, insert;

  void WaitForLocks() { sqlite3_busy_handler(db.DatabaseHandle(), OnBusy, &wait); }
};

// Makes the month `name` in the folder `folder` holds open, with its table,
// in write-ahead-log mode, under a name of its own (the same bytes for every
// month), and gives it its name. True when this writer's month took the
// name; false when another program's month was there first (it is kept, and
// this one goes).
bool TrendWriter::MakeMonth(int folder, const std::string& name) {
  RemoveLeftMakings(folder, name);
  static std::atomic<unsigned> made{0};
  const std::string making =
      MakingPrefix(name) + std::to_string(::getpid()) + "-" + std::to_string(made.fetch_add(1));
  // Gone whatever happens: named by then, or failed.
  struct Remove {
    int folder;
    const std::string& file;
    ~Remove() { ::unlinkat(folder, file.c_str(), 0); }
  } remove{folder, making};
  WriteEmptyMonth(folder, making);
  if (!RenameUnlessThere(folder, making, name)) return false;
  // The month's bytes reached the disk before its name; the name follows.
  SyncFolder(folder);
  return true;
}

TrendWriter::TrendWriter() = default;
TrendWriter::~TrendWriter() { CloseAll(); }

void TrendWriter::CloseAll() {
  for (auto& f : files_) f.reset();
}

void TrendWriter::Close(int device) {
  if (device >= 0 && device < kMaxDevices) files_[size_t(device)].reset();
}

bool TrendWriter::IsOpen(int device) const {
  return device >= 0 && device < kMaxDevices && files_[size_t(device)] != nullptr;
}

void TrendWriter::StopWaitingAfterMs(int ms) {
  const auto last = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  lastMoment_ = std::min<int64_t>(lastMoment_.load(), last.time_since_epoch().count());
}

int TrendWriter::WaitMs() const { return std::min(TrendBusyTimeoutMs(), waitLimitMs_); }

std::string TrendWriter::WriteDevice(const TrendTick& tick, const TrendDeviceSnapshot& device) {
  const int d = device.device;
  if (d < 0 || d >= kMaxDevices || tick.year == 0) return {};
  const std::string path = tick.folder + TrendFilePath(d, tick.year, tick.month).substr(1);

  std::unique_ptr<OpenMonth>& file = files_[size_t(d)];
  // A new month, or the file was removed or replaced: the old one is closed
  // (and checkpointed) before the new one is opened.
  if (file && (file->path != path || !SameFile(path, file->dev, file->ino))) file.reset();
  try {
    if (!file) {
      char folder[32];
      std::snprintf(folder, sizeof folder, "/Trend/%02d", d + 1);
      // Trend/ is claimed before the device's folder is made in it, and the
      // device's folder is made under the link rule: none is made through a
      // link another user planted. A folder that cannot be made shows up as
      // a failed open.
      if (std::string why = MakeAndClaimFolder(tick.folder + "/Trend"); !why.empty())
        return "에러발생 : " + TrendMonthName(d, tick.year, tick.month) + ": " + why;
      MakeSyncedFolder(tick.folder + folder);
      // The device's folder and Trend/ are locked for this copy before a
      // minute goes in; one that another copy holds (reached through a link)
      // takes none of this copy's.
      if (std::string why = TrendDeviceFolderClaim(tick.folder, d); !why.empty())
        return "에러발생 : " + TrendMonthName(d, tick.year, tick.month) + ": " + why;
      // No link another user planted in a shared folder is followed: the
      // month, its -journal, -wal and -shm are opened in the folder the walk
      // checked, and none through a link put under its name afterwards.
      RuledPath walked = WalkUnderLinkRule(path);
      if (!walked.refusal().empty())
        return "에러발생 : " + TrendMonthName(d, tick.year, tick.month) + ": " + walked.refusal();
      if (!walked.ok())
        throw SqliteException(SQLITE_CANTOPEN,
                              ("unable to open database file: " + WalkFailureText(walked)).c_str());
      // SQLite reaches the folder through its descriptor, by name.
      if (std::string why = DescriptorPathsRefusal(walked.folder()); !why.empty())
        throw SqliteException(SQLITE_CANTOPEN, ("unable to open database file: " + why).c_str());
      auto open = std::make_unique<OpenMonth>();
      open->path = path;
      open->folder = std::move(walked);
      const int monthFolder = open->folder.folder();
      const std::string& name = open->folder.name();
      open->wait.lastMoment = &lastMoment_;
      open->wait.limitMs = WaitMs();
      open->db.SetBusyTimeoutMs(open->wait.limitMs);
      // A month is made whole under a name of its own and only then takes
      // its name: no reader, and no program killed meanwhile, ever sees it
      // half made. The month another program made meanwhile is kept.
      struct stat there;
      if (::fstatat(monthFolder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        open->tableKnown = MakeMonth(monthFolder, name);
      open->db.OpenDatabaseInFolder(monthFolder, name);
      // The pragmas below already read the file: their wait for a file
      // another program holds ends as well when the writer stops.
      open->WaitForLocks();
      // The writer appends a minute's rows at the end of the table: a few
      // pages of cache do, kept small as a hundred months stay open.
      if (pageCacheKb_ > 0)
        open->db.RunSqlQuery("PRAGMA cache_size = -" + std::to_string(pageCacheKb_));
      // Synchronous writes off first: the switch to the write-ahead log and
      // its commit then never wait for the disk either. A killed program
      // still loses at most the minute it was writing.
      open->db.RunSqlQuery("PRAGMA synchronous = '0'");
      // SQLite moves the log into the file on its own every thousand pages
      // or so (a few hours of minutes); the devices at slightly different
      // sizes, so that their moves fall on different minutes.
      open->db.RunSqlQuery("PRAGMA wal_autocheckpoint = " + std::to_string(1000 + 10 * d));
      struct stat info;
      if (::fstatat(monthFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        open->dev = info.st_dev;
        open->ino = info.st_ino;
      }
      file = std::move(open);
    }
    SqliteDb& db = file->db;
    // A month found without its table (left so by an earlier program) gets
    // it, in a transaction of its own, before the file is switched to the
    // write-ahead log. Looked for and made inside the transaction: a second
    // program mending the same month at the same time finds the table made.
    if (!file->tableKnown) {
      db.RunSqlQuery("BEGIN IMMEDIATE TRANSACTION");
      if (!db.TrendTableExists()) db.CreateTrendTable();
      db.RunSqlQuery("END TRANSACTION");
      file->tableKnown = true;
    }
    // Write-ahead log: a Search or another reader of this month neither waits
    // for the commit nor holds it up. A file that cannot be switched now (an
    // old-journal reader holds it) is switched at a later minute.
    if (!file->writeAheadLog) {
      file->writeAheadLog = file->db.UseWriteAheadLog();
      file->WaitForLocks();  // the switch put back the plain busy timeout
    }
    if (!file->begin) {
      file->begin = db.PrepareRepeated("BEGIN IMMEDIATE TRANSACTION");
      file->commit = db.PrepareRepeated("END TRANSACTION");
    }
    file->begin->Run();
    // One insert prepared for all rows, its 102 values bound as texts: SQLite
    // stores them as it stores the quoted texts of TrendInsertStatement.
    if (!file->insert) file->insert = db.PrepareRepeated(TrendInsertTemplate());
    SqliteStatement& insert = *file->insert;
    ForEachTrendRow(device, tick.trendTime, [&insert](const TrendRow& row) {
      const std::string timeText = std::to_string(row.time);
      const std::string feederText = std::to_string(row.feeder);
      insert.BindText(1, timeText);
      insert.BindText(2, feederText);
      for (int c = 0; c < 100; ++c) insert.BindText(3 + c, row.data[size_t(c)]);
      insert.Run();
    });
    file->commit->Run();
    return {};
  } catch (const SqliteException& e) {
    // Closing with the transaction still open discards this tick's rows; the
    // next minute opens the file afresh.
    file.reset();
    return "에러발생 : " + TrendMonthName(d, tick.year, tick.month) + ": " + e.ErrorText();
  } catch (const std::exception& e) {
    file.reset();
    return "에러발생 : " + TrendMonthName(d, tick.year, tick.month) + ": " + e.what();
  }
}

std::vector<std::string> TrendWriter::WriteTick(const TrendTick& tick) {
  // Made, or made again, and claimed for this copy at once, whether or not
  // a device logs (a device's minute tells what went wrong).
  MakeAndClaimFolder(tick.folder + "/Trend");
  std::vector<std::string> failures;
  std::array<bool, kMaxDevices> logged{};
  for (const TrendDeviceSnapshot& device : tick.devices) {
    std::string failure = WriteDevice(tick, device);
    if (!failure.empty()) failures.push_back(std::move(failure));
    if (device.device >= 0 && device.device < kMaxDevices) logged[size_t(device.device)] = true;
  }
  // A device that no longer logs lets go of its month.
  for (int d = 0; d < kMaxDevices; ++d)
    if (!logged[size_t(d)]) files_[size_t(d)].reset();
  return failures;
}

}  // namespace kdw

namespace {

// The files of the calls on the calling thread (tests, tools), one writer for
// the process.
std::mutex g_writerMutex;
kdw::TrendWriter& CallersWriter() {
  static kdw::TrendWriter* writer = new kdw::TrendWriter;  // lives as long as the process
  return *writer;
}

}  // namespace

void WriteTrendRecords(int device, int64_t time) {
  if (device < 0 || device >= kMaxDevices) return;
  kdw::TrendTick tick = kdw::TrendTickAt(time);
  tick.devices.push_back(kdw::TakeTrendDeviceSnapshot(device));
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(g_writerMutex);
    failure = CallersWriter().WriteDevice(tick, tick.devices[0]);
  }
  if (!failure.empty()) kdw::ShowDataMessage(failure);
}

void LogTrendsForAllDevices() {
  const kdw::TrendTick tick = kdw::TakeTrendTick(kdw::CurrentTime());
  std::vector<std::string> failures;
  {
    std::lock_guard<std::mutex> lock(g_writerMutex);
    failures = CallersWriter().WriteTick(tick);
  }
  for (const std::string& f : failures) kdw::ShowDataMessage(f);
}

void CloseTrendFiles() {
  std::lock_guard<std::mutex> lock(g_writerMutex);
  CallersWriter().CloseAll();
}

