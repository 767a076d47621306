#include "controls/widgets/tab_control.h"

#include <algorithm>

#include <QStyleOptionTab>

namespace {

QString WithoutTrailingBlanks(QString text) {
  while (!text.isEmpty() && text.back() == QLatin1Char(' ')) text.chop(1);
  return text;
}

}  // namespace

CCaptionTabBar::CCaptionTabBar(QWidget* parent) : QTabBar(parent) {}

int CCaptionTabBar::TrailingBlanksWidth(int index) const {
  const QString text = tabText(index);
  return fontMetrics().horizontalAdvance(text) - fontMetrics().horizontalAdvance(WithoutTrailingBlanks(text));
}

QSize CCaptionTabBar::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  size.setWidth(size.width() - TrailingBlanksWidth(index));
  return size;
}

void CCaptionTabBar::initStyleOption(QStyleOptionTab* option, int tabIndex) const {
  QTabBar::initStyleOption(option, tabIndex);
  option->text = WithoutTrailingBlanks(option->text);
}

CTabControl::CTabControl(QWidget* parent) : QTabWidget(parent) { setTabBar(new CCaptionTabBar(this)); }
