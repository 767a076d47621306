#pragma once
// The application: starts Qt, names the profile, knows the page templates,
// creates and shows the main frame, and runs the event loop.
#include <memory>

#include "app/main_frame.h"

class QApplication;

class CORVA_DedodudApp {
 public:
  // Starts Qt (or joins the QApplication that already runs) and sets the
  // numeric locale to "C" so numbers in files and on the wire never depend on
  // the operator's locale.
  CORVA_DedodudApp(int& argc, char** argv);
  ~CORVA_DedodudApp();
  CORVA_DedodudApp(const CORVA_DedodudApp&) = delete;
  CORVA_DedodudApp& operator=(const CORVA_DedodudApp&) = delete;

  // Creates and shows the main frame; false when the program must end. The
  // command line opens nothing.
  bool InitInstance(const CMainFrame::Options& options = {});
  // InitInstance, then the event loop; the exit code.
  int Run();

  CMainFrame* MainFrame() const { return mainFrame_.get(); }
  // Deletes the main frame: every worker is stopped and joined first.
  void ExitInstance();

  // 1: the toolbar and tree use their 24-bit images.
  int HighColorIcons = 1;
  // The look stored under "ApplicationLook" (214 when nothing is stored).
  int ApplicationLook = 214;

  static CORVA_DedodudApp* Instance();

 private:
  std::unique_ptr<QApplication> ownApp_;
  std::unique_ptr<CMainFrame> mainFrame_;
};
