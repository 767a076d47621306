#include "app/application.h"

#include "app/menu_commands.h"
#include "app/message_box.h"
#include "comm/device_list.h"
#include "platform/link_rule.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <QStringList>

namespace {

CORVA_DedodudApp* g_app = nullptr;
int g_signalPipe[2] = {-1, -1};

// Set once a terminate signal was taken in: whatever the program does from
// then on, it ends.
bool g_ending = false;

void OnTerminateSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_signalPipe[1] >= 0) (void)!write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

// SIGTERM and SIGINT end the program whatever it shows: every event loop
// ends (a box's, a dialog's, the main one) and none starts again, each box
// open answering as if closed with Esc; the main window then goes as on
// closing it (the workers stopped and joined, the logger's minutes
// written). Taken in from before the first box.
void CatchTerminateSignals() {
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGTERM);
  sigaddset(&both, SIGINT);
  if (g_signalPipe[0] >= 0) return;
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Not taken in: they end the program as they would without a handler,
    // rather than stay held.
    pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
    return;
  }
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buffer[16];
    while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    g_ending = true;
    kdw::EndMessages();
    QCoreApplication::exit(0);
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminateSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // Held since the program's first own code (HoldTerminateSignals), or blocked by the
  // launcher (its mask is inherited): one that came meanwhile is taken in
  // now, even when the launcher ignored SIGINT (a blocked signal is kept
  // pending whatever its disposition, and the handler replaces that).
  pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}

}  // namespace

CORVA_DedodudApp* CORVA_DedodudApp::Instance() { return g_app; }

void CORVA_DedodudApp::HoldTerminateSignals() {
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGTERM);
  sigaddset(&both, SIGINT);
  pthread_sigmask(SIG_BLOCK, &both, nullptr);
}

CORVA_DedodudApp::CORVA_DedodudApp(int& argc, char** argv) {
  if (!QCoreApplication::instance()) ownApp_ = std::make_unique<QApplication>(argc, argv);
  // Qt sets the locale from the environment; numbers stay in the C form.
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setOrganizationName(QStringLiteral("KDW AppWizard-Generated Applications"));
  QCoreApplication::setApplicationName(QStringLiteral("Vanto Dedodud"));
  g_app = this;
}

CORVA_DedodudApp::~CORVA_DedodudApp() {
  ExitInstance();
  if (foldersLocked_) kdw::LetGoOfHeldPlaces();
  if (g_app == this) g_app = nullptr;
}

namespace {

// The folders a copy locks, by the folder the operator knows them under.
struct LockGroup {
  std::string folder;
  std::vector<kdw::CopyLocks::Place> places;
};

// The place `path` as this copy reaches it and, where a link is on the way,
// the place it leads to: "W2/Trend, which leads to W1/Trend".
QString PlaceText(const std::string& path) {
  QString text = QString::fromStdString(path);
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    if (path != real) text += QStringLiteral(", which leads to %1").arg(QString::fromStdString(real));
    std::free(real);
  }
  return text;
}

// Whether `path` is the folder `folder` or lies inside it, by name.
bool InsideFolder(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            (folder.back() == '/' || path[folder.size()] == '/'));
}

// Takes the locks of every group's places into `locks`; a line per group
// with a place another copy uses (the first such place, as this copy
// reaches it, unless it lies in a folder named so before) or whose lock
// cannot be told, each once.
QStringList TakeLocks(kdw::CopyLocks& locks, const std::vector<LockGroup>& groups) {
  std::vector<kdw::CopyLocks::Place> places;
  for (const LockGroup& group : groups) places.insert(places.end(), group.places.begin(), group.places.end());
  std::vector<std::string> whys;
  const std::vector<kdw::FolderLock::State> states = locks.Take(places, &whys);
  QStringList lines;
  std::vector<std::string> named;  // the places in use named so far
  size_t at = 0;
  for (const LockGroup& group : groups) {
    const QString name = QString::fromStdString(group.folder);
    QString line;
    bool inUse = false;
    for (size_t i = 0; i < group.places.size(); ++i, ++at) {
      const kdw::CopyLocks::Place& place = group.places[i];
      bool told = false;
      for (const std::string& folder : named) told = told || InsideFolder(place.path, folder);
      if (states[at] == kdw::FolderLock::State::InUse && !inUse && !told) {
        inUse = true;
        named.push_back(place.path);
        line = QStringLiteral("Another copy of this program is using the %1 %2.")
                   .arg(place.kind == kdw::FolderLock::Kind::File ? QStringLiteral("device list file")
                                                                  : QStringLiteral("folder"),
                        PlaceText(place.path));
      } else if (states[at] == kdw::FolderLock::State::Failed && line.isEmpty()) {
        line = QStringLiteral("Whether another copy of this program is using the folder %1 cannot be told: %2.")
                   .arg(name, QString::fromStdString(whys[at]));
      }
    }
    // The working folder and the list's folder may be one.
    if (!line.isEmpty() && !lines.contains(line)) lines << line;
  }
  return lines;
}

