// The first processor's host administration (totals review, batch balance,
// force balance), journalled here, and the report request, which the server
// answers from its own database without a host call.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "common/base/text_helpers.h"
#include "common/store/call_journal.h"
#include "common/store/last_tran_records.h"
#include "common/system/transact_log.h"
#include "server/processors/base/processing_texts.h"
#include "server/processors/base/processor_rows.h"
#include "server/processors/base/twl_report_request.h"
#include "server/processors/base/link_check.h"
#include "server/processors/base/lost_link_calls.h"
#include "server/processors/first/twl_ip_utils.h"
#include "server/processors/first/twl_lookups.h"
#include "server/processors/first/twl_transactions.h"

namespace quorlen {

namespace {

constexpr const char* kUnknownReport = "Unknown report type";
constexpr const char* kReportNotBuilt = "Report not available in this build";

using TAdminMethod = HRESULT (IRetail::*)(ComText, ComText, ComText, ComText, ComText, ComText, ComText, ComText,
                                          ComText, ComTextRef, ComBoolRef);

// The row types of the host administration requests, as KdrCom stores their rows.
constexpr const char* kTotalsReviewType = "300";
constexpr const char* kForceBalanceType = "301";
constexpr const char* kBalanceType = "302";

// One a point of sale waits on is journalled here before its first call
// goes, with its request line (call_journal.h), until its calls are over,
// under the identity KdrCom's own entry and row of its first call carry
// (ShareHandedIdentity): a stop in the middle leaves one row, KdrCom's (the
// host's, or one of unknown outcome), or where KdrCom has none the row of
// an unknown outcome from this entry, which answers the point of sale at the
// next start; and the request is never sent again after a stop
// (unbegun_requests.h). False, the record declined, when the entry cannot be
// written: nothing goes then.
bool JournalAdminRequest(std::optional<TCallInFlight>& inFlight, TQVTran& tran, const std::string& clerkId,
                         const char* type, const char* operation) {
  if (CurrentRequestLine().empty()) return true;
  TQVTransactionValues row;
  row.QVPROCESSOR = "1";
  row.TRANTYPE = type;
  row.AMT = "0";
  row.MERCHANTID = tran.MERCHANTID;
  row.BANKID = tran.BANKID;
  row.MERCHANTTYPE = tran.MARKETTYPE;
  row.CLERK = clerkId;
  row.CLERK_RAW = tran.CLERK;
  row.RECEIPTNO_RAW = tran.RECEIPT;
  row.REGISTER_RAW = tran.REGISTER;
  ShareHandedIdentity(TLinkServer::KdrCom);
  return JournalCall(ServerCallJournal(), inFlight, row, operation, tran);
}

// A host administration request; neither its fail reason nor its flag is read.
HRESULT AdminCall(IRetail& retail, TAdminMethod method, const TQVTran& tran) {
  std::string failReason;
  std::int32_t success = 0;
  return (retail.*method)("", "", TTWLRetailTransactions::ClerkId(tran.CLERK), tran.MERCHANTID, tran.BANKID,
                          tran.MARKETTYPE, tran.CLERK, tran.RECEIPT, tran.REGISTER, failReason, success);
}

}  // namespace

int TTWLRetailTransactions::TotalsReview(TQVTran& tran, bool requested, IRetailRef retail) {
  if (requested) return TotalsReview(tran, retail) ? 1 : 0;
  // The hold-line keep-alive: never a trace line.
  try {
    ReloadSettings();
    FillMerchantFields(tran);
    // On an IP connection it only wakes the host's route, whatever the ping
    // gives: off the request loop, so that a host slow to answer holds no request.
    if (FMerchantIni.CommTypePrimary == "IP") {
      static TLinkCheck ping;
      ping.StartUnlessRunning([] { return TTWLIPUtils().PingHost() ? std::string("1") : std::string(); });
      return 1;
    }
    // Marked as the keep-alive (monitor_trans_process.cpp), KdrCom sends it
    // only on the line it keeps and stores no row of it: its answer held the
    // line, which is all it is for. With no line held it sends nothing.
    // Never sent again to a KdrCom started again: its mark went to the ended one.
    if (CallAs(tran, nullptr, "TotalsReviewReq", "", "", false,
               [&] { return AdminCall(RetailOf(retail), &IRetail::TotalsReviewReq, tran); })) {
      tran.RESULT_SUCCESS = true;
    }
  } catch (const std::exception&) {
    tran.RESULT_SUCCESS = false;
    tran.RESULT_DESCRIPTION = kProcessingError;
  }
  return tran.RESULT_SUCCESS ? 1 : 0;
}

bool TTWLRetailTransactions::TotalsReview(TQVTran& tran, IRetailRef& retail) {
  Guarded("TotalsReview", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    std::optional<TCallInFlight> inFlight;
    if (!JournalAdminRequest(inFlight, tran, ClerkId(tran.CLERK), kTotalsReviewType, "TotalsReview")) return;
    if (Call(tran, retail, "TotalsReviewReq", "TotalsReviewReq return code: ",
             [&] { return AdminCall(RetailOf(retail), &IRetail::TotalsReviewReq, tran); })) {
      GetQVAdmResultCode(tran);
    }
  });
  return tran.RESULT_SUCCESS;
}

