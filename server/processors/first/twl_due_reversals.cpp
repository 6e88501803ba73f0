// The reversals due to sales of unknown outcome, sent through KdrCom as after
// a time-out; only over a connection that takes sales back (IP/SSL). A link
// a failed call moved to its modem back-up takes nothing back: while a
// reversal is due, the pass brings the IP link back as the re-connect does,
// two minutes after the fail-over and only when the gateway answers, so that
// no sale waits for a sale's end to schedule it. Never sooner: a gateway
// that answers a ping says nothing of the host behind it, and the sales in
// those two minutes go over the modem, which answers them.
#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "common/base/qv_constants.h"
#include "common/com/link_failures.h"
#include "common/system/transact_log.h"
#include "platform/clock.h"
#include "server/processors/base/due_reversals.h"
#include "server/processors/base/requests_first.h"
#include "server/processors/first/twl_ip_utils.h"
#include "server/processors/first/twl_transactions.h"
#include "common/settings/settings_on_file.h"

namespace quorlen {

TDueReversalLink TTWLRetailTransactions::DueReversalLink(IRetailRef retail) {
  return {.Operation = "ReverseDueCalls",
          .Kind = "sale",
          .Processor = kFirstProcessorLink,
          .Merchant = {},
          // A sale sent with neither zip code nor address, as most are.
          .DefaultType = "1",
          .CanReverse = ReversesTimedOutSales(),
          .Send = [this, retail](TDueReversal& due) {
            return ReverseSale(due.Call, retail, due.Type == "2" ? 2 : 1, due.Cents);
          }};
}

TReversalTry TTWLRetailTransactions::ReverseSale(TQVTran& sale, const IRetailRef& retail, int type,
                                                 const std::string& cents) {
  TReversalTry answer;
  answer.Reversed =
      PartialReversalTransaction(sale, retail, SaleReversal(sale, type, cents), &answer.Answered, &answer.AnsweredAt);
  answer.Code = sale.RESULT_APPROVALCODE.empty() ? sale.RESULT_DESCRIPTION : sale.RESULT_APPROVALCODE;
  // KdrCom says so of a request that went out without an answer.
  answer.Sent = answer.Answered || SaysOutcomeUnknown(sale.RESULT_DESCRIPTION);
  return answer;
}

namespace {

// The re-connect's wait after a fail-over to the modem (and after an attempt
// whose gateway did not answer), on the program's clock as its schedule is.
constexpr std::chrono::minutes kReconnectDelay{2};
// While it lasts the runner looks again this often: it sleeps on the
// monotonic clock, and the program's clock may be set forward meanwhile.
constexpr std::chrono::seconds kReconnectLook{10};

bool OnIPLinksModemBackUp(const TVSKKDRiniValues& merchant) {
  return merchant.CommTypePrimary == ConnTypeModem && merchant.CommTypeSecondary == ConnTypeIP &&
         merchant.IPType == ConnTypeIPSSL;
}

// When the passes found the link on its modem back-up first (or tried the
// IP link last); nothing while it is on IP. Every pass makes its own link
// object: the moment is the program's.
std::mutex backUpMutex;
std::optional<TimePoint> backUpSince;

void ForgetBackUp() {
  std::lock_guard lock(backUpMutex);
  backUpSince.reset();
}

// From now on the re-connect waits its whole delay again.
void RestartReconnectWait() {
  std::lock_guard lock(backUpMutex);
  backUpSince = Now();
}

// How long the re-connect still waits; the first look starts its wait.
std::chrono::milliseconds ReconnectWait() {
  std::lock_guard lock(backUpMutex);
  const TimePoint now = Now();
  // A clock set back starts the wait afresh rather than stretch it.
  if (!backUpSince || *backUpSince > now) backUpSince = now;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *backUpSince);
  return waited >= kReconnectDelay ? std::chrono::milliseconds(0) : kReconnectDelay - waited;
}

}  // namespace

void TTWLRetailTransactions::NoteModemBackUp() {
  try {
    if (OnIPLinksModemBackUp(TVSKKDRini())) (void)ReconnectWait();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
  }
}

bool TTWLRetailTransactions::ReverseDueCalls(IRetailRef retail, const std::atomic<bool>* stopping) {
  try {
    ReloadSettings();
    // Answers kept for their rows go on them even while the link waits for its IP link.
    SettleKeptAnswers(DueReversalLink(retail));
    if (!OnIPLinksModemBackUp(FMerchantIni)) {
      ForgetBackUp();
    } else {
      const std::chrono::milliseconds wait = ReconnectWait();
      if (!AnyReversalDue(kFirstProcessorLink)) return true;
      if (wait > std::chrono::milliseconds(0)) {
        ComeBackForLinkAt(kFirstProcessorLink,
                          MonotonicNow() + std::min<std::chrono::milliseconds>(wait, kReconnectLook));
        return true;
      }
      // The gateway is asked between the requests, which see the link
      // switched only once it answers.
      if (!GiveWayToRequests(kFirstProcessorLink, stopping)) return true;
      if (!TTWLIPUtils().PingGatewayHosts(true)) {
        RestartReconnectWait();
        return false;
      }
      if (!OnIPLinksModemBackUp(TVSKKDRini())) return true;
      // Switched in the file as it is now: the timed switch-back may have
      // switched it a moment ago, and then this one writes and logs nothing.
      if (SwitchFirstProcessorBackToIP()) {
        TransactLog(false, 0, "ReverseDueCalls- IP host pinged successfully - Switching back to IP");
      }
      ReloadSettings();
      ForgetBackUp();
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ReverseDueCalls- ") + e.what());
    return true;
  }
  return quorlen::ReverseDueCalls(DueReversalLink(std::move(retail)), stopping);
}

}  // namespace quorlen
