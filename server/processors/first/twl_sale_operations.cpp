// The first processor's card sale, return, pre-authorisation and partial
// reversal, each one IRetail call inside the link's frame.
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/base/qv_exception.h"
#include "common/cards/cc_util.h"
#include "common/com/com_igeneral.h"
#include "common/com/com_marshal.h"
#include "common/com/link_failures.h"
#include "common/store/call_journal.h"
#include "common/system/transact_log.h"
#include "common/system/windows_integration.h"
#include "platform/error_info.h"
#include "server/processors/base/due_reversals.h"
#include "server/processors/first/twl_lookups.h"
#include "server/processors/first/twl_transactions.h"
#include "server/processors/base/lost_link_calls.h"

namespace quorlen {

namespace {

constexpr auto kTimeOutReversalWait = std::chrono::milliseconds(5000);

// Every partial reversal goes through here, one at a time, the ask of its
// answer's moment right after it: KdrCom keeps the moment of the last
// reversal it served, and the request loop's and the reversal runner's
// calls share it. A call made while waiting for one on the same thread (a
// nested wait) never reaches KdrCom, so the lock may be taken again there.
std::recursive_mutex& PartialReversalCalls() {
  static std::recursive_mutex calls;
  return calls;
}

// When the link of the KdrCom that `retail` reaches read the answer to the
// reversal it served last, asked of a General object of it; nothing where it
// tells none (an older KdrCom, the modem, no answer) or is not a program
// that runs (an object of this process).
std::optional<TMoment> AskReversalAnswerMoment(const IRetailRef& retail) {
  if (dynamic_cast<const TComServerState*>(retail.get()) == nullptr || ComServerGone(retail)) return std::nullopt;
  try {
    std::shared_ptr<kdrcom::IGeneral> general;
    std::string moment;
    const bool told = Succeeded(kdrcom::CreateGeneralObject(kdrcom::kGeneralClass, general)) && general &&
                      Succeeded(general->GetReversalAnswerMoment(moment));
    ClearThreadErrorInfo();
    return told ? ReadMomentText(moment) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

IRetail& RetailOf(const IRetailRef& retail) {
  if (!retail) throw EQuorlenError("the first processor's local server is not available");
  return *retail;
}

void TTWLRetailTransactions::PurchaseTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) {
  Guarded("PurchaseTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    // As loaded now: the failed call's return code may switch the link to the modem.
    const bool reverseOnTimeOut = ReversesTimedOutSales();
    const ComLong cents = Cents(tran.AMOUNT);
    const bool present = CardPresent(tran);
    const bool answered =
        Call(tran, retail, isOverride ? "CCPurchaseReq (Override)" : "CCPurchaseReq", "CCPurchaseReq return code:  ", [&] {
          return RetailOf(retail).CCPurchaseReq(
              Flag(tran.KEYED), Flag(present), Flag(tran.RECURRING), Flag(tran.PURCHASECARD), Flag(isOverride),
              Flag(tran.CONTACTLESS), cents, 0, HostZip(tran), tran.ADDRESS, HostReceipt(tran.RECEIPT), "",
              SwipeTrackData(tran.TRACK), tran.ACCOUNT, tran.EXPIRATION, CVV2Presence(tran.CV), tran.CV, "", "",
              ClerkId(tran.CLERK), tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE, tran.CLERK, tran.RECEIPT,
              tran.REGISTER, FAppCode);
        });
    if (!answered) {
      // The sale went out and no usable answer came back (a time-out, a cut
      // line, an answer that could not be read): the host may have
      // authorised it.
      if (SaysOutcomeUnknown(tran.RESULT_DESCRIPTION) && reverseOnTimeOut) TimeOutReversal(tran, retail, cents);
      return;
    }
    GetTranResultCode(tran);
    if (OverrideDuplicate(tran, isOverride)) PurchaseTransaction(tran, true, retail);
  });
}

namespace {

// The sale the return's call refunds, handed to the KdrCom that makes the
// call: its journal entry and its row keep it from the moment they are
// written, so no kill of the server, no spool and no lost answer leaves the
// return unlinked. A KdrCom that cannot take it is traced; the row is then
// linked once the answer is read.
void HandRefundedSale(const IRetailRef& retail, const std::string& sale) {
  if (dynamic_cast<const TComServerState*>(retail.get()) == nullptr || ComServerGone(retail)) return;
  try {
    std::shared_ptr<kdrcom::IGeneral> general;
    const bool handed = Succeeded(kdrcom::CreateGeneralObject(kdrcom::kGeneralClass, general)) && general &&
                        Succeeded(general->SetRefundedSale(sale));
    if (!handed) TransactLog(false, 0, "SetRefundedSale- " + OleErrorText());
    ClearThreadErrorInfo();
  } catch (const std::exception& e) {
    TransactLog(false, 0, std::string("SetRefundedSale- ") + e.what());
  }
}

// An approved return stays approved whatever comes of naming its sale: a row
// that could not be written to is traced.
void NameTheRefundedSale(const TQVTran& tran, const std::string& sale) {
  try {
    NameRefundedSale(tran.QVID, sale);
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: NameRefundedSale- ") + e.what());
  }
}

}  // namespace

void TTWLRetailTransactions::ReturnTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) {
  Guarded("ReturnTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    // The sale a return by reference refunds; its row names it.
    std::string sale;
    if (!isOverride && !ReturnByReferenceGoes(tran, sale)) return;
    // A return given as a negative amount is sent positive.
    const ComLong sent = Cents(tran.AMOUNT, true);
    // Its lost call's row names the sale too.
    FRefundedSale = sale;
    const TRefundedSaleScope forget{FRefundedSale};
    // A duplicate is sent again as an override where the store accepts them.
    for (bool override = isOverride;; override = true) {
      const bool answered =
          Call(tran, retail, override ? "CCReturnReq (Override)" : "CCReturnReq", "CCReturnReq return code: ", [&] {
            if (!sale.empty()) HandRefundedSale(retail, sale);
            return RetailOf(retail).CCReturnReq(Flag(tran.KEYED), Flag(tran.PURCHASECARD), Flag(override),
                                              Flag(tran.CONTACTLESS), sent, 0, SwipeTrackData(tran.TRACK),
                                              tran.ACCOUNT, tran.EXPIRATION, "", "", 0, 0, 0, "", "",
                                              ClerkId(tran.CLERK), tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE,
                                              tran.CLERK, tran.RECEIPT, tran.REGISTER, FAppCode);
          });
      if (!answered) return;
      GetTranResultCode(tran);
      if (tran.RESULT_SUCCESS && !sale.empty()) NameTheRefundedSale(tran, sale);
      if (!OverrideDuplicate(tran, override)) return;
    }
  });
}

