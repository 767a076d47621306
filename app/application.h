#pragma once
// The application: starts Qt, names the profile, knows the page templates,
// creates and shows the main frame, and runs the event loop.
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "platform/folder_lock.h"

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
  // command line opens nothing. First the folders this copy writes are
  // locked for its life (LockFolders); when another copy holds one, this
  // copy says so and ends before anything is read, logged, moved or saved.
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

  // Blocks SIGTERM and SIGINT on the calling thread (and every thread it
  // starts later), so that one sent before Run takes them in waits for it
  // instead of being lost or killing the program. The program's first own
  // code does it (app/main.cpp), before the libraries start and main runs.
  static void HoldTerminateSignals();

  // Locks every place this copy may write: the working folder with its
  // Log/, Trend/ and Wave/ (made when missing), and the device list's folder
  // `programDirectory` with the list file in it and the folder the file lies
  // in through a link, each once when they are one; also those this copy may
  // not change. Folders made later are claimed as they are written
  // (kdw::ClaimFolder). False, after a message naming each folder that
  // another copy uses (or whose lock cannot be told), when this copy must
  // end. Once they are held, true at once.
  bool LockFolders(const std::string& programDirectory);

 private:
  std::unique_ptr<QApplication> ownApp_;
  // The places locked are held (kdw::HoldForThisCopy) until the main frame,
  // its workers and its logger are gone.
  bool foldersLocked_ = false;
  std::unique_ptr<CMainFrame> mainFrame_;
};
