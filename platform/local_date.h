#pragma once
// The local calendar date of a moment, as the daily log files name it.
#include <cstdint>
#include <string>

// "YYYYMMDD" of the local date of `time` (seconds since 1970-01-01 00:00 UTC);
// the empty string when the time cannot be converted to local time or the
// formatting fails, never a partial date.
std::string FormatLocalDate(int64_t time);
