// One copy of the program per folder: the program itself is started as the
// first copy, and a second copy started here on its folders says so and ends
// before it touches anything; once the first copy is killed, the next copy
// starts and logs as usual.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/device_list_file.h"
#include "comm/device_list.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_log_thread.h"
#include "platform/folder_lock.h"
#include "tests/support/fake_clock.h"
#include "tests/support/message_recorder.h"
#include "tests/support/mount_namespace.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_device_list.h"

namespace {

namespace fs = std::filesystem;

// Whether a copy of the program holds the folder now.
bool FolderHeld(const QString& folder) {
  const int fd = ::open(QDir(folder).filePath(kdw::kFolderLockName).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// Every file under `folder` with its inode, size and change times; the lock
// file aside (a copy that takes one folder and finds the other in use may
// leave it made, empty).
using Snapshot = std::map<std::string, std::tuple<ino_t, off_t, long, long>>;
Snapshot Files(const QString& folder) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(folder.toStdString())) {
    if (entry.path().filename() == kdw::kFolderLockName) continue;
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    files[entry.path().string()] = {st.st_ino, st.st_size, st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000L,
                                    st.st_ctim.tv_nsec + st.st_ctim.tv_sec * 1000000000L};
  }
  return files;
}

// Two relays that log a trend row a minute, and a meter whose settings file
// (folder/meter.csv, made with the defaults when missing) is read at start:
// the sign that a copy has started. Their links lead nowhere.
DeviceList LoggingList(const QString& folder) {
  DeviceList list = kdw::test::SimDeviceList(1, {{"relay A", 1}, {"relay B", 1}, {"meter", 2}});
  for (int d = 0; d < 2; ++d) list.Rows[d].TrendFlag = 1;
  list.Rows[2].CsvFileName = QDir(folder).filePath("meter.csv").toStdString();
  list.Rows[2].ReadAtStart = 1;
  return list;
}

// The program, linked (or copied) into `folder`, where it finds its device
// list.
bool LinkProgramInto(const QString& folder) {
  const std::string program = std::string(KDW_BINARY_DIR) + "/app/kdw";
  const std::string here = QDir(folder).filePath("kdw").toStdString();
  std::error_code ec;
  fs::create_hard_link(program, here, ec);
  if (ec) fs::copy_file(program, here, ec);
  return !ec;
}

// The program itself, linked into `programFolder` (where it finds its device
// list) and started in `workingFolder`; up once it has read its meter's
// settings file `sign` (made when missing). Killed at the end.
class FirstCopy {
 public:
  explicit FirstCopy(const QString& folder) : FirstCopy(folder, folder, QDir(folder).filePath("meter.csv")) {}
  FirstCopy(const QString& programFolder, const QString& workingFolder, const QString& sign) {
    const std::string here = QDir(programFolder).filePath("kdw").toStdString();
    if (!fs::exists(here) && !LinkProgramInto(programFolder)) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string cwd = workingFolder.toStdString();
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      ::execl(here.c_str(), here.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // A loaded machine may take its time.
    for (int i = 0; i < 600 && !fs::exists(sign.toStdString()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    started_ = fs::exists(sign.toStdString());
  }
  bool started() const { return started_; }
  ~FirstCopy() { Kill(); }
  pid_t pid() const { return pid_; }
  // It ended and was waited for by the test.
  void Forget() { pid_ = -1; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

// The current folder for the scope of the object.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const QString& folder) : old_(QDir::currentPath()) { ok = QDir::setCurrent(folder); }
  ~ScopedCurrentFolder() { QDir::setCurrent(old_); }
  bool ok = false;

 private:
  QString old_;
};

// A second copy started in `workingFolder` on the device list of
// `listFolder` while a frozen first copy uses `inUse` (named as the second
// copy reaches it): one message (on the screen and on the standard error
// stream) names the folder in use, and the
// copy ends before it reads the device list, logs, moves a folder or saves
// anything in the folders `watched`.
void ExpectSecondCopyRefused(const QString& workingFolder, const QString& listFolder, const QString& inUse,
                             const std::vector<QString>& watched) {
  SCOPED_TRACE((workingFolder + " " + listFolder).toStdString());
  const QString ends = QStringLiteral(
      "This copy ends: two copies in one folder would mix their devices' files and undo each other's device list.");
  std::vector<Snapshot> before;
  for (const QString& folder : watched) before.push_back(Files(folder));
  Devices().Reset();
  kdw::test::MessageRecorder messages;
  ScopedCurrentFolder cwd(workingFolder);
  ASSERT_TRUE(cwd.ok);
  int argc = 1;
  char a0[] = "kdw";
  char* argv[] = {a0, nullptr};
  testing::internal::CaptureStderr();
  bool started = true;
  {
    CORVA_DedodudApp app(argc, argv);
    CMainFrame::Options options;
    options.programDirectory = listFolder;
    started = app.InitInstance(options);
    EXPECT_EQ(app.MainFrame(), nullptr);
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(started);
  ASSERT_EQ(messages.texts.size(), 1) << messages.texts.join(" | ").toStdString();
  EXPECT_EQ(messages.texts[0].toStdString(),
            (QStringLiteral("Another copy of this program is using the folder %1.").arg(inUse) + "\n" + ends)
                .toStdString());
  EXPECT_EQ(printed, (messages.texts[0] + "\n").toStdString());
  EXPECT_TRUE(Devices().DeviceListPath.empty()) << "the device list was read";
  for (size_t i = 0; i < watched.size(); ++i) EXPECT_EQ(Files(watched[i]), before[i]) << watched[i].toStdString();
  Devices().Reset();
}

// A second copy on the working folder, the device list's folder or both of
// a running copy is refused.
TEST(SingleCopy, ASecondCopyOnAFolderInUseSaysSoAndEndsBeforeItTouchesAnything) {
  kdw::test::EnsureQApplication();
  QTemporaryDir first, other;
  // The working folder is named as the system names it.
  ASSERT_EQ(QDir(first.path()).canonicalPath(), first.path());
  for (const QTemporaryDir* dir : {&first, &other}) {
    DeviceList list = LoggingList(dir->path());
    ASSERT_TRUE(SaveDeviceList(dir->filePath("KDW_Config.ini").toStdString(), list));
  }
  FirstCopy copy(first.path());
  ASSERT_TRUE(copy.started());
  EXPECT_TRUE(FolderHeld(first.path()));
  // Frozen meanwhile, so that every change below would be the second copy's.
  ASSERT_EQ(::kill(copy.pid(), SIGSTOP), 0);
  struct Case {
    QString workingFolder, listFolder;
  };
  for (const Case& c : {Case{first.path(), first.path()}, Case{first.path(), other.path()},
                        Case{other.path(), first.path()}}) {
    ExpectSecondCopyRefused(c.workingFolder, c.listFolder, first.path(), {first.path(), other.path()});
    EXPECT_TRUE(FolderHeld(first.path()));
    EXPECT_FALSE(FolderHeld(other.path()));
  }
  ::kill(copy.pid(), SIGCONT);
}

// A folder that no copy may change is locked all the same when something
// inside it may be written: a read-only working folder with a writable
// Trend/, a read-only program folder with a writable device list. (Made
// read-only by a mount, which binds root too.)
TEST(SingleCopy, AReadOnlyFolderWithWritablePlacesInsideIsLockedToo) {
  const auto run = kdw::test::RunTestInMountNamespace("SingleCopy.DISABLED_InAMountNamespace*");
  if (!run.created) GTEST_SKIP() << run.error;
  EXPECT_TRUE(run.passed) << run.output;
}

// Whether a file can be made (and is then removed) under `path`.
bool CanMake(const QString& path) {
  const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.toLocal8Bit().constData());
  return true;
}

TEST(SingleCopy, DISABLED_InAMountNamespaceReadOnlyFoldersAreLocked) {
  if (!kdw::test::InMountNamespace()) GTEST_SKIP() << "runs in a mount namespace of its own";
  kdw::test::EnsureQApplication();
  QTemporaryDir base;
  ASSERT_EQ(QDir(base.path()).canonicalPath(), base.path());
  auto folder = [&base](const QString& name) {
    EXPECT_TRUE(QDir(base.path()).mkpath(name));
    return base.filePath(name);
  };
  auto keepList = [](const QString& programFolder, const QString& signFolder) {
    DeviceList list = LoggingList(signFolder);
    EXPECT_TRUE(SaveDeviceList(QDir(programFolder).filePath("KDW_Config.ini").toStdString(), list));
  };

  {
    SCOPED_TRACE("a read-only working folder with a writable Trend/");
    const QString work = folder("work"), trend = folder("work/Trend"), p1 = folder("p1"), p2 = folder("p2");
    keepList(p1, p1);
    keepList(p2, p2);
    kdw::test::ReadOnlyBind readOnly(work.toStdString(), {trend.toStdString()});
    ASSERT_EQ(readOnly.Error(), "");
    ASSERT_FALSE(CanMake(work + "/x"));
    ASSERT_TRUE(CanMake(trend + "/x"));
    FirstCopy copy(p1, work, p1 + "/meter.csv");
    ASSERT_TRUE(copy.started());
    ASSERT_EQ(::kill(copy.pid(), SIGSTOP), 0);
    ExpectSecondCopyRefused(work, p2, work, {work, p2});
  }
  {
    SCOPED_TRACE("a read-only program folder with a writable device list");
    const QString p = folder("p"), w1 = folder("w1"), w2 = folder("w2");
    keepList(p, w1);
    ASSERT_TRUE(LinkProgramInto(p));
    const QString list = p + "/KDW_Config.ini";
    kdw::test::ReadOnlyBind readOnly(p.toStdString(), {list.toStdString()});
    ASSERT_EQ(readOnly.Error(), "");
    ASSERT_FALSE(CanMake(p + "/x"));
    const int writable = ::open(list.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writable, 0) << std::strerror(errno);
    ::close(writable);
    FirstCopy copy(p, w1, w1 + "/meter.csv");
    ASSERT_TRUE(copy.started());
    ASSERT_EQ(::kill(copy.pid(), SIGSTOP), 0);
    ExpectSecondCopyRefused(w2, p, p, {p, w2});
  }
}

// A copy started in-process from `programFolder` in `workingFolder` on the
// test clock (5 March 2027, 07:03:01 and then a minute on): its logger
// writes `minutes` minutes. What it shows goes to the caller's
// MessageRecorder.
void LogMinutesInProcess(const QString& programFolder, const QString& workingFolder, int minutes) {
  kdw::test::ScopedTimeZone utc("UTC0");
  kdw::test::FakeClock clock;
  clock.now = 1804230181;  // 5 March 2027, 07:03:01
  kdw::test::ScopedClock scopedClock(&clock);
  ScopedCurrentFolder cwd(workingFolder);
  ASSERT_TRUE(cwd.ok);
  int argc = 1;
  char a0[] = "kdw";
  char* argv[] = {a0, nullptr};
  {
    CORVA_DedodudApp app(argc, argv);
    CMainFrame::Options options;
    options.programDirectory = programFolder;
    options.startCommunication = false;
    ASSERT_TRUE(app.InitInstance(options));
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Devices().DeviceCount, 3);
    for (int minute = 0; minute < minutes; ++minute) {
      clock.now += 60;
      if (frame->IsTimerActive(CMainFrame::kTimerMinuteTick)) frame->OnTimer(CMainFrame::kTimerMinuteTick);
      ASSERT_TRUE(frame->TrendLogger().WaitIdle(20000));
    }
    // What the logger met is shown at the next look of the minute timer,
    // and what is left when the window closes.
    if (frame->IsTimerActive(CMainFrame::kTimerMinuteTick)) frame->OnTimer(CMainFrame::kTimerMinuteTick);
    QCoreApplication::processEvents();
    frame->close();
  }
  Devices().Reset();
}

// The rows of the month 2703 of `folder`'s trend file in the two minutes
// LogMinutesInProcess logs (07:04 and 07:05).
int RowsLogged(const QString& monthFile) {
  SqliteDb db;
  db.OpenDatabaseReadOnly(monthFile.toStdString());
  return db.RunSqlScalar("select count(*) from orva where Time >= 5070400 and Time < 5070600");
}

// The first copy killed (SIGKILL: no clean-up of its own), its lock goes
// with it: the next copy starts without a word and logs its minutes.
TEST(SingleCopy, ACopyAfterTheFirstWasKilledStartsAndLogs) {
  kdw::test::EnsureQApplication();
  QTemporaryDir dir;
  DeviceList list = LoggingList(dir.path());
  ASSERT_TRUE(SaveDeviceList(dir.filePath("KDW_Config.ini").toStdString(), list));
  {
    FirstCopy copy(dir.path());
    ASSERT_TRUE(copy.started());
    copy.Kill();
  }
  kdw::test::MessageRecorder messages;
  LogMinutesInProcess(dir.path(), dir.path(), 2);
  for (const char* month : {"Trend/01/2703.db", "Trend/02/2703.db"})
    EXPECT_EQ(RowsLogged(dir.filePath(month)), 2) << month;
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
}

// p1/KDW_Config.ini and p2/KDW_Config.ini both lead to shared/KDW_Config.ini.
// A save of the first copy replaces the shared file by a rename, leaving
// the lock on the file it replaced: the folder the list lies in stays
// locked, so a copy from p2 that would write the same list still ends.
TEST(SingleCopy, AListReachedThroughALinkStaysLockedAfterASaveReplacedIt) {
  kdw::test::EnsureQApplication();
  QTemporaryDir base;
  ASSERT_EQ(QDir(base.path()).canonicalPath(), base.path());
  for (const char* name : {"shared", "p1", "p2", "w1", "w2"}) ASSERT_TRUE(QDir(base.path()).mkpath(name));
  const QString shared = base.filePath("shared"), w1 = base.filePath("w1"), w2 = base.filePath("w2");
  DeviceList list = LoggingList(w1);
  const std::string sharedList = (shared + "/KDW_Config.ini").toStdString();
  ASSERT_TRUE(SaveDeviceList(sharedList, list));
  for (const char* p : {"p1", "p2"})
    fs::create_symlink(sharedList, base.filePath(p).toStdString() + "/KDW_Config.ini");
  FirstCopy copy(base.filePath("p1"), w1, w1 + "/meter.csv");
  ASSERT_TRUE(copy.started());
  // The save, as the program makes it: the whole list under a name of its
  // own, then renamed over the old one.
  const std::string fresh = (shared + "/.KDW_Config.ini.new").toStdString();
  ASSERT_TRUE(SaveDeviceList(fresh, list));
  struct stat before, after;
  ASSERT_EQ(::stat(sharedList.c_str(), &before), 0);
  ASSERT_EQ(::rename(fresh.c_str(), sharedList.c_str()), 0);
  ASSERT_EQ(::stat(sharedList.c_str(), &after), 0);
  ASSERT_NE(before.st_ino, after.st_ino);
  ASSERT_EQ(::kill(copy.pid(), SIGSTOP), 0);
  ExpectSecondCopyRefused(w2, base.filePath("p2"), shared, {shared, w2});
  ::kill(copy.pid(), SIGCONT);
}

// W2/Trend is a link to W1/Trend, made before W1/Trend is there. Whichever
// copy starts first, the Trend/ both would log into is made and locked at
// its start, and the other copy ends naming that Trend/ as it reaches it
// (W2/Trend with where it leads), not its working folder, which no copy
// holds.
TEST(SingleCopy, ATrendFolderMadeAfterTheFirstCopyStartedIsLockedToo) {
  kdw::test::EnsureQApplication();
  for (const bool firstFromW1 : {true, false}) {
    SCOPED_TRACE(firstFromW1 ? "W1 first" : "W2 first");
    QTemporaryDir base;
    ASSERT_EQ(QDir(base.path()).canonicalPath(), base.path());
    for (const char* name : {"p1", "p2", "W1", "W2"}) ASSERT_TRUE(QDir(base.path()).mkpath(name));
    const QString w1 = base.filePath("W1"), w2 = base.filePath("W2");
    fs::create_symlink((w1 + "/Trend").toStdString(), (w2 + "/Trend").toStdString());
    const QString first = firstFromW1 ? w1 : w2, second = firstFromW1 ? w2 : w1;
    const QString firstProgram = base.filePath("p1"), secondProgram = base.filePath("p2");
    for (const QString& p : {firstProgram, secondProgram}) {
      DeviceList list = LoggingList(p);
      ASSERT_TRUE(SaveDeviceList((p + "/KDW_Config.ini").toStdString(), list));
    }
    FirstCopy copy(firstProgram, first, firstProgram + "/meter.csv");
    ASSERT_TRUE(copy.started());
    EXPECT_TRUE(fs::is_directory((w1 + "/Trend").toStdString()));
    ASSERT_EQ(::kill(copy.pid(), SIGSTOP), 0);
    const QString inUse = firstFromW1 ? w2 + "/Trend, which leads to " + w1 + "/Trend" : w1 + "/Trend";
    ExpectSecondCopyRefused(second, secondProgram, inUse, {second, secondProgram});
    ::kill(copy.pid(), SIGCONT);
  }
}

// The device folders Trend/01 of two working folders lead to one folder
// that another copy holds while it logs there: this copy writes none of its
// minutes into it, says whose folder it is and does not blame the clock for
// the minutes found there.
TEST(SingleCopy, ADeviceFolderAnotherCopyWritesTakesNoMinuteOfThisOne) {
  kdw::test::EnsureQApplication();
  QTemporaryDir base;
  for (const char* name : {"p", "W1/Trend", "W2/Trend", "shared01"}) ASSERT_TRUE(QDir(base.path()).mkpath(name));
  const QString p = base.filePath("p"), w1 = base.filePath("W1"), w2 = base.filePath("W2");
  const QString shared = base.filePath("shared01");
  for (const QString& w : {w1, w2}) fs::create_symlink(shared.toStdString(), (w + "/Trend/01").toStdString());
  DeviceList list = LoggingList(p);
  ASSERT_TRUE(SaveDeviceList((p + "/KDW_Config.ini").toStdString(), list));
  {
    kdw::test::MessageRecorder messages;
    LogMinutesInProcess(p, w1, 2);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
  }
  ASSERT_EQ(RowsLogged(shared + "/2703.db"), 2);
  // The copy of W1 goes on logging there: it holds the folder.
  kdw::FolderLock other;
  ASSERT_EQ(other.Take(shared.toStdString(), kdw::FolderLock::Kind::Folder), kdw::FolderLock::State::Held);
  kdw::test::MessageRecorder messages;
  LogMinutesInProcess(p, w2, 2);
  EXPECT_EQ(RowsLogged(shared + "/2703.db"), 2);
  EXPECT_EQ(RowsLogged(w2 + "/Trend/02/2703.db"), 2);
  const QString told = messages.texts.join(" | ");
  EXPECT_TRUE(told.contains("Trend/01/2703.db: another copy of this program writes into this folder")) << told.toStdString();
  EXPECT_FALSE(told.contains("clock")) << told.toStdString();
}

// The working folder is shared (anyone may write, the sticky bit set) and
// another user planted his link Trend there, to a folder of his. The copy
// starting there neither locks nor makes anything through it: no device's
// folder appears in his folder, and each device's minute tells the link
// that is not followed.
TEST(SingleCopy, AnotherUsersLinkInASharedWorkingFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a link to another user";
  kdw::test::EnsureQApplication();
  QTemporaryDir base;
  for (const char* name : {"p", "shared", "theirs"}) ASSERT_TRUE(QDir(base.path()).mkpath(name));
  const QString p = base.filePath("p"), shared = base.filePath("shared"), theirs = base.filePath("theirs");
  ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 01777), 0);
  ASSERT_EQ(::chown(theirs.toLocal8Bit().constData(), 1234, 1234), 0);
  const std::string planted = (shared + "/Trend").toStdString();
  ASSERT_EQ(::symlink(theirs.toLocal8Bit().constData(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), 1234, 1234), 0);
  DeviceList list = LoggingList(p);
  ASSERT_TRUE(SaveDeviceList((p + "/KDW_Config.ini").toStdString(), list));
  kdw::test::MessageRecorder messages;
  LogMinutesInProcess(p, shared, 1);
  EXPECT_TRUE(fs::is_empty(theirs.toStdString())) << "something was made in the other user's folder";
  const QString told = messages.texts.join(" | ");
  for (const char* month : {"Trend/01/2703.db: the link ", "Trend/02/2703.db: the link "})
    EXPECT_TRUE(told.contains(QString(month) + QString::fromStdString(planted) + " is not followed"))
        << told.toStdString();
}

// The program lies in a shared folder and another user planted his link
// KDW_Config.ini there, to his device list. The copy starting there reads
// none of his devices and says why at start, naming the link and its
// owner; no save writes through the link and nothing is locked or made in
// his folder.
TEST(SingleCopy, AnotherUsersDeviceListLinkInASharedProgramFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a link to another user";
  kdw::test::EnsureQApplication();
  QTemporaryDir base;
  for (const char* name : {"shared", "theirs", "work"}) ASSERT_TRUE(QDir(base.path()).mkpath(name));
  const QString shared = base.filePath("shared"), theirs = base.filePath("theirs"), work = base.filePath("work");
  ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 01777), 0);
  ASSERT_EQ(::chown(theirs.toLocal8Bit().constData(), 1234, 1234), 0);
  const std::string theirList = (theirs + "/KDW_Config.ini").toStdString();
  DeviceList his = LoggingList(theirs);
  ASSERT_TRUE(SaveDeviceList(theirList, his));
  const Snapshot before = Files(theirs);
  const std::string planted = (shared + "/KDW_Config.ini").toStdString();
  ASSERT_EQ(::symlink(theirList.c_str(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), 1234, 1234), 0);

