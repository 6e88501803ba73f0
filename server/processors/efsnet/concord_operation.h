#pragma once
// How an EFSNet store operation is described: where each input of its call
// takes its value from, and what its call and its record do besides. The
// operations are rows of one table (concord_operation_rows.cpp) that one
// routine, TConcordStore::Run, carries out.
#include <cstdint>
#include <string>
#include <vector>

#include "server/processors/efsnet/concord_store.h"

namespace quorlen {

// Where one input of a call takes its value from.
enum class TIn {
  Empty,
  Reference,
  Cashier,
  Amount,
  SalesTax,
  CashBack,
  Account,
  ExpMonth,
  ExpYear,
  CardCode,
  GiftHead,  // the card code without its last two characters
  GiftTail,  // the card code's last two characters
  Track1,
  Track2,
  PinBlock,
  KeySerial,
  Address,
  Zip,
  VoiceCode,
  OrigTransactionID,
  OrigAmount,
  ClientAddress,
  ReversalAmount,
  VoidedTransactionID,
  CheckAccount,
  RoutingNumber,
  CheckNumber,
  Period,
};

// The arguments of one operation as given, and what the operation works out.
struct TConcordStore::TCallValues {
  std::string receipt{};  // the receipt or reference text
  std::string clerk{};
  std::string amount{};
  std::string salesTax{};
  std::string cashBack = "0.00";
  std::string account{};
  std::string expiration{};
  std::string zip{};
  std::string address{};
  std::string cv{};  // card verification value, or a gift card's code
  std::string track{};
  std::string voiceCode{};
  std::string origTransactionId{};
  std::string origAmount{};
  std::string voidedTransactionId{};  // sent, never stored
  std::string pinBlock{};             // sent, never stored
  std::string keySerial{};            // sent, never stored
  std::string routingNumber{};        // sent, never stored
  std::string checkNumber{};          // sent, never stored
  std::string period{};
  // Worked out by the operation.
  std::string reference{};
  std::string track1{};
  std::string track2{};
  std::string clientAddress{};
  std::string trackAccount{};
  std::string trackMonth{};
  std::string trackYear{};
};

struct TConcordStore::TOperation {
  const char* Method;
  std::uint8_t Kind;
  std::vector<TIn> Inputs;
  bool SendsTracks = true;
  bool DrawsReference = true;
  bool Reversal = true;          // a call ending in the fault case is reversed
  bool VoiceApproval = false;    // the stored record carries the clerk's voice code as its approval
  bool AccountFromTrack = false; // the record's card and expiry are read from the track
  bool ApprovedByCall = false;   // the call's success alone approves; the result code is not compared
  bool MovesValue = true;        // journalled while in flight (not an inquiry or the totals)
  const char* StoredAs = nullptr;  // the record's method name when not Method
};

enum class TConcordOp {
  Charge,
  Authorize,
  VoiceAuthorize,
  Settle,
  Void,
  Credit,
  DebitCharge,
  DebitCredit,
  GiftCharge,
  GiftCredit,
  GiftInquiry,
  GiftActivate,
  GiftDeactivate,
  GiftIncrease,
  StarCheck,
  Totals,
};

const TConcordStore::TOperation& ConcordOperation(TConcordOp op);
// The inputs of the time-out reversal.
const std::vector<TIn>& ReversalInputs();

}  // namespace quorlen
