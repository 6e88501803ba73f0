// The EFSNet check verification and the processor totals.
#include <string>
#include <utility>

#include "platform/ascii_text.h"
#include "server/processors/efsnet/concord_operation.h"

namespace quorlen {

namespace {

// Field `n` (from 1) of the text split at every single blank; empty beyond the end.
std::string Word(const std::string& text, std::size_t n) {
  std::size_t start = 0;
  for (std::size_t field = 1; field < n; ++field) {
    start = text.find(' ', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return text.substr(start, text.find(' ', start) - start);
}

// The period as the totals method spells it; any other text as given.
std::string PeriodName(const std::string& period) {
  for (const char* name : {"CurrentActivityPeriod", "LastActivityPeriod"}) {
    if (UpperCase(period) == UpperCase(name)) return name;
  }
  return period;
}

}  // namespace

void TConcordStore::STARChek(TQVTran& tran, S receipt, S clerk, S amount, S checkAccount, S routingNumber,
                             S checkNumber, S micr) {
  TCallValues values{.receipt = receipt, .clerk = clerk, .amount = amount, .account = checkAccount};
  const bool split = checkAccount.empty() && !micr.empty();
  values.routingNumber = split ? Word(micr, 1) : routingNumber;
  if (split) values.account = Word(micr, 2);
  values.checkNumber = split ? Word(micr, 3) : checkNumber;
  Run(ConcordOperation(TConcordOp::StarCheck), tran, std::move(values));
}

void TConcordStore::GetProcessorTotals(TQVTran& tran, S period) {
  TCallValues values;
  values.period = PeriodName(period);
  Run(ConcordOperation(TConcordOp::Totals), tran, std::move(values));
}

}  // namespace quorlen
