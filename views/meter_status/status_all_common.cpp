#include "views/meter_status/status_all_common.h"

#include "datafiles/number_text.h"

namespace kdw::meter_status {

std::string FormatValue(Format format, uint32_t raw) {
  switch (format) {
    case Format::U2: return FormatFixed(raw / 100.0, 2);
    case Format::U1: return FormatFixed(raw / 10.0, 1);
    case Format::S2: return FormatFixed(int16_t(uint16_t(raw)) / 100.0, 2);
    case Format::S1: return FormatFixed(int16_t(uint16_t(raw)) / 10.0, 1);
    case Format::I: return std::to_string(int32_t(raw));
    case Format::N: return std::to_string(raw & 0xFFFFu);
    case Format::E10: {
      std::string text = FormatFixed(raw / 10.0, 1);
      if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
      return text;
    }
  }
  return {};
}

}  // namespace kdw::meter_status
