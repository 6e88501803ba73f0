/*
 * Supplies, for a link server, the row writer, the data folder, and the spool and journal built
 * from those two. The writers are built once, on first use, and handed out by reference, while the
 * spool and journal are returned as new objects at each call. Folder and writer are picked by the
 * same test on the link, so the rows under a folder are described by the writer that belongs to
 * it.
 */
#include "common/store/link_row_writers.h"

#include "common/base/qv_constants.h"

namespace quorlen {

namespace {

// The spool, the journal and the waiting note of this link all sit under this folder; changing it
// leaves whatever the old folder still holds out of their sight.
constexpr const char* kFennickComFolder = "C:\\FZ";

// A function-local static is initialised once even when several threads arrive together, and the
// reference stays valid until the program ends. ACCOUNTTYPE is one of the listed names here, where
// the other writer fixes its value.
const TQVRowWriter& KdrComWriter() {
  static const TQVRowWriter writer{
      {{"QVPROCESSOR", "1"}, {"QVVERSION", VersionShort}, {"QVRECORDVERSION", "2"}},
      {"TRANTYPE",
       "ACCOUNTENTRY",
       "ACCOUNT",
       "EXPYYMM",
       "DESCRIPTION",
       "ITEMNO",
       "BATCHNO",
       "BATCHAMT",
       "DATE_TIME",
       "RESULTCODE",
       "APPROVALCODE",
       "AMT",
       "AMT2",
       "RECEIPTNO",
       "CHECK_CUSTOMERID",
       "CHECK_STATECODE",
       "CLERK",
       "AUTHCHAR",
       "AUTHTRANSID",
       "AVSRESULT",
       "CVVRESULT",
       "CLERK_RAW",
       "RECEIPTNO_RAW",
       "REGISTER_RAW",
       "POSENTRYMODE",
       "MARKETDATA",
       "MERCHANTTYPE",
       "MERCHANTID",
       "BANKID",
       "ACQUIRERREFDATA",
       "REVERSALNO",
       "ACCOUNTX",
       "ACCOUNTTYPE",
       "DATE_TIME_LOCAL",
       "SETTLE_BATCHCNT",
       "SETTLE_CCPURCHASECNT",
       "SETTLE_CCPURCHASEAMT",
       "SETTLE_CCRETURNCNT",
       "SETTLE_CCRETURNAMT",
       "SETTLE_DBPURCHASECNT",
       "SETTLE_DBPURCHASEAMT",
       "SETTLE_DBRETURNCNT",
       "SETTLE_DBRETURNAMT",
       "DEBIT_ACCOUNTTYPE",
       "DEBIT_REFERENCENO",
       "DEBIT_TRACENO",
       "GIFT_BALANCEAMT",
       "GIFT_PREVBALANCEAMT",
       "CASHBACKAMT",
       "RECURRING",
       "PURCHASECARD",
       "CONTACTLESS",
       "ORIGHOSTTRANSID"},
      {},
      {},
      TQVMissingCounter::AfterHighest,
  };
  return writer;
}

// Differs from the KdrCom writer in more than the version values: ACCOUNTTYPE is fixed to GFT and
// so is absent from the names, HOSTTRANSID is listed, and CASHBACKAMT, RECURRING, PURCHASECARD and
// CONTACTLESS are not. The missing-counter mode differs too, so a field added to one list does not
// reach the other.
const TQVRowWriter& FennickComWriter() {
  static const TQVRowWriter writer{
      {{"QVPROCESSOR", "3"}, {"QVVERSION", "6.0"}, {"QVRECORDVERSION", "1"}, {"ACCOUNTTYPE", "GFT"}},
      {"TRANTYPE",
       "ACCOUNTENTRY",
       "ACCOUNT",
       "EXPYYMM",
       "DESCRIPTION",
       "ITEMNO",
       "BATCHNO",
       "BATCHAMT",
       "DATE_TIME",
       "RESULTCODE",
       "APPROVALCODE",
       "AMT",
       "AMT2",
       "RECEIPTNO",
       "CHECK_CUSTOMERID",
       "CHECK_STATECODE",
       "CLERK",
       "AUTHCHAR",
       "AUTHTRANSID",
       "AVSRESULT",
       "CVVRESULT",
       "CLERK_RAW",
       "RECEIPTNO_RAW",
       "REGISTER_RAW",
       "POSENTRYMODE",
       "MARKETDATA",
       "MERCHANTTYPE",
       "MERCHANTID",
       "BANKID",
       "ACQUIRERREFDATA",
       "REVERSALNO",
       "ACCOUNTX",
       "DATE_TIME_LOCAL",
       "SETTLE_BATCHCNT",
       "SETTLE_CCPURCHASECNT",
       "SETTLE_CCPURCHASEAMT",
       "SETTLE_CCRETURNCNT",
       "SETTLE_CCRETURNAMT",
       "SETTLE_DBPURCHASECNT",
       "SETTLE_DBPURCHASEAMT",
       "SETTLE_DBRETURNCNT",
       "SETTLE_DBRETURNAMT",
       "DEBIT_ACCOUNTTYPE",
       "DEBIT_REFERENCENO",
       "DEBIT_TRACENO",
       "GIFT_BALANCEAMT",
       "GIFT_PREVBALANCEAMT",
       "HOSTTRANSID",
       "ORIGHOSTTRANSID"},
      {},
      {},
      TQVMissingCounter::SkipOne,
  };
  return writer;
}

}  // namespace

// Whatever is not KdrCom gets the FennickCom writer; a further enumerator would need its own
// branch here and in LinkServerFolder.
const TQVRowWriter& LinkRowWriter(TLinkServer link) {
  return link == TLinkServer::KdrCom ? KdrComWriter() : FennickComWriter();
}

const char* LinkServerFolder(TLinkServer link) {
  return link == TLinkServer::KdrCom ? TwlFolder : kFennickComFolder;
}

TQVRowSpool LinkServerSpool(TLinkServer link) {
  return TQVRowSpool(SpoolFolderOf(LinkServerFolder(link)), LinkRowWriter(link));
}

TCallJournal LinkServerJournal(TLinkServer link, const std::string& eventSource) {
  return TCallJournal(JournalFolderOf(LinkServerFolder(link)), LinkRowWriter(link), eventSource);
}

}  // namespace quorlen
