#include "datafiles/sqlite_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "tests/datafiles/test_util.h"

namespace {

using kdwtest::TempDir;

// Runs fn, expects a SqliteException and returns it.
template <class F>
SqliteException Thrown(F fn) {
  try {
    fn();
  } catch (const SqliteException& e) {
    return e;
  }
  ADD_FAILURE() << "no SqliteException";
  return SqliteException(-1, "none");
}

TEST(SqliteExceptionTest, TextNamesTheCode) {
  struct Case {
    int code;
    const char* message;
    std::string text;
  } cases[] = {
      {1000, "Invalid scalar query", "SQLDB_ERROR[1000]: Invalid scalar query"},
      {14, "unable to open database file", "SQLITE_CANTOPEN[14]: unable to open database file"},
      {26, "file is not a database", "UNKNOWN_ERROR[26]: file is not a database"},
      {99, "x", "UNKNOWN_ERROR[99]: x"},
      {0, "", "SQLITE_OK[0]: "},
      {25, "r", "SQLITE_RANGE[25]: r"},
      {100, "", "SQLITE_ROW[100]: "},
      {101, "", "SQLITE_DONE[101]: "},
      {5, nullptr, "SQLITE_BUSY[5]: "},
      {-3, "neg", "UNKNOWN_ERROR[-3]: neg"},
  };
  for (const auto& c : cases) {
    SqliteException e(c.code, c.message);
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_EQ(std::string(e.ErrorText()), c.text);
    SqliteException copy = e;
    EXPECT_EQ(std::string(copy.ErrorText()), c.text);
    EXPECT_EQ(copy.ErrorCode(), c.code);
  }
}

class SqliteDbTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir / "t.db";
};

TEST_F(SqliteDbTest, OperationsOnAClosedConnectionThrow) {
  SqliteDb db;
  EXPECT_EQ(db.BusyTimeoutMs(), 60000);
  EXPECT_EQ(std::string(Thrown([&] { db.RunSqlQuery("select 1"); }).ErrorText()),
            "SQLDB_ERROR[1000]: Database not open");
  EXPECT_EQ(Thrown([&] { db.TrendTableExists(); }).ErrorCode(), 1000);
  EXPECT_EQ(Thrown([&] { db.CreateTrendTable(); }).ErrorCode(), 1000);
  EXPECT_EQ(Thrown([&] { db.RunSqlScalar("select 1"); }).ErrorCode(), 1000);
  EXPECT_NO_THROW(db.CloseDatabase());
}