void TTWLRetailTransactions::BalanceRequest(TQVTran& tran, IRetailRef retail) {
  Guarded("BalanceRequest", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    // One entry for both calls: the review's and the balance's.
    std::optional<TCallInFlight> inFlight;
    if (!JournalAdminRequest(inFlight, tran, ClerkId(tran.CLERK), kBalanceType, "BalanceRequest")) return;
    if (tran.SETTLE_FORCEVALUES) {
      // The batch is balanced with the host's own totals.
      if (!TotalsReview(tran, retail)) return;
      const TLastTranFileRecord review(false);
      tran.SETTLE_BATCHTOTAL = review.SETTLE_BATCHCNT;
      tran.BATCHNO = review.BATCHNO;
      tran.SETTLE_CCPURCHASEAMOUNT = CentsAsDollars(review.SETTLE_CCPURCHASEAMT);
      tran.SETTLE_CCRETURNAMOUNT = CentsAsDollars(review.SETTLE_CCRETURNAMT);
      tran.SETTLE_DBPURCHASEAMOUNT = CentsAsDollars(review.SETTLE_DBPURCHASEAMT);
      tran.SETTLE_DBRETURNAMOUNT = CentsAsDollars(review.SETTLE_DBRETURNAMT);
      tran.SETTLE_CCPURCHASETOTAL = FormatCount(review.SETTLE_CCPURCHASECNT);
      tran.SETTLE_CCRETURNTOTAL = FormatCount(review.SETTLE_CCRETURNCNT);
      tran.SETTLE_DBPURCHASETOTAL = FormatCount(review.SETTLE_DBPURCHASECNT);
      tran.SETTLE_DBRETURNTOTAL = FormatCount(review.SETTLE_DBRETURNCNT);
    } else if (tran.BATCHNO.empty()) {
      tran.BATCHNO = TLastTranFileRecord(false).BATCHNO;
    }
    const bool answered = Call(tran, retail, "BalanceReq", "BalanceReq return code: ", [&] {
      return RetailOf(retail).BalanceReq(
          StrToLong(tran.SETTLE_CCPURCHASETOTAL), Cents(tran.SETTLE_CCPURCHASEAMOUNT),
          StrToLong(tran.SETTLE_CCRETURNTOTAL), Cents(tran.SETTLE_CCRETURNAMOUNT),
          StrToLong(tran.SETTLE_DBPURCHASETOTAL), Cents(tran.SETTLE_DBPURCHASEAMOUNT),
          StrToLong(tran.SETTLE_DBRETURNTOTAL), Cents(tran.SETTLE_DBRETURNAMOUNT), StrToLong(tran.SETTLE_BATCHTOTAL),
          tran.BATCHNO, "", "", ClerkId(tran.CLERK), tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE, tran.CLERK,
          tran.RECEIPT, tran.REGISTER, FAppCode);
    });
    if (answered) GetQVAdmResultCode(tran);
  });
}

void TTWLRetailTransactions::ForceBalanceRequest(TQVTran& tran, IRetailRef retail) {
  Guarded("ForceBalanceRequest", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    std::optional<TCallInFlight> inFlight;
    if (!JournalAdminRequest(inFlight, tran, ClerkId(tran.CLERK), kForceBalanceType, "ForceBalanceRequest")) return;
    const bool answered = CallAs(tran, &retail, "ForceBalReq", "ForceBalanceReq - Contacting Processor...",
                                 "ForceBalReq return code: ", true,
                                 [&] { return AdminCall(RetailOf(retail), &IRetail::ForceBalReq, tran); });
    if (answered) GetQVAdmResultCode(tran);
  });
}

void TTWLRetailTransactions::GetReport(TQVTran& tran) {
  Guarded("GetReport", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    TransactLog(false, 0, "Report - Loading report data...");
    // A report type that names no report is no success.
    if (ReportKindOf(tran.REPORTTYPE) == TReportKind::Unknown) {
      DeclineWithTrace(tran, std::string(kUnknownReport) + ": \"" + tran.REPORTTYPE + "\"");
      tran.RESULT_DESCRIPTION = kUnknownReport;
      return;
    }
    const TReportRequest request = ReportRequestOf(tran);
    const TReportWriter writer = ReportWriterOf(request.kind);
    if (!writer) {
      DeclineWithTrace(tran, std::string(kReportNotBuilt) + ": " + tran.REPORTTYPE);
      tran.RESULT_DESCRIPTION = kReportNotBuilt;
      return;
    }
    AnswerWithReport(tran, writer(request));
  });
}

}  // namespace quorlen
