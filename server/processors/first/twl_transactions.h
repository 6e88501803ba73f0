#pragma once
// The link to the first processor through the Retail object of its local
// server KdrCom. Every operation reads the settings afresh, completes the
// record's merchant fields, makes one IRetail call and takes the host's
// answer from the row KdrCom stored for that call (never from the call's
// output), then retries a duplicate as an override or reverses a sale whose
// IP/SSL exchange timed out. Operations that have not come to this link yet
// keep the answer of the unavailable link.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/reversal_notes.h"
#include "server/processors/base/processor_rows.h"
#include "server/processors/base/unavailable_links.h"

namespace quorlen {

struct TPreAuthorization;  // server/processors/first/twl_lookups.h

struct TDueReversalLink;
struct TReversalTry;

// The return-code text of a call whose answer KdrCom refused as unreadable
// (0x80040009): the host has answered and may have acted, as after a
// time-out ("H32").
inline constexpr const char* kAnswerRefusedCode = "H09";

// The local server's object, which may be missing when it could not be created.
IRetail& RetailOf(const IRetailRef& retail);

// Declines the record with the text, which also goes to the trace.
void DeclineWithTrace(TQVTran& tran, const std::string& text);

// Whether a return that names the sale it refunds (its item and batch) may
// go: the sale named must be live and hold at least the return's amount
// beside the refunds its standing returns made already. A sale the store
// does not hold goes as named. False, with the record declined and nothing
// sent, otherwise. `sale` is the sale found (RefundedSaleKey), for the
// return's row to name; empty when none is.
bool ReturnByReferenceGoes(TQVTran& tran, std::string& sale);

class TTWLRetailTransactions : public TUnavailableTWLTransactions {
 public:
  // Blocks the calling thread; tests pass one that returns at once.
  using TWait = std::function<void(std::chrono::milliseconds)>;

  // What a partial reversal takes back: the amounts are decimal cents.
  struct TReversal {
    int type = 0;  // 0 the rest of a completion, 1 a timed-out sale, 2 the same with ZIP or address
    bool cardPresent = false;
    std::string account;
    std::string expiry;
    std::string authCode;
    std::string authAmount;
    std::string newAmount;
    std::string authCharIndicator;
    std::string transId;
    std::string acquirerRefData;
    std::string clerk;
  };

  TTWLRetailTransactions();

  void PurchaseTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override;
  void ReturnTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override;
  void PreAuthTransaction(TQVTran& tran, IRetailRef retail) override;
  // The approved flag of the record afterwards; `hostAnswered` (when given)
  // says whether the host answered at all, and `answeredAt` (when given)
  // when KdrCom's link read that answer, where KdrCom tells it.
  bool PartialReversalTransaction(TQVTran& tran, IRetailRef retail, const TReversal& reversal,
                                  bool* hostAnswered = nullptr, std::optional<TMoment>* answeredAt = nullptr);
  // The reversals due to sales of unknown outcome (twl_due_reversals.cpp).
  bool ReverseDueCalls(IRetailRef retail, const std::atomic<bool>* stopping) override;
  // After a failed call, which may have moved the link to its modem back-up:
  // the re-connect's wait for the reversals due starts at the fail-over.
  static void NoteModemBackUp();

  // Operations on transactions the host has already seen, found again in the
  // stored rows (twl_void_operations.cpp).
  void VoidTransaction(TQVTran& tran, IRetailRef retail) override;
  void ForceTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override;
  void AdjustmentTransaction(TQVTran& tran, IRetailRef retail) override;
  // The completion of `pre`, the pre-authorisation the force named (nullptr
  // where none is stored: the completion goes by its approval code alone).
  bool PreAuthCompletionTransaction(TQVTran& tran, bool isOverride, IRetailRef retail, const TPreAuthorization* pre);
  // A force as it stands; never retried as an override.
  bool InternalForceTransaction(TQVTran& tran, bool keyed, IRetailRef retail, bool cardPresent, ComLong authAmount,
                                const std::string& avsResult, const std::string& cvvResult,
                                const std::string& receipt, const std::string& posEntryMode,
                                const std::string& acquirerRefData, const std::string& marketData,
                                const std::string& merchantType);

  // Debit, paper checks and electronic checks (twl_check_operations.cpp).
  void DebitPurchaseTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override;
  void DebitReturnTransaction(TQVTran& tran, bool isOverride, IRetailRef retail) override;
  void CheckVerificationTransaction(TQVTran& tran, IRetailRef retail) override;
  void ECheckVerifyTransaction(TQVTran& tran, IRetailRef retail) override;
  void ECheckVoidTransaction(TQVTran& tran, IRetailRef retail) override;
  void ECheckOverrideTransaction(TQVTran& tran, IRetailRef retail) override;
  void ECheckDepositTransaction(TQVTran& tran, IRetailRef retail) override;

  // The host administration and the reports (twl_admin_operations.cpp).
  int TotalsReview(TQVTran& tran, bool requested, IRetailRef retail) override;
  // The review of the batch balance: always traced, never only a ping. Its
  // caller goes on with `retail` as the review leaves it (a KdrCom started
  // again for it).
  bool TotalsReview(TQVTran& tran, IRetailRef& retail);
  void BalanceRequest(TQVTran& tran, IRetailRef retail) override;
  void ForceBalanceRequest(TQVTran& tran, IRetailRef retail) override;
  void GetReport(TQVTran& tran) override;

