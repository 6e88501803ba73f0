#include "common/store/qv_database.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <mutex>
#include <thread>

#include "common/base/qv_exception.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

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
    if (magnitude > (UINT64_C(1) << 63) / 10) return 0;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (magnitude > (UINT64_C(1) << 63)) return 0;
  }
  if (negative) return magnitude == (UINT64_C(1) << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return 0;
  return static_cast<int64_t>(magnitude);
}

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
  resultCode_ = sqlite3_open(path.c_str(), &connection_);
  if (resultCode_ != SQLITE_OK) {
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

void TQVDatabase::ClearResult() {
  rows_.clear();
  names_.clear();
  currentRow_ = nullptr;
  cursor_ = -1;
  resultCode_ = -1;
}

int TQVDatabase::ExecCallback(void* context, int count, char** values, char** names) {
  auto* self = static_cast<TQVDatabase*>(context);
  if (self->rows_.empty() && self->names_.empty()) {
    self->names_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) self->names_.push_back(UpperCase(names[i] != nullptr ? names[i] : ""));
  }
  std::vector<std::string> row;
  row.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) row.emplace_back(values[i] != nullptr ? values[i] : "");
  self->rows_.push_back(std::move(row));
  return 0;
}

int TQVDatabase::RunStatement(const std::string& sql) {
  if (connection_ == nullptr) {
    resultCode_ = SQLITE_MISUSE;
    return resultCode_;
  }
  resultCode_ = sqlite3_exec(connection_, sql.c_str(), &TQVDatabase::ExecCallback, this, nullptr);
  return resultCode_;
}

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

bool TQVDatabase::Exec(const std::string& sql) {
  ClearResult();
  if (RunStatement(sql) != SQLITE_OK) RaiseLastError();
  return true;
}

bool TQVDatabase::ExecRetry(const std::string& sql) {
  ClearResult();
  resultCode_ = SQLITE_BUSY;
  for (int attempt = 0; resultCode_ == SQLITE_BUSY && attempt < retry_.Attempts; ++attempt) {
    // Rows of a busy attempt are not a result.
    rows_.clear();
    names_.clear();
    const int code = RunStatement(sql);
    if (code == SQLITE_OK) return true;
    if (code != SQLITE_BUSY) RaiseLastError();
    Wait();
  }
  return false;
}

void TQVDatabase::ExecWaiting(const std::string& sql) {
  if (!ExecRetry(sql)) RaiseLastError();
}

void TQVDatabase::TryExec(const std::string& sql, std::vector<std::string>* errors) {
  try {
    Exec(sql);
  } catch (const EQuorlenError& e) {
    if (errors != nullptr) {
      errors->push_back(e.what());
      errors->push_back(sql);
      errors->push_back("");
    }
  }
}

void TQVDatabase::RunWriteTransaction(const std::function<void()>& work) {
  for (int attempt = 1;; ++attempt) {
    std::string busyMessage;
    try {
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
        const bool busy = resultCode_ == SQLITE_BUSY;
        TryExec("ROLLBACK");
        if (!busy) throw;
        busyMessage = e.what();
      } catch (...) {
        TryExec("ROLLBACK");
        throw;
      }
    }
    if (attempt >= retry_.Attempts) {
      resultCode_ = SQLITE_BUSY;
      throw EQuorlenError(busyMessage);
    }
    Wait();
  }
}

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

TQVDBColumn& TQVDatabase::Column(int n) {
  if (n < 1 || n > static_cast<int>(names_.size())) {
    throw EQuorlenError("Invalid Column - " + std::to_string(n));
  }
  if (currentRow_ == nullptr) throw EQuorlenError("No current row - " + std::to_string(n));
  const auto index = static_cast<size_t>(n - 1);
  column_.value_ = index < currentRow_->size() ? (*currentRow_)[index] : std::string();
  return column_;
}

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

std::string TQVDatabase::EscapeQuotes(const std::string& text) {
  std::string result;
  result.reserve(text.size() + 8);
  for (const char c : text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result;
}

std::string TQVDatabase::QuotedStr(const std::string& text) { return "'" + EscapeQuotes(text) + "'"; }

std::string TQVDatabase::QuotedOrNull(const std::string& text) {
  return text.empty() ? std::string("NULL") : QuotedStr(text);
}

std::string TQVDatabase::ValueOrNull(const std::string& text) { return text.empty() ? std::string("NULL") : text; }

void TQVDatabase::Wait() const { std::this_thread::sleep_for(retry_.Interval); }

}  // namespace quorlen
