/*
 * Carries one service answer into the working record in two steps. CopyClientOutputs takes the
 * client's texts into a TConcordResult, and WriteConcordResultWords then finds the row of the
 * transaction kind and writes the success flag and texts from that result. The copy has to come
 * first, since the second step never looks at the client. What differs between kinds sits in a
 * table of member pointers, so one loop can fill the words of an approved answer.
 */
#include "server/processors/efsnet/concord_result.h"

#include <cctype>
#include <string_view>

#include <vector>

#include "common/base/text_helpers.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

// Pairs a field of the record with the field of the result it is filled from; both are member
// pointers, applied to the actual objects when the words are written.
struct TResultWord {
  std::string TQVTran::*Word;
  std::string TConcordResult::*Text;
  int PadTo;  // padded on the right with blanks to this length; 0: as it is
};

enum class TApproval {
  Approve,      // approved, with the kind's words
  VoidAnswer,   // approved unless the service says the transaction was voided already
  NeverApprove, // not approved, whatever the service said
};

struct TKindRow {
  std::uint8_t Kind;
  TApproval Approval;
  std::vector<TResultWord> Words;  // written when approved
};

// Each kind has one row, and the search stops at the first match, so a second row for a kind would
// have no effect.
const std::vector<TKindRow>& KindRows() {
  using T = TQVTran;
  using R = TConcordResult;
  static const std::vector<TKindRow> rows = {
      {rkCreditCard, TApproval::Approve,
       {{&T::RESULT_APPROVALCODE, &R::ApprovalNumber, 6},
        {&T::RESULT_AVSRESULTCODE, &R::AVSResponseCode, 0},
        {&T::RESULT_CVRESULTCODE, &R::CVVResponseCode, 0},
        {&T::RESULT_ITEMNO, &R::TransactionID, 0},
        {&T::RESULT_DESCRIPTION, &R::ResultMessage, 0}}},
      {rkDebitCard, TApproval::Approve,
       {{&T::RESULT_APPROVALCODE, &R::ApprovalNumber, 6}, {&T::RESULT_DESCRIPTION, &R::ResultMessage, 0}}},
      {rkCheck, TApproval::Approve, {{&T::RESULT_APPROVALCODE, &R::ApprovalNumber, 0}}},
      {rkGiftCard, TApproval::Approve, {{&T::RESULT_BALANCE, &R::BalanceAmount, 0}}},
      {rkTotals, TApproval::Approve, {{&T::RESULT_APPROVALCODE, &R::ProcessedAmount, 0}}},
      {rkVoid, TApproval::VoidAnswer, {}},
      {rkUnknown, TApproval::NeverApprove, {}},
  };
  return rows;
}

// The service's words for a void of what was voided before, in any case
// ("ALREADY VOIDED", "Already voided", "TRANSACTION ALREADY VOIDED").
constexpr std::string_view kAlreadyVoided = "ALREADY VOID";

// Works on an upper-case copy because the searched words are in capitals; the caller's message
// keeps its own case for the description.
bool SaysAlreadyVoided(const std::string& message) {
  std::string upper = message;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(kAlreadyVoided) != std::string::npos;
}
constexpr const char* kVoided = "VOIDED";

// Blanks decide only whether the text counts as empty; a text with content is returned whole, its
// outer blanks included.
std::string Filled(const std::string& output) { return Trim(output).empty() ? std::string() : output; }

}  // namespace

// ErrorDescription and ReservedText are not touched here, so they keep what they held before the
// copy.
void CopyClientOutputs(const TConcord& client, TConcordResult& result) {
  result.ResultCode = Filled(client.ResultCode);
  result.ResultMessage = Filled(client.ResultMessage);
  result.ApprovalNumber = Filled(client.ApprovalNumber);
  result.AuthorizationNumber = Filled(client.AuthorizationNumber);
  result.TransactionDate = Filled(client.TransactionDate);
  result.TransactionTime = Filled(client.TransactionTime);
  result.AVSResponseCode = Filled(client.AVSResponseCode);
  result.CVVResponseCode = Filled(client.CVVResponseCode);
  result.TransactionID = Filled(client.TransactionID);
  result.BalanceAmount = Filled(client.BalanceAmount);
  result.ProcessedAmount = Filled(client.ProcessedAmount);
  result.ResponseCode = client.ResponseCode;
}

void TConcordResult::Clear() {
  for (std::string* text : {&ResultCode, &ResultMessage, &ApprovalNumber, &AuthorizationNumber, &TransactionDate,
                            &TransactionTime, &ErrorDescription, &AVSResponseCode, &CVVResponseCode,
                            &TransactionID, &BalanceAmount, &ReservedText}) {
    text->clear();
  }
  ResponseCode = 0;
}

void WriteConcordResultWords(std::uint8_t kind, const TConcordResult& result, bool approved, TQVTran& tran) {
  for (const TKindRow& row : KindRows()) {
    if (row.Kind != kind) continue;
    // Tested ahead of `approved`, so an unknown kind is refused even when the caller passes true.
    if (row.Approval == TApproval::NeverApprove) {
      tran.RESULT_SUCCESS = false;
      tran.RESULT_DESCRIPTION = kUnknownTransactionType;
    } else if (!approved) {
      tran.RESULT_SUCCESS = false;
      // The service's own message wins; ErrorDescription gives the reason when that message is
      // empty.
      tran.RESULT_DESCRIPTION = result.ResultMessage.empty() ? result.ErrorDescription : result.ResultMessage;
    } else if (row.Approval == TApproval::VoidAnswer) {
      // An approved void can still end as a refusal: "Already voided" clears the success flag and
      // is shown as it came, while other messages give way to "VOIDED".
      const bool alreadyVoided = SaysAlreadyVoided(result.ResultMessage);
      tran.RESULT_SUCCESS = !alreadyVoided;
      tran.RESULT_DESCRIPTION = alreadyVoided ? result.ResultMessage : kVoided;
    } else {
      tran.RESULT_SUCCESS = true;
      for (const TResultWord& word : row.Words) {
        // With PadTo 6, an approval number "1234" is written with two blanks after it.
        tran.*word.Word = word.PadTo > 0 ? PadRight(result.*word.Text, ' ', word.PadTo) : result.*word.Text;
      }
    }
    return;
  }
}

}  // namespace quorlen
