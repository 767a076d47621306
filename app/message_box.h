#pragma once
// The one way the user interface shows a message and asks a question.
//
// By default a modal QMessageBox: the frame's timers keep firing under it, so
// a further outcome opens a further box on top. Tests install their own
// function to log the texts and give the answers.
#include <functional>

#include <QString>

class QWidget;

namespace kdw {

enum class MessageButtons { Ok, YesNo, OkCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
  QString text;
  QString title;          // empty: the application's title
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
  QWidget* parent = nullptr;
};

using MessageFunction = std::function<MessageAnswer(const MessageRequest&)>;

// The application's title, used for every outcome and error message.
QString ApplicationTitle();

// Shows the message and returns the operator's answer.
MessageAnswer ShowMessage(const MessageRequest& request);
// An outcome or error message with an OK button and the application's title.
void ShowMessage(const QString& text, QWidget* parent = nullptr);
// A confirmation with Yes and No; true only for Yes.
bool AskYesNo(const QString& text, const QString& title, QWidget* parent = nullptr);

// From now on no box is shown: a message goes to the standard error stream
// and is answered as a box closed with Esc (No, Cancel or OK). For a
// program that ends. (false: boxes show again; for tests.)
void EndMessages(bool ended = true);
// True once EndMessages was called.
bool MessagesEnded();

// Replaces the message function; an empty function restores the default.
// Returns the previous one.
MessageFunction SetMessageFunction(MessageFunction function);

}  // namespace kdw
