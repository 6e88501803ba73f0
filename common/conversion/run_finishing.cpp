// The finishing work of a conversion run, once all files are imported: the
// type of imported pre-authorization completions, the renumbering of the
// transaction table and the encryption of plain backups an older release left.
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/conversion/row_naming_records.h"
#include "common/conversion/tran_file_convert.h"
#include "common/conversion/whole_file.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "platform/system_root.h"

namespace quorlen {

namespace {

// A completion that the old files stored without its own type follows an
// earlier pre-authorization of the same card and approval.
constexpr const char* kFixTypeSql =
    "update QVTRANSACTION set TRANTYPE = 12 where TRANTYPE = 999 and QVPROCESSOR = 1 and QVVERSION = 'pre-6.0'"
    " and DESCRIPTION in ('AP', 'AP DUPE', 'MUST BALANCE NOW')"
    " and exists (select 1 from QVTRANSACTION B where B.TRANTYPE = 7 and B.ACCOUNTX = QVTRANSACTION.ACCOUNTX"
    " and B.APPROVALCODE = QVTRANSACTION.APPROVALCODE and B.QVID < QVTRANSACTION.QVID)";

int64_t CountOf(TQVDatabase& database, const std::string& sql, const TQVParams& params = {}) {
  database.Exec(sql, params);
  return database.Next() ? database.Column(1).AsInteger() : 0;
}

// Shows the hourglass for one scope.
class TBusyMark {
 public:
  explicit TBusyMark(IConversionProgress& progress) : progress_(progress) { progress_.SetBusy(true); }
  ~TBusyMark() { progress_.SetBusy(false); }
  TBusyMark(const TBusyMark&) = delete;
  TBusyMark& operator=(const TBusyMark&) = delete;

