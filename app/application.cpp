#include "app/application.h"

#include <clocale>

#include <QApplication>
#include <QSettings>

namespace {
CORVA_DedodudApp* g_app = nullptr;
}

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
  if (g_app == this) g_app = nullptr;
}

bool CORVA_DedodudApp::InitInstance(const CMainFrame::Options& options) {
  ApplicationLook = QSettings().value(QStringLiteral("ApplicationLook"), 214).toInt();
  // The page templates are a fixed table (doc_templates.h); nothing to build.
  // The command line is ignored: no document and no page exist at start.
  mainFrame_ = std::make_unique<CMainFrame>(options);
  mainFrame_->show();
  return true;
}

int CORVA_DedodudApp::Run() {
  if (!InitInstance()) return 1;
  const int code = QApplication::exec();
  ExitInstance();
  return code;
}

void CORVA_DedodudApp::ExitInstance() { mainFrame_.reset(); }
