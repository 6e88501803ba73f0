#include "FZCom/storage/tran_history.h"

#include "common/store/link_row_writers.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "linkservers/support/key_wait_watch.h"
#include "linkservers/support/videre_binding.h"

namespace quorlen {

const TQVRowWriter& FennickComRowWriter() {
  // The shared description with the encryption library as the cipher.
  static const TQVRowWriter writer = [] {
    TQVRowWriter w = LinkRowWriter(TLinkServer::FennickCom);
    w.Encrypt = [](const std::string& plain, std::string& encrypted) {
      return CFZUtil().FZEncryptString(plain, encrypted);
    };
    w.Decrypt = [](const std::string& encrypted, std::string& plain) {
      plain = CFZUtil().FZDecryptString(encrypted);
      return !plain.empty();
    };
    return w;
  }();
  return writer;
}

namespace {

constexpr const char* kEventSource = "FennickCom";

TQVRowSpool FennickComSpool() {
  return TQVRowSpool(SpoolFolderOf(LinkServerFolder(TLinkServer::FennickCom)), FennickComRowWriter(), kEventSource);
}

}  // namespace

bool CFZTranHistory::AddRecord(CFZTranData record) {
  TQVRowSpool spool = FennickComSpool();
  if (StoreHostOutcome(database_, record, FennickComRowWriter(), spool) == TStoreOutcome::StoredLater) {
    (void)ReportStoredLater("CFZTranHistory::AddRecord", record, kEventSource);
  }
  return true;
}

void CFZTranHistory::AddUnknownOutcome(const CFZTranData& request, const std::string& reason) {
  TQVRowSpool spool = FennickComSpool();
  (void)StoreUnknownOutcome(database_, request, reason, FennickComRowWriter(), spool);
}

TCallJournal& CFZTranHistory::Journal() {
  static TCallJournal journal(JournalFolderOf(LinkServerFolder(TLinkServer::FennickCom)), FennickComRowWriter(),
                              kEventSource, TSendMarks::Kept);
  return journal;
}

void CFZTranHistory::Recover() {
  // The server's create of this program's objects waits for the recovery:
  // a wait for the key that lasts is noted for its trace.
  const TKeyWaitWatch watch(TLinkServer::FennickCom);
  try {
    TQVRowSpool spool = FennickComSpool();
    CFZDatabase database;
    (void)Journal().Resolve(database, spool, "CFZTranHistory::Recover");
  } catch (const std::exception&) {
    // What is not resolved stays for the next start or the server.
  }
}

void CFZTranHistory::FlushSpool() {
  try {
    TQVRowSpool spool = FennickComSpool();
    const bool callsLeft = Journal().HasLeft();
    if (spool.Empty() && !callsLeft) return;
    CFZDatabase database;
    // A database locked for longer keeps the rows waiting: this call's own
    // row goes behind them, the call does not wait its own busy wait first.
    if (!spool.FlushNow(database)) return;
    // Calls whose row is not in (spooled, or no disk could keep it) are resolved once the spool is empty.
    if (callsLeft) (void)Journal().ResolveLeft(database, spool, "CFZTranHistory::FlushSpool");
  } catch (const std::exception&) {
    // The rows stay spooled (and the calls left) for the next transaction.
  }
}

bool CFZTranHistory::HoldsAnswer(const std::string& batchNo, const std::string& batchRefNo,
                                 const std::string& responseCode, const std::string& amountCents,
                                 const std::string& lastFour) {
  if (batchNo.empty() || batchRefNo.empty() || amountCents.empty() || lastFour.empty()) return false;
  CFZDatabase database;
  // A host that started its reference numbers again names a row the store
  // holds with another charge: only the row's own amount and card make the
  // frame that row's answer again.
  database.ExecWaiting(
      "select qvid from qvtransaction where qvprocessor = 3 and batchno = ? and itemno = ? and resultcode = ? "
      "and amt = ? and substr(accountx, -4) = ?",
      {batchNo, batchRefNo, responseCode, amountCents, lastFour});
  return database.RecordCount() > 0;
}

std::string CFZTranHistory::FormatSignedAmount(const std::string& amount) {
  if (amount.empty()) return amount;
  const std::string digits = amount.substr(0, amount.size() - 1);
  return amount.back() == '-' ? "-" + digits : digits;
}

}  // namespace quorlen
