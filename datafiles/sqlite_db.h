#pragma once
// A thin layer over the SQLite 3 C interface. Every SQLite failure becomes a
// thrown SqliteException; callers never test result codes. A connection is
// opened, used and closed within one call of its user; queries are destroyed
// right after use and before the connection is closed.
#include <memory>
#include <string>

#include "datafiles/sqlite_exception.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteQuery {
 public:
  SqliteQuery(sqlite3* db, sqlite3_stmt* statement, bool atEnd, bool ownsStatement = true);
  // Exactly one holder finalizes the statement: a query moves, it never copies.
  SqliteQuery(SqliteQuery&& other) noexcept;
  SqliteQuery& operator=(SqliteQuery&& other) noexcept;
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;
  // Finalizes the statement; a failure of the finalize is swallowed here.
  virtual ~SqliteQuery();

  bool AtEnd() const { return atEnd_; }
  int ColumnCount() const { return columnCount_; }
  bool OwnsStatement() const { return ownsStatement_; }
  sqlite3_stmt* StatementHandle() const { return statement_; }

  // Text of column i of the current row ("" for a NULL value); throws for a
  // finalized statement or an index outside 0..ColumnCount - 1.
  const char* ColumnText(int i) const;
  int ColumnInt(int i) const;
  double ColumnDouble(int i) const;

  void StepToNextRow();
  void FinalizeStatement();

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  bool atEnd_ = true;
  int columnCount_ = 0;
  bool ownsStatement_ = false;
};

// A statement prepared once and run many times with new values: bind the
// parameters (1-based) as texts, Run, and it is ready for the next values.
// The texts must stay alive until Run returns.
class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  virtual ~SqliteStatement();

  void BindText(int parameter, const std::string& text);
  // Steps the statement to its end and resets it; throws on failure.
  void Run();

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_;
};

class SqliteDb {
 public:
  SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  // Closes the connection; a failing close cannot escape from here and is
  // written to the standard error stream.
  virtual ~SqliteDb();

  // Opens (and creates when missing) the database at the UTF-8 path. The
  // handle is kept also when the open fails, so CloseDatabase releases it.
  // A path that is there but no regular file (a FIFO, a folder) fails.
  void OpenDatabase(const std::string& path);
  // The same for the database `name` in the folder that the descriptor
  // `folder` holds open (platform/link_rule.h): the database and its side
  // files (-journal, -wal, -shm) are opened in that folder, never through a
  // link under their names. The descriptor must stay open while the
  // connection is.
  void OpenDatabaseInFolder(int folder, const std::string& name);
  // Opens an existing database for reading only: a missing file fails and
  // nothing can be written through the connection, and closing it never
  // writes the database back from its write-ahead log. `immutable` reads the
  // file without any lock or side file (no -wal, no -shm): only for a file no
  // one writes meanwhile.
  void OpenDatabaseReadOnly(const std::string& path, bool immutable = false);
  // Keeps the file in write-ahead-log mode: readers then read a snapshot and
  // never hold up a commit, and a commit never holds up a reader. The -wal
  // and -shm files stay beside the database (the -wal emptied whenever the
  // last connection closes), so a reader never has to make them. Returns
  // false when the file cannot be switched now (a reader of the old journal
  // mode holds it): the connection then goes on in its journal mode.
  bool UseWriteAheadLog();
  void CloseDatabase();
  bool IsOpen() const { return handle_ != nullptr; }

  bool TrendTableExists();
  int CreateTrendTable();

  SqliteQuery RunSqlQuery(const std::string& sql);
  int RunSqlScalar(const std::string& sql);
  sqlite3_stmt* PrepareStatement(const std::string& sql);
  // The statement prepared for repeated runs.
  std::unique_ptr<SqliteStatement> PrepareRepeated(const std::string& sql);

  sqlite3* DatabaseHandle() const { return handle_; }
  int BusyTimeoutMs() const { return busyTimeoutMs_; }
  // Tests shorten the wait for a locked database; the program keeps 60,000 ms.
  void SetBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms; }

 private:
  void RequireOpen() const;

  sqlite3* handle_ = nullptr;
  int busyTimeoutMs_ = 60000;
};

// The statement that makes the trend table `orva` (part of the file format).
const std::string& TrendTableCreateStatement();

// How often a statement is prepared again after SQLITE_SCHEMA before the
// error is thrown.
constexpr int kSchemaRetries = 3;
