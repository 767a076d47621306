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
  folderLocks_.clear();
  if (g_app == this) g_app = nullptr;
}

bool CORVA_DedodudApp::LockFolders(const std::string& programDirectory) {
  if (foldersLocked_) return true;
  std::vector<std::string> folders;
  char cwd[4096];
  folders.push_back(::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("."));
  if (!kdw::SameFolder(folders[0], programDirectory)) folders.push_back(programDirectory);
  std::vector<kdw::FolderLock> locks;
  QStringList lines;
  for (const std::string& folder : folders) {
    kdw::FolderLock lock;
    const QString name = QString::fromStdString(folder);
    switch (lock.Take(folder)) {
      case kdw::FolderLock::State::InUse:
        lines << QStringLiteral("Another copy of this program is using the folder %1.").arg(name);
        break;
      case kdw::FolderLock::State::Failed:
        lines << QStringLiteral("Whether another copy of this program is using the folder %1 cannot be told: %2.")
                     .arg(name, QString::fromStdString(lock.Why()));
        break;
      default: break;
    }
    locks.push_back(std::move(lock));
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
