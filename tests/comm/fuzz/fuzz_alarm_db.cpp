// An alarm search over an alarm database made from the fuzz input (its raw
// bytes, or a device table of fuzzed rows and column types). Nothing may
// crash; a search that read every row gives only records of the days asked
// for, in time order, and never more records than the table holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/comm/fuzz/fuzz_sqlite.h"
#include "views/motor_dormant/alarm_chart_model.h"

using namespace kdw::dormant;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const char* const kTypes[] = {"INTEGER", "NUMERIC", "REAL", "TEXT", "BLOB", ""};
  const int columns = in.ConsumeIntegralInRange<int>(15, 19);
  std::string create = "create table ORVA_DEVICE_01 (a_time " + std::string(in.PickValueInArray(kTypes));
  for (int k = 1; k < columns; ++k)
    create += ", v" + std::to_string(k) + " " + in.PickValueInArray(kTypes);
  create += ")";
  const Day start{2024, 3, 1};
  const Day end{2024, 3, in.ConsumeIntegralInRange<int>(1, 31)};
  // a_time (YYMMDDhhmm) around March 15th, values around 100.
  std::vector<kdw::fuzz::Typical> typical(size_t(columns), {100, 100});
  typical[0] = {2403151200, 100000};
  const std::string dir = kdw::fuzz::ScratchDir();
  const int rows = kdw::fuzz::MakeFuzzedDatabase(in, dir + "/" + kAlarmDatabaseFolder + "/" + kAlarmDatabaseName,
                                                 create, columns, typical);

  const AlarmSearch found = SearchAlarmRecords(dir, 0, start, end);
  if (rows >= 0 && !found.ran) std::abort();   // a well-formed database is always searched
  if (rows >= 0 && int(found.records.size()) > rows) std::abort();
  if (!found.ran && !found.records.empty()) std::abort();
  const uint32_t first = 2403010000u, last = 2403002359u + uint32_t(end.day) * 10000u;
  uint32_t previous = 0;
  for (const AlarmRecord& r : found.records) {
    if (found.complete && (r.time < first || r.time > last)) std::abort();
    if (r.time < previous) std::abort();
    previous = r.time;
    (void)AlarmPointLabel(r.time);
  }
  return 0;
}
