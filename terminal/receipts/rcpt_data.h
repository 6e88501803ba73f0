#pragma once
// The receipt record of one transaction: what the main window keeps of the
// answer for printing, and what the look-ups fill for a reprint. Passed by
// value. The card number is kept as typed or swiped; a receipt only ever
// prints it masked.
#include <string>

namespace quorlen {

struct Rcpt_Data {
  bool Training = false;
  bool IsGift = false;
  bool IsCheck = false;
  bool IsDebit = false;
  bool Keyed = false;
  std::string DateTime;  // empty: the receipt shows the time of printing
  std::string TranType;
  std::string ReceiptNo;
  std::string CardNumber;
  std::string Expiration;
  std::string CardholderName;  // as the track holds it: "LAST/FIRST"
  std::string Approval;
  std::string Amount;
  std::string Batch;
  std::string Item;
  std::string MerchantId;  // printed as the "Terminal# " line
  std::string TerminalId;  // kept, not printed
  std::string AvsResult;
  std::string CvResult;
  std::string GiftAccount;
  std::string GiftAmount;
  std::string GiftBalance;  // "?" when the host gave none
  std::string DebitAmount;
  std::string CashBack;
  std::string DebitTotal;
  // "SALE", "VOID", "DECLINE", or the outcome's name in capitals for a check
  // not sent or of unknown outcome ("NOT SENT", "OUTCOME UNKNOWN"); empty: no
  // receipt.
  std::string CheckResult;
  std::string RoutingNo;
  std::string Micr;
  std::string CheckNo;
  std::string CheckAmount;
  std::string CheckApproval;
  std::string CheckBatch;
  std::string CheckNote;
  bool Override = false;

  // Every text empty, every flag cleared.
  void Clear() { *this = Rcpt_Data(); }
};

}  // namespace quorlen
