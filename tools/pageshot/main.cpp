// pageshot: starts the program's main frame on a device list, opens one page
// the way the tree does, lets it run, and saves a picture of the main window.
// Used by scripts/page-shot.sh to look at a page against the simulator.
//
//   pageshot DIR VIEWTYPE DEVICE OUT.png [WAIT_MS [TAB]]
//
// DIR holds KDW_Config.ini; DEVICE is the 1-based device number of the tree;
// the picture is taken WAIT_MS (default 4000) after the page opened, with the
// page's tab TAB (from 0) shown when the page has tabs. With KDW_SHOT_CLICK
// set, the page's push button of that caption is clicked 1500 ms after the
// page opened (e.g. KDW_SHOT_CLICK=READ; a picture button by its accessible
// name). KDW_SHOT_ACCESS in the environment
// sets the AccessLevel (0, 1 or 2) before the page opens, for the factory
// sheets. KDW_SHOT_FEEDER, when set, is stored as the device's SelectedFeeder
// first, as a feeder item of the tree does (0 the 7240's "Input Status").
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/menu_commands.h"
#include "comm/frame_state.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "use: pageshot DIR VIEWTYPE DEVICE OUT.png [WAIT_MS [TAB]]\n");
    return 2;
  }
  const int viewType = std::atoi(argv[2]);
  const int device = std::atoi(argv[3]);
  const QString out = QString::fromLocal8Bit(argv[4]);
  const int waitMs = argc > 5 ? std::atoi(argv[5]) : 4000;
  const int tab = argc > 6 ? std::atoi(argv[6]) : 0;

  CORVA_DedodudApp app(argc, argv);
  CMainFrame::Options options;
  options.programDirectory = QString::fromLocal8Bit(argv[1]);
  if (!app.InitInstance(options)) return 1;
  CMainFrame* frame = app.MainFrame();
  kdw::OnApplicationLook(frame, app.ApplicationLook);
  frame->resize(1280, 880);

  int exitCode = 0;
  QTimer::singleShot(1500, frame, [&] {
    if (const char* access = std::getenv("KDW_SHOT_ACCESS")) Frame().AccessLevel = std::atoi(access);
    Frame().SelectedDevice = device - 1;
    if (const char* feeder = std::getenv("KDW_SHOT_FEEDER"); feeder && *feeder &&
        device >= 1 && device <= kMaxDevices)
      Frame().SelectedFeeder[device - 1] = std::atoi(feeder);
    frame->OpenDeviceView(viewType, device);
    if (CChildFrame* child = frame->ActiveChild()) {
      child->showMaximized();
      if (auto* tabs = child->findChild<QTabWidget*>()) tabs->setCurrentIndex(tab);
      const QString click = qEnvironmentVariable("KDW_SHOT_CLICK");
      if (!click.isEmpty())
        QTimer::singleShot(1500, child, [child, click] {
          for (QPushButton* b : child->findChildren<QPushButton*>())
            if (b->text() == click || b->accessibleName() == click) b->click();
        });
    }
    QTimer::singleShot(waitMs, frame, [&] {
      if (!frame->grab().save(out)) {
        std::fprintf(stderr, "pageshot: could not save %s\n", argv[4]);
        exitCode = 1;
      }
      QApplication::quit();
    });
  });
  QApplication::exec();
  return exitCode;
}
