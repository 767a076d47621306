#include "views/meter_settings/firmware_upload.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include "app/file_dialog.h"
#include "app/message_box.h"
#include "app/shell_dialogs.h"
#include "comm/device_list.h"
#include "controls/widgets/screen_fit.h"

using namespace kdw::meter_settings;

namespace {

kdw::FirmwarePortRunner& PortRunner() {
  static kdw::FirmwarePortRunner runner;
  return runner;
}

constexpr int kProgressSteps = 1000;

// A progress window that stays until the upload has really ended: its close
// box and Esc ask for a cancel, as its Cancel button does, and leave it shown.
class UploadProgressDialog : public QProgressDialog {
 public:
  using QProgressDialog::QProgressDialog;
  // Esc, and the close box through closeEvent.
  void reject() override { emit canceled(); }
};

}  // namespace

kdw::FirmwarePortRunner kdw::SetFirmwarePortRunner(FirmwarePortRunner runner) {
  FirmwarePortRunner previous = std::move(PortRunner());
  PortRunner() = std::move(runner);
  return previous;
}

CFirmwareUpload::CFirmwareUpload(QWidget* page) : QObject(page), page_(page), poll_(new QTimer(this)) {
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, &CFirmwareUpload::Poll);
}

// A running upload is cancelled and its thread joined by the job's destructor.
CFirmwareUpload::~CFirmwareUpload() = default;

void CFirmwareUpload::Run(int device, const QString& version) {
  if (IsRunning() || device < 0 || device >= kMaxDevices) return;

  int port = kFirmwarePortDefault;
  {
    CDlgFirmwareUpdatePort dialog(page_);
    dialog.Port = kFirmwarePortDefault;
    const kdw::FirmwarePortRunner& run = PortRunner();
    if ((run ? run(dialog) : dialog.exec()) != QDialog::Accepted) return;
    port = dialog.Port;
  }

  const DeviceConfig row = Devices().Rows[device];
  if (row.LinkType == 0) {
    kdw::ShowMessage(QStringLiteral("Not Tcp/Ip Mode"), page_);
    return;
  }

  const QString question = QString::fromStdString(FirmwareVersionQuestion(version.toStdString()));
  if (!kdw::AskYesNo(question, QStringLiteral("FirmwareUpdate"), page_)) return;

  kdw::FileDialogRequest request;
  request.caption = QStringLiteral("DB Open");
  request.directory = QDir::currentPath();
  request.fileName = QStringLiteral("*.bin");
  request.filter = QStringLiteral("bin Files(*.bin);;All Files(*.*)");
  request.defaultSuffix = QStringLiteral("bin");
  request.parent = page_;
  const QString path = kdw::ChooseFile(request);
  if (path.isEmpty()) return;
  const std::string localPath = QFile::encodeName(path).toStdString();
  if (!IsFirmwareFileAccepted(localPath)) {
    kdw::ShowMessage(QStringLiteral("Invalid file"), page_);
    return;
  }

  const FirmwareFtpAccount account = FirmwareAccount(port);
  kdw::FtpUploadRequest ftp;
  ftp.host = row.IpAddress;
  ftp.port = account.port;
  ftp.user = account.user;
  ftp.password = account.password;
  ftp.localPath = localPath;
  ftp.remoteName = kFirmwareRemoteName;
  ftp.activeMode = true;
  ftp.timeouts = FirmwareTimeouts();

  fileName_ = QFileInfo(path).fileName();
  target_ = QStringLiteral("%1:%2").arg(QString::fromStdString(row.IpAddress)).arg(port);
  job_ = std::make_unique<FirmwareUploadJob>(ftp);
  cancelledByOperator_ = false;

  progress_ = new UploadProgressDialog(page_);
  progress_->setWindowTitle(QStringLiteral("FirmwareUpdate"));
  progress_->setCancelButtonText(QStringLiteral("Cancel"));
  // The window stays until the upload has really ended: Cancel, the close
  // box and Esc only ask for the end.
  QObject::disconnect(progress_, SIGNAL(canceled()), progress_, SLOT(cancel()));
  connect(progress_, &QProgressDialog::canceled, this, &CFirmwareUpload::CancelByOperator);
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  progress_->setMinimumDuration(0);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setWindowModality(Qt::NonModal);
  progress_->setMinimumWidth(360);
  kdw::KeepWindowWithinScreen(progress_);
  // The label names the operator's file and the meter's address as they are.
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(
      Qt::Alignment(progress_->style()->styleHint(QStyle::SH_ProgressDialog_TextLabelAlignment, nullptr, progress_)));
  progress_->setLabel(label);
  progress_->setLabelText(QStringLiteral("Connecting to %1 ...").arg(target_));
  progress_->show();
  // The outcome, even one that is there already, comes through the timer.
  poll_->start();
  emit runningChanged(true);
}

void CFirmwareUpload::CancelByOperator() {
  if (!job_ || cancelledByOperator_) return;
  cancelledByOperator_ = true;
  job_->Cancel();
  if (progress_) {
    progress_->setLabelText(QStringLiteral("Cancelling the upload to %1 ...").arg(target_));
    if (QAbstractButton* button = progress_->findChild<QAbstractButton*>()) button->setEnabled(false);
  }
}

void CFirmwareUpload::Poll() {
  if (!job_) return;
  if (job_->Finished()) {
    Finish();
    return;
  }
  if (!progress_ || cancelledByOperator_) return;
  const uint64_t sent = job_->Sent(), total = job_->Total();
  QString label;
  if (!job_->LoggedIn()) {
    label = QStringLiteral("Connecting to %1 ...").arg(target_);
  } else if (total > 0 && sent >= total) {
    label = QStringLiteral("Sent %1 to %2 as %3\nwaiting for the meter to confirm it ...")
                .arg(fileName_, target_, QLatin1String(kFirmwareRemoteName));
  } else {
    label = QStringLiteral("Sending %1 to %2 as %3\n%4 of %5 bytes")
                .arg(fileName_, target_, QLatin1String(kFirmwareRemoteName))
                .arg(sent)
                .arg(total);
  }
  if (progress_->labelText() != label) progress_->setLabelText(label);
  progress_->setValue(total > 0 ? int(sent * kProgressSteps / total) : 0);
}

void CFirmwareUpload::Finish() {
  poll_->stop();
  const kdw::FtpUploadResult result = job_->Result();
  job_.reset();
  if (progress_) {
    progress_->hide();   // close() would only ask for a cancel again
    progress_->deleteLater();
    progress_ = nullptr;
  }
  emit runningChanged(false);
  const std::string text = FirmwareOutcomeText(result, cancelledByOperator_);
  if (!text.empty()) kdw::ShowMessage(QString::fromStdString(text), page_);
}
