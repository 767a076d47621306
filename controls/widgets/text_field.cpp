#include "controls/widgets/text_field.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QString>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kdw {

namespace {

// QLineEdit keeps this many pixels between its contents' edge and the text.
constexpr int kLineEditMargin = 2;

int TextRoomAt(const QLineEdit& edit, int width) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = QRect(0, 0, width, edit.height());
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  const QMargins margins = edit.textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditMargin;
}

// The text's width with the cursor's pixel after it.
int Needed(const QLineEdit& edit, const QString& text) { return edit.fontMetrics().horizontalAdvance(text) + 1; }

}  // namespace

int LineEditTextRoom(const QLineEdit& edit) { return TextRoomAt(edit, edit.width()); }

bool LineEditShowsWhole(const QLineEdit& edit, const QString& text) {
  return Needed(edit, text) <= LineEditTextRoom(edit);
}

int LineEditWidthFor(const QLineEdit& edit, const QString& text) {
  const int probe = 200;
  return probe - TextRoomAt(edit, probe) + Needed(edit, text);
}

}  // namespace kdw
