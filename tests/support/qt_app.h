#pragma once
// One QApplication for a whole test binary, made on first use.
#include <QApplication>

namespace kdw::test {

inline QApplication* EnsureQApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static int argc = 1;
  static char name[] = "kdw-test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return app;
}

}  // namespace kdw::test
