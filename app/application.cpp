#include "app/application.h"

#include "app/menu_commands.h"
#include "app/message_box.h"
#include "comm/device_list.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include <QApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <QStringList>

namespace {

CORVA_DedodudApp* g_app = nullptr;
int g_signalPipe[2] = {-1, -1};

void OnTerminateSignal(int) {
  const char byte = 1;
  if (g_signalPipe[1] >= 0) (void)!write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the main window like the operator would, so the
// workers are stopped and joined before the program ends.
void CatchTerminateSignals(QObject* owner) {
  if (g_signalPipe[0] >= 0 || pipe(g_signalPipe) != 0) return;
  for (int fd : g_signalPipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char buffer[16];
    while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (CORVA_DedodudApp* app = CORVA_DedodudApp::Instance(); app && app->MainFrame())
      app->MainFrame()->close();
    QCoreApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminateSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

CORVA_DedodudApp* CORVA_DedodudApp::Instance() { return g_app; }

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
  folderLocks_.Release();
  if (g_app == this) g_app = nullptr;
}

bool CORVA_DedodudApp::LockFolders(const std::string& programDirectory) {
  if (foldersLocked_) return true;
  using Kind = kdw::FolderLock::Kind;
  char cwd[4096];
  const std::string working = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
  // Every place this copy may write, by the folder the operator knows it
  // under: the working folder (the traffic log's Log/, the trend months and
  // hourly files in Trend/, the alarm waves' Wave/) and the device list's
  // folder and file. A folder this copy may not change is locked too: a
  // Trend/ or a list file inside it may still be written. (Settings files
  // and reports go where the operator names them, each saved whole; they
  // are not locked.)
  struct Group {
    std::string folder;
    std::vector<kdw::CopyLocks::Place> places;
  };
  const std::vector<Group> groups = {
      {working,
       {{working, Kind::FolderWithLockFile},
        {working + "/Trend", Kind::Folder},
        {working + "/Log", Kind::Folder},
        {working + "/Wave", Kind::Folder}}},
      {programDirectory,
       {{programDirectory, Kind::FolderWithLockFile}, {DeviceListPathIn(programDirectory), Kind::File}}},
  };
  std::vector<kdw::CopyLocks::Place> places;
  for (const Group& group : groups) places.insert(places.end(), group.places.begin(), group.places.end());
  kdw::CopyLocks locks;
  std::vector<std::string> whys;
  const std::vector<kdw::FolderLock::State> states = locks.Take(places, &whys);
  QStringList lines;
  size_t at = 0;
  for (const Group& group : groups) {
    const QString name = QString::fromStdString(group.folder);
    QString line;
    for (size_t i = 0; i < group.places.size(); ++i, ++at) {
      if (states[at] == kdw::FolderLock::State::InUse) {
        line = QStringLiteral("Another copy of this program is using the folder %1.").arg(name);
      } else if (states[at] == kdw::FolderLock::State::Failed && line.isEmpty()) {
        line = QStringLiteral("Whether another copy of this program is using the folder %1 cannot be told: %2.")
                   .arg(name, QString::fromStdString(whys[at]));
      }
    }
    // The working folder and the list's folder may be one.
    if (!line.isEmpty() && !lines.contains(line)) lines << line;
  }
  if (lines.isEmpty()) {
    folderLocks_ = std::move(locks);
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
  if (!InitInstance()) return 1;
  // The look kept from the last run (the program itself; tests keep Qt's own).
  kdw::OnApplicationLook(mainFrame_.get(), ApplicationLook);
  CatchTerminateSignals(mainFrame_.get());
  const int code = QApplication::exec();
  ExitInstance();
  return code;
}

void CORVA_DedodudApp::ExitInstance() { mainFrame_.reset(); }
