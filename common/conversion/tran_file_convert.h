#pragma once
// The state of one conversion run of the transaction history files of earlier
// versions, and the operations on it: the search for history files, the
// layout tests and upgrades of old files and the duplicate test of imported
// rows. The converter's window shows the progress; the server runs the same
// conversion without one.
//
// Operations report nothing to the user while they run: every caught failure
// appends "<operation>:  <message>" to the error list, which the run writes
// into "ConversionErrors.log".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/conversion/conversion_progress.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_transaction_insert.h"

namespace quorlen {

class TQVDatabase;
struct TUpgradeStep;  // common/conversion/layout_edits.h
struct TFieldEdit;
enum class TBackupFolder;
struct TRecordLayout;  // common/conversion/record_layouts.h

// How an upgrade step ended for one file. A failed step leaves the file in
// its previous layout, so the run stops that file's chain of steps.
enum class TUpgradeResult { Untouched, Upgraded, Failed };

// Kinds of history file, by the letter the record builders use.
inline constexpr char kCreditKind = 'T';
inline constexpr char kDebitKind = 'D';
inline constexpr char kAdministrativeKind = 'A';
inline constexpr char kEfsNetKind = 'C';
inline constexpr char kGiftCardKind = 'G';

// "" when this process can have the installation's card-data key; otherwise
// why not. Without it nothing is converted: every card number and every
// backup of a run is kept under that key, never under a built-in one.
std::string ConversionKeyProblem();
// Follows the reason in the error log and the box of a run declined for it.
inline constexpr const char* kNothingConverted = "No transaction file was converted.";

class TTranFileConvert {
 public:
  // Folders below the installation folder.
  static constexpr const char* HistoryFolderName = "\\History";
  static constexpr const char* BackupFolderName = "\\Backup";
  static constexpr const char* Backup11FolderName = "\\Backup\\1.1 Tran Files";
  static constexpr const char* Backup20FolderName = "\\Backup\\2.0-4.x Tran Files";
  static constexpr const char* Backup501FolderName = "\\Backup\\5.01 Tran Files";
  static constexpr const char* Backup504FolderName = "\\Backup\\5.04 Tran Files";
  static constexpr const char* Backup60FolderName = "\\Backup\\6.0 TranFiles";

  static constexpr int32_t FirstTransactionId = 10000000;

  // The set-up of a run (the form's creation): the history folder and
  // "\Backup" are created when missing, the backup paths made, the first
  // merchant's ids read, and rewrites that an interrupted run left behind
  // removed. `progress` must outlive the object; none shows nothing.
  explicit TTranFileConvert(IConversionProgress* progress = nullptr);

  // ---- State ---------------------------------------------------------------
  std::vector<std::string> CreditFiles;          // kind T
  std::vector<std::string> DebitFiles;           // kind D
  std::vector<std::string> AdministrativeFiles;  // kind A
  std::vector<std::string> EfsNetFiles;          // kind C
  std::vector<std::string> GiftCardFiles;        // kind G
  std::vector<std::string> Errors;
  // What the run moved into the database: files committed, and the rows they added.
  std::size_t FilesImported = 0;
  std::size_t RecordsImported = 0;

  const std::string& HistoryPath() const { return historyPath_; }
  const std::string& BackupPath() const { return backupPath_; }
  const std::string& Backup11Path() const { return backup11Path_; }
  const std::string& Backup20Path() const { return backup20Path_; }
  const std::string& Backup501Path() const { return backup501Path_; }
  const std::string& Backup504Path() const { return backup504Path_; }
  const std::string& Backup60Path() const { return backup60Path_; }
  const std::string& MerchantID() const { return merchantId_; }
  const std::string& BankID() const { return bankId_; }

  // Handed to the record builders, counted up by one per line.
  int32_t NextTransactionId = FirstTransactionId;

  IConversionProgress& Progress() { return *progress_; }

  // Appends "<operation>:  <message>" to the error list.
  void LogError(const std::string& operation, const std::string& message);

  // ---- File search -----------------------------------------------------------
  // Adds the full path of every regular file in the mask's folder whose name
  // matches the mask's name ("*" and "?", without regard to case), in the
  // order the file system gives them. Hidden names (leading "."), folders,
  // links and special files are skipped; a missing folder adds nothing.
  void FindFilesInFolder(const std::string& pathWithMask, std::vector<std::string>& files);

