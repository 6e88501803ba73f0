#pragma once
// The local servers' row of QVTRANSACTION: KdrCom's CTranData and FennickCom's
// CFZTranData are one record, a text per column in the order of the table
// (TQVTransactionValues), and the mark that the batch check sets on a stored
// void that cancelled an approved return.
#include <string>

#include "common/store/qv_transaction_insert.h"

namespace quorlen {

struct CTranData : TQVTransactionValues {
  bool IsReturnVoid = false;

  // Every text empty and the mark off.
  void Clear() { *this = CTranData(); }
};

using CFZTranData = CTranData;

// How the account was entered, as the row stores it: "Keyed" or "K" give "K",
// "Swiped" or "S" give "S", every other text (the empty one included) "K".
std::string GetEntryModeCode(const std::string& entryMode);

}  // namespace quorlen
