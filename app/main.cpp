#include "app/application.h"

int main(int argc, char** argv) {
  // SIGTERM and SIGINT are held from here until the program takes them in
  // (Run): one sent in the first moments ends it as closing its window does.
  CORVA_DedodudApp::HoldTerminateSignals();
  CORVA_DedodudApp app(argc, argv);
  return app.Run();
}
