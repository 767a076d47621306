#pragma once
// The alarm banner: a topmost window that shows the latest motor-condition
// alarm of an 8620 relay in large letters. Created once, hidden; the main
// frame sets its Text and shows it; closing it only hides it.
#include <QDialog>
#include <QString>

class QLabel;
class QTimer;

class CAlarmMessageBox : public QDialog {
  Q_OBJECT

 public:
  explicit CAlarmMessageBox(QWidget* parent = nullptr);

  // Set by the main frame; copied to the label every second (and on show).
  QString Text;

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
  QLabel* label_;
  QTimer* timer_;
};
