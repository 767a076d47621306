#include "app/message_box.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <cmath>
#include <cstdio>

#include "controls/widgets/window_title.h"

namespace kdw {
namespace {

// Blank kept on either side of a caption in its title bar.
constexpr int kCaptionPad = 8;

// Makes the box at least as wide as a title bar that shows `caption` whole
// in a bold title font beside the window's icon and its three buttons, as
// the desktop draws one. The box sizes itself from its layout, so the width
// goes in as a blank of that width along its button row.
void FitCaption(QMessageBox& box, const QString& caption) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid || caption.isEmpty()) return;
  QStyleOptionTitleBar bar;
  bar.initFrom(&box);
  bar.subControls = QStyle::SC_All;
  bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowCloseButtonHint;
  bar.text = caption;
  constexpr int kProbe = 1000;
  bar.rect = QRect(0, 0, kProbe, box.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &box));
  const int label = box.style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &box).width();
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const int text = int(std::ceil(QFontMetricsF(font).horizontalAdvance(caption)));
  const int width = kProbe - label + text + 2 * kCaptionPad;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount() - 1, 0, 1,
                grid->columnCount());
}

MessageAnswer DefaultMessage(const MessageRequest& request) {
  QMessageBox box(request.parent);
  const QString caption = request.title.isEmpty() ? ApplicationTitle() : request.title;
  kdw::SetWindowTitleText(&box, caption);
  // Messages quote names and texts from files and devices: shown as they
  // are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(request.text);
  switch (request.icon) {
    case MessageIcon::None: break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  switch (request.buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
  }
  FitCaption(box, caption);
  switch (box.exec()) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default: break;
  }
  // Closing the box with Esc or the title bar's button answers No / Cancel.
  if (request.buttons == MessageButtons::YesNo && box.clickedButton() == nullptr)
    return MessageAnswer::No;
  return request.buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel
                                                     : MessageAnswer::Ok;
}

MessageFunction& Current() {
  static MessageFunction function;
  return function;
}

bool& Ending() {
  static bool ending = false;
  return ending;
}

}  // namespace

QString ApplicationTitle() { return QStringLiteral("Vanto KDW Dedodud"); }

void EndMessages(bool ended) { Ending() = ended; }

bool MessagesEnded() { return Ending(); }

MessageAnswer ShowMessage(const MessageRequest& request) {
  if (Ending()) {
    std::fprintf(stderr, "%s\n", request.text.toLocal8Bit().constData());
    std::fflush(stderr);
    switch (request.buttons) {
      case MessageButtons::Ok: return MessageAnswer::Ok;
      case MessageButtons::YesNo: return MessageAnswer::No;
      case MessageButtons::OkCancel: return MessageAnswer::Cancel;
    }
  }
  // Copy: the function may replace itself while its box is open.
  MessageFunction function = Current();
  if (function) return function(request);
  return DefaultMessage(request);
}

void ShowMessage(const QString& text, QWidget* parent) {
  MessageRequest request;
  request.text = text;
  request.parent = parent;
  ShowMessage(request);
}

bool AskYesNo(const QString& text, const QString& title, QWidget* parent) {
  MessageRequest request;
  request.text = text;
  request.title = title;
  request.buttons = MessageButtons::YesNo;
  request.icon = MessageIcon::Question;
  request.parent = parent;
  return ShowMessage(request) == MessageAnswer::Yes;
}

MessageFunction SetMessageFunction(MessageFunction function) {
  MessageFunction previous = std::move(Current());
  Current() = std::move(function);
  return previous;
}

}  // namespace kdw
