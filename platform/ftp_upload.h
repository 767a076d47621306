#pragma once
// Sends one local file to an FTP server (libcurl). Blocking, so callers run it
// on a thread of their own; every wait is bounded by the time-outs below, and
// a cancel flag ends it within about a second.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kdw {

struct FtpTimeouts {
  int connectMs = 20000;  // the TCP connection to the server
  int replyMs = 20000;    // each server reply, and the server's data connection (active mode)
  int stallMs = 20000;    // no byte of the file moves while it is sent
};

struct FtpUploadRequest {
  std::string host;        // IPv4 address, e.g. "192.168.7.74"
  int port = 21;           // 1..65535
  std::string user;
  std::string password;
  std::string localPath;   // the file to send
  std::string remoteName;  // stored under this name in the server's current folder
  bool activeMode = true;  // PORT (the server connects back) rather than PASV
  FtpTimeouts timeouts;
};

enum class FtpUploadOutcome {
  Stored,          // the server confirmed the whole file
  NotConnected,    // no connection or no login; nothing was sent
  TransferFailed,  // logged in, but the file was not stored (refused, cut off, timed out)
  Cancelled,       // the cancel flag ended it
};

struct FtpUploadResult {
  FtpUploadOutcome outcome = FtpUploadOutcome::NotConnected;
  std::string error;  // libcurl's description of the failure; empty when stored
};

// Called on the uploading thread: bytes sent so far, the file's size, and
// whether the server has accepted the login.
using FtpProgressFunction = std::function<void(uint64_t sent, uint64_t total, bool loggedIn)>;

FtpUploadResult FtpPutFile(const FtpUploadRequest& request, const FtpProgressFunction& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

}  // namespace kdw
