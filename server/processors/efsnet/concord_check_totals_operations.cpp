// The EFSNet check verification and the processor totals.
#include <string>
#include <utility>

#include "common/cards/micr_line.h"
#include "platform/ascii_text.h"
#include "server/processors/efsnet/concord_operation.h"

namespace quorlen {

namespace {

// The period as the totals method spells it; any other text as given.
std::string PeriodName(const std::string& period) {
  // The comparison ignores case and returns the listed spelling, so "lastactivityperiod" goes out
  // as "LastActivityPeriod".
  for (const char* name : {"CurrentActivityPeriod", "LastActivityPeriod"}) {
    if (UpperCase(period) == UpperCase(name)) return name;
  }
  return period;
}

}  // namespace

void TConcordStore::STARChek(TQVTran& tran, S receipt, S clerk, S amount, S checkAccount, S routingNumber,
                             S checkNumber, S micr) {
  TCallValues values{.receipt = receipt, .clerk = clerk, .amount = amount, .account = checkAccount};
  // The MICR line is read only when no checking account was given. Once an account is present, the
  // routing and check numbers come from their own arguments, even if micr is filled too.
  const bool split = checkAccount.empty() && !micr.empty();
  const TMicrLine line = split ? ReadMicrLine(micr) : TMicrLine{};
  values.routingNumber = split ? line.Routing : routingNumber;
  // The account was set above from checkAccount, which is empty in this case, so the one read from
  // the MICR line has to replace it.
  if (split) values.account = line.Account;
  values.checkNumber = split ? line.CheckNo : checkNumber;
  Run(ConcordOperation(TConcordOp::StarCheck), tran, std::move(values));
}

void TConcordStore::GetProcessorTotals(TQVTran& tran, S period) {
  TCallValues values;
  values.period = PeriodName(period);
  Run(ConcordOperation(TConcordOp::Totals), tran, std::move(values));
}

}  // namespace quorlen
