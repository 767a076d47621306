#include "app/device_dialogs.h"

#include <climits>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/message_box.h"
#include "controls/widgets/window_title.h"

namespace kdw {

bool ExchangeIntFromEdit(QLineEdit* edit, int& value, int min, int max, QWidget* owner) {
  const QString text = edit->text().trimmed();
  bool ok = false;
  const qlonglong number = text.toLongLong(&ok, 10);
  // A whole number of any length outside [min, max] is told the range.
  static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
  if (!ok && !wholeNumber.match(text).hasMatch()) {
    ShowMessage(QStringLiteral("Please enter an integer."), owner);
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  if (!ok || number < min || number > max) {
    ShowMessage(QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max), owner);
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  value = int(number);
  return true;
}

}  // namespace kdw

namespace {

bool IsEnter(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

// --- LOGIN -------------------------------------------------------------------

CDlgPassword::CDlgPassword(QWidget* parent)
    : CScreenDialog(parent), edit_(new QLineEdit(this)), ok_(new QPushButton(QStringLiteral("Ok"), this)) {
  setWindowTitle(QStringLiteral("LOGIN"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // Neither button reacts to Enter; only a click (or Space) presses them.
  ok_->setAutoDefault(false);
  cancel->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Password :"), this));
  row->addWidget(edit_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &CDlgPassword::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgPassword::reject);
}

void CDlgPassword::showEvent(QShowEvent* event) {
  if (!caption.isEmpty()) kdw::SetWindowTitleText(this, caption);
  edit_->setText(QString::number(password));
  edit_->setFocus();
  edit_->selectAll();
  QDialog::showEvent(event);
}

void CDlgPassword::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event)) {
    event->accept();   // swallowed
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDlgPassword::accept() {
  if (!kdw::ExchangeIntFromEdit(edit_, password, 0, 9999, this)) return;
  QDialog::accept();
}

// --- Diagnosis Setup ---------------------------------------------------------

CDlgKDW_ConfigWrite::CDlgKDW_ConfigWrite(QWidget* parent)
    : CScreenDialog(parent),
      label_(new QLabel(this)),
      edit_(new QLineEdit(this)),
      write_(new QPushButton(QStringLiteral("WRITE"), this)) {
  setWindowTitle(QStringLiteral("Diagnosis Setup"));
  write_->setDefault(true);
  label_->setTextFormat(Qt::PlainText);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(edit_, 1);
  layout->addWidget(write_);
  connect(write_, &QPushButton::clicked, this, &CDlgKDW_ConfigWrite::accept);
}

void CDlgKDW_ConfigWrite::showEvent(QShowEvent* event) {
  label_->setText(label);
  edit_->setText(value);
  QDialog::showEvent(event);
}

void CDlgKDW_ConfigWrite::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event)) {
    event->accept();
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDlgKDW_ConfigWrite::accept() {
  value = edit_->text();
  QDialog::accept();
}

// --- Commision ---------------------------------------------------------------

CDlgCommision::CDlgCommision(QWidget* parent) : CScreenDialog(parent), combo_(new QComboBox(this)) {
  setWindowTitle(QStringLiteral("Commision"));
  static const char* const kLabels[] = {"Voltage", "Current", "Frequnecy", "Speed", "VT Ratio",
                                        "CT Ratio"};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 6; ++i) {
    edits_[i] = new QLineEdit(this);
    grid->addWidget(new QLabel(QString::fromLatin1(kLabels[i]), this), i, 0);
    grid->addWidget(edits_[i], i, 1);
  }
  combo_->addItem(QStringLiteral("Star"));
  combo_->addItem(QStringLiteral("Delta"));
  grid->addWidget(new QLabel(QStringLiteral("Motor Connection"), this), 6, 0);
  grid->addWidget(combo_, 6, 1);
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &CDlgCommision::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgCommision::reject);
}

void CDlgCommision::showEvent(QShowEvent* event) {
  const QString* values[] = {&voltage, &current, &frequency, &speed, &vtRatio, &ctRatio};
  for (int i = 0; i < 6; ++i) edits_[i]->setText(*values[i]);
  // A connection the list does not know shows blank: the operator must choose.
  combo_->setCurrentIndex(motorConnection == 0 || motorConnection == 1 ? motorConnection : -1);
  QDialog::showEvent(event);
}

void CDlgCommision::accept() {
  if (combo_->currentIndex() < 0) {
    kdw::ShowMessage(QStringLiteral("Please choose the Motor Connection."), this);
    combo_->setFocus();
    return;
  }
  QString* values[] = {&voltage, &current, &frequency, &speed, &vtRatio, &ctRatio};
  for (int i = 0; i < 6; ++i) *values[i] = edits_[i]->text();
  motorConnection = combo_->currentIndex();
  QDialog::accept();
}
