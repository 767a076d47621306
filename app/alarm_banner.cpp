#include "app/alarm_banner.h"

#include <QFont>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

CAlarmMessageBox::CAlarmMessageBox(QWidget* parent)
    : CScreenDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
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
  const QString shown = ShownText();
  if (label_->text() == shown) return;
  label_->setText(shown);
  // The tip as it is too: a tip reads markup, so the text goes in escaped.
  label_->setToolTip(shown == Text ? QString() : Qt::convertFromPlainText(Text, Qt::WhiteSpaceNormal));
  FitToScreen();
}

QString CAlarmMessageBox::ShownText() const {
  const QScreen* s = screen();
  if (!s || Text.isEmpty()) return Text;
  const QMargins frame = kdw::WindowFrameMargins(this);
  const QMargins inside = layout()->contentsMargins();
  const int room = s->availableGeometry().width() - frame.left() - frame.right() - inside.left() -
                   inside.right() - 2 * label_->margin();
  const QFontMetrics fm(label_->font());
  if (fm.horizontalAdvance(Text) <= room) return Text;
  const qsizetype at = Name.isEmpty() ? -1 : Text.indexOf(Name);
  if (at < 0) return fm.elidedText(Text, Qt::ElideRight, room);
  QString rest = Text;
  rest.remove(at, Name.size());
  const QString name = fm.elidedText(Name, Qt::ElideRight, std::max(0, room - fm.horizontalAdvance(rest)));
  return QString(Text).replace(at, Name.size(), name);
}