void TTWLRetailTransactions::PreAuthTransaction(TQVTran& tran, IRetailRef retail) {
  Guarded("PreAuthTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    const ComLong cents = Cents(tran.AMOUNT);
    const bool present = CardPresent(tran);
    // A pre-authorisation sends no receipt number.
    const bool answered = Call(tran, retail, "CCPreAuthReqReq", "CCPreAuthReqReq return code:  ", [&] {
      return RetailOf(retail).CCPreAuthReq(Flag(tran.KEYED), Flag(present), Flag(tran.RECURRING),
                                         Flag(tran.PURCHASECARD), Flag(tran.CONTACTLESS), cents, HostZip(tran),
                                         tran.ADDRESS, SwipeTrackData(tran.TRACK), tran.ACCOUNT, tran.EXPIRATION,
                                         CVV2Presence(tran.CV), tran.CV, "", "", ClerkId(tran.CLERK),
                                         tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE, tran.CLERK, tran.RECEIPT,
                                         tran.REGISTER, FAppCode);
    });
    if (answered) GetTranResultCode(tran);
  });
}

bool TTWLRetailTransactions::PartialReversalTransaction(TQVTran& tran, IRetailRef retail,
                                                        const TReversal& reversal, bool* hostAnswered,
                                                        std::optional<TMoment>* answeredAt) {
  if (hostAnswered != nullptr) *hostAnswered = false;
  if (answeredAt != nullptr) answeredAt->reset();
  const std::lock_guard calls(PartialReversalCalls());
  Guarded("PartialReversalTransaction", tran, [&] {
    ReloadSettings();
    FillMerchantFields(tran);
    const bool answered = Call(tran, retail, "CCParReversalReq", "CCParReversalReq return code: ", [&] {
      return RetailOf(retail).CCParReversalReq(
          reversal.type, reversal.account, reversal.expiry, StrToLong(reversal.newAmount),
          StrToLong(reversal.authAmount), reversal.authCode, reversal.authCharIndicator, reversal.transId,
          reversal.acquirerRefData, kComTrue, Flag(reversal.cardPresent), Flag(tran.RECURRING),
          Flag(tran.PURCHASECARD), "", "", ClerkId(reversal.clerk), tran.MERCHANTID, tran.BANKID, tran.MARKETTYPE,
          reversal.clerk, HostReceipt(tran.RECEIPT), "", FAppCode);
    });
    if (!answered) return;
    if (hostAnswered != nullptr) *hostAnswered = true;
    if (answeredAt != nullptr) *answeredAt = AskReversalAnswerMoment(retail);
    // Only a reversal of type 0 leaves a row of its own.
    if (reversal.type == 0) {
      GetIssuerResponseCode(tran);
    } else {
      ReversalActionCode(tran, reversal);
    }
  });
  return tran.RESULT_SUCCESS;
}