TEST_F(SqliteDbTest, TrendTableIsMadeOnceWithItsFixedStatement) {
  SqliteDb db;
  db.OpenDatabase(file);
  EXPECT_FALSE(db.TrendTableExists());
  EXPECT_EQ(db.CreateTrendTable(), 0);
  EXPECT_TRUE(db.TrendTableExists());
  // The stored statement is the fixed text, and the table has 102 columns.
  {
    SqliteQuery q = db.RunSqlQuery("select sql from sqlite_master where name='orva'");
    ASSERT_FALSE(q.AtEnd());
    // SQLite keeps the text but for the leading keywords, which it upper-cases.
    std::string stored = q.ColumnText(0);
    const std::string& sql = TrendTableCreateStatement();
    EXPECT_EQ(stored.substr(12), sql.substr(12));
    EXPECT_EQ(sql.rfind("create table orva ( `Time` NUMERIC, `Feeder` NUMERIC, `Data01` NUMERIC, ", 0),
              0u);
    EXPECT_NE(sql.find("`Data81` NUMERIC, `Data82` NUMERIC(14,1), "), std::string::npos);
    EXPECT_NE(sql.find("`Data92` NUMERIC(14,1), `Data93` NUMERIC, "), std::string::npos);
    EXPECT_NE(sql.find("`Data99` NUMERIC, `Data100` NUMERIC )"), std::string::npos);
  }
  {
    SqliteQuery q = db.RunSqlQuery("select * from orva");
    EXPECT_TRUE(q.AtEnd());
    EXPECT_EQ(q.ColumnCount(), 102);
  }
  // A second create fails: the table exists.
  SqliteException e = Thrown([&] { db.CreateTrendTable(); });
  EXPECT_EQ(e.ErrorCode(), 1);
  EXPECT_EQ(std::string(e.ErrorText()), "SQLITE_ERROR[1]: table orva already exists");
  db.CloseDatabase();
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(SqliteDbTest, QueriesStepAndAreFinalizedByTheirLastHolder) {
  SqliteDb db;
  db.OpenDatabase(file);
  db.RunSqlQuery("create table t (a, b)");
  {
    SqliteQuery q = db.RunSqlQuery("insert into t values (1, 'x')");
    EXPECT_TRUE(q.AtEnd());  // finished on its first step
  }
  db.RunSqlQuery("insert into t values (2, 'y')");
  db.RunSqlQuery("insert into t values (3, 'z')");
  EXPECT_EQ(db.RunSqlScalar("select count(*) from t"), 3);
  EXPECT_EQ(db.RunSqlScalar("select '42abc'"), 42);

  SqliteQuery q = db.RunSqlQuery("select a, b from t order by a");
  EXPECT_EQ(q.ColumnCount(), 2);
  std::string seen;
  // The query moves into another holder; only the holder finalizes.
  SqliteQuery moved = std::move(q);
  EXPECT_EQ(q.StatementHandle(), nullptr);
  for (int i = 0; i < 10 && !moved.AtEnd(); ++i) {
    seen += moved.ColumnText(0);
    seen += moved.ColumnText(1);
    moved.StepToNextRow();
  }
  EXPECT_EQ(seen, "1x2y3z");
  EXPECT_TRUE(moved.AtEnd());
  moved.FinalizeStatement();
  EXPECT_EQ(std::string(Thrown([&] { moved.ColumnText(0); }).ErrorText()),
            "SQLDB_ERROR[1000]: Null statement pointer");
  EXPECT_EQ(Thrown([&] { moved.StepToNextRow(); }).ErrorCode(), 1000);
  EXPECT_NO_THROW(db.CloseDatabase());
}

TEST_F(SqliteDbTest, ColumnIndexOutsideTheRowThrows) {
  SqliteDb db;
  db.OpenDatabase(file);
  SqliteQuery q = db.RunSqlQuery("select 1, 2");
  EXPECT_STREQ(q.ColumnText(1), "2");
  for (int bad : {2, -1}) {
    SqliteException e = Thrown([&] { q.ColumnText(bad); });
    EXPECT_EQ(std::string(e.ErrorText()), "SQLDB_ERROR[1000]: Invalid field index requested");
  }
}

TEST_F(SqliteDbTest, ScalarQueryWithoutARowThrows) {
  SqliteDb db;
  db.OpenDatabase(file);
  db.RunSqlQuery("create table t (a)");
  SqliteException e = Thrown([&] { db.RunSqlScalar("select a from t"); });
  EXPECT_EQ(e.ErrorCode(), 1000);
  EXPECT_EQ(std::string(e.ErrorText()), "SQLDB_ERROR[1000]: Invalid scalar query");
  // The failed scalar query has been finalized: the close succeeds.
  EXPECT_NO_THROW(db.CloseDatabase());
}

TEST_F(SqliteDbTest, StatementErrorsCarrySqlitesCodeAndText) {
  SqliteDb db;
  db.OpenDatabase(file);
  SqliteException syntax = Thrown([&] { db.RunSqlQuery("selec 1"); });
  EXPECT_EQ(syntax.ErrorCode(), 1);
  EXPECT_EQ(std::string(syntax.ErrorText()), "SQLITE_ERROR[1]: near \"selec\": syntax error");
  db.RunSqlQuery("create table u (a unique)");
  db.RunSqlQuery("insert into u values (1)");
  SqliteException dup = Thrown([&] { db.RunSqlQuery("insert into u values (1)"); });
  EXPECT_EQ(dup.ErrorCode(), 19);
  EXPECT_EQ(std::string(dup.ErrorText()).rfind("SQLITE_CONSTRAINT[19]: UNIQUE", 0), 0u);
  EXPECT_EQ(Thrown([&] { db.RunSqlQuery(""); }).ErrorCode(), 1000);
  // Every failed statement was finalized before the throw.
  EXPECT_NO_THROW(db.CloseDatabase());
}

TEST_F(SqliteDbTest, CloseWithALiveQueryFailsAndKeepsTheHandle) {
  SqliteDb db;
  db.OpenDatabase(file);
  {
    SqliteQuery q = db.RunSqlQuery("select 1");
    SqliteException e = Thrown([&] { db.CloseDatabase(); });
    EXPECT_EQ(e.ErrorCode(), SQLITE_BUSY);
    EXPECT_TRUE(db.IsOpen());
  }
  EXPECT_NO_THROW(db.CloseDatabase());
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(SqliteDbTest, FilesThatCannotServeAsDatabases) {
  // A folder that does not exist.
  {
    SqliteDb db;
    SqliteException e = Thrown([&] { db.OpenDatabase(dir / "missing/x.db"); });
    EXPECT_EQ(std::string(e.ErrorText()), "SQLITE_CANTOPEN[14]: unable to open database file");
    EXPECT_TRUE(db.IsOpen());  // the handle SQLite handed out is still to be closed
    EXPECT_NO_THROW(db.CloseDatabase());
  }
  // A text file: the first statement finds it is not a database.
  {
    std::string text = dir / "notes.db";
    kdwtest::WriteFile(text, std::string(3000, 'x'));
    SqliteDb db;
    db.OpenDatabase(text);
    SqliteException e = Thrown([&] { db.TrendTableExists(); });
    EXPECT_EQ(std::string(e.ErrorText()), "UNKNOWN_ERROR[26]: file is not a database");
    db.CloseDatabase();
    EXPECT_EQ(kdwtest::ReadFile(text), std::string(3000, 'x'));
  }
}

TEST_F(SqliteDbTest, LockedDatabaseWaitsForTheBusyTimeoutThenThrows) {
  {
    SqliteDb setup;
    setup.OpenDatabase(file);
    setup.CreateTrendTable();
  }
  SqliteDb holder;
  holder.OpenDatabase(file);
  holder.RunSqlQuery("BEGIN EXCLUSIVE TRANSACTION");

  SqliteDb db;
  db.SetBusyTimeoutMs(50);
  db.OpenDatabase(file);
  SqliteException e = Thrown([&] { db.RunSqlQuery("BEGIN IMMEDIATE TRANSACTION"); });
  EXPECT_EQ(std::string(e.ErrorText()), "SQLITE_BUSY[5]: database is locked");
  db.CloseDatabase();
  holder.RunSqlQuery("END TRANSACTION");
}

TEST_F(SqliteDbTest, ReadOnlyOpensTakeAnyPathAndNeverWriteOrMakeAFile) {
  const std::string folder = dir / "a #b?c%41 d";
  std::filesystem::create_directory(folder);
  const std::string db1 = folder + "/old.db", db2 = folder + "/wal.db";
  {
    SqliteDb db;
    db.OpenDatabase(db1);
    db.RunSqlQuery("create table t (x)");
    db.RunSqlQuery("insert into t values (7)");
  }
  {
    SqliteDb db;
    db.OpenDatabase(db2);
    EXPECT_TRUE(db.UseWriteAheadLog());
    db.RunSqlQuery("create table t (x)");
    db.RunSqlQuery("insert into t values (8)");
  }
  // The log stays beside the file, emptied into it.
  EXPECT_EQ(std::filesystem::file_size(db2 + "-wal"), 0u);
  std::filesystem::remove(db2 + "-wal");
  std::filesystem::remove(db2 + "-shm");
  const std::string before1 = kdwtest::ReadFile(db1), before2 = kdwtest::ReadFile(db2);
  struct Case {
    std::string path;
    bool immutable;
    int value;
  } cases[] = {{db1, false, 7}, {db1, true, 7}, {db2, true, 8}};
  for (const Case& c : cases) {
    SqliteDb db;
    db.OpenDatabaseReadOnly(c.path, c.immutable);
    EXPECT_EQ(db.RunSqlScalar("select x from t"), c.value) << c.path;
    SqliteException e = Thrown([&] { db.RunSqlQuery("insert into t values (1)"); });
    EXPECT_EQ(e.ErrorCode(), SQLITE_READONLY) << e.ErrorText();
    db.CloseDatabase();
  }
  EXPECT_EQ(kdwtest::ReadFile(db1), before1);
  EXPECT_EQ(kdwtest::ReadFile(db2), before2);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.exists();
  EXPECT_EQ(files, 2u);
}

TEST_F(SqliteDbTest, AFileHeldInTheOldJournalModeStaysInItWithoutWaiting) {
  {
    SqliteDb setup;
    setup.OpenDatabase(file);
    setup.CreateTrendTable();
  }
  SqliteDb reader;
  reader.OpenDatabaseReadOnly(file);
  reader.RunSqlQuery("BEGIN TRANSACTION");
  reader.RunSqlScalar("select count(*) from orva");
  SqliteDb db;
  db.OpenDatabase(file);   // a busy time-out of 60 s
  EXPECT_FALSE(db.UseWriteAheadLog());
  EXPECT_EQ(db.RunSqlScalar("select count(*) from orva"), 0);
  reader.RunSqlQuery("END TRANSACTION");
  EXPECT_TRUE(db.UseWriteAheadLog());
  EXPECT_EQ(db.BusyTimeoutMs(), 60000);
}

}  // namespace
