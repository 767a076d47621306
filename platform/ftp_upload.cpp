#include "platform/ftp_upload.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/regular_file.h"

namespace kdw {

namespace {

using Clock = std::chrono::steady_clock;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one upload watches while libcurl works: the file, the login, how far
// the file has got and when it last moved.
struct Watch {
  std::FILE* file = nullptr;
  uint64_t total = 0;
  const FtpProgressFunction* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  FtpTimeouts timeouts;

  bool loggedIn = false;
  bool storeSent = false;     // the STOR command went out
  bool storeAnswered = false; // ... the server answered it
  bool storeRefused = false;  // ... with a refusal (it stored nothing)
  std::string refusal;        // the server's last reply, when a 4xx or 5xx
  bool quitting = false;      // QUIT went out
  bool cancelled = false;
  std::string stallError;  // set when the watch ended a silent or slow transfer
  bool reportedLogin = false;
  curl_off_t sent = -1;
  Clock::time_point lastMove = Clock::now();
  // The stretch the floor is measured over: its start and the bytes sent then.
  Clock::time_point stretchStart;
  curl_off_t stretchSent = -1;

  // False when the upload must end: cancelled, or nothing moved for too long
  // once the file had started to flow (curl's own time-outs bound the waits
  // before that).
  bool Check(curl_off_t now_sent) {
    if (cancel != nullptr && cancel->load()) {
      cancelled = true;
      return false;
    }
    const Clock::time_point now = Clock::now();
    const bool moved = now_sent != sent;
    if (moved || loggedIn != reportedLogin) {
      if (moved) lastMove = now;
      sent = now_sent;
      reportedLogin = loggedIn;
      if (progress != nullptr && *progress) (*progress)(uint64_t(sent < 0 ? 0 : sent), total, loggedIn);
    }
    if (sent <= 0) return true;
    const bool allSent = uint64_t(sent) >= total;
    if (!allSent && !BeatsTheFloor(now)) return false;
    if (moved) return true;
    const int limit = allSent ? timeouts.replyMs : timeouts.stallMs;
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastMove).count();
    if (quiet >= limit) {
      stallError = allSent ? "the server did not confirm the file within " + std::to_string(limit) + " ms"
                           : "the transfer stalled for " + std::to_string(limit) + " ms";
      return false;
    }
    return true;
  }

  // False when the last stretch of stallMs moved fewer bytes than the floor.
  bool BeatsTheFloor(Clock::time_point now) {
    if (timeouts.floorBytesPerSecond <= 0 || timeouts.stallMs <= 0) return true;
    if (stretchSent < 0) {
      stretchStart = now;
      stretchSent = sent;
      return true;
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - stretchStart).count();
    if (spent < timeouts.stallMs) return true;
    const double need = double(timeouts.floorBytesPerSecond) * double(spent) / 1000.0;
    if (double(sent - stretchSent) < need) {
      stallError = "the transfer ran slower than " + std::to_string(timeouts.floorBytesPerSecond) +
                   " bytes/s for " + std::to_string(spent) + " ms";
      return false;
    }
    stretchStart = now;
    stretchSent = sent;
    return true;
  }
};

size_t ReadChunk(char* buffer, size_t size, size_t count, void* user) {
  auto* w = static_cast<Watch*>(user);
  const size_t n = std::fread(buffer, 1, size * count, w->file);
  if (n == 0 && std::ferror(w->file)) return CURL_READFUNC_ABORT;
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  return static_cast<Watch*>(user)->Check(ulnow) ? 0 : 1;
}

std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// Follows the conversation with the server: the login ends with the first
// command that is not part of it; a STOR that the server answers with a
// 4xx or 5xx stored nothing; a last reply of 4xx or 5xx is the server's refusal.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* w = static_cast<Watch*>(user);
  const std::string_view line = TrimLine(std::string_view(data, size));
  if (type == CURLINFO_HEADER_IN) {
    if (line.empty() || w->quitting) return 0;   // the goodbye says nothing of the transfer
    if (w->storeSent && !w->storeAnswered) {
      w->storeAnswered = true;
      w->storeRefused = line[0] == '4' || line[0] == '5';
    }
    if (line[0] == '4' || line[0] == '5')
      w->refusal = std::string(line.substr(0, 200));
    else
      w->refusal.clear();   // only the last reply tells why it ended
    return 0;
  }
  if (type != CURLINFO_HEADER_OUT) return 0;
  if (line.substr(0, 4) == "STOR") w->storeSent = true;
  if (line.substr(0, 4) == "QUIT") w->quitting = true;
  if (w->loggedIn) return 0;
  for (std::string_view login : {"USER", "PASS", "ACCT", "AUTH", "PBSZ", "PROT"})
    if (line.substr(0, login.size()) == login) return 0;
  w->loggedIn = true;
  return 0;
}

// The data connection keeps little of the file waiting in this machine: the
// bytes counted as sent stay close to the bytes that left it, so the progress
// stays honest on a slow link and the last bytes drain well within the reply
// time-out. The limit is on the unsent bytes only (not the send buffer), so
// the file still flows at the speed of the link.
constexpr int kDataUnsentBytes = 64 * 1024;

