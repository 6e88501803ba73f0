// The EFSNet gift-card operations: six single calls, and combine and
// replace, which chain them to move a balance from one card to another.
#include <cstdint>
#include <exception>
#include <string>

#include "common/base/text_helpers.h"
#include "common/store/call_journal.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/efsnet/concord_chains.h"
#include "server/processors/efsnet/concord_operation.h"

namespace quorlen {

namespace {

// These names do two jobs: they select the chain's texts in ChainTexts and label its log and audit
// entries.
constexpr const char* kCombine = "GiftCardCombine";
constexpr const char* kReplace = "GiftCardReplace";
// The amount sent with the deactivation that ends a chain.
constexpr const char* kEmptied = "0.00";

// What a chain that moved no value, or only half of it, answers.
struct TChainTexts {
  const char* name;
  const char* unreadableBalance;
  // Ends in a colon and a space because the failed deactivation's own description is appended to
  // it.
  const char* incomplete;
};

// The order matters: ChainTexts picks combine by index 0 and replace by index 1.
constexpr TChainTexts kChains[] = {
    {kCombine, "Gift Combine stopped - balance of old account is not an amount; no value moved",
     "Gift Combine incomplete - new account credited, old account still active: "},
    {kReplace, "Gift Replace stopped - balance of old account is not an amount; no value moved",
     "Gift Replace incomplete - new account activated, old account still active: "},
};

const TChainTexts& ChainTexts(const char* name) {
  // The name is compared as text, not as a pointer. Any name other than kCombine gets the replace
  // texts, so a third chain would need its own branch here.
  return std::string(name) == kCombine ? kChains[0] : kChains[1];
}

TConcordStore::TCallValues GiftValues(const std::string& receipt, const std::string& clerk,
                                      const std::string& amount, const std::string& salesTax,
                                      const std::string& account, const std::string& cardCode,
                                      const std::string& track) {
  // Designated initializers must follow the order in which TCallValues declares its members, so a
  // new one has to be inserted at its declared place.
  return {.receipt = receipt, .clerk = clerk, .amount = amount, .salesTax = salesTax, .account = account,
          .cv = cardCode, .track = track};
}

// Both cards now hold the value: whoever reads the audit trail must learn it.
void AuditIncompleteChain(const char* name, const std::string& text, const std::string& account,
                          const std::string& account2, const std::string& storeId) {
  // The log line is written first, so the failure is recorded even when there is no audit log and
  // the function returns early.
  TransactLog(true, 0, "ERROR: " + std::string(name) + "- " + text);
  TSysEventLog* audit = SysEventLog();
  if (audit == nullptr) return;
  // Both account numbers are masked before they enter the audit entry.
  audit->ReportEvent(9, {audit->DefaultUser(), TSysEventLog::LoggedOnUserName(), name,
                         text + " (old " + MaskAccount(account) + ", new " + MaskAccount(account2) + ")",
                         "EFSNet store " + storeId},
                     TEventType::Error);
}

}  // namespace

void TConcordStore::GiftCardActivate(TQVTran& tran, S receipt, S clerk, S amount, S account, S cardCode,
                                     S track) {
  Run(ConcordOperation(TConcordOp::GiftActivate), tran,
      GiftValues(receipt, clerk, amount, "", account, cardCode, track));
}

void TConcordStore::GiftCardCharge(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account,
                                   S cardCode, S track) {
  Run(ConcordOperation(TConcordOp::GiftCharge), tran,
      GiftValues(receipt, clerk, amount, salesTax, account, cardCode, track));
}

void TConcordStore::GiftCardCredit(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account,
                                   S cardCode, S track) {
  Run(ConcordOperation(TConcordOp::GiftCredit), tran,
      GiftValues(receipt, clerk, amount, salesTax, account, cardCode, track));
}

void TConcordStore::GiftCardBalanceIncrease(TQVTran& tran, S receipt, S clerk, S amount, S account, S cardCode,
                                            S track) {
  Run(ConcordOperation(TConcordOp::GiftIncrease), tran,
      GiftValues(receipt, clerk, amount, "", account, cardCode, track));
}

void TConcordStore::GiftCardBalanceInquiry(TQVTran& tran, S clerk, S account, S cardCode, S track) {
  // An inquiry moves no value, so receipt, amount and sales tax are passed empty.
  Run(ConcordOperation(TConcordOp::GiftInquiry), tran, GiftValues("", clerk, "", "", account, cardCode, track));
}

void TConcordStore::GiftCardCombine(TQVTran& tran, S receipt, S clerk, S account, S account2, S cardCode,
                                    S track, S cardCode2, S track2) {
  // Combine differs from replace in its texts and in the crediting call: it increases the second
  // account's balance, where replace activates that account with it.
  MoveGiftBalance(tran, kCombine, TConcordOp::GiftIncrease, receipt, clerk, account, account2, cardCode, track,
                  cardCode2, track2);
}

void TConcordStore::GiftCardReplace(TQVTran& tran, S receipt, S clerk, S account, S account2, S cardCode,
                                    S track, S cardCode2, S track2) {
  MoveGiftBalance(tran, kReplace, TConcordOp::GiftActivate, receipt, clerk, account, account2, cardCode, track,
                  cardCode2, track2);
}

bool TConcordStore::MoveGiftBalance(TQVTran& tran, const char* name, TConcordOp credit, S receipt, S clerk,
                                    S account, S account2, S cardCode, S track, S cardCode2, S track2) {
  const TChainTexts& texts = ChainTexts(name);
  bool approved = false;
  try {
    ResultKind = rkGiftCard;
    // Each call carries the request's line, the balance inquiry included: a
    // kill during any of them leaves the line its row (concord_chains.h).
    const TLineForEachCall line;
    approved = Run(ConcordOperation(TConcordOp::GiftInquiry), tran,
                   GiftValues("", clerk, "", "", account, cardCode, track));
    // Nothing has moved yet, so a declined inquiry can end the chain with its own answer left in
    // tran.
    if (!approved) return false;
    // The balance moves exactly as the service gave it; a balance that is no
    // amount would move nothing and still empty the old card.
    const std::string balance = Trim(Result->BalanceAmount);
    int64_t cents = 0;
    // A zero balance passes and the chain goes on with it, while a negative or unreadable one
    // stops here. The cents serve only this check: "25.00" is tested as 2500, but the text itself
    // is what gets credited.
    if (!ParseAmountToCents(balance, cents) || cents < 0) {
      approved = false;
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = texts.unreadableBalance;
      TransactLog(true, 0, std::string("ERROR: ") + name + "- " + texts.unreadableBalance);
      return false;
    }
    line.Hand();
    // The new card is credited before the old one is emptied. If this call is declined, the old
    // card has not been touched and the chain stops with the decline as its answer; in the reverse
    // order a decline here would leave the value on neither card.
    approved = Run(ConcordOperation(credit), tran, GiftValues(receipt, clerk, balance, "", account2, cardCode2, track2));
    if (!approved) return false;
    line.Hand();
    // Back to the old card, with its own card code and track, under the same receipt as the
    // credit.
    approved = Run(ConcordOperation(TConcordOp::GiftDeactivate), tran,
                   GiftValues(receipt, clerk, kEmptied, "", account, cardCode, track));
    // The credit to the new card is not taken back here. The answer becomes a failure that says
    // how far the chain got: a combine whose deactivation answers "DECLINED" reads "Gift Combine
    // incomplete - new account credited, old account still active: DECLINED".
    if (!approved) {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = texts.incomplete + tran.RESULT_DESCRIPTION;
      AuditIncompleteChain(name, tran.RESULT_DESCRIPTION, account, account2, Concord->GetStoreID());
    }
  } catch (const std::exception& e) {
    // An exception in a later call would otherwise leave the true set by the call before it, for
    // instance when the deactivation throws after an approved credit.
    approved = false;
    AnswerInnerError(tran, name, e.what());
  }
  // True only when the inquiry, the credit and the deactivation were all approved.
  return approved;
}

}  // namespace quorlen
