#pragma once
// Sends one local file to an FTP server (libcurl). Blocking, so callers run it
// on a thread of their own; every wait is bounded by the time-outs below, and
// a cancel flag ends it within about a second (a few more while the partial
// file is deleted).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kdw {

struct FtpTimeouts {
  int connectMs = 20000;  // the TCP connection to the server
  int replyMs = 20000;    // each server reply, and the server's data connection (active mode)
  int stallMs = 20000;    // no byte of the file moves while it is sent
  // A file that moves slower than this many bytes a second, over any stretch
  // of stallMs while it is sent, ends the upload: a link that slow is broken.
  int floorBytesPerSecond = 2048;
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

// An upload whose STOR went out and that did not end with the server's
// confirmation (cut off, too slow, cancelled, the STOR unanswered or answered
// late) leaves no file behind: the file of that name is deleted (a bounded
// DELE), so a part or an empty file is never taken for the whole. A STOR the
// server refused stored nothing, and nothing is deleted.
enum class FtpUploadOutcome {
  Stored,          // the server confirmed the whole file
  NotConnected,    // no connection or no login; nothing was sent
  TransferFailed,  // logged in, but the file was not stored (refused, cut off, timed out)
  Cancelled,       // the cancel flag ended it
};

struct FtpUploadResult {
  FtpUploadOutcome outcome = FtpUploadOutcome::NotConnected;
  // Why it failed: libcurl's text for the code the transfer ended with, or
  // the watch's own (stalled, too slow), with the server's refusal when it
  // sent one. Empty when stored.
  std::string error;
};

// Called on the uploading thread: bytes sent so far, the file's size, and
// whether the server has accepted the login.
using FtpProgressFunction = std::function<void(uint64_t sent, uint64_t total, bool loggedIn)>;

FtpUploadResult FtpPutFile(const FtpUploadRequest& request, const FtpProgressFunction& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

}  // namespace kdw
