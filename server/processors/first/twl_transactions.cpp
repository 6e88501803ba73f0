// The first-processor link itself and the steps its operations share: the
// settings, the merchant fields, the argument conventions, the call frame and
// the readers of the row KdrCom stored.
#include "server/processors/first/twl_transactions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <limits>
#include <memory>
#include <thread>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/settings/settings_helpers.h"
#include "common/store/last_tran_records.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "common/system/windows_integration.h"
#include "platform/ascii_text.h"
#include "platform/local_server/server_connection.h"
#include "platform/log_batch.h"
#include "platform/process.h"
#include "server/core/answer_text.h"
#include "server/core/tran_utilities.h"
#include "server/processors/base/due_reversals.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/link_restart.h"
#include "server/processors/base/lost_link_calls.h"
#include "server/processors/base/processing_texts.h"
#include "server/processors/base/processor_rows.h"
#include "server/processors/base/requests_first.h"
#include "server/processors/first/twl_lookups.h"

namespace quorlen {

namespace {

// The status of an electronic check the host accepted, as KdrCom stores it.
constexpr const char* kECheckAccepted = "0";

bool IsApprovedCode(const std::string& code) { return IsFirstProcessorApproval(code); }

std::string Without(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

constexpr const char* kFirstProcessorName = "First processor";

void Audit(const std::string& method, const std::string& text, TEventType type = TEventType::Error) {
  TSysEventLog* audit = SysEventLog();
  if (audit == nullptr) return;
  audit->ReportEvent(9, {audit->DefaultUser(), TSysEventLog::LoggedOnUserName(), method, text, kFirstProcessorName},
                     type);
}

// The row the call just made stored: the newest row of the first processor,
// or the one KdrCom spooled while the database was busy; otherwise the
// record is declined, traced and audited, and nothing is given.
std::unique_ptr<TLastTranFileRecord> RowOfTheCall(TQVTran& tran, const TCallMark& before, const std::string& method) {
  PumpMessages();
  TQVTransactionValues spooled;
  if (SpooledRowOfTheCall(TLinkServer::KdrCom, before, method, spooled)) {
    return std::make_unique<TLastTranFileRecord>(spooled);
  }
  auto row = std::make_unique<TLastTranFileRecord>(false);
  if (IsNewerRow(row->QVID, before.NewestRow)) return row;
  DeclineNotRecorded(tran, method, kFirstProcessorName);
  return nullptr;
}

void TraceResult(const TLastTranFileRecord& row) {
  TransactLog(false, 0, "Result: " + row.RESULTCODE + " " + row.DESCRIPTION);
}

// A field of the totals line that follows an answer: the host's value, never
// a quote, comma or line break of its own.
std::string Quoted(const std::string& value) { return "\"" + AnswerText(value, TAnswerLayout::CommaLine) + "\","; }

std::string Dollars(const std::string& cents) { return CentsAsDollars(cents); }

}  // namespace

void DeclineWithTrace(TQVTran& tran, const std::string& text) {
  TransactLog(false, 0, text);
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = text;
}

TTWLRetailTransactions::TTWLRetailTransactions()
    : Wait([](std::chrono::milliseconds time) {
        TLogLineBatch::Flush();
        std::this_thread::sleep_for(time);
      }) {
  ReloadSettings();
}

void TTWLRetailTransactions::ReloadSettings() {
  FMerchantIni.Load();
  FSetup.Load();
  FReturnCode = 0;
}

void TTWLRetailTransactions::FillMerchantFields(TQVTran& tran) const {
  const std::string& folder = tran.REQUESTFOLDER;
  if (tran.REQUESTKIND == rkFile) {
    if (tran.MERCHANTID.empty()) {
      tran.MERCHANTID = GetMerchantIDForFolder(folder);
      tran.BANKID = GetBankIDForFolder(folder);
    } else {
      tran.BANKID = BankIDOfMerchant(tran.MERCHANTID);
    }
    tran.MARKETTYPE = GetMarketTypeForFolder(folder);
  } else if (tran.REQUESTKIND == rkIP) {
    if (tran.MERCHANTID.empty()) tran.MERCHANTID = GetMerchantIDForFolder(folder);
    if (tran.BANKID.empty()) tran.BANKID = BankIDOfMerchant(tran.MERCHANTID);
    if (tran.MARKETTYPE.empty()) tran.MARKETTYPE = GetMarketTypeForFolder(folder);
  }
  if (tran.MARKETTYPE == "E" || tran.MARKETTYPE == "M") {
    tran.KEYED = true;
    tran.TRACK.clear();
  }
}

// ---- Argument conventions ---------------------------------------------------

ComLong TTWLRetailTransactions::Cents(const std::string& amount, bool positive) {
  int64_t cents = StrToPennies(amount);
  if (positive && cents < 0) cents = -cents;
  if (cents < std::numeric_limits<ComLong>::min() || cents > std::numeric_limits<ComLong>::max()) {
    throw EQuorlenError("the amount " + amount + " is beyond what the processor link can send");
  }
  return static_cast<ComLong>(cents);
}

ComLong TTWLRetailTransactions::StrToLong(const std::string& text) {
  if (text.empty()) return 0;
  const std::string trimmed = Trim(text);
  ComLong value = 0;
  const char* first = trimmed.data();
  if (!trimmed.empty() && trimmed[0] == '+') ++first;
  const auto [end, error] = std::from_chars(first, trimmed.data() + trimmed.size(), value);
  if (error == std::errc() && end == trimmed.data() + trimmed.size() && first != end) return value;
  TransactLog(true, 0, "ERROR: StrToLong- '" + text + "' is not a valid integer value");
  return 0;
}

std::string TTWLRetailTransactions::HostZip(const TQVTran& tran) const {
  const std::string zip = Without(tran.ZIP, '-');
  if (!zip.empty() || !tran.KEYED) return zip;
  return Without(FSetup.DefaultZip, '-');
}

std::string TTWLRetailTransactions::HostReceipt(const std::string& receipt) {
  const std::string text = Trim(Without(receipt, ' ')).substr(0, 16);
  return text.empty() ? "QUORLEN" : text;
}

std::string TTWLRetailTransactions::ClerkId(const std::string& clerk) {
  return clerk.size() > 4 ? clerk.substr(clerk.size() - 4) : clerk;
}

bool TTWLRetailTransactions::CardPresent(const TQVTran& tran) {
  const std::string market = tran.MARKETTYPE.empty() ? GetMarketTypeForFolder(tran.REQUESTFOLDER) : tran.MARKETTYPE;
  return market != "E" && market != "M";
}

std::string TTWLRetailTransactions::CVV2Presence(const std::string& cv) { return Trim(cv).empty() ? "0" : "1"; }

// ---- The call frame ---------------------------------------------------------

void TTWLRetailTransactions::Guarded(const char* name, TQVTran& tran, const std::function<void()>& body) {
  RunGuarded(name, tran, body);
}

bool TTWLRetailTransactions::Call(TQVTran& tran, IRetailRef& retail, const std::string& label,
                                  const std::string& returnLabel, const std::function<HRESULT()>& method) {
  return CallAs(tran, &retail, label.substr(0, label.find(' ')), label + " - Contacting Processor...", returnLabel,
                true, method);
}

bool TTWLRetailTransactions::CallAs(TQVTran& tran, IRetailRef* retail, const std::string& method,
                                    const std::string& contacting, const std::string& returnLabel, bool traced,
                                    const std::function<HRESULT()>& call) {
  FMethod = method;
  FBefore = MarkBeforeCall(TLinkServer::KdrCom);
  if (traced) TransactLog(false, 0, contacting);
  FAppCode.clear();
  // The identity handed to KdrCom goes with its first journalled call.
  const bool movesMoney = MovesMoney(method);
  const std::string identity = movesMoney ? TakeHandedIdentity(TLinkServer::KdrCom) : std::string();
  bool delivered = false;
  TLinkServerCallMark reach;
  try {
    FReturnCode = call();
    reach.Returned(FReturnCode);
    delivered = LastRequestDelivered();
    // A KdrCom that had ended before the call reached it never had the
    // request: the one started again gets it, once (the call reads `retail`).
    if (NeverReachedLink(FReturnCode, delivered) && retail != nullptr && RestartForUnsentCall(*retail, method)) {
      reach.Again();
      // What the ended KdrCom left went in as the restart recovered it: this
      // call's row is only one newer than those.
      FBefore = MarkBeforeCall(TLinkServer::KdrCom);
      FAppCode.clear();
      FReturnCode = call();
      reach.Returned(FReturnCode);
      delivered = LastRequestDelivered();
    }
  } catch (const std::exception& e) {
    // The caller answers by how far the call got; the trace still says how it ended.
    if (traced) TransactLog(false, 0, "Result :  " + method + " failed - " + e.what());
    throw;
  }
  if (delivered) NoteCallDelivered(TLinkServer::KdrCom);
  const std::string errorText = Failed(FReturnCode) ? OleErrorText() : "";
  FReturnText = FormatKdrReturnCode(FReturnCode, true);
  if (Failed(FReturnCode)) NoteModemBackUp();
  if (traced) TransactLog(false, 1, returnLabel + FReturnText);
  if (!Failed(FReturnCode)) {
    // The host is there: the reversals due that waited out its silence go now.
    LinkAnsweredRequest(kFirstProcessorLink);
    NudgeReversalAwaitingItsRow();
    return true;
  }
  // KdrCom ended in the middle of the call: the request may have reached the
  // host. Its journal entry becomes the row of unknown outcome, or, when the
  // entry cannot be read, the server's copy of the request does (a call that
  // never reached KdrCom, ended before, went nowhere). The copy is kept
  // before anything that may wait for the database: it is dropped once the
  // call's row is found in.
  const bool lost = LinkServerLostCode(FReturnText);
  // One KdrCom had taken but ended before its first byte went, or before it
  // journalled the call at all: not sent.
  const bool neverSent = lost && delivered &&
                         (LinkCallNeverSent(TLinkServer::KdrCom, identity) ||
                          (movesMoney && LinkEndedBeforeItsJournal(TLinkServer::KdrCom, FBefore)));
  if (lost && movesMoney && delivered && !neverSent) {
    NoteLostLinkCall(TLinkServer::KdrCom, identity,
                     LostCallRow(tran, method, contacting.find("(Override)") != std::string::npos), method);
  }
  if (delivered && !neverSent && LinkEndedAfterItsRow(TLinkServer::KdrCom, FBefore, method, FReturnCode)) {
    FReturnCode = S_OK;
    return true;
  }
  tran.RESULT_SUCCESS = false;
  tran.RESULT_APPROVALCODE = FReturnText;
  // Not sent, or of unknown outcome, as every link says it. KdrCom notes
  // every request of a call that moves money once it went out, so such a
  // call's plain time-out came before.
  tran.RESULT_DESCRIPTION = NeverReachedLink(FReturnCode, delivered) ? LinkEndedBeforeCallDescription()
                            : neverSent ? LinkEndedBeforeSendingDescription()
                                        : FailedCallDescription(FReturnText, errorText, movesMoney);
  if (traced) TransactLog(false, 0, "Result :  " + FReturnText + " - " + tran.RESULT_DESCRIPTION);
  if (FReturnText == kAnswerRefusedCode) {
    // The host answered and KdrCom could not read the answer: the host may
    // have acted. KdrCom kept a row and an audit entry saying so.
    TransactLog(true, 0, "ERROR: " + method + "- the host's answer could not be read; the outcome is unknown (" +
                             MaskAccount(tran.ACCOUNT) + " - " + tran.AMOUNT + ")");
  }
  return false;
}

bool TTWLRetailTransactions::OverrideDuplicate(TQVTran& tran, bool isOverride) {
  if (tran.RESULT_DESCRIPTION != "AP DUPE" || isOverride || !FSetup.AcceptDuplicates) return false;
  tran.RESULT_SUCCESS = false;
  TransactLog(false, 0, "Overriding AP DUPE to accept duplicate transction");
  return true;
}

// ---- The result readers -----------------------------------------------------

void TTWLRetailTransactions::GetTranResultCode(TQVTran& tran, bool eCheck) {
  ReadCallRow("GetTranResultCode", tran, [&] {
    const auto row = RowOfTheCall(tran, FBefore, FMethod);
    if (row == nullptr) return;
    if (IsApprovedCode(row->RESULTCODE) || (eCheck && row->RESULTCODE == kECheckAccepted)) {
      tran.RESULT_SUCCESS = true;
      tran.RESULT_DESCRIPTION = "Approved";
      tran.RESULT_APPROVALCODE = row->APPROVALCODE.empty() ? "000000" : row->APPROVALCODE;
      if (tran.RESULT_APPROVALCODE.size() < 6) tran.RESULT_APPROVALCODE.resize(6, ' ');
      tran.RESULT_AVSRESULTCODE = row->AVSRESULT;
      tran.RESULT_CVRESULTCODE = row->CVVRESULT;
      tran.RESULT_ITEMNO = row->ITEMNO;
      tran.RESULT_BATCHNO = row->BATCHNO;
      tran.QVID = row->QVID;
    } else {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = row->DESCRIPTION;
      tran.RESULT_APPROVALCODE = row->RESULTCODE;
    }
    TraceResult(*row);
  });
}

void TTWLRetailTransactions::GetQVAdmResultCode(TQVTran& tran, bool traced) {
  ReadCallRow("GetQVAdmResultCode", tran, [&] {
    const auto row = RowOfTheCall(tran, FBefore, FMethod);
    if (row == nullptr) return;
    if (traced) TraceResult(*row);
    tran.RESULT_DESCRIPTION = row->DESCRIPTION;
    if (row->RESULTCODE != "000") {
      tran.RESULT_SUCCESS = false;
      return;
    }
    tran.RESULT_SUCCESS = true;
    tran.RESULT_APPROVALCODE = "APPRVD";
    tran.RESULT_ADMINLINE = Quoted(FormatDateMMDDYY(row->TRANDATE) + " " + FormatTimeHHNNSS(row->TRANTIME)) +
                            Quoted(row->BATCHNO) + Quoted(EmptyToZero(row->SETTLE_BATCHCNT)) + Quoted("0.00") +
                            Quoted(EmptyToZero(row->SETTLE_CCPURCHASECNT)) + Quoted(Dollars(row->SETTLE_CCPURCHASEAMT)) +
                            Quoted(EmptyToZero(row->SETTLE_CCRETURNCNT)) + Quoted(Dollars(row->SETTLE_CCRETURNAMT)) +
                            Quoted(EmptyToZero(row->SETTLE_DBPURCHASECNT)) + Quoted(Dollars(row->SETTLE_DBPURCHASEAMT)) +
                            Quoted(EmptyToZero(row->SETTLE_DBRETURNCNT)) + Quoted(Dollars(row->SETTLE_DBRETURNAMT));
  });
}

void TTWLRetailTransactions::GetIssuerResponseCode(TQVTran& tran) {
  ReadCallRow("GetIssuerResponseCode", tran, [&] {
    const auto row = RowOfTheCall(tran, FBefore, FMethod);
    if (row == nullptr) return;
    if (LetterCodedField(row->ACQUIRERREFDATA, 'e') == "00") {
      tran.RESULT_SUCCESS = true;
      tran.RESULT_DESCRIPTION = "Approved";
      tran.RESULT_APPROVALCODE = row->APPROVALCODE;
    } else {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = row->DESCRIPTION;
    }
    TraceResult(*row);
  });
}

void TTWLRetailTransactions::ReversalActionCode(TQVTran& tran, const TReversal& reversal) {
  const std::string& action = FAppCode;
  tran.RESULT_SUCCESS = IsApprovedCode(action);
  tran.RESULT_APPROVALCODE = action;
  tran.RESULT_DESCRIPTION = tran.RESULT_SUCCESS ? "Approved" : "Reversal declined";
  // Named as the row's note names it, never by the host's type number.
  const std::string text = "The sale's " + ReversalWords(std::to_string(reversal.type)) + " (" + MaskAccount(reversal.account) +
                           " - " + reversal.newAmount + " cents) answered with action code \"" + action + "\"";
  TransactLog(!tran.RESULT_SUCCESS, 0, "Result: " + text);
  // A reversal the host took is no fault; one it refused leaves the money where it was.
  Audit("CCParReversalReq", text, tran.RESULT_SUCCESS ? TEventType::Information : TEventType::Error);
}

}  // namespace quorlen
