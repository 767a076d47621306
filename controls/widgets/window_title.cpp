#include "controls/widgets/window_title.h"

#include <QWidget>

namespace kdw {

namespace {

const QString& Mark() {
  static const QString mark = QStringLiteral("[*]");
  return mark;
}

}  // namespace

// The title bar shows one "[*]" for each pair of them in a row.
QString TitleOfText(const QString& text) {
  QString title = text;
  return title.replace(Mark(), Mark() + Mark());
}

QString TextOfTitle(const QString& title) {
  QString text = title;
  return text.replace(Mark() + Mark(), Mark());
}

void SetWindowTitleText(QWidget* window, const QString& text) { window->setWindowTitle(TitleOfText(text)); }

QString WindowTitleText(const QWidget* window) { return TextOfTitle(window->windowTitle()); }

}  // namespace kdw
