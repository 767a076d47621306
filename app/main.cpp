#include "app/application.h"

namespace {

// SIGTERM and SIGINT are held from the program's first own code until it
// takes them in (Run): one sent in the first moments ends it as closing its
// window does. The executable's pre-init functions are that first code: the
// system's loader runs them once it has loaded and linked the libraries,
// before any library's start-up code (Qt's among them), the program's own
// static objects and main. Before them only the loader runs, and a signal
// then does what the launcher's disposition for it says.
void HoldFromTheFirstMoment(int, char**, char**) { CORVA_DedodudApp::HoldTerminateSignals(); }

using PreInit = void (*)(int, char**, char**);
[[gnu::section(".preinit_array"), gnu::used]] PreInit holdFromTheFirstMoment = HoldFromTheFirstMoment;

}  // namespace

int main(int argc, char** argv) {
  CORVA_DedodudApp app(argc, argv);
  return app.Run();
}