// A sale whose IP/SSL exchange went out with no usable answer may have been
// authorised without the server hearing of it: its amount is taken back. The
// sale stays declined with its own code whatever the reversal gives. KdrCom
// kept the sale's row of unknown outcome saying its reversal is due; the
// reversal is claimed on that row as every due one is, and only the host's
// answer settles the row. A row not in the database yet (spooled, or left to
// KdrCom's journal) stays due and goes with the others once it is, so that
// the reversal never goes twice. The clerk waits for one try over the IP
// link, no longer than its receive time-out: where the failed sale moved the
// link to its modem back-up, whose wait for a reversal's answer is minutes,
// the reversal is left to the reversals due, which bring the IP link back for
// it. The answer says what came of it: approved, declined, or due.
void TTWLRetailTransactions::TimeOutReversal(TQVTran& sale, const IRetailRef& retail, ComLong cents) {
  ReloadSettings();
  if (!ReversesTimedOutSales()) {
    TransactLog(false, 0, "TimeOutReversal- the link is on its modem back-up now; the sale's reversal goes with "
                          "the reversals due once the IP link is back");
    sale.RESULT_DESCRIPTION = WithReversalDue(sale.RESULT_DESCRIPTION);
    ReversalLeftDue();
    return;
  }
  std::string row;
  GuardedReader("TimeOutReversal", [&] { row = UnknownOutcomeRowAfter(1, FBefore.NewestRow); });
  TDueReversalLink link = DueReversalLink(retail);
  link.Operation = "TimeOutReversal";
  // The reversal carries the sale's own values (card present, and the ZIP
  // code or address as the sale went: a keyed sale without one goes with the
  // store's default ZIP code), answering into a copy of its record. It is
  // the reversal KdrCom noted due on the sale's row, so a try that goes
  // again from the row is the same reversal, field for field.
  link.Send = [&](TDueReversal&) {
    Wait(kTimeOutReversalWait);
    TQVTran copy = sale;
    return ReverseSale(copy, retail, HostZip(sale).empty() && sale.ADDRESS.empty() ? 1 : 2, std::to_string(cents));
  };
  const std::optional<TReversalTry> tried = ReverseDueRow(link, row);
  if (!tried) {
    TransactLog(false, 0, "TimeOutReversal- the sale's row is not in the database or its reversal is under way; "
                          "it goes with the reversals due");
    if (row.empty()) ReversalAwaitsItsRow();
  }
  sale.RESULT_DESCRIPTION = WithReversalTried(sale.RESULT_DESCRIPTION, tried);
}

namespace {

std::atomic<bool> reversalAwaitsItsRow{false};

}  // namespace

void TTWLRetailTransactions::ReversalAwaitsItsRow() {
  reversalAwaitsItsRow = true;
  // KdrCom stores it on its own once the disk takes it: the reversal goes then.
  AwaitRowFromJournal(TLinkServer::KdrCom);
}

void TTWLRetailTransactions::NudgeReversalAwaitingItsRow() {
  if (reversalAwaitsItsRow.exchange(false)) ReversalLeftDue();
}

bool TTWLRetailTransactions::ReversesTimedOutSales() const { return quorlen::ReversesTimedOutSales(FMerchantIni); }

TTWLRetailTransactions::TReversal TTWLRetailTransactions::SaleReversal(const TQVTran& sale, int type,
                                                                       const std::string& cents) {
  TReversal reversal;
  reversal.type = type;
  reversal.cardPresent = CardPresent(sale);
  reversal.account = sale.ACCOUNT;
  reversal.expiry = sale.EXPIRATION;
  reversal.authAmount = "0";
  reversal.newAmount = cents;
  reversal.clerk = sale.CLERK;
  return reversal;
}

}  // namespace quorlen
