#pragma once
// One EFSNet store of the server: its SOAP client, the texts of its last
// answer and the keeper of its call records, with one operation per EFSNet
// transaction type. Every operation draws its reference number, calls the
// service once the client is connected, writes the answer into the working
// record, stores a record of the call whatever happened, and sends a time-out
// reversal after a call whose outcome is unknown. The operations are rows of
// one table (concord_operation.h) carried out by one routine.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/efsnet/efsnet_concord.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/original_rule.h"
#include "server/processors/base/processing_texts.h"
#include "server/processors/base/unavailable_links.h"
#include "server/processors/efsnet/concord_chains.h"
#include "server/processors/efsnet/concord_host_reports.h"
#include "server/processors/efsnet/concord_result.h"

namespace quorlen {

struct TDueReversalLink;

// This computer's IPv4 addresses in the resolver's order; nothing when the
// host name is not found. May raise.
using THostAddresses = std::function<std::optional<std::vector<std::string>>()>;
// The system's resolver: the host name's IPv4 addresses.
std::optional<std::vector<std::string>> LocalHostAddresses();

enum class TConcordOp;

class TConcordStore : public TUnavailableConcordTransactions {
 public:
  struct TCallValues;
  struct TOperation;

  // Creates LocalTransactions, then Result, then Concord; not yet connected.
  TConcordStore();
  ~TConcordStore() override;
  TConcordStore(const TConcordStore&) = delete;
  TConcordStore& operator=(const TConcordStore&) = delete;

  std::unique_ptr<TConcord> Concord;
  std::unique_ptr<TConcordResult> Result;
  bool Initialized = false;
  std::unique_ptr<TConcordLocalTransactions> LocalTransactions;
  std::uint8_t ResultKind = rkCreditCard;
  THostAddresses HostAddresses = LocalHostAddresses;
  // Where the host reports come from.
  TConcordHostReports HostReports = ConcordHostReports();

  // ---- Card operations ----
  void CreditCardCharge(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account, S expiration,
                        S zip, S address, S cv, S track) override;
  void CreditCardAuthorize(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account,
                           S expiration, S zip, S address, S cv, S track) override;
  // True when approved; only the stored record carries the voice code as its approval.
  bool CreditCardVoiceAuthorize(TQVTran& tran, S reference, S clerk, S amount, S salesTax, S account,
                                S expiration, S zip, S address, S cv, S track, S voiceCode);
  // Completes an authorization; true when approved.
  bool CreditCardSettle(TQVTran& tran, S reference, S clerk, S amount, S salesTax, S account, S expiration,
                        S authorizationId, S authorizationAmount);
  void CreditCardCredit(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account, S expiration,
                        S track) override;
  // Completes a stored authorization, or records the clerk's voice
  // authorization and completes that.
  void CreditCardForce(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account, S expiration, S track,
                       S originalApproval) override;
  void DebitCardCharge(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S cashBack, S account, S track,
                       S pinBlock, S keySerial, S, S, S) override;
  void DebitCardCredit(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account, S track, S pinBlock,
                       S keySerial, S, S, S) override;
  // Asks the service to reverse a call whose outcome is unknown; the
  // record's result words stay as they are. True when the service took it.
  bool TimeOutReversal(TQVTran& tran, S reference, S amount);
  // The time-out reversal of a call of unknown outcome whose row (tran.QVID)
  // says it is due: the row then says what came of it, and the answer that
  // a reversal was sent.
  void ReverseUnknownOutcome(TQVTran& tran, const TCallValues& v);
  // The reversals due to this store's calls of unknown outcome.
  TDueReversalLink DueReversalLink();
  // Sends, once, the time-out reversal of each call of this store that the
  // end of the server left of unknown outcome, and writes on its row what
  // came of it.
  bool ReverseDueCalls(const std::atomic<bool>* stopping) override;

