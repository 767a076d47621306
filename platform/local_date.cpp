#include "platform/local_date.h"

#include <ctime>
#include <limits>

std::string FormatLocalDate(int64_t time) {
  if (time < std::numeric_limits<std::time_t>::min() ||
      time > std::numeric_limits<std::time_t>::max()) {
    return {};
  }
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char buffer[128];
  const size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d", &tm);
  if (n == 0) return {};
  return std::string(buffer, n);
}
