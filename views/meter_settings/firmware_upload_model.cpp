#include "views/meter_settings/firmware_upload_model.h"

#include <filesystem>
#include <mutex>

namespace kdw::meter_settings {

FirmwareFtpAccount FirmwareAccount(int port) {
  if (port == 21) return {"admin", "", 21};
  return {"qump", "qump", port};
}

bool IsFirmwareFileAccepted(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return !ec && size >= kMinFirmwareFileBytes;
}

std::string FirmwareVersionQuestion(const std::string& version) {
  return "The current version is " + version + ".  Do you want to update? ";
}

int FirmwareVersionRow(MeterModel model) { return model == MeterModel::M7460 ? 3 : 2; }

std::string FirmwareOutcomeText(const FtpUploadResult& result, bool cancelledByOperator) {
  switch (result.outcome) {
    case FtpUploadOutcome::Stored: return "Upload success";
    case FtpUploadOutcome::NotConnected: return result.error.empty() ? "Connect Error" : result.error;
    case FtpUploadOutcome::TransferFailed: return "Upload Fail";
    case FtpUploadOutcome::Cancelled: return cancelledByOperator ? "Upload Fail" : std::string();
  }
  return "Upload Fail";
}

namespace {
std::mutex timeoutsMutex;
FtpTimeouts timeouts;   // connect 20 s, replies 20 s, stall 20 s
}  // namespace

FtpTimeouts FirmwareTimeouts() {
  std::lock_guard lock(timeoutsMutex);
  return timeouts;
}

FtpTimeouts SetFirmwareTimeouts(const FtpTimeouts& t) {
  std::lock_guard lock(timeoutsMutex);
  const FtpTimeouts previous = timeouts;
  timeouts = t;
  return previous;
}

FirmwareUploadJob::FirmwareUploadJob(const FtpUploadRequest& request)
    : thread_([this, request] {
        result_ = FtpPutFile(
            request,
            [this](uint64_t sent, uint64_t total, bool loggedIn) {
              total_ = total;
              sent_ = sent;
              loggedIn_ = loggedIn;
            },
            &cancel_);
        finished_ = true;
      }) {}

FirmwareUploadJob::~FirmwareUploadJob() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace kdw::meter_settings