  // ---- Gift cards ----
  void GiftCardActivate(TQVTran& tran, S receipt, S clerk, S amount, S account, S cardCode, S track) override;
  void GiftCardCharge(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account, S cardCode,
                      S track) override;
  void GiftCardCredit(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account, S cardCode,
                      S track) override;
  void GiftCardBalanceIncrease(TQVTran& tran, S receipt, S clerk, S amount, S account, S cardCode,
                               S track) override;
  void GiftCardBalanceInquiry(TQVTran& tran, S clerk, S account, S cardCode, S track) override;
  // Moves the first card's balance onto the second card and deactivates the first.
  void GiftCardCombine(TQVTran& tran, S receipt, S clerk, S account, S account2, S cardCode, S track, S cardCode2,
                       S track2) override;
  // Activates the second card with the first card's balance and deactivates the first.
  void GiftCardReplace(TQVTran& tran, S receipt, S clerk, S account, S account2, S cardCode, S track, S cardCode2,
                       S track2) override;

  // ---- Checks, totals and host reports ----
  // The check fields as given, or split from the MICR text when the check
  // account is empty.
  void STARChek(TQVTran& tran, S receipt, S clerk, S amount, S checkAccount, S routingNumber, S checkNumber,
                S micr) override;
  void GetProcessorTotals(TQVTran& tran, S period) override;
  // A host report of this store answered as text; `groupBy` plays no part.
  void GetQVReport(TQVTran& tran, S reportType, S startDate, S endDate, S clerk, S groupBy) override;

  // ---- Voids and the searches among the stored calls ----
  // Voids the EFSNet transaction `transactionId`; the record's words say how.
  void VoidTransaction(TQVTran& tran, S transactionId) override;
  // The same, answering whether the service took the void. A transaction a
  // stored void took back already is refused before anything is sent, and a
  // service's "ALREADY VOIDED" is told as that refusal.
  bool VoidByTransactionID(TQVTran& tran, S transactionId);
  // Voids the record's ITEMNO, or else the newest approved call of today and
  // the three days before it that FindTransaction names; writes RESULT_SUCCESS.
  void VoidTransactionWithSearch(TQVTran& tran, S receipt, S account, S expiration, S amount,
                                 S methods) override;
  // The stored calls of every store from today minus 3 days to today, newest
  // first: the first approved one of a method of `methods` (comma text) with
  // this receipt, account and amount (exact cents). `expiration` plays no part.
  bool FindTransaction(S receipt, S account, S expiration, S amount, S methods, std::string& transactionId);
  // The same by the one rule of originals (original_rule.h) over the chains
  // of the stored calls (concord_chains.h): the request's transaction id
  // (ITEMNO) and approval code first, then the receipt and amount, each
  // carried by any call of a chain; a chain all taken back is passed over.
  // Found gives the call the void takes back now.
  TOriginalOutcome FindOriginalCall(const TQVTran& tran, S receipt, S account, S amount, S methods,
                                    std::string& transactionId);
  struct TVoidChainMatch {
    TOriginalOutcome Outcome = TOriginalOutcome::NotFound;
    std::string Target;  // Found: the call to void
    // NotFound: the kind of the one chain the request names that its void
    // does not take (a return named by a void sale); else nullptr.
    const TConcordChainKind* OtherKind = nullptr;
    // The chain the request's transaction id (ITEMNO) names, whatever its
    // card: held, held for another card, and the call its void takes back
    // now (empty when all of it was taken back).
    bool ItemHeld = false;
    bool ItemOtherCard = false;
    std::string ItemTarget;
  };
  TVoidChainMatch FindVoidChain(const TQVTran& tran, S receipt, S account, S amount, S methods);
  // The chains of the stored calls of every store of the last `days` days;
  // none when the load fails (traced with `search`).
  void LoadChains(const char* search, int days, bool giftCalls, std::vector<TConcordChain>& chains);
  // The approved authorization of the last `days` days with this approval
  // code and account that FindPreAuthCall finds alone: its amount ("12.50")
  // and transaction id.
  bool FindPreAuthTransaction(S approvalCode, S account, int days, std::string& amount,
                              std::string& transactionId);
  // The approved authorization of the last 60 days with this account and
  // receipt that FindPreAuthCall finds alone: its approval code.
  bool FindPreAuthTransaction(S account, S receipt, std::string& approvalCode);
  // The approved authorization of the last `days` days of this account that a
  // force names, by the one rule of originals (original_rule.h) over the
  // chains: kind Completion by any approval code or transaction id of its
  // chain (an authorization, or a voice force's), ForceLookup by the receipt
  // and amount (an authorization); a chain whose capture stands is passed
  // over while another fits, a voided authorization always. Found or Taken
  // give its amount ("12.50"), id and approval code, and `capture` the
  // settlement whose capture stands (its Id empty when none does).
  TOriginalOutcome FindPreAuthCall(TFollowUp kind, const TOriginalAsk& ask, S account, int days, std::string& amount,
                                   std::string& transactionId, std::string& approvalCode,
                                   TConcordChainCall* capture = nullptr);

