#pragma once
// Small modal input dialogs that device commands and pages open before they
// queue a request. Each only collects values: the caller fills it, runs it,
// reads it after OK and builds the requests itself.
#include "controls/widgets/screen_fit.h"
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "LOGIN": one password 0..9999. The caller sets the caption (the window
// title, e.g. "LogOn"). Enter does nothing: the operator must click Ok.
class CDlgPassword : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CDlgPassword(QWidget* parent = nullptr);

  int password = 0;
  QString caption;

  QLineEdit* PasswordEdit() const { return edit_; }
  QPushButton* OkButton() const { return ok_; }

 public slots:
  // Takes the entry into `password` when it is a whole number 0..9999;
  // otherwise shows why and keeps the dialog open.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* edit_;
  QPushButton* ok_;
};

// "Diagnosis Setup": one labelled text value. WRITE, OK or Enter anywhere
// ends it with OK.
class CDlgKDW_ConfigWrite : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CDlgKDW_ConfigWrite(QWidget* parent = nullptr);

  QString label;
  QString value;

  QLineEdit* ValueEdit() const { return edit_; }
  QLabel* Label() const { return label_; }
  QPushButton* WriteButton() const { return write_; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* label_;
  QLineEdit* edit_;
  QPushButton* write_;
};

// "Commision": the commissioning values of a motor. The values travel as
// texts; the dialog tests none of them, but OK is refused while no motor
// connection is chosen (a connection outside Star/Delta shows blank).
class CDlgCommision : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CDlgCommision(QWidget* parent = nullptr);

  QString voltage = QStringLiteral("0.0");
  QString current = QStringLiteral("0.0");
  QString frequency = QStringLiteral("0.0");
  QString speed = QStringLiteral("0");
  QString vtRatio = QStringLiteral("0.0");
  QString ctRatio = QStringLiteral("0.0");
  int motorConnection = 0;   // 0 Star, 1 Delta

  QLineEdit* VoltageEdit() const { return edits_[0]; }
  QLineEdit* CurrentEdit() const { return edits_[1]; }
  QLineEdit* FrequencyEdit() const { return edits_[2]; }
  QLineEdit* SpeedEdit() const { return edits_[3]; }
  QLineEdit* VtRatioEdit() const { return edits_[4]; }
  QLineEdit* CtRatioEdit() const { return edits_[5]; }
  QComboBox* ConnectionCombo() const { return combo_; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edits_[6];
  QComboBox* combo_;
};

namespace kdw {

// Reads a whole number within [min, max] from an edit. On a bad entry shows
// the reason (through the message function), gives the edit the focus and
// returns false; `value` is then unchanged.
bool ExchangeIntFromEdit(QLineEdit* edit, int& value, int min, int max, QWidget* owner);

}  // namespace kdw
