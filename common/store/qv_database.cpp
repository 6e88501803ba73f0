/*
 * Wraps one SQLite connection: runs SQL text with bound values, keeps the whole result in memory
 * as strings, and moves a cursor over it. The Exec family clears the former result, runs each
 * statement of the text through RunStatement and StepAll, and turns failures into EQuorlenError.
 * resultCode_ carries the outcome between these methods, and the busy handling in ExecRetry and
 * RunWriteTransaction decides by it. Rows are read by moving the cursor first and then asking for
 * a column.
 */
#include "common/store/qv_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <mutex>
#include <thread>

#include "common/base/qv_exception.h"
#include "platform/ascii_text.h"
#include "platform/log_batch.h"
#include "platform/safe_file.h"

namespace quorlen {

namespace {

// Guards defaultRetry. Each database copies the policy when it is constructed, so a later change
// of the default does not reach databases that already exist.
std::mutex defaultRetryMutex;
TQVRetryPolicy defaultRetry;

}  // namespace

int64_t TQVDBColumn::AsInteger() const {
  // A decimal integer with an optional sign and nothing else; anything else
  // (empty, blanks around it, a decimal point, too many digits) reads as 0.
  size_t i = 0;
  bool negative = false;
  if (i < value_.size() && (value_[i] == '+' || value_[i] == '-')) {
    negative = value_[i] == '-';
    ++i;
  }
  if (i == value_.size()) return 0;
  uint64_t magnitude = 0;
  for (; i < value_.size(); ++i) {
    const char c = value_[i];
    if (c < '0' || c > '9') return 0;
    // Checked before multiplying so the product stays within 64 bits: at the limit of
    // 922337203685477580 a further digit gives at most 9223372036854775809, which the next check
    // turns away.
    if (magnitude > (UINT64_C(1) << 63) / 10) return 0;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (magnitude > (UINT64_C(1) << 63)) return 0;
  }
  // 2^63 has no positive int64_t, so it is answered directly instead of being negated.
  // "-9223372036854775808" gives INT64_MIN, while the same digits without the minus read as 0.
  if (negative) return magnitude == (UINT64_C(1) << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return 0;
  return static_cast<int64_t>(magnitude);
}

// The whole text must be a number, else 0. std::from_chars ignores the locale, so the decimal sign
// is always a point; it takes no leading plus, which AsInteger does.
double TQVDBColumn::AsFloat() const {
  double value = 0;
  const char* end = value_.data() + value_.size();
  const auto [stop, error] = std::from_chars(value_.data(), end, value);
  if (value_.empty() || error != std::errc() || stop != end) return 0;
  return value;
}

TQVDatabase::TQVDatabase(const std::string& path) : retry_(DefaultRetryPolicy()) { Open(path); }

TQVDatabase::~TQVDatabase() { Close(); }

void TQVDatabase::SetDefaultRetryPolicy(const TQVRetryPolicy& policy) {
  std::lock_guard<std::mutex> lock(defaultRetryMutex);
  defaultRetry = policy;
}

TQVRetryPolicy TQVDatabase::DefaultRetryPolicy() {
  std::lock_guard<std::mutex> lock(defaultRetryMutex);
  return defaultRetry;
}

bool TQVDatabase::Open(const std::string& path) {
  if (connection_ != nullptr) Close();
  // Every member of the root's group runs the server that writes the
  // database, so it is made the group's (its journals take its mode); never a
  // link in its place: whoever planted it would choose which file is written.
  const bool namesAFile = !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0;
  // Creating the file first gives it the group's mode from the start. Failure is passed over here
  // because the file usually exists already; the open below reports a real problem.
  if (const int fd = namesAFile ? CreateFileExclusive(path, TFileMode{kGroupWriteFileMode}) : -1; fd >= 0) ::close(fd);
  if (namesAFile) BringToModel(path, kGroupWriteFileMode);
  resultCode_ = sqlite3_open_v2(path.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (resultCode_ != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. SQLite can hand
    // back a connection even when the open fails, and that one has to be closed too.
    const std::string message = GetErrorMessage();
    sqlite3_close(connection_);
    connection_ = nullptr;
    throw EQuorlenError(message);
  }
  return true;
}

void TQVDatabase::Close() {
  ClearResult();
  if (connection_ == nullptr) return;
  resultCode_ = sqlite3_close(connection_);
  connection_ = nullptr;
}

// currentRow_ points into rows_, so it must be reset whenever the rows go. A cursor of -1 stands
// before the first row, and Next then moves to row 0.
void TQVDatabase::ClearResult() {
  rows_.clear();
  names_.clear();
  currentRow_ = nullptr;
  cursor_ = -1;
  resultCode_ = -1;
}

// ParamList(3) gives "?,?,?". For no values it gives NULL, so that "IN (NULL)" remains valid SQL
// and matches no row.
std::string ParamList(size_t count) {
  if (count == 0) return "NULL";
  std::string list;
  list.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ",?";
  return list;
}

// `next` runs on across the statements of one text: with two parameters in the first and one in
// the second, the first takes values 0 and 1 and the second takes value 2. SQLite numbers
// parameters from 1, the vector from 0.
bool TQVDatabase::BindParams(sqlite3_stmt* statement, const TQVParams& params, size_t& next, int& code) {
  const int wanted = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= wanted; ++index, ++next) {
    if (next >= params.size()) {
      code = SQLITE_RANGE;
      return false;
    }
    const TQVParam& param = params[next];
    switch (param.Kind()) {
      case TQVParam::TKind::Null:
        code = sqlite3_bind_null(statement, index);
        break;
      case TQVParam::TKind::Integer:
        code = sqlite3_bind_int64(statement, index, param.Integer());
        break;
      case TQVParam::TKind::Text:
        // With its length, so a NUL byte is a byte of the value, not its end.
        code = sqlite3_bind_text64(statement, index, param.Text().data(), param.Text().size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
        break;
    }
    if (code != SQLITE_OK) return false;
  }
  code = SQLITE_OK;
  return true;
}

// Adds the rows to those already held, so a text of several statements yields one joined result.
// Names are taken only when a row arrives: a query without rows has no columns to ask for. NULL is
// stored as an empty string.
int TQVDatabase::StepAll(sqlite3_stmt* statement) {
  for (;;) {
    const int code = sqlite3_step(statement);
    if (code != SQLITE_ROW) return code == SQLITE_DONE ? SQLITE_OK : code;
    const int count = sqlite3_column_count(statement);
    // The names of the first row of the whole text name every row after it.
    if (rows_.empty() && names_.empty()) {
      names_.reserve(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        names_.push_back(UpperCase(name != nullptr ? name : ""));
      }
    }
    std::vector<std::string> row;
    row.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      // Read with its length: a stored NUL byte comes back as stored.
      row.emplace_back(text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, i)))
                                       : std::string());
    }
    rows_.push_back(std::move(row));
  }
}