  // ---- Steps the operations share ----
  bool InitConcord();
  std::string FmtRef(std::string text);
  std::string FmtClerk(const std::string& text) const;
  std::string ExpMonth(const std::string& expiry) const;
  std::string ExpYear(const std::string& expiry) const;
  std::string GiftFieldHead(const std::string& text) const;
  std::string GiftFieldTail(const std::string& text) const;
  static std::string EntryMode(const std::string& track);
  void GetTrack1n2(const std::string& swipe, std::string& track1, std::string& track2) const;
  void GetCCnExp(const std::string& swipe, std::string& account, std::string& month, std::string& year) const;
  std::string GetIPAddress() const;
  static std::string FmtAmt(const std::string& amount);
  static std::string StripSpaces(const std::string& text);
  static bool IsApproved(const std::string& resultCode) { return resultCode == "00"; }
  bool IsTimeOut() const;
  // Copies the client's answer into `result` and the record's result words; always true.
  bool SetConcordResults(TConcordResult& result, bool approved, TQVTran& tran);

 private:
  bool Run(const TOperation& operation, TQVTran& tran, TCallValues values);
  bool Force(TQVTran& tran, S receipt, S clerk, S amount, S salesTax, S account, S expiration, S track,
             S originalApproval);
  // Whether a return that names its sale (by the transaction id or approval
  // code the sale was answered with) may go: the sale live, and its refunds
  // with this one within what it holds. A return naming nothing the store
  // holds goes as it always has. `saleId` receives the sale's id; a refusal
  // is written in the record's description.
  bool ReturnFitsItsSale(TQVTran& tran, S account, S amount, std::string& saleId);
  // Voids the settlement `capture` of an authorization about to be settled
  // again; false (the force's words say why) when it was not voided.
  bool VoidEarlierCapture(TQVTran& tran, const TConcordChainCall& capture);
  // After the earlier capture `earlier` was voided and the new settlement
  // was not approved: the earlier capture made again where the new one moved
  // nothing, and the force's words saying what stands (replaced_capture.h).
  void RestoreEarlierCapture(TQVTran& tran, S clerk, S account, S expiration, S authorizationId,
                             S authorizationAmount, const TConcordChainCall& earlier);
  // Inquiry of the first card, `credit` of the second with its balance,
  // deactivation of the first; stops at the first step not approved.
  bool MoveGiftBalance(TQVTran& tran, const char* name, TConcordOp credit, S receipt, S clerk, S account,
                       S account2, S cardCode, S track, S cardCode2, S track2);
  // Stores a call's record; a failure costs the record, never the answer.
  // False when the record could be neither stored nor spooled.
  bool Store(const TConcordCallRecord& record, TQVTran* tran);
  // The index of the newest stored call of the last `days` days whose row
  // `matches`; -1 when none, or when the load fails (traced with `search`).
  int SearchLocal(const char* search, int days, const std::function<bool(const TConcordLocalTransRptColumn&)>& matches,
                  TConcordLocalTransactions& list);

  // The reference number the last call was sent with.
  std::string lastReference_;
  // What came of the last call Run made.
  enum class TCallEnd : std::uint8_t { Approved, Declined, NotSent, Unknown };
  TCallEnd lastEnd_ = TCallEnd::NotSent;
};

}  // namespace quorlen