  // ---- Fields of a history line -----------------------------------------
  void ParseText(const std::string& line, std::vector<std::string>& fields);
  static void TrimTrailingEmpty(std::vector<std::string>& fields);
  // Replaces the item at `position`, or appends it there after padding with
  // single blanks.
  bool AddField(std::vector<std::string>& fields, int position, const std::string& value);
  static std::string JoinFields(const std::vector<std::string>& fields);

  // ---- Layout tests: true when the line already has the step's layout ----
  // A test that raises logs the failure and passes.
  bool Valid2TranFormat(const std::string& line, char mode);
  bool Valid3TranFormat(const std::string& line, char kind);
  bool Valid31TranFormat(const std::string& line, char kind);
  bool Valid504TranFormat(const std::string& line, char kind);

  // ---- Upgrade steps ------------------------------------------------------
  // `mode` of the first step: kCreditKind or kAdministrativeKind.
  TUpgradeResult ConvertSingleFileToVersion2(const std::string& path, char mode);
  TUpgradeResult ConvertSingleFileToVersion3(const std::string& path, char kind);
  TUpgradeResult ConvertSingleFileToVersion31(const std::string& path, char kind);
  TUpgradeResult ConvertSingleFileToVersion504(const std::string& path, char kind);

  // Local date "YYYYMMDD" and time "HHNNSS" of a transaction whose date
  // ("YYMMDD" or "YYYYMMDD") and time ("hhnnss") were written in Eastern time.
  // An unreadable date or time gives an empty text and a log line.
  std::string GetLocalDate(const std::string& date, const std::string& time);
  std::string GetLocalTime(const std::string& date, const std::string& time);

  // ---- Duplicate test -------------------------------------------------------
  // True when `database` (inside the caller's open transaction) already holds
  // a row with these six values. A test that fails logs its line, answers
  // false and marks the failure, so the caller keeps the file for a later run
  // instead of possibly storing the row twice.
  bool IsDuplicate(TQVDatabase& database, const std::string& tranType, const std::string& accountX,
                   const std::string& amount, const std::string& dateTimeLocal,
                   const std::string& hostTransId, const std::string& approvalCode);
  bool DuplicateTestFailed() const { return duplicateTestFailed_; }
  void ClearDuplicateTestFailure() { duplicateTestFailed_ = false; }

  // ---- Record builders ----------------------------------------------------
  // The field list of one line of an upgraded file: its fields, trimmed (an
  // empty one a single blank), then empty texts up to position 49.
  static constexpr int RecordFieldCount = 50;
  void RecordFields(const std::string& line, std::vector<std::string>& fields);

