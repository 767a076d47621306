#pragma once
// Databases made from the fuzz input: either its bytes as they are (the
// file format itself under test) or a well-formed database whose table
// holds rows of fuzzed values of every storage class (the reader's handling
// of what a valid file may hold under test).
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/comm/fuzz/fuzz_file.h"

namespace kdw::fuzz {

// What a column usually holds: a value and how far values stray from it.
struct Typical {
  int64_t value = 0;
  int64_t spread = 0;
};

// Binds one fuzzed value: a number near the typical one (so rows pass the
// reader's query), an extreme integer or real, a text, a blob or NULL.
inline void BindFuzzedValue(FuzzedDataProvider& in, sqlite3_stmt* st, int index, const Typical& typical) {
  const auto near = [&] { return typical.value + in.ConsumeIntegralInRange<int64_t>(-typical.spread, typical.spread); };
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: sqlite3_bind_int64(st, index, near()); break;
    case 1: sqlite3_bind_int64(st, index, in.ConsumeIntegral<int64_t>()); break;
    case 2: {
      static const double kReals[] = {0.5, -1.0, 1e300, -1e300, 4294967295.0, 65535.0, 2147483648.0,
                                      std::numeric_limits<double>::infinity(), -0.0, 1e-300};
      sqlite3_bind_double(st, index, kReals[in.ConsumeIntegralInRange<size_t>(0, std::size(kReals) - 1)]);
      break;
    }
    case 3: sqlite3_bind_double(st, index, in.ConsumeFloatingPoint<double>()); break;
    case 4: {
      const std::string text = in.ConsumeRandomLengthString(24);
      sqlite3_bind_text(st, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
      break;
    }
    case 5: {
      const std::string text = std::to_string(near());
      sqlite3_bind_text(st, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
      break;
    }
    case 6: {
      const std::string blob = in.ConsumeRandomLengthString(16);
      sqlite3_bind_blob(st, index, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
      break;
    }
    default: sqlite3_bind_null(st, index); break;
  }
}

// Makes the database at `path`: from the raw bytes, or by `create` and up to
// 48 rows of `columns` values: the first typical.size() fuzzed (column k
// near typical[k]), the rest NULL. Returns the rows written, -1 for raw bytes.
inline int MakeFuzzedDatabase(FuzzedDataProvider& in, const std::string& path, const std::string& create,
                              int columns, const std::vector<Typical>& typical) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(path + "-journal", ec);
  if (in.ConsumeBool()) {
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    WriteWholeFile(path, bytes.data(), bytes.size());
    return -1;
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  // The file is made for one read and thrown away: no rollback journal to
  // make and delete, no waiting for the disk.
  if (sqlite3_exec(db, ("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; begin;" + create).c_str(), nullptr,
                   nullptr, nullptr) != SQLITE_OK)
    std::abort();
  // The table's name is the create statement's third word.
  const size_t nameStart = create.find(' ', create.find(' ') + 1) + 1;
  const std::string table = create.substr(nameStart, create.find(' ', nameStart) - nameStart);
  std::string insert = "insert into " + table + " values (";
  for (int k = 0; k < columns; ++k) insert += k ? ",?" : "?";
  insert += ")";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr) != SQLITE_OK) std::abort();
  const int rows = in.ConsumeIntegralInRange<int>(0, 48);
  int written = 0;
  for (int r = 0; r < rows && in.remaining_bytes() > 0; ++r) {
    for (size_t k = 0; k < typical.size() && int(k) < columns; ++k) BindFuzzedValue(in, st, int(k) + 1, typical[k]);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
    ++written;
  }
  sqlite3_finalize(st);
  if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close(db);
  return written;
}

}  // namespace kdw::fuzz
