#pragma once
// The fuzz input as a file the readers open by name: an in-memory file,
// rewritten for every input, reached through /proc/self/fd.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kdw::fuzz {

inline const std::string& InputFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("kdw-fuzz-input", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  return path;
}

// A folder of this process for readers that want a file at a path of their
// own making (a database beside its folders, a workbook saved beside
// itself): under $TMPDIR when it is set (scripts/test.sh points it at a
// memory file system where there is one), else under /dev/shm when it can
// be written, else under /tmp. Removed when the fuzzer exits normally.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::error_code ec;
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = tmp && *tmp                     ? std::filesystem::path(tmp)
                                       : access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                                                       : std::filesystem::temp_directory_path(ec);
    std::string name = (base / "kdw-fuzz-XXXXXX").string();
    if (ec || !mkdtemp(name.data())) std::abort();
    static const std::string made = name;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return made;
  }();
  return dir;
}

// Replaces the file at `path` (its folders made) with the bytes.
inline void WriteWholeFile(const std::string& path, const void* data, size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  if (!out) std::abort();
}

// The whole file at `path`.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) std::abort();
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kdw::fuzz