  // One line of an upgraded history file as the insert statement of its
  // QVTRANSACTION row, put into `sql` and returned; the row's values are
  // bound, in the order of the statement's "?", from `params`. Every call takes one id
  // of NextTransactionId. `alreadyStored` is set by the duplicate test. A
  // builder that fails logs "<builder>:  <message>", leaves `alreadyStored`
  // as it was and returns the statement as far as it got, which the import
  // does not store. Card numbers reach the values only encrypted and
  // masked; one that cannot be encrypted fails the line.
  std::string GetTWLTranTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored, std::string& sql,
                                  TQVParams& params, TQVDatabase& database);  // credit, kind T
  std::string GetTWLDebitTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored, std::string& sql,
                                   TQVParams& params, TQVDatabase& database);  // debit, kind D
  std::string GetTWLAdminTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored, std::string& sql,
                                   TQVParams& params, TQVDatabase& database);  // administrative, kind A
  std::string GetConcordTranTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored,
                                      std::string& sql, TQVParams& params, TQVDatabase& database);  // EFSNet, kind C
  std::string GetFennickGiftTo60DBSQL(const std::vector<std::string>& fields, bool& alreadyStored,
                                      std::string& sql, TQVParams& params, TQVDatabase& database);  // gift card, kind G

  // How the builders encrypt card numbers and check values; empty: the
  // card-data cipher of the run.
  TQVEncryptValue EncryptCardData;

  // ---- The run ----------------------------------------------------------------
  // Each list filler clears its list, adds the history folder's matches of
  // the kind's mask, then the kind's fixed file of an earlier version,
  // whether it exists or not.
  void GetTRNFileList(std::vector<std::string>& files);
  void GetADMFileList(std::vector<std::string>& files);
  void GetDBTFileList(std::vector<std::string>& files);
  void GetEFSNETFileList(std::vector<std::string>& files);
  void GetGIFFileList(std::vector<std::string>& files);
  // All five lists.
  void FillFileLists();
  std::size_t FileCount() const;
  // Every listed file through its kind's chain of steps (T, A, D, C, G), the
  // schema check and type fix, then, whatever happened, the renumbering and
  // the encryption of plain backups left by older releases; without the
  // card-data key nothing at all (ConversionKeyProblem, logged); the error list, when not empty, is saved as
  // "ConversionErrors.log". True when the error list stayed empty (no log).
  bool ConvertAllFiles();
  static std::string ErrorLogPath();
  // Saves the list, an empty line and the date line "---  mm-dd-yyyy  ---"
  // as the error log, replacing an older one: card numbers masked, the list
  // cut at the log's bound (logged_text.h), readable by the root's group.
  static void SaveErrorLog(const std::vector<std::string>& errors);

  // ---- Import and the finishing work of a run -------------------------------
  // Imports one upgraded history file of the kind's letter as one write
  // transaction: backup copy, one row per line not yet stored, commit, and
  // only then the file deleted. A missing or empty file is left alone. A
  // database that cannot be opened raises (the run's file loop ends).
  void ConvertSingleFileToVersion60(const std::string& path, char kind);
  // Imported completions of first-processor pre-authorizations get type 12.
  // Raises; the run logs it.
  void FixTranType999();
  // Numbers the whole table 1..n in the order of local transaction time, in
  // one write transaction; nothing changes when no imported row exists.
  // Every record that names a row by its id follows it (row_naming_records.h).
  void UpdateQVIDValues();
  // Encrypts the plain "*.dat" files of the five backup folders.
  void EncryptBackupFiles();
  void EncryptFilesInList(const std::vector<std::string>& files);

  // Tests: called where a crash matters, with the connection at work; a hook
  // that raises stops the work there as a crash would.
  // RowsRenumbered: after the renumbering's commit, before any file is
  // rewritten; RecordRewritten: after each record kept in a file.
  enum class TCrashPoint { FileLocked, LineImported, Committed, RenumberedChunk, RowsRenumbered, RecordRewritten };
  std::function<void(TCrashPoint, TQVDatabase&)> CrashHookForTesting;
  // Tests: rows per step of the renumbering.
  int RenumberChunkRows = 1000;

 private:
  void FillFileList(char kind, std::vector<std::string>& files);
  void ConvertFile(char kind, const std::string& path);
  TUpgradeResult RunUpgradeStep(const TUpgradeStep& step, const std::string& path, char kind);
  void ApplyEdits(const TUpgradeStep& step, char kind, std::vector<std::string>& fields);
  std::string EditValue(const TFieldEdit& edit, const std::vector<std::string>& fields);
  const std::string& BackupFolderPath(TBackupFolder folder) const;
  bool RunLayoutTest(const char* name, const std::function<bool()>& test);
  std::string LocalDateTime(const char* operation, bool wantDate, const std::string& date,
                            const std::string& time);
  std::string BuildRecord(const TRecordLayout& layout, const std::vector<std::string>& fields, bool& alreadyStored,
                          std::string& sql, TQVParams& params, TQVDatabase& database);
  const TQVEncrypt& CardCipher();
  void RaiseIdsAboveStored(TQVDatabase& database);
  void ImportLines(const std::vector<std::string>& lines, char kind, TQVDatabase& database);
  void RenumberTable(TQVDatabase& database);
  void KeepRenumberedPairs(TQVDatabase& database, int64_t first, int64_t shift);
  void RewriteRenumberedRecords(TQVDatabase& database);
  void CrashPoint(TCrashPoint point, TQVDatabase& database);

  TSilentProgress silent_;
  IConversionProgress* progress_;
  std::string historyPath_;
  std::string backupPath_;
  std::string backup11Path_;
  std::string backup20Path_;
  std::string backup501Path_;
  std::string backup504Path_;
  std::string backup60Path_;
  std::string merchantId_;
  std::string bankId_;
  bool duplicateTestFailed_ = false;
  std::size_t importedInFile_ = 0;
  // Made at the first line that needs it and kept for the run: the card-data
  // key of a process changes only when the process itself stores a new key,
  // which a conversion never does, so every line gets the key it would get
  // from a cipher of its own.
  std::optional<TQVEncrypt> cardCipher_;
};

}  // namespace quorlen