// The folder the device list file `list` lies in where it is reached
// through a link (the folder a save replaces the file in), named as the
// system names it; empty when it cannot be told.
std::string ListFileFolder(const std::string& list) {
  // A link another user planted in a shared folder leads to no list of this
  // copy: a save refuses it, and nothing is locked where it leads.
  if (!kdw::RefusedLinkOnPath(list).empty()) return {};
  std::string file = list;
  struct stat st;
  if (::lstat(list.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(list.c_str(), &st) != 0) {
    // A link that leads nowhere yet: a save makes the file it names.
    file = kdw::LinkTargetPath(list);
    if (file.empty()) return {};
  }
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
  char* real = ::realpath(file.c_str(), nullptr);
  if (!real) real = ::realpath(folder.c_str(), nullptr);
  else if (char* cut = std::strrchr(real, '/'); cut && cut != real) *cut = '\0';
  if (!real) return {};
  std::string named(real);
  std::free(real);
  return named;
}

}  // namespace

bool CORVA_DedodudApp::LockFolders(const std::string& programDirectory) {
  if (foldersLocked_) return true;
  using Kind = kdw::FolderLock::Kind;
  char cwd[4096];
  const std::string working = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
  // Every place this copy may write, by the folder the operator knows it
  // under: the working folder (the traffic log's Log/, the trend months and
  // hourly files in Trend/, the alarm waves' Wave/) and the device list's
  // folder and file, and the folder the list file lies in when it is
  // reached through a link: a save replaces the file there, and the lock on
  // the folder outlives the file. A folder this copy may not change is
  // locked too: a Trend/ or a list file inside it may still be written.
  // (Settings files and reports go where the operator names them, each
  // saved whole; they are not locked.)
  const std::vector<std::string> madeHere = {working + "/Trend", working + "/Log", working + "/Wave"};
  const std::string list = DeviceListPathIn(programDirectory);
  std::vector<LockGroup> groups = {
      {working, {{working, Kind::FolderWithLockFile}}},
      {programDirectory, {{programDirectory, Kind::FolderWithLockFile}, {list, Kind::File}}},
  };
  for (const std::string& folder : madeHere) groups[0].places.push_back({folder, Kind::Folder});
  if (const std::string listFolder = ListFileFolder(list); !listFolder.empty())
    groups.push_back({listFolder, {{listFolder, Kind::FolderWithLockFile}}});
  kdw::CopyLocks locks;
  QStringList lines = TakeLocks(locks, groups);
  if (lines.isEmpty()) {
    // Trend/, Log/ and Wave/ not there yet are made now and locked with the
    // rest, so that no place this copy writes is ever without its lock; a
    // link among them that leads nowhere yet gets the folder it names.
    // (Made only once every place in use was found free: a copy that ends
    // leaves nothing behind.)
    LockGroup made{working, {}};
    for (const std::string& folder : madeHere) {
      kdw::MakeFolder(folder);  // where the folder takes it
      made.places.push_back({folder, Kind::Folder});
    }
    lines = TakeLocks(locks, {made});
  }
  if (lines.isEmpty()) {
    kdw::HoldForThisCopy(std::move(locks));
    foldersLocked_ = true;
    return true;
  }
  lines << QStringLiteral(
      "This copy ends: two copies in one folder would mix their devices' files and undo each other's device list.");
  const QString text = lines.join(QLatin1Char('\n'));
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
  kdw::MessageRequest request;
  request.text = text;
  request.icon = kdw::MessageIcon::Error;
  kdw::ShowMessage(request);
  return false;
}

bool CORVA_DedodudApp::InitInstance(const CMainFrame::Options& options) {
  if (!LockFolders(options.programDirectory.isEmpty() ? GetProgramDirectory()
                                                      : options.programDirectory.toStdString()))
    return false;
  ApplicationLook = QSettings().value(QStringLiteral("ApplicationLook"), 214).toInt();
  // The page templates are a fixed table (doc_templates.h); nothing to build.
  // The command line is ignored: no document and no page exist at start.
  mainFrame_ = std::make_unique<CMainFrame>(options);
  mainFrame_->show();
  return true;
}

int CORVA_DedodudApp::Run() {
  CatchTerminateSignals();
  if (!InitInstance()) return 1;
  // A signal taken in while the main window was made (under a box of its
  // start) ends the program before its event loop starts.
  int code = 0;
  if (!g_ending) {
    // The look kept from the last run (the program itself; tests keep Qt's own).
    kdw::OnApplicationLook(mainFrame_.get(), ApplicationLook);
    code = QApplication::exec();
  }
  // Ended by a signal: the main window goes as when it is closed.
  if (g_ending) {
    if (mainFrame_) mainFrame_->close();
    code = 0;
  }
  ExitInstance();
  return code;
}

void CORVA_DedodudApp::ExitInstance() { mainFrame_.reset(); }
