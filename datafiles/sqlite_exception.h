#pragma once
// The error every SQLite failure of the data files becomes: its result code
// and the text the operator is shown, "<name>[<code>]: <message>".
#include <string>

// The name SQLite gives a primary result code, "SQLDB_ERROR" for 1000 and
// "UNKNOWN_ERROR" for every other code.
const char* ErrorCodeName(int code);

// Code of the errors of this layer itself.
constexpr int kSqlDbError = 1000;

class SqliteException {
 public:
  // The text reads "<name>[<code>]: <message>".
  SqliteException(int code, const char* message);
  SqliteException(const SqliteException&) = default;
  SqliteException& operator=(const SqliteException&) = default;
  virtual ~SqliteException() = default;

  int ErrorCode() const { return code_; }
  const char* ErrorText() const { return text_.c_str(); }

 private:
  int code_;
  std::string text_;
};
