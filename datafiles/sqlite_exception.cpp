#include "datafiles/sqlite_exception.h"

#include <string>

namespace {

const char* const kPrimaryNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED",   "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT",  "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",    "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE",   "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE"};

}  // namespace

const char* ErrorCodeName(int code) {
  if (code >= 0 && code <= 25) return kPrimaryNames[code];
  if (code == 100) return "SQLITE_ROW";
  if (code == 101) return "SQLITE_DONE";
  if (code == kSqlDbError) return "SQLDB_ERROR";
  return "UNKNOWN_ERROR";
}

SqliteException::SqliteException(int code, const char* message) : code_(code) {
  text_ = ErrorCodeName(code);
  text_ += '[';
  text_ += std::to_string(code);
  text_ += "]: ";
  if (message) text_ += message;
}