// Does not clear the former result; the callers do that. SQL errors come back as a code, while a
// mismatch between values and parameters throws.
int TQVDatabase::RunStatement(const std::string& sql, const TQVParams& params) {
  if (connection_ == nullptr) {
    resultCode_ = SQLITE_MISUSE;
    return resultCode_;
  }
  const char* next = sql.c_str();
  const char* end = next + sql.size();
  size_t bound = 0;
  resultCode_ = SQLITE_OK;
  while (next < end && resultCode_ == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    resultCode_ = sqlite3_prepare_v2(connection_, next, static_cast<int>(end - next), &statement, &tail);
    if (resultCode_ != SQLITE_OK) break;
    next = tail;
    if (statement == nullptr) continue;  // only blanks or a comment
    if (!BindParams(statement, params, bound, resultCode_)) {
      sqlite3_finalize(statement);
      RaiseBindError(resultCode_);
    }
    resultCode_ = StepAll(statement);
    // Finalizing a failed statement keeps its message on the connection.
    sqlite3_finalize(statement);
  }
  // Surplus values show only after the last statement, so by then the statements have run.
  if (resultCode_ == SQLITE_OK && bound != params.size()) RaiseBindError(SQLITE_RANGE);
  return resultCode_;
}

void TQVDatabase::RaiseBindError(int code) {
  rows_.clear();
  names_.clear();
  currentRow_ = nullptr;
  cursor_ = -1;
  resultCode_ = code;
  // A count that does not match is a fault of the statement's own text.
  throw EQuorlenError(code == SQLITE_RANGE ? std::string("The values do not match the statement's parameters")
                                           : std::string(sqlite3_errstr(code)));
}

// Must follow the failure directly, since the message is read from the connection. resultCode_ is
// kept for callers that catch the exception and ask whether it was SQLITE_BUSY.
void TQVDatabase::RaiseLastError() {
  // A failed statement leaves no rows of its own or of the statement before.
  const int code = resultCode_;
  rows_.clear();
  names_.clear();
  currentRow_ = nullptr;
  cursor_ = -1;
  resultCode_ = code;
  throw EQuorlenError(GetErrorMessage());
}

bool TQVDatabase::Exec(const std::string& sql, const TQVParams& params) {
  ClearResult();
  if (RunStatement(sql, params) != SQLITE_OK) RaiseLastError();
  return true;
}

// Returns false when every attempt was busy; other errors throw at once. Each attempt starts the
// text again from its first statement.
bool TQVDatabase::ExecRetry(const std::string& sql, const TQVParams& params) {
  ClearResult();
  resultCode_ = SQLITE_BUSY;
  for (int attempt = 0; resultCode_ == SQLITE_BUSY && attempt < retry_.Attempts; ++attempt) {
    // Rows of a busy attempt are not a result.
    rows_.clear();
    names_.clear();
    const int code = RunStatement(sql, params);
    if (code == SQLITE_OK) return true;
    if (code != SQLITE_BUSY) RaiseLastError();
    Wait();
  }
  return false;
}

