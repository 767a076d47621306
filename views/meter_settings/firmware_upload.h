#pragma once
// The Firmware Update button of the 7460 and 7472 main settings pages: asks
// for the FTP port, checks the link, confirms the present version, takes the
// file, then sends it to the meter's FTP server as "usrApp.bin" on a thread of
// its own while a progress window shows how far it has got; the outcome comes
// as a message. The progress window's Cancel (or its close box, or Esc) ends
// the upload, which is then told as failed; the window stays until the upload
// has ended. The page owns one of these; closing
// the page ends a running upload without a word.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "views/meter_settings/firmware_upload_model.h"

class CDlgFirmwareUpdatePort;
class QProgressDialog;
class QTimer;
class QWidget;

class CFirmwareUpload : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPollMs = 100;

  explicit CFirmwareUpload(QWidget* page);
  ~CFirmwareUpload() override;

  // The whole upload for device (0..99); `version` is the status grid's
  // version text. Returns once the transfer runs (or the operator stopped).
  void Run(int device, const QString& version);
  bool IsRunning() const { return job_ != nullptr; }
  // The progress window of a running upload, or null.
  QProgressDialog* Progress() const { return progress_; }
  // Looks at the running upload (the poll timer calls this every kPollMs).
  void Poll();

 signals:
  void runningChanged(bool running);

 private:
  void Finish();
  void CancelByOperator();

  QWidget* page_;
  std::unique_ptr<kdw::meter_settings::FirmwareUploadJob> job_;
  QProgressDialog* progress_ = nullptr;
  QTimer* poll_;
  QString fileName_;
  QString target_;
  bool cancelledByOperator_ = false;
};

namespace kdw {

// Runs the port dialog and returns its result (QDialog::Accepted or
// Rejected). By default exec(); tests install their own to fill the port.
using FirmwarePortRunner = std::function<int(CDlgFirmwareUpdatePort& dialog)>;
FirmwarePortRunner SetFirmwarePortRunner(FirmwarePortRunner runner);

}  // namespace kdw
