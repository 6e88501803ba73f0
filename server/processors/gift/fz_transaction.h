#pragma once
// The link to the gift-card processor through the StoreValue object of its
// local server FennickCom. Every operation reads the last approved gift row's
// reconciliation values, raises and saves the batch reference number, makes
// one IStoreValue call and takes the host's answer from the row FennickCom
// stored for that call (never from the call's output). A reference number is
// given back only when FennickCom refused the call before anything could
// reach the host; otherwise the host may have seen it, and it stays used.
#include <functional>
#include <string>

#include "common/store/last_tran_records.h"
#include "server/processors/base/fz_transaction.h"
#include "server/processors/base/processor_rows.h"

namespace quorlen {

class TFZStoreValueTransactions : public TFZTransaction {
 public:
  void GiftIssueTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftActivateTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftPurchaseTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftReturnTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftVoidTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftQVVoidTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftAdjustTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftBalanceTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftCombineTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftReplaceTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftMultiIssueWithValueTransaction(TQVTran& tran, IStoreValueRef storeValue) override;
  void GiftBatchCloseoutTransaction(TQVTran& tran, IStoreValueRef storeValue) override;

  // The entry type of a letter: "S" 1, "M" or empty 2, anything else 0.
  static ComLong StrInputTypeLong(const std::string& inputType);

  // ---- The answer, from the gift row FennickCom stored ----
  // Fills the result fields from the newest gift row; a row no newer than
  // the one before the call declines the record as not recorded.
  void GetGiftTranResultCode(TQVTran& tran);
  // The result fields as FennickCom's stored row `row` gives them (its code,
  // its description, the balance of an approval).
  static void ResultOfRow(const TLastGFTranFileRecord& row, TQVTran& tran);
  // Whether `code` is one of the gift host's response codes through FennickCom.
  static bool KnowsCode(const std::string& code);
  // The balance text of an approved answer; may turn it into a decline.
  void GetFZAnswerFileText(TQVTran& tran);
  // The same from the given amount and balance (signs in front).
  static void AnswerFileText(TQVTran& tran, std::string amount, std::string balance);
  // The newest gift row's amount and balance with their signs in front (the
  // training values "200" and "1597" in training mode).
  static void GetLastGiftAnswer(std::string& amount, std::string& balance);
  // A gift row's amount and balance so (the training values in training mode).
  static void GiftAnswerOf(const TLastGFTranFileRecord& row, std::string& amount, std::string& balance);

  // The values every call starts with.
  struct TGiftArgs {
    std::string Register;
    std::string BatchNo;
    std::string BatchRefNo;
    std::string ReconTransID;
    std::string ReconAmt;
    std::string SalesPerson;
    ComLong EntryType = 2;
    std::string Account;
    std::string RegData;
    std::string Cents;
    std::string User1;
    std::string User2;
    std::string User3;
  };
  using TMethod = std::function<HRESULT(IStoreValue&, const TGiftArgs&, std::string& response)>;

  // Row of an operation: its labels and names.
  struct TOperation {
    const char* Label;      // starts its trace lines
    const char* TraceName;  // names it in its exception line
    const char* Method;     // the IStoreValue method
    const char* ResultLabel = nullptr;  // replaces Label + " Result :  " when set
    // The row's record name of a call that may move value ("SV REDEMPTION"),
    // which FennickCom journals; none for a call that moves none.
    const char* MoneyRow = nullptr;
    // The row's record name of a call that moves none ("SV BALANCE
    // INQUIRY"): the server journals it while a request line waits on it.
    const char* ServerJournalRow = nullptr;
  };

 private:
  // The frame around one call. `before`, when given, runs after the
  // reconciliation values are read and before the contacting trace.
  // True when the call answered (its HRESULT was not negative).
  bool Call(TQVTran& tran, const TOperation& op, const IStoreValueRef& storeValue, const TMethod& method,
            const std::function<void(TGiftArgs&)>& adjust = nullptr);
  // Runs an operation's body; an exception is answered by how far its call
  // got (inner_errors.h).
  void Guarded(const TOperation& op, TQVTran& tran, const std::function<void()>& body);

  TCallMark FBefore;  // FennickCom's rows before the last call
  std::string FMethod;        // the IStoreValue method of the last call
};

}  // namespace quorlen
