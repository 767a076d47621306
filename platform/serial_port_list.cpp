#include "platform/serial_port_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/serial_port.h"

namespace kdw {
namespace {

namespace fs = std::filesystem;

// The numbers after a prefix in the folder's names, e.g. ttyS0 -> 0.
std::vector<std::pair<int, std::string>> NumberedEntries(const std::string& dir, const std::string& prefix) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    found.emplace_back(std::stoi(digits), it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::canonical(path, ec);
  return ec ? path : p.string();
}

}  // namespace

int ComNumberOfName(const std::string& name) {
  size_t i = 0;
  while (i < name.size() && std::strchr("COMcom", name[i]) != nullptr) ++i;
  if (i == name.size() || name.size() - i > 2) return -1;
  int n = 0;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

std::vector<SerialPortEntry> ListSerialPorts(const std::string& portsDir, const std::string& devDir) {
  std::vector<SerialPortEntry> ports;
  std::set<int> numbers;
  std::set<std::string> linked;  // devices that already have a number

  const std::string folder = portsDir.empty() ? PortsDirectory() : portsDir;
  std::error_code ec;
  std::vector<std::pair<int, std::string>> links;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 4 || (name[0] != 'C' && name[0] != 'c')) continue;
    const int n = ComNumberOfName(name);
    if (n >= 0 && n <= 99) links.emplace_back(n, it->path().string());
  }
  std::sort(links.begin(), links.end());
  for (const auto& [n, path] : links) {
    if (!numbers.insert(n).second) continue;  // COM3 and com3: the first
    ports.push_back({n, path});
    linked.insert(Canonical(path));
  }

  for (const auto& [k, path] : NumberedEntries(devDir, "ttyS")) {
    const int n = k + 1;
    if (n > 99 || numbers.count(n) || linked.count(Canonical(path))) continue;
    numbers.insert(n);
    ports.push_back({n, path});
  }
  for (const char* prefix : {"ttyUSB", "ttyACM"}) {
    for (const auto& entry : NumberedEntries(devDir, prefix)) {
      if (linked.count(Canonical(entry.second))) continue;
      ports.push_back({-1, entry.second});
    }
  }
  return ports;
}

}  // namespace kdw
