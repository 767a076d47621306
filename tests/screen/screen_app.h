#pragma once
// The application of the screen tests, made once on two offscreen screens
// apart: "small", 800 x 600 (the primary), and "large", 1280 x 900.
// Their windows get a frame around them, as under a window manager.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace kdw::test {

inline QApplication* ScreenApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static const QString config = QDir::tempPath() + QStringLiteral("/kdw-screens-%1.json").arg(QCoreApplication::applicationPid());
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return nullptr;
  file.write(R"({"windowFrameMargins": true,
                "screens": [{"name": "small", "x": 0, "y": 0, "width": 800, "height": 600,
                             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
                            {"name": "large", "x": 2000, "y": 0, "width": 1280, "height": 900,
                             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  file.close();
  static int argc = 3;
  static char name[] = "kdw-test";
  static char platform[] = "-platform";
  static QByteArray option = ("offscreen:configfile=" + config).toLocal8Bit();
  static char* argv[] = {name, platform, option.data(), nullptr};
  auto* app = new QApplication(argc, argv);
  QFile::remove(config);
  return app;
}

// The screen of that name.
inline QScreen* ScreenNamed(const QString& name) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->name() == name) return s;
  return nullptr;
}

}  // namespace kdw::test
