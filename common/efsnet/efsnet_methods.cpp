/*
 * Holds the fixed table of the service's methods, each with its input count and the output slots
 * that its answer fills, in order. Methods that answer alike share one slot list, which the table
 * copies into their rows. The lookup hands out pointers into that table, and they stay valid
 * because it is built once and then never changed.
 */
#include "common/efsnet/efsnet_methods.h"

namespace quorlen {

namespace {

using O = TEfsNetOutput;

// The slot lists are filled during static initialization and copied on the first call of
// EfsNetMethods, so that call must come after it.
const std::vector<O> kResult = {O::ResultCode, O::ResultMessage};
const std::vector<O> kCard = {O::ResultCode,          O::ResultMessage,   O::TransactionID,
                              O::AVSResponseCode,     O::CVVResponseCode, O::ApprovalNumber,
                              O::AuthorizationNumber, O::TransactionDate, O::TransactionTime};
const std::vector<O> kDated = {O::ResultCode, O::ResultMessage, O::TransactionID, O::TransactionDate,
                               O::TransactionTime};
const std::vector<O> kApprovedOutputs = {O::ResultCode,     O::ResultMessage,   O::TransactionID,
                                         O::ApprovalNumber, O::TransactionDate, O::TransactionTime};
const std::vector<O> kDebit = {O::ResultCode,     O::ResultMessage,       O::TransactionID,
                               O::ApprovalNumber, O::AuthorizationNumber, O::TransactionDate,
                               O::TransactionTime};
const std::vector<O> kGift = {O::ResultCode,      O::ResultMessage,   O::TransactionID,
                              O::TransactionDate, O::TransactionTime, O::BalanceAmount};
// The query methods have no ResultCode or ResultMessage slot.
const std::vector<O> kQuery = {O::QueryOutput1, O::QueryOutput2, O::FileLocation};

}  // namespace

const std::vector<TEfsNetMethodRow>& EfsNetMethods() {
  // The 43 inputs of the queries are "FileDelivery" and the 42 criteria. GetProcessorTotals names
  // Discarded for its last output, so that this output has a slot too.
  static const std::vector<TEfsNetMethodRow> rows = {
      {"SystemCheck", 0, kResult},
      {"CreditCardCharge", 29, kCard},
      {"CreditCardAuthorize", 29, kCard},
      {"CreditCardVoiceAuthorize", 30, kDated},
      {"CreditCardSettle", 7, kApprovedOutputs},
      {"CreditCardCredit", 20, kApprovedOutputs},
      {"DebitCardCharge", 32, kDebit},
      {"DebitCardCredit", 23, kDebit},
      {"GiftCardCharge", 27, kGift},
      {"GiftCardCredit", 19, kGift},
      {"GiftCardBalanceInquiry", 8, kGift},
      {"GiftCardActivate", 9, kGift},
      {"GiftCardDeactivate", 9, kGift},
      {"GiftCardBalanceIncrease", 9, kGift},
      {"STARChek", 9, kDated},
      {"VoidTransaction", 1, kResult},
      {"TimeOutReversal", 2, kResult},
      {"GetProcessorTotals", 2, {O::ResultCode, O::ResultMessage, O::ProcessedAmount, O::Discarded}},
      {"QueryTransactions", 43, kQuery},
      {"QueryTransactionTotals", 43, kQuery},
  };
  return rows;
}

// The comparison is exact, so "systemcheck" finds nothing.
const TEfsNetMethodRow* FindEfsNetMethod(const std::string& name) {
  for (const TEfsNetMethodRow& row : EfsNetMethods()) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

}  // namespace quorlen
