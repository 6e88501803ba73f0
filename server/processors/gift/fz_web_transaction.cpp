// The gift link's web operations and their request frame.
#include "server/processors/gift/fz_web_transaction.h"

#include <charconv>
#include <exception>
#include <optional>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/settings/gift_ini.h"
#include "common/settings/settings_on_file.h"
#include "common/store/call_journal.h"
#include "common/store/qv_database.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/transact_log.h"
#include "platform/clock.h"
#include "server/core/tran_utilities.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/processing_texts.h"
#include "server/processors/base/processor_rows.h"
#include "server/processors/gift/gift_voided_items.h"
#include "server/processors/gift/gift_web_https.h"

namespace quorlen {

namespace {

using TOp = TFZWebQueryTransactions::TWebOperation;
using R = TFZWebResponse;

// Each constant ties one operation's texts to its loader: OpCode goes into the query, RequestCode
// to CreateAnswerFileText, RowName into the stored row, Label and TraceName into the traces and
// the journal. Request tells voids and inquiries apart by comparing Loader, so another operation
// that shared one of those two loaders would be handled as a void or an inquiry.
constexpr TOp kIssue{"ISS", "GCISSUE", "SV ISSUANCE", "Gift Card Issue", "GiftIssue", &R::Load_GiftIssue_Response};
constexpr TOp kActivate{"ATV", "GCACTIVATE", "SV ACTIVATION", "Gift Card Activate", "GiftActivate",
                        &R::Load_GiftActivate_Response};
// Its RequestCode is compared in CreateAnswerFileText, where an approved redemption that took
// nothing is turned into a failure.
constexpr TOp kRedeem{"RED", "GCREDEEM", "SV REDEMPTION", "Gift Card Redemption", "GiftRedemption",
                      &R::Load_GiftRedemption_Response};
constexpr TOp kAdjust{"JADJ", "GCADJUST", "SV ADJUSTMENT", "Gift Card Adjustment", "GiftAdjustment",
                      &R::Load_GiftAdjustment_Response};
// Voids knows this operation by its address, not its contents, so the constant has to reach
// Request by reference; a copy would lose the voided id from the check and from the row.
constexpr TOp kVoid{"VOID", "GCVOID", "SV TRANSACTION VOID", "Gift Card Void", "GiftVoid",
                    &R::Load_GiftVoid_Response};
constexpr TOp kReturn{"MRET", "GCRETURN", "SV RETURN ISSUANCE", "Gift Card Return", "GiftReturn",
                      &R::Load_GiftReturn_Response};
constexpr TOp kInquiry{"QINQ", "GCBALANCE", "SV BALANCE INQUIRY", "Gift Card Inquiry", "GiftInquiry",
                       &R::Load_GiftInquiry_Response};
constexpr TOp kReplace{"TFER", "GCREPLACE", "SV ACCOUNT REPLACEMENT", "Gift Card Replace", "GiftReplace",
                       &R::Load_GiftReplace_Response};
constexpr TOp kCombine{"COMB", "GCCOMBINE", "SV ACCOUNT COMBINATION", "Gift Card Combine", "GiftCombine",
                       &R::Load_GiftCombine_Response};
// The range travels in the common fields: first account in ACT, last account in TAC, number of
// cards in NBR.
constexpr TOp kMultiIssue{"MULT", "GCMULTIISSUE", "SV MULTI ISSUANCE", "Gift Card Multi-Issue", "GiftMultiIssue",
                          &R::Load_GiftMuliIssue_Response};

// GiftVoidWithLookup puts "Gift Void Sale - " in front of this text; the other refusals there go
// out as they are.
constexpr const char* kVoidNotFound = "Unable to locate ItemNo for item.  Void item using Quorlen Client.";
constexpr const char* kByListRefused =
    "Multi-Issue by List not supported with Fennick IP connectivity.  Please use Multi-Issue by Range.";
constexpr const char* kByCountRefused =
    "Multi-Issue by Count not supported with Fennick IP connectivity.  Please use Multi-Issue by Range.";

// The text is taken by value, so the caller's string stays whole: "1,050.00" without ',' comes
// back as "1050.00".
std::string Without(std::string text, char c) {
  std::erase(text, c);
  return text;
}

// The host transaction id a void's row keeps: that of the transaction it
// voids, so that no later void takes it back again.
std::string Voids(const TOp& op, const TFZWebQueryTransactions::TWebRequest& r) {
  // Any operation but kVoid gives an empty id, and Request hands that to GiftTransactionVoided
  // too, so that check has to answer false for an empty id or no other operation would go out.
  return &op == &kVoid ? Trim(r.Acd) : std::string();
}


}  // namespace

TFZWebQueryTransactions::TFZWebQueryTransactions() {
  // The three ids are read once and kept for the life of the object, while SendData makes a new
  // TGiftIni for each address. A changed id therefore needs a new object.
  const TGiftIni gift;
  ClientId = gift.WebClientID;
  StoreNumber = gift.StoreNumber;
  SessionId = gift.WebSessionID;
}

// ---- The request frame ----------------------------------------------------

bool TFZWebQueryTransactions::Request(const TWebOperation& op, const TWebRequest& r, TQVTran& tran) {
  // The order inside is fixed: refuse a repeated void, take the reference number, journal the
  // call, send, then store the row and fill tran. Each early return must have filled tran itself
  // or through the helper it called, since the operations drop the bool and leave the answer in
  // tran.
  return RunGuardedStep(op.TraceName, tran, [&] {
    // Response outlives the request, so an early exit must not leave the previous answer's values
    // in it.
    Response.Clear();
    // The host answers a second void of one transaction approved: it is
    // refused here, nothing sent.
    if (GiftTransactionVoided(Voids(op, r))) {
      // The refusal comes before the reference number is taken, so it uses none up and needs no
      // row. CreateAnswerFileText is not reached on this path, which is why the result fields are
      // set by hand.
      TransactLog(false, 0, std::string("Result : Gift Void - ") + kOriginalAlreadyVoided);
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = kOriginalAlreadyVoided;
      return false;
    }
    // Taking the reference number uses it up. The two exits below that know nothing was sent give
    // it back with DecrementGiftBatchRefNo; once the request may have gone out, the number stays
    // used.
    const std::string batchNo = GetGiftBatchNo();
    const std::string refNo = GetGiftBatchRefNo();
    // Every operation offers the same set of tags, and fields its wrapper did not fill are empty
    // strings. TAC has two uses: the second account of a replace or combine, and the last account
    // of a multi-issue range.
    const TGiftQueryValues values = {
        {"ACT", r.Account},  {"CID", ClientId},        {"STR", StoreNumber},
        {"SID", SessionId},  {"AMT", FormatAmount(r.Amount)}, {"ACD", r.Acd},
        {"HCT", r.Hct},      {"HLI", r.Hli},           {"TAC", r.Target},
        {"NBR", r.Count},    {"CDE", r.Code},          {"EMP", LastTenChars(r.Clerk)},
        {"EXT", FirstSixteenChars(r.Receipt)},         {"HOMT", r.Homt},
        {"HOID", r.Hoid},    {"D_TERM", LastEightChars(r.Register)},
        {"D_BAT", batchNo},  {"D_REF", refNo},
    };
    const std::string label = op.Label;
    TransactLog(false, 0, label + "- Contacting Processor...");
    // Only a void has its packet traced. The traced text is built separately with a third argument
    // of true; the text that is sent is built again at SendData without it.
    if (op.Loader == kVoid.Loader) TransactLog(false, 0, "Packet = " + BuildGiftQuery(op.OpCode, values, true));

    // This flag steers several choices below: whether the call is journalled, whether a missing
    // answer counts as an unknown outcome, which answer value becomes the row's amount, and
    // whether the receipt is stored.
    const bool inquiry = op.Loader == kInquiry.Loader;
    // A call that moves value is journalled, synced, before it goes: a stop
    // in the middle leaves a row of unknown outcome at the next start. Its
    // own row, once stored, carries the entry's mark. So is an inquiry a
    // point of sale waits on: its row answers it after a stop, and it is
    // never sent again then.
    TCallJournal& journal = ServerCallJournal();
    // Stays empty for an inquiry with no current request line, so each later use tests it first.
    // It is declared out here because the entry must live until the row has been stored.
    std::optional<TCallInFlight> inFlight;
    // An outcome no disk could keep leaves its entry, to be kept as unknown.
    const auto left = [&](bool kept) {
      // Takes the result of RecordUnknownOutcome: false means the row was not kept, and the
      // journal entry is then the only trace of the call.
      if (!kept && inFlight) inFlight->Leave();
    };
    if (!inquiry || !CurrentRequestLine().empty()) {
      // This is the time before sending. The row stored after the answer takes a fresh time, so
      // the two can differ by as long as the processor took.
      const LocalDateTime sent = LocalNow();
      // The arguments stand in the same order as in the AppendTransactionFile calls, so a change
      // to one list must be made in all of them. Values only the answer can give are blank, and
      // the amount is the one asked for.
      const TQVTransactionValues request = TFZWebResponse::TransactionRow(
          op.RowName, r.EntryMode, "", batchNo, refNo, "", "", r.Account, "", r.Amount, "", "",
          FormatDateTime("yyyymmdd", sent), FormatDateTime("hhnnss", sent), r.Register, r.Clerk, r.Clerk, r.Receipt, "",
          Voids(op, r));
      // A call that cannot be journalled is not sent at all. JournalCall is given tran, and
      // nothing here fills in the answer afterwards.
      if (!JournalCall(journal, inFlight, request, op.TraceName, tran)) {
        DecrementGiftBatchRefNo();  // nothing was sent under it
        return false;
      }
    }

    // Together these two give three results: approved true is an approval, a non-empty refused is
    // an unknown outcome, and neither is an ordinary answer without approval, which still gets its
    // normal row.
    bool approved = false;
    std::string refused;
    // SendData sets lastRequestSent_ only when the download failed, so an answered request leaves
    // it false. That is why the test below needs both flags.
    const bool answered = SendData(BuildGiftQuery(op.OpCode, values));
    if (answered || lastRequestSent_) {
      // From here an error leaves the outcome unknown, its row kept from the
      // entry (the gift processor takes nothing back).
      MarkCallMayHaveGone();
      // Must come before the answer is parsed, so that a failure in a loader finds the entry
      // already marked as sent.
      if (inFlight) inFlight->Went();
    }
    if (answered) {
      // A loader that returns false has to leave its reason in Refusal: with an empty one the code
      // below would go on as for an ordinary answer without approval.
      if ((Response.*op.Loader)(AnswerLines)) {
        approved = Response.IsApproved();
      } else {
        refused = Response.Refusal;
      }
    } else {
      if (lastRequestSent_) {
        TransactLog(true, 0, label + "- the processor's outcome is unknown; reference number " + refNo +
                                 " of batch " + batchNo + " stays used");
        // Gone out with no usable answer: the processor may have acted on it.
        if (!inquiry) refused = kNoUsableAnswer;
        // For an inquiry refused stays empty, since it moves no value, so it goes on to the
        // ordinary row below with the error's code loaded here.
        Response.Load_ErrorResponse(AnswerLines);
      } else {
        // Nothing reached the processor (no connection, no name, no TLS):
        // no row, the reference number given back for the next request, and
        // the point of sale told it was not sent, so it may go again.
        DecrementGiftBatchRefNo();
        // The error has to be loaded first because CreateAnswerFileText reads Response, and
        // WithNotSent then works on the description that call wrote.
        Response.Load_ErrorResponse(AnswerLines);
        CreateAnswerFileText(op.RequestCode, tran);
        tran.RESULT_DESCRIPTION = WithNotSent(tran.RESULT_DESCRIPTION);
        // Traces the description from tran and not ResponseText, because only tran holds the
        // wording that says the request was not sent.
        TransactLog(false, 0, label + " Result :  " + Response.ResponseCode + " - " + tran.RESULT_DESCRIPTION);
        return false;
      }
    }
    TransactLog(false, 0, label + " Result :  " + Response.ResponseCode + " - " + Response.ResponseText());

    const LocalDateTime now = LocalNow();
    // Only the missing answer is matched here; any other reason came from a loader and is handled
    // in the next block.
    if (refused == kNoUsableAnswer) {
      // The answer keeps the link's code and text ("HTTPS Error"), saying
      // the outcome is unknown.
      left(RecordUnknownOutcome(op, r, batchNo, refNo, refused, tran));
      // Has to follow RecordUnknownOutcome, which writes its own description and clears the
      // approval code. This call replaces both with the link's code and text, and
      // WithOutcomeUnknown then works on that description.
      CreateAnswerFileText(op.RequestCode, tran);
      tran.RESULT_DESCRIPTION = WithOutcomeUnknown(tran.RESULT_DESCRIPTION);
      return false;
    }
    if (!refused.empty()) {
      // CreateAnswerFileText is left out here, so no value from an answer that could not be taken
      // reaches tran; the description written by RecordUnknownOutcome stands.
      left(RecordUnknownOutcome(op, r, batchNo, refNo, "the processor's answer was refused, " + refused, tran));
      return false;
    }
    // Stores approved and declined answers alike. An inquiry has Line1Values[1], the balance, as
    // its amount as well, and leaves the receipt blank.
    const bool kept = Response.AppendTransactionFile(op.RowName, r.EntryMode, Response.ResponseCode, batchNo, refNo,
                                   Response.Line2Values[0], "", r.Account, Response.Line2Values[1],
                                   Response.Line2Values[3],
                                   inquiry ? Response.Line1Values[1] : Response.Line2Values[2],
                                   Response.Line1Values[1], FormatDateTime("yyyymmdd", now),
                                   FormatDateTime("hhnnss", now), r.Register, r.Clerk, r.Clerk,
                                   inquiry ? "" : r.Receipt, "", Voids(op, r));
    // Runs before the check on kept, because WithholdApproval has to have the last word over the
    // success written here.
    CreateAnswerFileText(op.RequestCode, tran);
    // A call without a journal entry keeps its answer even when the row was lost. With one, an
    // answer that was not approved still goes to the point of sale unchanged, and only an approval
    // is withheld.
    if (!kept && inFlight) {
      // No approval is given that its row cannot say: the point of sale is
      // told the outcome is unknown, as the row will say once the database
      // takes it (tried again while the server runs).
      inFlight->Leave(approved ? kApprovalNotKept : kAnswerNotKept);
      if (approved) {
        WithholdApproval(tran);
        approved = false;
      }
    }
    // This is the processor's approval, which can differ from RESULT_SUCCESS: a redemption that
    // was approved but took 0.00 returns true here while tran says it failed.
    return approved;
  });
}

// The request went out and its answer never came, or came and cannot be
// taken (`why`): what the processor did is unknown. The row keeps the
// request's values under the result of an unknown outcome, the audit and the
// trace name it with the card masked, and the point of sale is told the
// outcome is unknown.
bool TFZWebQueryTransactions::RecordUnknownOutcome(const TWebOperation& op, const TWebRequest& r,
                                                   const std::string& batchNo, const std::string& refNo,
                                                   const std::string& why, TQVTran& tran) {
  const LocalDateTime now = LocalNow();
  // The amount comes from the request, not from Response, and the columns an answer would fill are
  // blank. kOutcomeUnknownCode stands where the response code normally goes.
  const bool kept = Response.AppendTransactionFile(op.RowName, r.EntryMode, kOutcomeUnknownCode, batchNo, refNo, "",
                                 std::string(kOutcomeUnknownText) + " - " + why, r.Account, "", r.Amount, "", "",
                                 FormatDateTime("yyyymmdd", now), FormatDateTime("hhnnss", now), r.Register,
                                 r.Clerk, r.Clerk, r.Receipt, "", Voids(op, r));
  // This row is not stored; it carries just the account, amount and type that ReportUnknownOutcome
  // needs for its text.
  TQVTransactionValues row;
  row.ACCOUNT = r.Account;
  row.AMT = TFZWebResponse::AmountForDatabase(r.Amount, op.RowName);
  row.TRANTYPE = TQVDatabase::TranTypeCode(op.RowName);
  // Reported whether or not the row was kept, so a failed store still leaves this trace.
  TransactLog(true, 0, ReportUnknownOutcome(op.Label, row, why, EventSourceServer));
  tran.RESULT_SUCCESS = false;
  tran.RESULT_APPROVALCODE.clear();
  tran.RESULT_DESCRIPTION = std::string(kOutcomeUnknownText) + " - " + why;
  // Request passes this to its left helper, which leaves the journal entry in place when it is
  // false.
  return kept;
}

bool TFZWebQueryTransactions::SendData(const std::string& query) {
  // Cleared first, so that a failure before the download, such as in reading the settings, is not
  // judged by what the previous request did.
  lastRequestSent_ = false;
  AnswerLines.clear();  // a failure before the download must not answer with the last request's lines
  try {
    Response.Clear();
    // The '?' is added here, so the configured address must not carry a query of its own.
    const std::string url = TGiftIni().PrimaryIPURL + "?" + query;
    THTTPSDownload download;
    if (download.HTTPSDownloadToList(url, AnswerLines)) return true;
    // Has to be asked of this same download object before it goes out of scope. Request chooses
    // between "outcome unknown" and "not sent" by this value.
    lastRequestSent_ = download.RequestSent();
    std::string failure;
    // After a failed download the lines hold the error text. They are joined only for the trace
    // and stay in AnswerLines, where Request hands them to Load_ErrorResponse.
    for (const std::string& line : AnswerLines) failure += line;
    TransactLog(true, 0, "HTTPSDownloadToList error - " + failure);
    // The failed request is not sent again by modem, since it may already have been acted on; the
    // switch is for requests that follow.
    if (FailOverGiftToModem()) TransactLog(true, 0, "Switching to modem backup");
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: SendData- ") + e.what());
  }
  return false;
}

// Reads Response alone, so a loader or Load_ErrorResponse must have run first. On approval it sets
// the success and the balance and leaves the description and approval code as they were.
void TFZWebQueryTransactions::CreateAnswerFileText(const std::string& requestCode, TQVTran& tran) {
  try {
    if (Response.IsApproved()) {
      tran.RESULT_SUCCESS = true;
      tran.RESULT_BALANCE = Without(Response.Line1Values[1], ',');
      // A remainder the card could not cover turns the balance negative: with "12.50" here,
      // RESULT_BALANCE becomes "-12.50". Empty or "0" leaves the balance from the first line.
      const std::string& owed = Response.Line2Values[6];
      if (!owed.empty() && owed != "0") {
        // Line2Values[2] is the amount the processor applied. A redemption with "0.00" applied and
        // "12.50" left over fails for lack of funds; with "5.00" applied and "7.50" left over it
        // succeeds and reports "-7.50".
        if (Response.Line2Values[2] == "0.00" && requestCode == kRedeem.RequestCode) {
          tran.RESULT_SUCCESS = false;
          tran.RESULT_DESCRIPTION = "Insufficient funds.  $0.00 balance";
        } else {
          tran.RESULT_BALANCE = "-" + Without(owed, ',');
        }
      }
      return;
    }
    tran.RESULT_SUCCESS = false;
    // The approval code field carries the response code on a failure, padded to four places: "14"
    // becomes "0014".
    tran.RESULT_APPROVALCODE = PadLeft(Response.ResponseCode, '0', 4);
    const std::string& error = Response.ErrorText;
    // An error text of "0.00" counts as none, and the general response text is used instead.
    tran.RESULT_DESCRIPTION = error.empty() || error == "0.00" ? Response.ResponseText() : error;
  } catch (const std::exception& e) {
    AnswerInnerError(tran, "CreateAnswerFileText", e.what());
  }
}

// ---- The operations -------------------------------------------------------

void TFZWebQueryTransactions::GiftIssue(const std::string& account, const std::string& amount,
                                        const std::string& code, const std::string& clerk,
                                        const std::string& receipt, const std::string& registerNo,
                                        const std::string& entryMode, TQVTran& tran) {
  // The designated fields must keep the order in which TWebRequest declares them or this will not
  // compile; fields left out are empty strings. The same holds for the operations below.
  Request(kIssue, {.Account = account, .Amount = amount, .Code = code, .Clerk = clerk, .Receipt = receipt,
                   .Register = registerNo, .EntryMode = entryMode},
          tran);
}

void TFZWebQueryTransactions::GiftReturn(const std::string& account, const std::string& amount,
                                         const std::string& code, const std::string& clerk,
                                         const std::string& receipt, const std::string& registerNo,
                                         const std::string& entryMode, TQVTran& tran) {
  Request(kReturn, {.Account = account, .Amount = amount, .Code = code, .Clerk = clerk, .Receipt = receipt,
                    .Register = registerNo, .EntryMode = entryMode},
          tran);
}

void TFZWebQueryTransactions::GiftAdjustment(const std::string& account, const std::string& amount,
                                             const std::string& code, const std::string& clerk,
                                             const std::string& receipt, const std::string& registerNo,
                                             const std::string& entryMode, TQVTran& tran) {
  Request(kAdjust, {.Account = account, .Amount = amount, .Code = code, .Clerk = clerk, .Receipt = receipt,
                    .Register = registerNo, .EntryMode = entryMode},
          tran);
}

void TFZWebQueryTransactions::GiftActivate(const std::string& account, const std::string& code,
                                           const std::string& clerk, const std::string& receipt,
                                           const std::string& registerNo, const std::string& entryMode,
                                           TQVTran& tran) {
  // An activation has no amount, so both the query and the journalled row are built from an empty
  // one.
  Request(kActivate, {.Account = account, .Code = code, .Clerk = clerk, .Receipt = receipt,
                      .Register = registerNo, .EntryMode = entryMode},
          tran);
}

void TFZWebQueryTransactions::GiftRedemption(const std::string& account, const std::string& amount,
                                             const std::string& code, const std::string& clerk,
                                             const std::string& receipt, const std::string& homt,
                                             const std::string& hoid, const std::string& registerNo,
                                             const std::string& entryMode, TQVTran& tran) {
  // The only operation that fills Homt and Hoid; for the others those tags are empty.
  Request(kRedeem, {.Account = account, .Amount = amount, .Code = code, .Homt = homt, .Hoid = hoid,
                    .Clerk = clerk, .Receipt = receipt, .Register = registerNo, .EntryMode = entryMode},
          tran);
}

void TFZWebQueryTransactions::GiftInquiry(const std::string& account, const std::string& hct,
                                          const std::string& hli, const std::string& clerk,
                                          const std::string& registerNo, const std::string& entryMode,
                                          TQVTran& tran) {
  // With no receipt or code given, the query's EXT and CDE values are made from empty strings.
  Request(kInquiry, {.Account = account, .Hct = hct, .Hli = hli, .Clerk = clerk, .Register = registerNo,
                     .EntryMode = entryMode},
          tran);
}

void TFZWebQueryTransactions::GiftVoid(const std::string& account, const std::string& acd,
                                       const std::string& code, const std::string& clerk,
                                       const std::string& receipt, const std::string& registerNo,
                                       const std::string& entryMode, TQVTran& tran) {
  // The id in Acd goes out as given, while Voids trims it for the repeat check and the row. No
  // amount is passed, so a void of unknown outcome is recorded without one.
  Request(kVoid, {.Account = account, .Code = code, .Acd = acd, .Clerk = clerk, .Receipt = receipt,
                  .Register = registerNo, .EntryMode = entryMode},
          tran);
}

void TFZWebQueryTransactions::GiftReplace(const std::string& account, const std::string& hct,
                                          const std::string& target, const std::string& code,
                                          const std::string& clerk, const std::string& receipt,
                                          const std::string& registerNo, const std::string& entryMode,
                                          TQVTran& tran) {
  // The target account goes only into the query. The row names the first account alone, and the
  // same is true of GiftCombine.
  Request(kReplace, {.Account = account, .Code = code, .Hct = hct, .Target = target, .Clerk = clerk,
                     .Receipt = receipt, .Register = registerNo, .EntryMode = entryMode},
          tran);
}

void TFZWebQueryTransactions::GiftCombine(const std::string& account, const std::string& hct,
                                          const std::string& target, const std::string& code,
                                          const std::string& clerk, const std::string& receipt,
                                          const std::string& registerNo, const std::string& entryMode,
                                          TQVTran& tran) {
  Request(kCombine, {.Account = account, .Code = code, .Hct = hct, .Target = target, .Clerk = clerk,
                     .Receipt = receipt, .Register = registerNo, .EntryMode = entryMode},
          tran);
}

bool TFZWebQueryTransactions::GiftMultiIssue(const std::string& firstAccount, const std::string& lastAccount,
                                             const std::string& amount, const std::string& accountCount,
                                             const std::string& code, const std::string& clerk,
                                             const std::string& receipt, const std::string& registerNo,
                                             const std::string& entryMode, TQVTran& tran) {
  // Unlike the other operations it returns the approval, because GiftQVMultiIssue hands it on as
  // the result of its own step. The whole range gets one row, under the first account.
  return Request(kMultiIssue, {.Account = firstAccount, .Amount = amount, .Code = code, .Target = lastAccount,
                               .Count = accountCount, .Clerk = clerk, .Receipt = receipt,
                               .Register = registerNo, .EntryMode = entryMode},
                 tran);
}

void TFZWebQueryTransactions::GiftVoidWithLookup(const std::string& account, const std::string& amount,
                                                 const std::string& originalReceipt, const std::string& receipt,
                                                 const std::string& clerk, const std::string& registerNo,
                                                 const std::string& entryMode, TQVTran& tran) {
  RunGuardedStep("GiftVoidWithLookup", tran, [&] {
    std::string batchNo;
    std::string refNo;
    std::string transId;
    // The lookup also fills the batch and reference numbers, but only transId is used: the void is
    // sent under a new reference number that Request takes.
    const TOriginalOutcome found = FindGiftItemForVoid(account, amount, originalReceipt, batchNo, refNo, transId);
    if (found == TOriginalOutcome::Found) {
      // GiftVoid returns nothing, so its outcome is read back from tran.
      GiftVoid(account, transId, "", clerk, receipt, registerNo, entryMode, tran);
      return tran.RESULT_SUCCESS;
    }
    // Anything other than ambiguous or already voided is told as not found. Nothing is sent, no
    // reference number is taken and no row is written for these refusals.
    const std::string why = found == TOriginalOutcome::Ambiguous ? kOriginalAmbiguous
                            : found == TOriginalOutcome::Taken   ? kOriginalAlreadyVoided
                                                                 : std::string("Gift Void Sale - ") + kVoidNotFound;
    TransactLog(false, 0, "Result : Gift Void - " + why);
    tran.RESULT_SUCCESS = false;
    tran.RESULT_DESCRIPTION = why;
    return false;
  });
}

std::string TFZWebQueryTransactions::CentsToGeneralAmount(const std::string& cents) {
  long long value = 0;
  const char* end = cents.data() + cents.size();
  // The whole text must be one integer: "12x" stops before the end, " 12" and "+12" do not parse,
  // and a value too large for long long sets error. Each of these throws, as does an empty text.
  const auto [at, error] = std::from_chars(cents.data(), end, value);
  if (cents.empty() || error != std::errc() || at != end) {
    throw EQuorlenError("'" + cents + "' is not a valid integer value");
  }
  // The zeros can be cut without harm only because the text has a decimal point to stop at: 1050
  // gives "10.50" and then "10.5", 1000 gives "10.00", then "10." and, with the point dropped
  // below, "10".
  std::string text = CentsToAmountText(value);  // two decimals, exact
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

void TFZWebQueryTransactions::GiftQVMultiIssue(const std::string& accounts, const std::string& rangeType,
                                               const std::string& /*groupCount*/, const std::string& accountCount,
                                               const std::string& multiValue, const std::string& receipt,
                                               const std::string& clerk, const std::string& registerNo,
                                               const std::string& entryMode, TQVTran& tran) {
  RunGuardedStep("GiftQVMultiIssue", tran, [&] {
    // List and count requests are refused before anything is sent, so they take no reference
    // number and leave no row.
    if (rangeType == "L" || rangeType == "C") {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = rangeType == "L" ? kByListRefused : kByCountRefused;
      return false;
    }
    if (rangeType != "R") return false;
    // Only the first value of the list is used, in cents: "1050;2000" gives "10.5" for every card
    // in the range. A value that is not an integer throws, which ends this step before anything is
    // sent.
    const std::string amount = CentsToGeneralAmount(DelimitedField(multiValue, ';', 0));
    // The first two entries of accounts are the ends of the range; later entries are not read.
    return GiftMultiIssue(DelimitedField(accounts, ';', 0), DelimitedField(accounts, ';', 1), amount,
                          accountCount, "", clerk, receipt, registerNo, entryMode, tran);
  });
}

}  // namespace quorlen
