#pragma once
// The firmware upload of the 7460 and 7472 main settings pages, without
// widgets: the FTP account chosen by the port, the file checks, the texts the
// operator sees, and the job that sends the file on a thread of its own.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/ftp_upload.h"
#include "views/meter_settings/main_settings_model.h"

namespace kdw::meter_settings {

constexpr int kFirmwarePortDefault = 7460;
constexpr uint64_t kMinFirmwareFileBytes = 200000;
constexpr const char* kFirmwareRemoteName = "usrApp.bin";

struct FirmwareFtpAccount {
  std::string user;
  std::string password;
  int port = 0;
  bool operator==(const FirmwareFtpAccount&) const = default;
};
// Port 21 logs in as "admin" with an empty password; every other port as
// "qump" with the same word as its password.
FirmwareFtpAccount FirmwareAccount(int port);

// True for a regular file of at least kMinFirmwareFileBytes bytes.
bool IsFirmwareFileAccepted(const std::string& path);

// The question that quotes the meter's present version.
std::string FirmwareVersionQuestion(const std::string& version);

// The status-grid row (column 1) that shows the program version.
int FirmwareVersionRow(MeterModel model);

// What the operator is told at the end of an upload; empty for one cancelled
// because its page is gone. One the operator cancelled is an "Upload Fail":
// the meter holds no new firmware.
std::string FirmwareOutcomeText(const FtpUploadResult& result, bool cancelledByOperator = false);

// The time-outs of every upload; tests shorten them. Returns the previous ones.
FtpTimeouts FirmwareTimeouts();
FtpTimeouts SetFirmwareTimeouts(const FtpTimeouts& timeouts);

// One upload on its own thread. The destructor cancels a running upload and
// waits for its thread (about a second, and at most 5 s more while the server
// is asked to delete the part it had begun to store).
class FirmwareUploadJob {
 public:
  explicit FirmwareUploadJob(const FtpUploadRequest& request);
  ~FirmwareUploadJob();
  FirmwareUploadJob(const FirmwareUploadJob&) = delete;
  FirmwareUploadJob& operator=(const FirmwareUploadJob&) = delete;

  // Asks the upload to end; it ends as Cancelled unless the server had
  // already confirmed the file.
  void Cancel() { cancel_ = true; }
  bool Finished() const { return finished_.load(); }
  uint64_t Sent() const { return sent_.load(); }
  uint64_t Total() const { return total_.load(); }
  bool LoggedIn() const { return loggedIn_.load(); }
  // Valid once Finished() is true.
  const FtpUploadResult& Result() const { return result_; }

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> loggedIn_{false};
  std::atomic<uint64_t> sent_{0};
  std::atomic<uint64_t> total_{0};
  FtpUploadResult result_;
  std::thread thread_;
};

}  // namespace kdw::meter_settings
