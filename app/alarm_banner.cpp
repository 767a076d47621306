#include "app/alarm_banner.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

CAlarmMessageBox::CAlarmMessageBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      label_(new QLabel(this)),
      timer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Alarm Message"));
  setModal(false);
  setAttribute(Qt::WA_QuitOnClose, false);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(40);
  font.setBold(true);
  label_->setFont(font);
  label_->setAlignment(Qt::AlignCenter);
  label_->setTextFormat(Qt::PlainText);  // the text names the device as it is
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  resize(520, 110);
  connect(timer_, &QTimer::timeout, this, &CAlarmMessageBox::CopyText);
  timer_->start(1000);
  hide();
}

QString CAlarmMessageBox::LabelText() const { return label_->text(); }

void CAlarmMessageBox::ShowBanner() {
  CopyText();
  showNormal();
  raise();
}

void CAlarmMessageBox::showEvent(QShowEvent* event) {
  CopyText();
  QDialog::showEvent(event);
}

void CAlarmMessageBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CAlarmMessageBox::accept() { hide(); }
void CAlarmMessageBox::reject() { hide(); }

void CAlarmMessageBox::CopyText() {
  if (label_->text() != Text) label_->setText(Text);
}