  // ---- Steps the operations share ----
  void ReloadSettings();
  void FillMerchantFields(TQVTran& tran) const;
  // The answer of a card, debit or check transaction from its stored row;
  // `eCheck`: KdrCom stores an accepted electronic check with the status "0".
  void GetTranResultCode(TQVTran& tran, bool eCheck = false);
  // The answer of a host administration request, with its totals line, and
  // its result line in the trace unless `traced` is off (the keep-alive).
  void GetQVAdmResultCode(TQVTran& tran, bool traced = true);
  // The answer of a reversal of type 0: the issuer's code in its stored row.
  void GetIssuerResponseCode(TQVTran& tran);

  // ---- Argument conventions ----
  static ComBool Flag(bool value) { return value ? kComTrue : kComFalse; }
  // Cents of an amount text (`positive`: their absolute value); raises when
  // they do not fit the argument.
  static ComLong Cents(const std::string& amount, bool positive = false);
  // 0 for an empty text, and 0 with a trace for a text that is no integer.
  static ComLong StrToLong(const std::string& text);
  std::string HostZip(const TQVTran& tran) const;
  static std::string HostReceipt(const std::string& receipt);
  static std::string ClerkId(const std::string& clerk);
  static bool CardPresent(const TQVTran& tran);
  static std::string CVV2Presence(const std::string& cv);

  // The wait before a time-out reversal.
  TWait Wait;

 protected:
  TMonitorSetup FSetup;
  TVSKKDRini FMerchantIni;
  HRESULT FReturnCode = 0;
  std::string FAppCode;

 private:
  // The frame around one IRetail call: the contacting trace (`label` and
  // " - Contacting Processor..."), the call, the return-code trace and, for a
  // failed call, the declined record. True when the call answered.
  // `retail` is the object `method` calls through: a call that never reached
  // KdrCom (it had ended) goes once more through the KdrCom started again,
  // which `retail` is then (link_restart.h).
  bool Call(TQVTran& tran, IRetailRef& retail, const std::string& label, const std::string& returnLabel,
            const std::function<HRESULT()>& method);
  // The same with the whole contacting line given, and with every trace line
  // left out when `traced` is false (the hold-line keep-alive). A null
  // `retail`: a call that never reached KdrCom is not sent again.
  bool CallAs(TQVTran& tran, IRetailRef* retail, const std::string& method, const std::string& contacting,
              const std::string& returnLabel, bool traced, const std::function<HRESULT()>& call);
  // Runs an operation's body; an exception is answered by how far its call
  // got (inner_errors.h).
  void Guarded(const char* name, TQVTran& tran, const std::function<void()>& body);
  // True (and traced) when the duplicate should be sent again as an override.
  bool OverrideDuplicate(TQVTran& tran, bool isOverride);
  void TimeOutReversal(TQVTran& sale, const IRetailRef& retail, ComLong cents);
  // A sale's reversal waits for its row, which KdrCom's journal keeps until
  // the disk takes it (KdrCom brings it in at its next call's start): the
  // reversals due are nudged once a later call was answered, so that it goes
  // then, not at the next idle pass.
  static void ReversalAwaitsItsRow();
  static void NudgeReversalAwaitingItsRow();
  // The reversals due to sales of unknown outcome, sent through `retail`.
  TDueReversalLink DueReversalLink(IRetailRef retail);
  // One try of the reversal of type 1 or 2 of `sale` (`cents` as decimal
  // text); the reversal's outcome is written into `sale`.
  TReversalTry ReverseSale(TQVTran& sale, const IRetailRef& retail, int type, const std::string& cents);
  // Whether a sale whose outcome is unknown is taken back: only over IP/SSL,
  // as the settings were last loaded.
  bool ReversesTimedOutSales() const;
  // The reversal that takes back a sale of `cents` (decimal text): type 1 or 2.
  static TReversal SaleReversal(const TQVTran& sale, int type, const std::string& cents);
  // The answer of a reversal of type 1 or 2, which stores no row: its action code.
  void ReversalActionCode(TQVTran& tran, const TReversal& reversal);
  // Whether KdrCom journals the calls of `method` (they may move money), and
  // the row such a call's journal entry holds, as the server knows the
  // request (twl_lost_calls.cpp).
  static bool MovesMoney(const std::string& method);
  TQVTransactionValues LostCallRow(const TQVTran& tran, const std::string& method, bool isOverride) const;

  std::string FReturnText;    // the "H" code of the last call
  TCallMark FBefore;          // KdrCom's rows before the last call
  std::string FMethod;        // the IRetail method of the last call
  // The sale ("item/batch") the return by reference in hand refunds, for
  // the row its lost call becomes; empty outside such a return.
  std::string FRefundedSale;
  // Forgets the refunded sale once its return's operation ends, however.
  struct TRefundedSaleScope {
    std::string& Sale;
    ~TRefundedSaleScope() { Sale.clear(); }
  };
};

}  // namespace quorlen
