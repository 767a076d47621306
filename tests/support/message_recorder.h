#pragma once
// Replaces the message function for the life of the recorder: every message
// is logged and answered (Yes to questions unless told otherwise).
#include <QString>
#include <QStringList>

#include "app/message_box.h"

namespace kdw::test {

class MessageRecorder {
 public:
  MessageRecorder() {
    previous_ = SetMessageFunction([this](const MessageRequest& r) {
      texts.append(r.text);
      titles.append(r.title);
      if (r.buttons == MessageButtons::YesNo) return answerYes ? MessageAnswer::Yes : MessageAnswer::No;
      if (r.buttons == MessageButtons::OkCancel) return answerYes ? MessageAnswer::Ok : MessageAnswer::Cancel;
      return MessageAnswer::Ok;
    });
  }
  ~MessageRecorder() { SetMessageFunction(std::move(previous_)); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  int Count(const QString& text) const { return int(texts.count(text)); }

  QStringList texts;
  QStringList titles;
  bool answerYes = true;

 private:
  MessageFunction previous_;
};

}  // namespace kdw::test
