// The device list read from a file of the fuzz input's bytes and saved over
// that file, as the program does at its next save:
// - a file that is no device list is refused, kept byte for byte;
// - the same text with its line ends written as LF, a CR alone or CR LF
//   reads as the same list;
// - the file written has CR LF lines and reads back as the list loaded, and
//   a save of that list writes the very same file again;
// - a save never drops a device section the file held: those no row was
//   read from are written back as they stood;
// - rows past the count are never touched, and the font size stays within
//   its bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "comm/device_list.h"
#include "platform/profile.h"
#include "tests/comm/fuzz/fuzz_file.h"

namespace {

// A list whose rows all hold values no file load gives by chance.
std::unique_ptr<DeviceList> Seeded() {
  auto list = std::make_unique<DeviceList>();
  for (int i = 0; i < kDeviceRows; ++i) {
    list->Rows[i].Name = "seed " + std::to_string(i);
    list->Rows[i].UnitId = 1000 + i;
  }
  return list;
}

void CheckUntouched(const DeviceList& list) {
  for (int i = list.RowsInUse(); i < kDeviceRows; ++i) {
    if (list.Rows[i].Name != "seed " + std::to_string(i) || list.Rows[i].UnitId != 1000 + i) std::abort();
  }
}

void CheckSame(const DeviceList& a, const DeviceList& b) {
  if (a.FontSize != b.FontSize || a.DeviceCount != b.DeviceCount) std::abort();
  for (int i = 0; i < a.RowsInUse(); ++i) {
    if (!(a.Rows[i] == b.Rows[i])) std::abort();
  }
}

// The names of the text's device sections, as the reader matches them.
std::vector<std::string> DeviceSectionNames(const std::string& text) {
  kdw::ProfileFile f;
  f.Parse(text);
  std::vector<std::string> names;
  for (const auto& section : f.SectionTexts()) {
    std::string name = section.first;
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (name.rfind("device-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The text with every line end (CR LF, LF, a CR alone) written as `end`.
std::string WithLineEnds(const std::string& text, const char* end) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' || text[at] == '\n') {
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      out += end;
    } else {
      out += text[at];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = kdw::fuzz::ScratchDir() + "/KDW_Config.ini";
  kdw::fuzz::WriteWholeFile(path, data, size);
  auto first = Seeded();
  first->DeviceListPath = path;
  const bool isList = LoadDeviceList(path, *first);
  if (first->FontSize < kMinFontSize || first->FontSize > kMaxFontSize) std::abort();
  CheckUntouched(*first);

  if (!isList) {
    // Read, but no device list: guarded, and the file stays as it was.
    const DeviceListFault fault = first->UnreadableFault;
    if (first->UnreadablePath != path || first->DeviceCount != 0) std::abort();
    if (fault != DeviceListFault::NoList && fault != DeviceListFault::NoCount) std::abort();
    first->DeviceCount = 1;   // a list to save, all the same
    if (SaveDeviceList(path, *first)) std::abort();
    first->DeviceCount = 0;
    if (kdw::fuzz::ReadWholeFile(path) != text) std::abort();
  }
  for (const char* end : {"\n", "\r", "\r\n"}) {
    const std::string other = WithLineEnds(text, end);
    if (other == text) continue;   // the file just read
    // The list is read under the link rule, step by step from a real
    // folder, so the other line ends go into a file beside the first.
    const std::string otherPath = kdw::fuzz::ScratchDir() + "/KDW_Config_lines.ini";
    kdw::fuzz::WriteWholeFile(otherPath, reinterpret_cast<const uint8_t*>(other.data()), other.size());
    auto again = Seeded();
    if (LoadDeviceList(otherPath, *again) != isList)
      std::abort();
    CheckSame(*first, *again);
  }
  if (!isList) return 0;
  if (!first->UnreadablePath.empty()) std::abort();

  // The save over the file keeps the list, in CR LF lines.
  if (!SaveDeviceList(path, *first)) std::abort();
  const std::string written = kdw::fuzz::ReadWholeFile(path);
  if (written.rfind("[ORVA]\r\n", 0) != 0) std::abort();
  for (size_t at = 0; at < written.size(); ++at) {
    const bool crlf = written.compare(at, 2, "\r\n") == 0;
    if (!crlf && (written[at] == '\r' || written[at] == '\n')) std::abort();
    at += crlf;
  }
  const std::vector<std::string> before = DeviceSectionNames(text), after = DeviceSectionNames(written);
  if (!std::includes(after.begin(), after.end(), before.begin(), before.end())) std::abort();
  for (const std::string& kept : first->KeptDeviceSections) {
    if (written.find(kept) == std::string::npos) std::abort();
  }
  auto second = Seeded();
  if (!LoadDeviceList(path, *second)) std::abort();
  CheckUntouched(*second);
  CheckSame(*first, *second);
  if (!SaveDeviceList(path, *second)) std::abort();
  if (kdw::fuzz::ReadWholeFile(path) != written) std::abort();
  return 0;
}
