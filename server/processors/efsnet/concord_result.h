#pragma once
// The texts of one EFSNet answer as a store keeps them, and how an answer of
// each kind of transaction becomes the result words of the working record.
#include <cstdint>
#include <string>

#include "common/efsnet/efsnet_concord.h"
#include "server/core/qv_tran.h"

namespace quorlen {

// How the answer is turned into result words; each operation sets its kind first.
enum TConcordResultKind : std::uint8_t {
  rkCreditCard = 0,
  rkDebitCard = 1,
  rkCheck = 2,
  rkGiftCard = 3,
  rkTotals = 4,
  rkVoid = 5,
  rkUnknown = 6,
};

inline constexpr const char* kUninitializedStoreText = "Error initializing connection with EFSNET";
inline constexpr const char* kUnknownTransactionType = "Unknown Transaction Type";

struct TConcordResult {
  std::string ResultCode;
  std::string ResultMessage;
  std::string ApprovalNumber;
  std::string AuthorizationNumber;
  std::string TransactionDate;
  std::string TransactionTime;
  std::string ErrorDescription;
  std::string AVSResponseCode;
  std::string CVVResponseCode;
  std::string TransactionID;
  std::string BalanceAmount;
  std::string ReservedText;
  std::string ProcessedAmount;
  std::int32_t ResponseCode = 0;

  // Every text but ProcessedAmount emptied, and the response code 0.
  void Clear();
};

// Copies the client's outputs and response code. An output the service did
// not fill still holds the client's preset blanks; it is copied as an empty
// text, so a decline shows a reason the clerk can read.
void CopyClientOutputs(const TConcord& client, TConcordResult& result);

// Writes the record's result words for an answer of the kind; a kind outside
// the table writes nothing. Words the kind does not name keep their values.
void WriteConcordResultWords(std::uint8_t kind, const TConcordResult& result, bool approved, TQVTran& tran);

}  // namespace quorlen
