// The import of an upgraded history file into the transaction table: one
// write transaction per file, committed before the file is deleted, so a run
// stopped at any point and run again neither loses nor doubles a row.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "common/base/qv_exception.h"
#include "common/conversion/tran_file_convert.h"
#include "common/conversion/whole_file.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

using TBuilder = std::string (TTranFileConvert::*)(const std::vector<std::string>&, bool&, std::string&,
                                                    TQVParams&, TQVDatabase&);

struct TKindBuilder {
  char kind;
  TBuilder builder;
  const char* name;
};

constexpr TKindBuilder kBuilders[] = {
    {kCreditKind, &TTranFileConvert::GetTWLTranTo60DBSQL, "GetTWLTranTo60DBSQL"},
    {kDebitKind, &TTranFileConvert::GetTWLDebitTo60DBSQL, "GetTWLDebitTo60DBSQL"},
    {kAdministrativeKind, &TTranFileConvert::GetTWLAdminTo60DBSQL, "GetTWLAdminTo60DBSQL"},
    {kEfsNetKind, &TTranFileConvert::GetConcordTranTo60DBSQL, "GetConcordTranTo60DBSQL"},
    {kGiftCardKind, &TTranFileConvert::GetFennickGiftTo60DBSQL, "GetFennickGiftTo60DBSQL"},
};

const TKindBuilder& BuilderOf(char kind) {
  for (const TKindBuilder& entry : kBuilders) {
    if (entry.kind == kind) return entry;
  }
  throw EQuorlenError(std::string("Unknown kind of history file '") + kind + "'");
}

// Raised when the duplicate test failed: the file's rows are rolled back and
// the file kept, its own log line being the report.
struct TDuplicateTestStop {};

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

}  // namespace

void TTranFileConvert::CrashPoint(TCrashPoint point, TQVDatabase& database) {
  if (CrashHookForTesting) CrashHookForTesting(point, database);
}

// Every run counts its ids from the same first value; rows that an
// interrupted run left unnumbered already hold some of them.
void TTranFileConvert::RaiseIdsAboveStored(TQVDatabase& database) {
  database.Exec("select max(QVID) from QVTRANSACTION");
  if (!database.Next()) return;
  const int64_t highest = database.Column(1).AsInteger();
  if (highest >= FirstTransactionId && highest >= NextTransactionId) {
    NextTransactionId = static_cast<int32_t>(highest + 1);
  }
}

void TTranFileConvert::ImportLines(const std::vector<std::string>& lines, char kind, TQVDatabase& database) {
  const TKindBuilder& builder = BuilderOf(kind);
  const std::string failure = std::string(builder.name) + ":  ";
  const bool failedBefore = duplicateTestFailed_;
  duplicateTestFailed_ = false;
  std::vector<std::string> fields;
  std::string sql;
  TQVParams params;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    RecordFields(lines[i], fields);
    bool alreadyStored = false;
    const std::size_t errorsBefore = Errors.size();
    (this->*builder.builder)(fields, alreadyStored, sql, params, database);
    if (duplicateTestFailed_) throw TDuplicateTestStop{};
    // A builder that failed has logged its line; its statement is incomplete.
    bool built = true;
    for (std::size_t e = errorsBefore; e < Errors.size(); ++e) built = built && !StartsWith(Errors[e], failure);
    if (built && !alreadyStored) {
      const std::size_t errorsBeforeInsert = Errors.size();
      database.TryExec(sql, params, &Errors);
      if (Errors.size() == errorsBeforeInsert) ++importedInFile_;
    }
    progress_->SetPosition(TConversionBar::ProgressFile, static_cast<int>(i + 1));
    progress_->ProcessMessages();
    CrashPoint(TCrashPoint::LineImported, database);
  }
  duplicateTestFailed_ = failedBefore;
}

void TTranFileConvert::ConvertSingleFileToVersion60(const std::string& path, char kind) {
  TQVDatabase database;
  database.VerifyAndUpgrade();
  bool begun = false;
  try {
    const std::string file = MapPath(path);
    if (!FileExists(file)) return;
    const std::string content = ReadWholeText(file);
    const std::vector<std::string> lines = SplitTextLines(content);
    progress_->SetPosition(TConversionBar::ProgressFile, 0);
    progress_->SetMaximum(TConversionBar::ProgressFile, static_cast<int>(lines.size()));
    progress_->ProcessMessages();
    if (lines.empty()) return;
    BuilderOf(kind);  // an unknown kind fails before the file is touched

    // The write lock first: a second writer then waits for this file, and
    // the highest stored id cannot change under the counter.
    database.ExecWaiting("BEGIN IMMEDIATE");
    begun = true;
    RaiseIdsAboveStored(database);
    CrashPoint(TCrashPoint::FileLocked, database);
    WriteEncryptedBackup(backup60Path_, file, CardCipher());
    importedInFile_ = 0;
    ImportLines(lines, kind, database);
    database.ExecWaiting("COMMIT");
    begun = false;
    ++FilesImported;
    RecordsImported += importedInFile_;
    CrashPoint(TCrashPoint::Committed, database);
    // Only now: a crash before this line makes a later run find every row
    // stored already.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      throw EQuorlenError("Cannot delete file " + file + ": " + std::strerror(errno));
    }
  } catch (const TDuplicateTestStop&) {
  } catch (const std::exception& e) {
    LogError("ConvertSingleFileToVersion60", e.what());
  }
  if (begun) database.TryExec("ROLLBACK");
  database.Close();
}

}  // namespace quorlen
