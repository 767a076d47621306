// The firmware upload beside the curl program: the same 20 MB file to the
// same FTP server on 127.0.0.1, in active mode, one after the other in each
// round. The upload should run at the speed of the link: its rate within half
// of the curl program's (counter upload_vs_curl_pct at 50 or more).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/ftp_upload.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr size_t kFileBytes = 20u << 20;

// Runs the curl program to the end; true when it stored the file.
bool CurlProgramPut(const std::string& path, int port) {
  const std::string url = "ftp://127.0.0.1:" + std::to_string(port) + "/usrApp.bin";
  std::vector<std::string> args = {"curl", "-sS", "--user", "qump:qump", "-P", "-", "--disable-eprt",
                                   "-T", path, url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execvp("curl", argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_FirmwareUploadBesideCurl(benchmark::State& state) {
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
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const kdw::FtpUploadResult r = kdw::FtpPutFile(request);
    const auto t1 = Clock::now();
    if (r.outcome != kdw::FtpUploadOutcome::Stored) {
      state.SkipWithError(("upload: " + r.error).c_str());
      return;
    }
    if (!CurlProgramPut(path, ftp.Port())) {
      state.SkipWithError("the curl program failed");
      return;
    }
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = double(state.iterations());
  state.counters["upload_MB_per_s"] = n * double(kFileBytes) / (1 << 20) / ours;
  state.counters["curl_MB_per_s"] = n * double(kFileBytes) / (1 << 20) / theirs;
  state.counters["upload_vs_curl_pct"] = 100.0 * theirs / ours;
}

BENCHMARK(BM_FirmwareUploadBesideCurl)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
