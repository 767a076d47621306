#include "app/message_box.h"

#include <QMessageBox>

namespace kdw {
namespace {

MessageAnswer DefaultMessage(const MessageRequest& request) {
  QMessageBox box(request.parent);
  box.setWindowTitle(request.title.isEmpty() ? ApplicationTitle() : request.title);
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

}  // namespace

QString ApplicationTitle() { return QStringLiteral("Vanto KDW Dedodud"); }

MessageAnswer ShowMessage(const MessageRequest& request) {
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
