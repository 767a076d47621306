#include "app/application.h"

int main(int argc, char** argv) {
  CORVA_DedodudApp app(argc, argv);
  return app.Run();
}
