// The firmware upload beside a plain libcurl upload: the same 20 MB file to
// the same FTP server on 127.0.0.1, in active mode, one after the other in
// each round, taking turns at going first. Both run in this process through
// libcurl, as the program runs its upload (on a thread behind its window),
// so neither pays for starting a process: the yardstick is the transfer the
// curl program makes of `curl -T FILE -P - --disable-eprt URL` (active mode
// from the control connection's address, plain PORT, libcurl's own reader
// and buffers), without the upload's watch of the conversation, progress,
// speed limits and clean-up. The upload should run at the speed of the link:
// its rate within half of the yardstick's (upload_vs_libcurl_pct at 50 or
// more); upload_per_libcurl_time is the median of the rounds' time ratios.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/ftp_upload.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr size_t kFileBytes = 20u << 20;

// The curl program's transfer, in process; empty when the file was stored,
// else libcurl's error.
std::string LibcurlPut(const std::string& path, int port) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "cannot open " + path;
  CURL* c = curl_easy_init();
  if (c == nullptr) {
    std::fclose(file);
    return "curl_easy_init failed";
  }
  const std::string url = "ftp://127.0.0.1:" + std::to_string(port) + "/usrApp.bin";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, "qump");
  curl_easy_setopt(c, CURLOPT_PASSWORD, "qump");
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READDATA, file);   // libcurl's fread
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(kFileBytes));
  curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_cleanup(c);
  std::fclose(file);
  return rc == CURLE_OK ? std::string() : curl_easy_strerror(rc);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_FirmwareUploadBesideLibcurl(benchmark::State& state) {
  kdw::test::TempDir root, local;
  kdw::test::FtpServer ftp(root.path().string(), {{"qump", "qump"}});
  if (!ftp.Ok()) {
    state.SkipWithError(ftp.Error().c_str());
    return;
  }
  std::string bytes(kFileBytes, '\0');
  std::mt19937 gen(1);
  for (char& c : bytes) c = char(gen() & 0xFF);
  const std::string path = local / "fw.bin";
  kdw::test::WriteWholeFile(path, bytes);

  kdw::FtpUploadRequest request;
  request.host = "127.0.0.1";
  request.port = ftp.Port();
  request.user = "qump";
  request.password = "qump";
  request.localPath = path;
  request.remoteName = "usrApp.bin";

  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  double ours = 0, theirs = 0;
  std::vector<double> ratios;
  int round = 0;
  for (auto _ : state) {
    std::string failed;
    double upload = 0, yardstick = 0;
    auto runUpload = [&] {
      const auto t0 = Clock::now();
      const kdw::FtpUploadResult r = kdw::FtpPutFile(request);
      upload = seconds(Clock::now() - t0);
      if (r.outcome != kdw::FtpUploadOutcome::Stored && failed.empty()) failed = "upload: " + r.error;
    };
    auto runLibcurl = [&] {
      const auto t0 = Clock::now();
      const std::string error = LibcurlPut(path, ftp.Port());
      yardstick = seconds(Clock::now() - t0);
      if (!error.empty() && failed.empty()) failed = "libcurl: " + error;
    };
    if (round++ % 2 == 0) {
      runUpload();
      runLibcurl();
    } else {
      runLibcurl();
      runUpload();
    }
    if (!failed.empty()) {
      state.SkipWithError(failed.c_str());
      break;
    }
    ours += upload;
    theirs += yardstick;
    ratios.push_back(upload / yardstick);
    state.SetIterationTime(upload);
  }
  const double n = double(ratios.size());
  if (n == 0) return;
  state.counters["upload_MB_per_s"] = n * double(kFileBytes) / (1 << 20) / ours;
  state.counters["libcurl_MB_per_s"] = n * double(kFileBytes) / (1 << 20) / theirs;
  state.counters["upload_vs_libcurl_pct"] = 100.0 * theirs / ours;
  state.counters["upload_per_libcurl_time"] = Median(ratios);
}

BENCHMARK(BM_FirmwareUploadBesideLibcurl)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
