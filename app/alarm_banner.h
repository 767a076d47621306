#pragma once
// The alarm banner: a topmost window that shows the latest motor-condition
// alarm of an 8620 relay in large letters. Created once, hidden; the main
// frame sets its Text and shows it; closing it only hides it.
#include "controls/widgets/screen_fit.h"
#include <QString>

class QLabel;
class QTimer;

class CAlarmMessageBox : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CAlarmMessageBox(QWidget* parent = nullptr);

  // Set by the main frame; copied to the label every second (and on show).
  QString Text;
  // The device's name within Text: where the whole text is wider than the
  // screen, the name is shortened (its end shown as "...") so that the
  // condition and the window's close box stay on the screen; the label's tip
  // then holds the whole text.
  QString Name;

  QString LabelText() const;
  // Shows the banner in its normal state, on top.
  void ShowBanner();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // OK (Enter), Cancel (Esc) and the close box hide the banner; it lives on.
  void accept() override;
  void reject() override;

 private:
  void CopyText();
  // Text as the label shows it: whole, or its name shortened to the screen.
  QString ShownText() const;
  QLabel* label_;
  QTimer* timer_;
};
