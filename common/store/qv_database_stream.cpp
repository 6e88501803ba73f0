// The streamed select of TQVDatabase: rows are handed out as SQLite steps to
// them, so a report over a million transactions never holds its result twice.
#include <sqlite3.h>

#include <memory>

#include "common/base/qv_exception.h"
#include "common/store/qv_database.h"
#include "platform/ascii_text.h"

namespace quorlen {

int TQVStreamRow::IndexOf(const std::string& name) const {
  const std::string upper = UpperCase(name);
  for (size_t i = 0; i < names_->size(); ++i) {
    if ((*names_)[i] == upper) return static_cast<int>(i);
  }
  return -1;
}

std::string_view TQVStreamRow::Text(int index) const {
  if (index < 0 || index >= ColumnCount()) throw EQuorlenError("Invalid Column - " + std::to_string(index + 1));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
  if (text == nullptr) return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(statement_, index))};
}

void TQVDatabase::ForEachRow(const std::string& sql, const std::function<void(const TQVStreamRow&)>& onRow) {
  ForEachRow(sql, {}, onRow);
}

void TQVDatabase::ForEachRow(const std::string& sql, const TQVParams& params,
                             const std::function<void(const TQVStreamRow&)>& onRow) {
  ClearResult();
  if (connection_ == nullptr) {
    resultCode_ = SQLITE_MISUSE;
    RaiseLastError();
  }
  // A writer that holds the database locks out readers only while it
  // commits, so the wait is for the schema and the first step alone; once a
  // row has come the read lock is ours until the walk ends.
  int attempts = 1;
  auto waitMore = [&] {
    if (resultCode_ != SQLITE_BUSY || attempts >= retry_.Attempts) return false;
    ++attempts;
    Wait();
    return true;
  };
  sqlite3_stmt* raw = nullptr;
  do {
    resultCode_ = sqlite3_prepare_v2(connection_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  } while (resultCode_ != SQLITE_OK && waitMore());
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
  if (resultCode_ != SQLITE_OK) RaiseLastError();
  if (raw == nullptr) return;  // only blanks or a comment
  size_t bound = 0;
  if (!BindParams(raw, params, bound, resultCode_)) RaiseBindError(resultCode_);
  if (bound != params.size()) RaiseBindError(SQLITE_RANGE);

  std::vector<std::string> names;
  const int count = sqlite3_column_count(raw);
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(raw, i);
    names.push_back(UpperCase(name != nullptr ? name : ""));
  }
  TQVStreamRow row;
  row.statement_ = raw;
  row.names_ = &names;

  bool started = false;
  for (;;) {
    resultCode_ = sqlite3_step(raw);
    if (resultCode_ == SQLITE_ROW) {
      started = true;
      onRow(row);
      continue;
    }
    if (resultCode_ == SQLITE_DONE) break;
    if (!started && waitMore()) {
      sqlite3_reset(raw);
      continue;
    }
    RaiseLastError();
  }
  resultCode_ = SQLITE_OK;
}

}  // namespace quorlen