  Devices().Reset();
  kdw::test::MessageRecorder messages;
  ScopedCurrentFolder cwd(work);
  ASSERT_TRUE(cwd.ok);
  int argc = 1;
  char a0[] = "kdw";
  char* argv[] = {a0, nullptr};
  {
    CORVA_DedodudApp app(argc, argv);
    CMainFrame::Options options;
    options.programDirectory = shared;
    options.startCommunication = false;
    ASSERT_TRUE(app.InitInstance(options));
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_EQ(Devices().DeviceCount, 0);
    ASSERT_EQ(messages.texts.size(), 1) << messages.texts.join(" | ").toStdString();
    const QString p = QString::fromStdString(planted);
    EXPECT_TRUE(messages.texts[0].startsWith(QStringLiteral("The device list file\n%1\nis not read: the link %1 is "
                                                            "not followed: it belongs to user 1234")
                                                 .arg(p)))
        << messages.texts[0].toStdString();
    EXPECT_FALSE(kdw::SaveDevicesAndTell(app.MainFrame()));
    ASSERT_EQ(messages.texts.size(), 2);
    EXPECT_TRUE(messages.texts[1].contains("the link " + p + " is not followed")) << messages.texts[1].toStdString();
    app.MainFrame()->close();
  }
  Devices().Reset();
  EXPECT_EQ(Files(theirs), before);
  EXPECT_FALSE(fs::exists((theirs + "/" + kdw::kFolderLockName).toStdString()));
}