int OnSocket(void*, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_ACCEPT)
    setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kDataUnsentBytes, sizeof kDataUnsentBytes);
  return CURL_SOCKOPT_OK;
}

long Seconds(int ms) { return ms <= 0 ? 1 : (ms + 999) / 1000; }

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct FileDeleter {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Deletes the file the server began to store, over a connection of its own;
// bounded by a few seconds. True when the server confirmed the delete.
bool DeletePartial(const FtpUploadRequest& request) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return false;
  CURL* c = easy.get();
  const std::string url = "ftp://" + request.host + ":" + std::to_string(request.port) + "/";
  const std::string command = "DELE " + request.remoteName;
  std::unique_ptr<curl_slist, SlistDeleter> quote(curl_slist_append(nullptr, command.c_str()));
  if (!quote) return false;
  const long limitMs = 5000;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_USERNAME, request.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);   // the command only, no listing
  curl_easy_setopt(c, CURLOPT_QUOTE, quote.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(limitMs, request.timeouts.connectMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limitMs);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  return curl_easy_perform(c) == CURLE_OK;
}

}  // namespace

FtpUploadResult FtpPutFile(const FtpUploadRequest& request, const FtpProgressFunction& progress,
                           const std::atomic<bool>* cancel) {
  in_addr address{};
  if (inet_pton(AF_INET, request.host.c_str(), &address) != 1)
    return {FtpUploadOutcome::NotConnected, "not an IPv4 address: \"" + request.host + "\""};
  if (request.port < 1 || request.port > 65535)
    return {FtpUploadOutcome::NotConnected, "port out of range: " + std::to_string(request.port)};

  // Only a regular file is sent: a FIFO or a device never holds the upload.
  const int fd = OpenRegularFileForRead(request.localPath);
  std::unique_ptr<std::FILE, FileDeleter> file(fd < 0 ? nullptr : ::fdopen(fd, "rb"));
  if (!file) {
    if (fd >= 0) ::close(fd);
    return {FtpUploadOutcome::TransferFailed, "cannot open " + request.localPath};
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0)
    return {FtpUploadOutcome::TransferFailed, "cannot read " + request.localPath};
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    return {FtpUploadOutcome::TransferFailed, "cannot read " + request.localPath};

  GlobalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return {FtpUploadOutcome::NotConnected, "cannot start libcurl"};

  Watch watch;
  watch.file = file.get();
  watch.total = uint64_t(size);
  watch.progress = &progress;
  watch.cancel = cancel;
  watch.timeouts = request.timeouts;

  std::string name;
  if (char* escaped = curl_easy_escape(easy.get(), request.remoteName.c_str(), int(request.remoteName.size()))) {
    name = escaped;
    curl_free(escaped);
  }
  const std::string url = "ftp://" + request.host + ":" + std::to_string(request.port) + "/" + name;

  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_USERNAME, request.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);   // binary (TYPE I)
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadChunk);
  curl_easy_setopt(c, CURLOPT_READDATA, &watch);
  if (request.activeMode) {
    curl_easy_setopt(c, CURLOPT_FTPPORT, "-");      // the control connection's own address
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 0L);  // plain PORT, as small servers expect
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(request.timeouts.connectMs));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(request.timeouts.replyMs));
  curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, long(request.timeouts.replyMs));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, Seconds(request.timeouts.stallMs));
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // feeds OnDebug, which tells login from transfer
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &watch);
  curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, OnSocket);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);

  // The multi interface lets this loop look at the cancel flag and the stall
  // clock every 100 ms, whatever state the transfer is in.
  curl_multi_add_handle(multi.get(), c);
  CURLcode code = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(multi.get(), &running);
    if (mc != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) {
        code = msg->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    curl_off_t sent = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent);
    if (!watch.Check(sent)) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  curl_multi_remove_handle(multi.get(), c);

  if (code == CURLE_OK && done) return {FtpUploadOutcome::Stored, {}};
  // The connection is closed before the server is asked to drop the part it
  // holds. libcurl's error buffer keeps the first complaint of the transfer,
  // which need not be what ended it: the reason is the code's own text.
  easy.reset();
  std::string error = watch.cancelled            ? std::string("cancelled")
                      : !watch.stallError.empty() ? watch.stallError
                                                  : std::string(curl_easy_strerror(code));
  if (!watch.cancelled && !watch.refusal.empty()) error += " (" + watch.refusal + ")";
  // Once STOR went out the server may hold a file of it (many create it at
  // once, before they answer or begin to read), unless it refused the STOR.
  const bool mayHoldAFile = watch.storeSent && !watch.storeRefused;
  if (mayHoldAFile && !DeletePartial(request)) error += "; the partial file could not be deleted";
  if (watch.cancelled) return {FtpUploadOutcome::Cancelled, error};
  return {watch.loggedIn ? FtpUploadOutcome::TransferFailed : FtpUploadOutcome::NotConnected, error};
}

}  // namespace kdw
