/*
 * Holds the base answer to a gift card multi-issue: the record is marked failed with a fixed
 * refusal text, and the other arguments are ignored.
 */
#include "server/processors/base/concord_transactions.h"

namespace quorlen {

void TConcordTransactions::GiftCardMultiIssue(TQVTran& tran, const std::string&, const std::string&,
                                              const std::string&, const std::string&,
                                              const std::string&, const std::string&,
                                              const std::string&) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = kConcordMultiIssueRefusal;
}

}  // namespace quorlen
