#include "datafiles/sqlite_db.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "datafiles/sqlite_folder_vfs.h"
#include "platform/link_rule.h"

namespace {

const char* Message(sqlite3* db) { return db ? sqlite3_errmsg(db) : ""; }

// "file:" and the path with every byte outside the plain path characters
// written as %XX, so that "?" or "#" in a folder name stay part of the path.
std::string FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-' || c == '~';
    if (plain) {
      uri += char(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

}  // namespace

// ---------------------------------------------------------------------------

SqliteQuery::SqliteQuery(sqlite3* db, sqlite3_stmt* statement, bool atEnd, bool ownsStatement)
    : db_(db),
      statement_(statement),
      atEnd_(atEnd),
      columnCount_(statement ? sqlite3_column_count(statement) : 0),
      ownsStatement_(ownsStatement) {}

SqliteQuery::SqliteQuery(SqliteQuery&& other) noexcept
    : db_(other.db_),
      statement_(std::exchange(other.statement_, nullptr)),
      atEnd_(other.atEnd_),
      columnCount_(other.columnCount_),
      ownsStatement_(std::exchange(other.ownsStatement_, false)) {}

SqliteQuery& SqliteQuery::operator=(SqliteQuery&& other) noexcept {
  if (this != &other) {
    try {
      FinalizeStatement();
    } catch (const SqliteException&) {
    }
    db_ = other.db_;
    statement_ = std::exchange(other.statement_, nullptr);
    atEnd_ = other.atEnd_;
    columnCount_ = other.columnCount_;
    ownsStatement_ = std::exchange(other.ownsStatement_, false);
  }
  return *this;
}

SqliteQuery::~SqliteQuery() {
  try {
    FinalizeStatement();
  } catch (const SqliteException&) {
  }
}

const char* SqliteQuery::ColumnText(int i) const {
  if (!statement_) throw SqliteException(kSqlDbError, "Null statement pointer");
  if (i < 0 || i > columnCount_ - 1)
    throw SqliteException(kSqlDbError, "Invalid field index requested");
  const unsigned char* text = sqlite3_column_text(statement_, i);
  return text ? reinterpret_cast<const char*>(text) : "";
}

int SqliteQuery::ColumnInt(int i) const { return std::atoi(ColumnText(i)); }

double SqliteQuery::ColumnDouble(int i) const {
  ColumnText(i);  // the same checks
  return sqlite3_column_double(statement_, i);
}

void SqliteQuery::StepToNextRow() {
  if (!statement_) throw SqliteException(kSqlDbError, "Null statement pointer");
  int result = sqlite3_step(statement_);
  if (result == SQLITE_DONE) {
    atEnd_ = true;
  } else if (result != SQLITE_ROW) {
    std::string message = Message(db_);
    int r = sqlite3_finalize(statement_);
    statement_ = nullptr;
    throw SqliteException(r != SQLITE_OK ? r : result, message.c_str());
  }
}

void SqliteQuery::FinalizeStatement() {
  if (statement_ && ownsStatement_) {
    int r = sqlite3_finalize(statement_);
    statement_ = nullptr;
    if (r != SQLITE_OK) throw SqliteException(r, Message(db_));
  }
}

// ---------------------------------------------------------------------------

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::BindText(int parameter, const std::string& text) {
  int r = sqlite3_bind_text(statement_, parameter, text.data(), int(text.size()), SQLITE_STATIC);
  if (r != SQLITE_OK) throw SqliteException(r, Message(db_));
}

void SqliteStatement::Run() {
  int result = sqlite3_step(statement_);
  if (result == SQLITE_DONE || result == SQLITE_ROW) {
    sqlite3_reset(statement_);
    return;
  }
  std::string message = Message(db_);
  sqlite3_reset(statement_);
  throw SqliteException(result, message.c_str());
}

// ---------------------------------------------------------------------------

SqliteDb::SqliteDb() = default;

SqliteDb::~SqliteDb() {
  try {
    CloseDatabase();
  } catch (const SqliteException& e) {
    std::fprintf(stderr, "SqliteDb: %s\n", e.ErrorText());
  }
}

void SqliteDb::OpenDatabaseInFolder(int folder, const std::string& name) {
  CloseDatabase();
  OpenFilesWithoutBlocking();
  struct stat info;
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode))
    throw SqliteException(SQLITE_CANTOPEN, S_ISLNK(info.st_mode)
                                               ? "unable to open database file: a link, not followed"
                                               : "unable to open database file: not a regular file");
  // SQLite takes names only: the folder is reached through its descriptor.
  if (std::string why = kdw::DescriptorPathsRefusal(folder); !why.empty())
    throw SqliteException(SQLITE_CANTOPEN, ("unable to open database file: " + why).c_str());
  const std::string pinned = PinnedFileName(folder, name);
  sqlite3_vfs* vfs = FolderVfs();
  if (!vfs) throw SqliteException(SQLITE_CANTOPEN, "unable to open database file");
  int result = sqlite3_open_v2(pinned.c_str(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs->zName);
  if (result != SQLITE_OK) throw SqliteException(result, Message(handle_));
  sqlite3_busy_timeout(handle_, busyTimeoutMs_);
}

void SqliteDb::OpenDatabase(const std::string& path) {
  // A connection still held is released first, so none leaks.
  CloseDatabase();
  OpenFilesWithoutBlocking();
  // What is written into a FIFO or a device would be lost.
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    throw SqliteException(SQLITE_CANTOPEN, "unable to open database file: not a regular file");
  int result = sqlite3_open(path.c_str(), &handle_);
  if (result != SQLITE_OK) throw SqliteException(result, Message(handle_));
  sqlite3_busy_timeout(handle_, busyTimeoutMs_);
}

void SqliteDb::OpenDatabaseReadOnly(const std::string& path, bool immutable) {
  CloseDatabase();
  OpenFilesWithoutBlocking();
  const std::string uri = FileUri(path) + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
  int result =
      sqlite3_open_v2(uri.c_str(), &handle_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (result != SQLITE_OK) throw SqliteException(result, Message(handle_));
  // The last connection to close would otherwise copy the log into the file.
  sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(handle_, busyTimeoutMs_);
}

bool SqliteDb::UseWriteAheadLog() {
  RequireOpen();
  int keep = 1;
  sqlite3_file_control(handle_, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
  RunSqlQuery("PRAGMA journal_size_limit = 0");
  // Switching an old file takes it for a moment; a reader holding it is not
  // waited for, the next open tries again.
  sqlite3_busy_timeout(handle_, 0);
  std::string mode;
  try {
    SqliteQuery q = RunSqlQuery("PRAGMA journal_mode = WAL");
    if (!q.AtEnd()) mode = q.ColumnText(0);
  } catch (const SqliteException& e) {
    if (e.ErrorCode() != SQLITE_BUSY && e.ErrorCode() != SQLITE_LOCKED) {
      sqlite3_busy_timeout(handle_, busyTimeoutMs_);
      throw;
    }
  }
  sqlite3_busy_timeout(handle_, busyTimeoutMs_);
  return mode == "wal";
}

void SqliteDb::CloseDatabase() {
  if (!handle_) return;
  int result = sqlite3_close(handle_);
  if (result != SQLITE_OK) throw SqliteException(result, Message(handle_));
  handle_ = nullptr;
}

void SqliteDb::RequireOpen() const {
  if (!handle_) throw SqliteException(kSqlDbError, "Database not open");
}

bool SqliteDb::TrendTableExists() {
  RequireOpen();
  char sql[200];
  std::snprintf(sql, sizeof sql,
                "select count(*) from sqlite_master where type='table' and name='%s'", "orva");
  return RunSqlScalar(sql) > 0;
}

sqlite3_stmt* SqliteDb::PrepareStatement(const std::string& sql) {
  RequireOpen();
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr);
  if (result != SQLITE_OK) {
    std::string message = Message(handle_);
    if (statement) sqlite3_finalize(statement);
    throw SqliteException(result, message.c_str());
  }
  // An empty text or one of only comments prepares to no statement.
  if (!statement) throw SqliteException(kSqlDbError, "Null statement pointer");
  return statement;
}

std::unique_ptr<SqliteStatement> SqliteDb::PrepareRepeated(const std::string& sql) {
  return std::make_unique<SqliteStatement>(handle_, PrepareStatement(sql));
}

SqliteQuery SqliteDb::RunSqlQuery(const std::string& sql) {
  RequireOpen();
  for (int attempt = 0;; ++attempt) {
    sqlite3_stmt* statement = PrepareStatement(sql);
    int result = sqlite3_step(statement);
    if (result == SQLITE_DONE || result == SQLITE_ROW)
      return SqliteQuery(handle_, statement, result == SQLITE_DONE, true);
    std::string message = Message(handle_);
    int r = sqlite3_finalize(statement);
    if (r == SQLITE_OK) r = result;
    if (r == SQLITE_SCHEMA && attempt < kSchemaRetries) continue;
    throw SqliteException(r, message.c_str());
  }
}

int SqliteDb::RunSqlScalar(const std::string& sql) {
  SqliteQuery q = RunSqlQuery(sql);
  if (!q.StatementHandle()) throw SqliteException(kSqlDbError, "Null statement pointer");
  if (q.AtEnd() || q.ColumnCount() < 1) throw SqliteException(kSqlDbError, "Invalid scalar query");
  return std::atoi(q.ColumnText(0));
}

int SqliteDb::CreateTrendTable() {
  RequireOpen();
  for (int attempt = 0;; ++attempt) {
    sqlite3_stmt* statement = PrepareStatement(TrendTableCreateStatement());
    int result = sqlite3_step(statement);
    if (result == SQLITE_DONE || result == SQLITE_ROW) {
      int r = sqlite3_finalize(statement);
      if (r != SQLITE_OK) throw SqliteException(r, Message(handle_));
      return r;
    }
    // Every failure of the step is thrown (a locked or read-only file too),
    // after the statement is finalized.
    std::string message = Message(handle_);
    int r = sqlite3_finalize(statement);
    if (r == SQLITE_OK) r = result;
    if (r == SQLITE_SCHEMA && attempt < kSchemaRetries) continue;
    throw SqliteException(r, message.c_str());
  }
}

const std::string& TrendTableCreateStatement() {
  static const std::string statement = [] {
    std::string s = "create table orva ( `Time` NUMERIC, `Feeder` NUMERIC";
    char column[40];
    for (int i = 1; i <= 100; ++i) {
      const char* type = (i >= 82 && i <= 92) ? "NUMERIC(14,1)" : "NUMERIC";
      std::snprintf(column, sizeof column, ", `Data%02d` %s", i, type);
      s += column;
    }
    s += " )";
    return s;
  }();
  return statement;
}