 private:
  IConversionProgress& progress_;
};

}  // namespace

void TTranFileConvert::FixTranType999() {
  TQVDatabase database;
  if (CountOf(database, "select count(*) from qvtransaction where trantype = 999") == 0) return;
  const TBusyMark busy(*progress_);
  database.RunWriteTransaction([&] { database.Exec(kFixTypeSql); });
}

// The running system's rows are moved above every imported id, then each
// row gets its place in local-time order; all new ids lie below every id in
// use, so no step meets an id that is still taken. Equal local times keep
// the order of the ids the rows had before.
void TTranFileConvert::RenumberTable(TQVDatabase& database) {
  const int64_t first = FirstTransactionId;
  const int64_t running = CountOf(database, "select count(*) from qvtransaction where qvid < ?", {first});
  const int64_t imported = CountOf(database, "select count(*) from qvtransaction where qvid >= ?", {first});
  if (imported == 0) return;
  const int64_t shift = running > 0 ? CountOf(database, "select max(QVID)+1 from qvtransaction") : 0;
  database.Exec("drop table if exists temp.QVID_ORDER");
  database.Exec("create temp table QVID_ORDER (OLDQVID integer primary key, NEWQVID integer not null unique)");
  database.Exec("insert into temp.QVID_ORDER (OLDQVID, NEWQVID) select case when QVID < ?"
                " then QVID + ? else QVID end, row_number() over (order by DATE_TIME_LOCAL, QVID)"
                " from QVTRANSACTION",
                {first, shift});
  KeepRenumberedPairs(database, first, shift);
  if (running > 0) database.Exec("update QVTRANSACTION set QVID = QVID + ? where QVID < ?", {shift, first});
  const int64_t rows = running + imported;
  progress_->SetMaximum(TConversionBar::ProgressQVID, static_cast<int>(rows));
  progress_->SetPosition(TConversionBar::ProgressQVID, 0);
  const int64_t chunk = RenumberChunkRows > 0 ? RenumberChunkRows : 1000;
  for (int64_t from = 1; from <= rows; from += chunk) {
    const int64_t to = std::min(rows, from + chunk - 1);
    database.Exec("update QVTRANSACTION set QVID = (select NEWQVID from temp.QVID_ORDER where OLDQVID = "
                  "QVTRANSACTION.QVID) where QVID in (select OLDQVID from temp.QVID_ORDER where NEWQVID between ? and ?)",
                  {from, to});
    progress_->SetPosition(TConversionBar::ProgressQVID, static_cast<int>(to));
    progress_->ProcessMessages();
    CrashPoint(TCrashPoint::RenumberedChunk, database);
  }
  database.Exec("update QVTRANID set NEXTQVID = ?", {rows + 1});
  database.Exec("drop table temp.QVID_ORDER");
}

// Inside the renumbering's transaction: the records in the database are
// rewritten there; of the files, the pairs of the ids they name are kept, to
// be committed with the rows.
void TTranFileConvert::KeepRenumberedPairs(TQVDatabase& database, int64_t first, int64_t shift) {
  database.Exec(std::string("create table if not exists ") + kRenumberedTable +
                " (RECORD varchar(80) not null, OLDQVID integer not null, NEWQVID integer not null,"
                " primary key (RECORD, OLDQVID))");
  // Every file's ids first: records that cannot be listed would keep their
  // old ids, so then nothing moves.
  std::vector<std::vector<std::string>> named(RowNamingRecords().size());
  for (std::size_t r = 0; r < named.size(); ++r) {
    const TRowNamingRecord& record = RowNamingRecords()[r];
    if (record.namedIds != nullptr && !record.namedIds(named[r])) {
      throw EQuorlenError("The " + std::string(record.record) +
                          "s cannot be read by this user; the table is not renumbered (the conversion run as the"
                          " server's user renumbers it).");
    }
  }
  for (std::size_t r = 0; r < named.size(); ++r) {
    const TRowNamingRecord& record = RowNamingRecords()[r];
    if (record.withTheRows != nullptr) {
      for (const std::string& said : record.withTheRows(database, first, shift)) LogError(record.record, said);
    }
    for (const std::string& id : named[r]) {
      const int64_t old = id.size() <= 18 ? std::stoll(id) : -1;
      database.Exec(std::string("insert or replace into ") + kRenumberedTable +
                        " (RECORD, OLDQVID, NEWQVID) select ?1, ?2, NEWQVID from temp.QVID_ORDER where OLDQVID ="
                        " case when ?2 < ?3 then ?2 + ?4 else ?2 end and NEWQVID <> ?2",
                    {std::string(record.record), old, first, shift});
      database.Exec("select count(*) from temp.QVID_ORDER where OLDQVID = case when ?1 < ?2 then ?1 + ?3 else ?1 end",
                    {old, first, shift});
      if (database.Next() && database.Column(1).AsInteger() == 0) {
        LogError(record.record, "The record of row " + id + " names no row of the table; it is left as it is.");
      }
    }
  }
}

void TTranFileConvert::RewriteRenumberedRecords(TQVDatabase& database) {
  for (const TRecordNotRewritten& left :
       quorlen::RewriteRenumberedRecords(database, [&] { CrashPoint(TCrashPoint::RecordRewritten, database); })) {
    LogError(left.record, left.said);
    // Short, under the file's caption: the whole sentence is in the log.
    progress_->SetText(TConversionLabel::lblFile, "not rewritten: a " + left.record + " (see the error log)");
    progress_->ProcessMessages();
  }
}

void TTranFileConvert::UpdateQVIDValues() {
  try {
    TQVDatabase database;
    // What an earlier run cut after its commit left, before new pairs come.
    RewriteRenumberedRecords(database);
    if (RenumberedRecordsWait(database)) {
      LogError("UpdateQVIDValues", "Records of the last renumbering wait for the server's start to follow their rows;"
                                   " the table is renumbered by a conversion after it.");
      return;
    }
    database.RunWriteTransaction([&] { RenumberTable(database); });
    CrashPoint(TCrashPoint::RowsRenumbered, database);
    RewriteRenumberedRecords(database);
  } catch (const std::exception& e) {
    LogError("UpdateQVIDValues", e.what());
  }
}

void TTranFileConvert::EncryptBackupFiles() {
  try {
    std::vector<std::string> files;
    for (const std::string* folder :
         {&backup11Path_, &backup20Path_, &backup501Path_, &backup504Path_, &backup60Path_}) {
      FindFilesInFolder(*folder + "/*.dat", files);
    }
    progress_->SetMaximum(TConversionBar::ProgressFileEncrypt, static_cast<int>(files.size()));
    progress_->SetPosition(TConversionBar::ProgressFileEncrypt, 0);
    EncryptFilesInList(files);
  } catch (const std::exception& e) {
    LogError("EncryptBackupFiles", e.what());
  }
}

void TTranFileConvert::EncryptFilesInList(const std::vector<std::string>& files) {
  try {
    // Plain backups an older release left: under the installation's key, as
    // every backup is written now, never under a built-in one.
    const TQVEncrypt& cipher = CardCipher();
    const std::string total = std::to_string(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string target = EncryptedName(files[i]);
      progress_->SetText(TConversionLabel::lblEncrypt, "(" + std::to_string(i + 1) + "/" + total + ")");
      progress_->ProcessMessages();
      if (cipher.EncryptFile(files[i], target, true)) {
        ::chmod(target.c_str(), kEncryptedBackupMode);
      } else {
        // The plain copy stays for a later run; it may hold card numbers in
        // clear, so the failure is not kept quiet.
        LogError("EncryptFilesInList", "Cannot encrypt the backup " + files[i]);
      }
      progress_->SetPosition(TConversionBar::ProgressFileEncrypt, static_cast<int>(i + 1));
    }
    progress_->SetText(TConversionLabel::lblEncrypt, "");
    progress_->ProcessMessages();
  } catch (const std::exception& e) {
    LogError("EncryptFilesInList", e.what());
  }
}

}  // namespace quorlen
