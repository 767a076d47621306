#include "app/desktop_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace kdw {

namespace {
DesktopOpenFunction& Current() {
  static DesktopOpenFunction function;
  return function;
}
}  // namespace

bool OpenWithDesktop(const QString& path) {
  if (Current()) return Current()(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

DesktopOpenFunction SetDesktopOpenFunction(DesktopOpenFunction function) {
  DesktopOpenFunction previous = std::move(Current());
  Current() = std::move(function);
  return previous;
}

}  // namespace kdw
