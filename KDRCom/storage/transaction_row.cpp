#include "KDRCom/storage/transaction_row.h"

#include "KDRCom/storage/error_log.h"
#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/store/late_answer_notices.h"
#include "common/store/late_read_marks.h"
#include "common/store/link_row_writers.h"
#include "common/store/row_spool.h"
#include "linkservers/support/key_wait_watch.h"
#include "linkservers/support/videre_binding.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

struct TTypeName {
  const char* Name;
  const char* Code;
};

// KdrCom's own names; there is no code "10".
constexpr TTypeName kTranTypes[] = {
    {"CC Purchase", "1"},
    {"CC Purchase Override", "2"},
    {"CC Force", "3"},
    {"CC Return", "4"},
    {"CC Return Override", "5"},
    {"CC Void", "6"},
    {"CC Pre-Auth", "7"},
    {"CC Partial Reversal", "8"},
    {"CC Adjustment", "9"},
    {"CC Force Override", "11"},
    {"CC Pre-Auth Completion", "12"},
    {"DB Purchase", "100"},
    {"DB Return", "101"},
    {"DB Purchase Override", "102"},
    {"DB Return Override", "103"},
    {"DB Reversal", "104"},
    {"CH Verification", "200"},
    {"eCheck Verify", "204"},
    {"eCheck Override", "205"},
    {"eCheck Void", "206"},
    {"eCheck Deposit", "207"},
    {"Totals Review", "300"},
    {"Force Balance", "301"},
    {"Balance Tran", "302"},
};

}  // namespace

const TQVRowWriter& KdrComRowWriter() {
  // The shared description with the encryption library as the cipher.
  static const TQVRowWriter writer = [] {
    TQVRowWriter w = LinkRowWriter(TLinkServer::KdrCom);
    w.Encrypt = [](const std::string& plain, std::string& encrypted) {
      return CVIDere().EncryptString(plain, "", encrypted);
    };
    w.Decrypt = [](const std::string& encrypted, std::string& plain) {
      plain = CVIDere().DecryptString(encrypted, "");
      return !plain.empty();
    };
    return w;
  }();
  return writer;
}

namespace {

constexpr const char* kEventSource = "KdrCom";

TQVRowSpool KdrComSpool() {
  return TQVRowSpool(SpoolFolderOf(LinkServerFolder(TLinkServer::KdrCom)), KdrComRowWriter(), kEventSource);
}

}  // namespace

bool CDatabase::AddRecordData(CTranData row) {
  return RunGuarded("CDatabase::AddRecordData", [&] {
    TQVRowSpool spool = KdrComSpool();
    if (StoreHostOutcome(database_, row, KdrComRowWriter(), spool) == TStoreOutcome::StoredLater) {
      CErrorLog().Write(ReportStoredLater("CDatabase::AddRecordData", row, kEventSource));
    }
  });
}

void CDatabase::FlushSpool() {
  (void)RunGuarded("CDatabase::FlushSpool", [] {
    TQVRowSpool spool = KdrComSpool();
    const bool callsLeft = Journal().HasLeft();
    if (spool.Empty() && !callsLeft) return;
    CQVDatabase database;
    // A database locked for longer keeps the rows waiting: this call's own
    // row goes behind them, the call does not wait its own busy wait first.
    if (!spool.FlushNow(database)) return;
    // Calls whose row is not in (spooled, or no disk could keep it) are resolved once the spool is empty.
    if (callsLeft) (void)Journal().ResolveLeft(database, spool, "CDatabase::FlushSpool");
  });
}

TCallJournal& CDatabase::Journal() {
  static TCallJournal journal(JournalFolderOf(LinkServerFolder(TLinkServer::KdrCom)), KdrComRowWriter(),
                              kEventSource, TSendMarks::Kept);
  return journal;
}

void CDatabase::Recover() {
  // The server's create of this program's objects waits for the recovery:
  // a wait for the key that lasts is noted for its trace.
  const TKeyWaitWatch watch(TLinkServer::KdrCom);
  (void)RunGuarded("CDatabase::Recover", [] {
    TQVRowSpool spool = KdrComSpool();
    CQVDatabase database;
    (void)Journal().Resolve(database, spool, "CDatabase::Recover");
    // Before anything is served, so a reversal found answered was answered
    // while the read of the sale's late answer was open.
    for (const std::string& said :
         TakeLeftLateReadMarks(database, JournalFolderOf(LinkServerFolder(TLinkServer::KdrCom)))) {
      const std::string text = "CDatabase::Recover: " + said;
      CErrorLog().Write(text);
      AuditHostOutcome("CDatabase::Recover", text, kEventSource, TEventType::Warning);
      PostLateAnswerNotice(database, text);
    }
  });
}

std::string CDatabase::GetTranTypeCode(const std::string& name) {
  for (const TTypeName& type : kTranTypes) {
    if (name == type.Name) return type.Code;
  }
  return "999";
}

std::string CDatabase::DollarsToCents(const std::string& amount) {
  if (Trim(amount).empty()) return "";
  int64_t cents = 0;
  if (ParseAmountToCents(amount, cents)) return std::to_string(cents);
  CErrorLog().Write("Amount not stored, not an amount: " + amount);
  return "";
}

std::string CDatabase::FormatSignedAmount(const std::string& amount) {
  std::string text = UpperCase(amount);
  if (!text.empty() && text.back() == 'C') {
    text.pop_back();
    text = "-" + text;
  }
  return text;
}

}  // namespace quorlen
