// The message box the program shows by default (no recorder installed).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "app/message_box.h"
#include "tests/support/plain_text.h"
#include "tests/support/qt_app.h"

namespace {

// A message that quotes a device name with markup in it shows the name as
// it is, as do the Yes/No questions.
TEST(MessageBox, ATextWithMarkupIsShownAsItIs) {
  kdw::test::EnsureQApplication();
  kdw::MessageFunction previous = kdw::SetMessageFunction(nullptr);
  const QString text = QStringLiteral(
      R"(Closed, as its device was removed or changed: <b>BOLD</b>Meter_Status All <img src="/tmp/kdw-picture.png">)");
  for (bool question : {false, true}) {
    SCOPED_TRACE(question ? "question" : "message");
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_TRUE(kdw::test::ShowsAsItIs(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")), text));
      box->done(0);
    });
    if (question)
      kdw::AskYesNo(text, QStringLiteral("Delete"), nullptr);
    else
      kdw::ShowMessage(text, nullptr);
    EXPECT_TRUE(seen);
  }
  kdw::SetMessageFunction(std::move(previous));
}

}  // namespace