// The program started as a second copy shows its box; SIGTERM or SIGINT
// ends it within seconds, as they end a copy at work. Started the way a
// launcher may start it: as a shell's background job (SIGINT ignored) with
// SIGTERM blocked.
TEST(SingleCopy, ATerminateSignalEndsACopyWhateverItShows) {
  QTemporaryDir dir;
  DeviceList list = LoggingList(dir.path());
  ASSERT_TRUE(SaveDeviceList(dir.filePath("KDW_Config.ini").toStdString(), list));
  FirstCopy first(dir.path());
  ASSERT_TRUE(first.started());
  const std::string program = dir.filePath("kdw").toStdString();
  const std::string cwd = dir.path().toStdString();
  struct Case {
    const char* name;
    int signal;
    bool secondCopy;
  };
  for (const Case& c : {Case{"a box at start, SIGTERM", SIGTERM, true}, Case{"a box at start, SIGINT", SIGINT, true},
                        Case{"at work, SIGTERM", SIGTERM, false}}) {
    SCOPED_TRACE(c.name);
    pid_t pid = first.pid();
    const std::string said = dir.filePath("said.txt").toStdString();
    std::error_code ec;
    fs::remove(said, ec);
    if (c.secondCopy) {
      const pid_t parent = ::getpid();
      pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(out, STDERR_FILENO);
        ::signal(SIGINT, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      // Its box is up once it has said why it ends.
      bool boxed = false;
      for (int i = 0; i < 600 && !boxed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code sizeError;
        boxed = fs::file_size(said, sizeError) > 0 && !sizeError;
      }
      ASSERT_TRUE(boxed);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(::kill(pid, c.signal), 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 400 && ended == 0; ++i) {
      ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ASSERT_EQ(ended, pid) << "still running 20 s after the signal";
    if (!c.secondCopy) first.Forget();
    EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not by the program";
    if (c.secondCopy) EXPECT_EQ(WEXITSTATUS(status), 1);
    else EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// How a test starts the program: with SIGINT ignored (as a shell starts a
// background job) or not, SIGTERM too, no signal blocked, with more
// environment, its standard error stream into `errFile` (else /dev/null).
struct Launch {
  bool ignoreSigint = false;
  bool ignoreSigterm = false;
  std::vector<std::string> env;   // NAME=VALUE, over the test's own
  std::string errFile;
};

// Starts `program` in `cwd` on the offscreen platform; killed with the test.
pid_t StartProgram(const std::string& program, const std::string& cwd, const Launch& how) {
  // Made before the fork: the child only calls what is safe after it.
  std::vector<std::string> env = how.env;
  env.push_back("QT_QPA_PLATFORM=offscreen");
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool over = false;
    for (const std::string& mine : env) over = over || mine.rfind(name, 0) == 0;
    if (!over) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string err = how.errFile.empty() ? std::string("/dev/null") : how.errFile;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    if (how.ignoreSigint) ::signal(SIGINT, SIG_IGN);
    if (how.ignoreSigterm) ::signal(SIGTERM, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits up to `ms` for the child to end, calling `meanwhile` every 50 ms;
// its wait status, or nothing when it was still running (it is killed then).
std::optional<int> WaitEnded(pid_t pid, int ms, const std::function<void()>& meanwhile = {}) {
  int status = 0;
  for (int waited = 0; waited < ms; waited += 50) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (::waitpid(pid, &status, WNOHANG) == pid) return status;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return std::nullopt;
}

// Whether the main thread of `pid` blocks both SIGTERM and SIGINT now.
bool HoldsTerminateSignals(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return false;
  char line[256];
  unsigned long long blocked = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "SigBlk:", 7) == 0) blocked = std::strtoull(line + 7, nullptr, 16);
  std::fclose(f);
  const unsigned long long both = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1));
  return (blocked & both) == both;
}

// SIGTERM or SIGINT sent while the program is still starting ends it as
// closing its window does, with status 0; started as a shell starts a
// background job, with SIGINT ignored, or with both ignored. The program is
// held in the first moments of its start: Qt, while it starts, reads its
// logging rules from a pipe that the test keeps open until the signal was
// sent. By then the program holds both signals (none was blocked at its
// start), so even an ignored one is kept for it.
TEST(ProgramEnd, ATerminateSignalWhileItStartsEndsItAsClosingDoes) {
  struct Case {
    const char* name;
    int signal;
    bool sigtermIgnored;
  };
  for (const Case& c : {Case{"SIGINT, ignored", SIGINT, false}, Case{"SIGTERM", SIGTERM, false},
                        Case{"SIGTERM, ignored", SIGTERM, true}}) {
    SCOPED_TRACE(c.name);
    const int sig = c.signal;
    QTemporaryDir dir;
    DeviceList list = LoggingList(dir.path());
    ASSERT_TRUE(SaveDeviceList(dir.filePath("KDW_Config.ini").toStdString(), list));
    ASSERT_TRUE(LinkProgramInto(dir.path()));
    const std::string rules = dir.filePath("logging.rules").toStdString();
    ASSERT_EQ(::mkfifo(rules.c_str(), 0600), 0);
    Launch how;
    how.ignoreSigint = true;
    how.ignoreSigterm = c.sigtermIgnored;
    how.env = {"QT_LOGGING_CONF=" + rules, "XDG_CONFIG_HOME=" + dir.filePath("config").toStdString()};
    const pid_t pid = StartProgram(dir.filePath("kdw").toStdString(), dir.path().toStdString(), how);
    ASSERT_GT(pid, 0);
    // The pipe opens for writing once the program opened it for reading;
    // it then reads until the test closes its end.
    int fd = -1;
    for (int i = 0; i < 600 && fd < 0; ++i) {
      fd = ::open(rules.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fd < 0) WaitEnded(pid, 0);
    ASSERT_GE(fd, 0) << "the program never read its logging rules";
    EXPECT_TRUE(HoldsTerminateSignals(pid));
    ASSERT_EQ(::kill(pid, sig), 0);
    ::close(fd);
    // Any later read of the rules finds them empty at once.
    const std::optional<int> status = WaitEnded(pid, 20000, [&] {
      const int again = ::open(rules.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (again >= 0) ::close(again);
    });
    ASSERT_TRUE(status.has_value()) << "still running 20 s after the signal";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by the signal itself, not by the program";
    if (WIFEXITED(*status)) {
      EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
  }
}

// The settings file is shared by every copy of the operator's, and a copy
// that writes it waits for the others' writes (up to half a minute for one
// killed while it wrote). A copy started while another holds it (here: its
// lock held by this live process, and kept fresh) starts, and SIGTERM ends
// it within seconds: it only reads the look it keeps.
TEST(ProgramEnd, AHeldSettingsFileHoldsUpNeitherTheStartNorTheEnd) {
  QTemporaryDir dir;
  DeviceList list = LoggingList(dir.path());
  ASSERT_TRUE(SaveDeviceList(dir.filePath("KDW_Config.ini").toStdString(), list));
  ASSERT_TRUE(LinkProgramInto(dir.path()));
  const fs::path settings = fs::path(dir.filePath("config").toStdString()) / "KDW AppWizard-Generated Applications";
  fs::create_directories(settings);
  {
    std::FILE* f = std::fopen((settings / "Vanto Dedodud.conf").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[General]\nApplicationLook=214\n", f);
    std::fclose(f);
  }
  const std::string lock = (settings / "Vanto Dedodud.conf.lock").string();
  {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::FILE* f = std::fopen(lock.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%d\n%s\n%s\n", int(::getpid()), fs::read_symlink("/proc/self/exe").filename().c_str(), host);
    std::fclose(f);
  }
  auto keepFresh = [&] { ::utime(lock.c_str(), nullptr); };
  Launch how;
  how.env = {"XDG_CONFIG_HOME=" + dir.filePath("config").toStdString()};
  const pid_t pid = StartProgram(dir.filePath("kdw").toStdString(), dir.path().toStdString(), how);
  ASSERT_GT(pid, 0);
  // Up once it has read its meter's settings file (made when missing).
  const std::string sign = dir.filePath("meter.csv").toStdString();
  for (int i = 0; i < 600 && !fs::exists(sign); ++i) {
    keepFresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!fs::exists(sign)) WaitEnded(pid, 0);
  ASSERT_TRUE(fs::exists(sign));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const std::optional<int> status = WaitEnded(pid, 20000, keepFresh);
  ASSERT_TRUE(status.has_value()) << "still running 20 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status));
  if (WIFEXITED(*status)) {
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  EXPECT_TRUE(fs::exists(lock)) << "the held lock was taken";
}

}  // namespace
