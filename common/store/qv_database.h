#pragma once
// The one gateway of every program to the transaction database. One object
// wraps one SQLite connection and the whole result of the last statement, held
// as text; callers walk it with a cursor and read columns by number or name.
// An object belongs to one task on one thread and is never shared.
//
// A statement's text is the program's own; every value from outside goes in
// as a bound parameter ("?" in the text, a TQVParam in the list), so no byte
// of a value (a quote, a NUL) can change or cut the statement.
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quorlen {

struct TQVTransactionValues;  // common/store/qv_transaction_insert.h
struct TQVRowWriter;
const TQVRowWriter& ServerRowWriter();

// How long a write waits for another writer: 80 attempts 250 ms apart, about
// 20 seconds. Tests shorten it.
struct TQVRetryPolicy {
  int Attempts = 80;
  std::chrono::milliseconds Interval{250};
};

// Where NextQVID continues when QVTRANID has lost its row. Either way the
// counter row is made again, holding the id after the one handed out.
enum class TQVMissingCounter {
  AfterHighest,  // the highest stored QVID + 1 (0 for an empty table)
  SkipOne,       // the highest stored QVID + 2 (1 for an empty table): FennickCom's rule
};

// One value bound to a "?" of a statement: a text (stored whole, NUL bytes
// included), an integer, or NULL.
class TQVParam {
 public:
  enum class TKind { Null, Text, Integer };

  TQVParam() = default;
  TQVParam(std::string text) : kind_(TKind::Text), text_(std::move(text)) {}
  TQVParam(const char* text) : kind_(TKind::Text), text_(text) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
  TQVParam(T value) : kind_(TKind::Integer), integer_(static_cast<int64_t>(value)) {}

  static TQVParam Null() { return {}; }
  // NULL for an empty text (a text of blanks is not empty), else the text.
  static TQVParam TextOrNull(std::string text) { return text.empty() ? TQVParam() : TQVParam(std::move(text)); }

  TKind Kind() const { return kind_; }
  const std::string& Text() const { return text_; }
  int64_t Integer() const { return integer_; }

 private:
  TKind kind_ = TKind::Null;
  std::string text_;
  int64_t integer_ = 0;
};

using TQVParams = std::vector<TQVParam>;

// "?,?,?" for a list of `count` values ("in (...)"); "NULL" for none, so
// the list stays a valid one that matches nothing.
std::string ParamList(size_t count);

// The value of the column read last. The database object owns it and hands out
// the same object for every read, so callers copy a value before the next read.
class TQVDBColumn {
 public:
  const std::string& AsString() const { return value_; }
  // The value as a decimal integer; a text that is not one (the empty text
  // included) gives 0.
  int64_t AsInteger() const;
  // The value as a decimal number ("1.5", "-2", "1e3"); a text that is not
  // one (the empty text included) gives 0.
  double AsFloat() const;

 private:
  friend class TQVDatabase;
  std::string value_;
};

// One row of a streamed select (TQVDatabase::ForEachRow). Its texts live
// only until the callback returns; a NULL reads as the empty text.
class TQVStreamRow {
 public:
  int ColumnCount() const { return static_cast<int>(names_->size()); }
  // Upper-case column names, as ColumnNames gives them.
  const std::vector<std::string>& Names() const { return *names_; }
  // 0-based position of the column of that name (any case), -1 when absent.
  int IndexOf(const std::string& name) const;
  std::string_view Text(int index) const;

 private:
  friend class TQVDatabase;
  sqlite3_stmt* statement_ = nullptr;
  const std::vector<std::string>* names_ = nullptr;
};

class TQVDatabase {
 public:
  // SQLite's result code for a database locked by another connection.
  static constexpr int kBusyCode = 5;

  // Opens GetDatabasePath(); a file that cannot be opened raises EQuorlenError
  // with SQLite's message.
  TQVDatabase();
  // Opens the given file instead (tools and tests).
  explicit TQVDatabase(const std::string& path);
  ~TQVDatabase();
  TQVDatabase(const TQVDatabase&) = delete;
  TQVDatabase& operator=(const TQVDatabase&) = delete;

  // "History\tran.qdb" below the installation folder.
  static std::string GetDatabasePath();

  // Closes an open connection first; raises with SQLite's message on failure.
  bool Open(const std::string& path);
  void Close();

  // Runs the text (one or more statements); a query's rows are held. The
  // parameters fill the "?" of the statements in order; a count that does not
  // match raises. Raises with SQLite's message.
  bool Exec(const std::string& sql, const TQVParams& params = {});
  // As Exec, but a busy database is tried again under the retry policy: true
  // when the text ran, false when the database stayed busy. Other failures raise.
  [[nodiscard]] bool ExecRetry(const std::string& sql, const TQVParams& params = {});
  // As ExecRetry, but a database that stayed busy raises too, with SQLite's message.
  void ExecWaiting(const std::string& sql, const TQVParams& params = {});
  // Runs a select and hands each row to `onRow` as SQLite reaches it, so the
  // result is never held whole (report loads of a million rows). A busy
  // database before the first row is tried again under the retry policy; one
  // that stays busy, and any other failure, raises with SQLite's message.
  // Exec's result is cleared. An exception of `onRow` ends the walk and
  // passes on.
  void ForEachRow(const std::string& sql, const std::function<void(const TQVStreamRow&)>& onRow);
  void ForEachRow(const std::string& sql, const TQVParams& params,
                  const std::function<void(const TQVStreamRow&)>& onRow);
  // Exec that never raises; a failure appends the message, the SQL text and an
  // empty line to `errors` when one is given.
  void TryExec(const std::string& sql, std::vector<std::string>* errors = nullptr);
  void TryExec(const std::string& sql, const TQVParams& params, std::vector<std::string>* errors = nullptr);

  // Runs `work` as one write transaction that takes the write lock first
  // ("BEGIN IMMEDIATE") and commits at its end. A busy database at any point
  // rolls the attempt back and runs the whole again under the retry policy, so
  // a second writer waits instead of failing. Any failure (busy after the last
  // attempt included) is rolled back and raised; nothing of it stays stored.
  void RunWriteTransaction(const std::function<void()>& work);

  // Cursor moves; each answers whether a row became current. A move that
  // finds no row leaves no current row, and Next stays false after that.
  bool First();
  bool Last();
  bool Next();
  bool Prior();
  // Makes the 0-based row current; a row outside the result raises "Invalid Row".
  bool MoveTo(int row);
  // Column n of the current row, counted from 1; raises "Invalid Column - n".
  TQVDBColumn& Column(int n);
  // The column of that name (any case; the first of equal names) in the
  // current row; raises "Invalid Field Name - " and the name.
  TQVDBColumn& FieldByName(const std::string& name);
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  // Upper-case column names of the last result (empty when it had no rows).
  const std::vector<std::string>& ColumnNames() const { return names_; }
  void ClearResult();

  void Commit();
  void Rollback();
  std::string GetErrorMessage() const;
  // SQLite's code of the connection's last failure (misuse while closed).
  int GetErrorCode() const;
  // SQLite's code of the last open, statement or close; -1 after ClearResult.
  int LastResultCode() const { return resultCode_; }

  // Binds the parameters to the "?" of one prepared statement from
  // `params[next]` on and advances `next`; the one binding routine of the
  // system. False with SQLite's code in `code` when a value cannot be bound.
  static bool BindParams(sqlite3_stmt* statement, const TQVParams& params, size_t& next, int& code);

  void SetRetryPolicy(const TQVRetryPolicy& policy) { retry_ = policy; }
  const TQVRetryPolicy& RetryPolicy() const { return retry_; }
  // The policy new objects start with (tests of code that makes its own objects).
  static void SetDefaultRetryPolicy(const TQVRetryPolicy& policy);
  static TQVRetryPolicy DefaultRetryPolicy();

  // ---- Schema (common/qv_schema.cpp) ----
  // True when every table exists and the version is 4 or later.
  bool CheckFormat();
  // CheckFormat, and Upgrade when it fails. Always true; failures raise.
  bool VerifyAndUpgrade();
  // Creates the schema when QVSETUP is missing, then steps 1 -> 2 -> 3 -> 4.
  bool Upgrade();
  bool CreateSchema();
  bool UpgradeToVersion2();
  bool UpgradeToVersion3();
  bool UpgradeToVersion4();

  // ---- Transaction ids and rows (common/qv_transaction_insert.cpp) ----
  // Hands out the next QVID and advances the counter; call it inside the
  // caller's open write transaction, before the insert that uses the id.
  std::string NextQVID(TQVMissingCounter missing = TQVMissingCounter::AfterHighest);
  // Stores one row as its own write transaction (id, insert, commit) as the
  // writer describes it. True on success; every failure is rolled back, traced
  // to the trace log as "ERROR: InsertTransaction- " and the message, and raised.
  // `storedId`, when given, receives the QVID of the stored row (and is left
  // alone when nothing was stored), so a caller can name its own row later
  // even while other writers insert rows of their own.
  bool InsertTransaction(const TQVTransactionValues& values, const TQVRowWriter& writer = ServerRowWriter(),
                         std::string* storedId = nullptr);
  // As InsertTransaction for a row of a spool: the row and the mark of its
  // spool identity are stored in one commit, and the mark stays. True when
  // the row was stored; false when its mark was there already (the row is in,
  // whichever file brought it).
  bool InsertSpooledTransaction(const TQVTransactionValues& values, const TQVRowWriter& writer,
                                const std::string& spoolId, std::string* storedId = nullptr);
  // Whether the row of a spool identity is stored, and its QVID.
  bool SpooledRowId(const std::string& spoolId, std::string& qvid);
  // Whether a row that a call serving the request line stored (or the row of
  // unknown outcome kept in its place) is in, and its QVID: the newest such
  // row, the last call's of a request of several calls (call_journal.h).
  bool RowOfRequestLine(const std::string& requestLine, std::string& qvid);
  // Code mappers of the processor links; they do not touch the database.
  static std::string TranTypeCode(const std::string& operationName);
  // The EFSNet method name of a stored TRANTYPE code; empty for a code without one.
  static std::string MethodNameOfTranType(const std::string& code);
  static std::string AccountEntryCode(const std::string& entryMode);
  static std::string AmountDigits(const std::string& amount);
  static std::string HostDateTimeToSQL(const std::string& date, const std::string& time);
  // The QVACCOUNTTYPE code of an account's card brand ("999" when unknown).
  static std::string AccountTypeCode(const std::string& account);

 private:
  bool InsertRow(const TQVTransactionValues& values, const TQVRowWriter& writer, std::string* storedId,
                 const std::string* spoolId);
  // Creates the table of spool marks, or adds the row's id to one made without it.
  void EnsureSpoolMarks();
  int RunStatement(const std::string& sql, const TQVParams& params);  // keeps the code
  // Steps one prepared statement to its end, holding its rows.
  int StepAll(sqlite3_stmt* statement);
  void RaiseLastError();
  [[noreturn]] void RaiseBindError(int code);
  void Wait() const;
  bool UpgradeStep(int fromVersion, const std::function<void()>& statements);
  // Makes `row` current when it is one of the result's rows; otherwise no row is.
  bool Select(int row);

  sqlite3* connection_ = nullptr;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> names_;
  const std::vector<std::string>* currentRow_ = nullptr;
  TQVDBColumn column_;
  int cursor_ = -1;
  int resultCode_ = -1;
  TQVRetryPolicy retry_;
};

}  // namespace quorlen