void TQVDatabase::ExecWaiting(const std::string& sql, const TQVParams& params) {
  if (!ExecRetry(sql, params)) RaiseLastError();
}

void TQVDatabase::TryExec(const std::string& sql, std::vector<std::string>* errors) { TryExec(sql, {}, errors); }

// Swallows EQuorlenError only. Each failure adds three entries to `errors`: message, statement and
// an empty separator.
void TQVDatabase::TryExec(const std::string& sql, const TQVParams& params, std::vector<std::string>* errors) {
  try {
    Exec(sql, params);
  } catch (const EQuorlenError& e) {
    if (errors != nullptr) {
      errors->push_back(e.what());
      errors->push_back(sql);
      errors->push_back("");
    }
  }
}

// `work` is run again from the start after a busy attempt, so anything it changes outside the
// database must bear repeating. It must not begin or end a transaction itself.
void TQVDatabase::RunWriteTransaction(const std::function<void()>& work) {
  for (int attempt = 1;; ++attempt) {
    std::string busyMessage;
    try {
      // IMMEDIATE takes the write lock at the start, so a competing writer is met here, before
      // `work` has done anything.
      Exec("BEGIN IMMEDIATE");
    } catch (const EQuorlenError& e) {
      if (resultCode_ != SQLITE_BUSY) throw;
      busyMessage = e.what();
    }
    if (busyMessage.empty()) {
      try {
        work();
        Exec("COMMIT");
        return;
      } catch (const EQuorlenError& e) {
        // Read before the rollback, whose own Exec overwrites resultCode_.
        const bool busy = resultCode_ == SQLITE_BUSY;
        TryExec("ROLLBACK");
        if (!busy) throw;
        busyMessage = e.what();
      } catch (...) {
        TryExec("ROLLBACK");
        throw;
      }
    }
    // With three attempts there are two waits, and the third busy failure throws. resultCode_ is
    // set again because the rollback has changed it.
    if (attempt >= retry_.Attempts) {
      resultCode_ = SQLITE_BUSY;
      throw EQuorlenError(busyMessage);
    }
    Wait();
  }
}

// A failed move leaves the cursor at -2, from which Next and Prior fail as well; First, Last or
// MoveTo to an existing row brings it back.
bool TQVDatabase::Select(int row) {
  if (row < 0 || row >= RecordCount()) {
    cursor_ = -2;
    currentRow_ = nullptr;
    return false;
  }
  cursor_ = row;
  currentRow_ = &rows_[static_cast<size_t>(row)];
  return true;
}

bool TQVDatabase::First() { return Select(0); }

bool TQVDatabase::Last() { return Select(RecordCount() - 1); }

// Before the first row (-1) the next row is the first; after a failed move (-2) there is none.
bool TQVDatabase::Next() { return Select(cursor_ == -2 ? -1 : cursor_ + 1); }

bool TQVDatabase::Prior() { return Select(cursor_ >= 1 ? cursor_ - 1 : -1); }

bool TQVDatabase::MoveTo(int row) {
  if (!Select(row)) throw EQuorlenError("Invalid Row");
  return true;
}

// Columns count from 1. The reference is to one shared member, so the next call of Column or
// FieldByName replaces its value; copy the value before asking for another.
TQVDBColumn& TQVDatabase::Column(int n) {
  if (n < 1 || n > static_cast<int>(names_.size())) {
    throw EQuorlenError("Invalid Column - " + std::to_string(n));
  }
  if (currentRow_ == nullptr) throw EQuorlenError("No current row - " + std::to_string(n));
  const auto index = static_cast<size_t>(n - 1);
  // A later statement may have returned fewer columns than the first one named; its missing ones
  // read as empty.
  column_.value_ = index < currentRow_->size() ? (*currentRow_)[index] : std::string();
  return column_;
}

// The names were stored in upper case, so the look-up ignores case. Of two columns with the same
// name the first is returned.
TQVDBColumn& TQVDatabase::FieldByName(const std::string& name) {
  const std::string upper = UpperCase(name);
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == upper) return Column(static_cast<int>(i) + 1);
  }
  throw EQuorlenError("Invalid Field Name - " + name);
}

void TQVDatabase::Commit() { Exec("COMMIT"); }

void TQVDatabase::Rollback() { Exec("ROLLBACK"); }

std::string TQVDatabase::GetErrorMessage() const {
  if (connection_ == nullptr) return "database is not open";
  const char* message = sqlite3_errmsg(connection_);
  return message != nullptr ? message : "";
}

int TQVDatabase::GetErrorCode() const {
  return connection_ != nullptr ? sqlite3_errcode(connection_) : SQLITE_MISUSE;
}

// Flushes before sleeping, so batched log lines do not wait out the interval too.
void TQVDatabase::Wait() const {
  TLogLineBatch::Flush();
  std::this_thread::sleep_for(retry_.Interval);
}

}  // namespace quorlen
