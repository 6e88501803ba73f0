/*
 * Turns the outcome of a key probe into a yes or no, and reports an outage once. One process-wide
 * flag carries the state between calls: success clears it, the first failure sets it and writes
 * the trace line and the audit entry.
 */
#include "common/store/card_key_ready.h"

#include <atomic>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/row_spool.h"
#include "common/system/transact_log.h"

namespace quorlen {

namespace {

// One episode without the key is reported once, whichever thread meets it.
std::atomic<bool> keyEpisodeReported{false};

}  // namespace

bool CardDataKeyReady(const std::string& operation, const std::string& eventSource, std::string& text,
                      const std::function<bool()>& probe) {
  try {
    // Without a probe, a TQVEncrypt is built and dropped just to see whether that throws;
    // exceptions other than EKeyUnavailable pass to the caller.
    const bool ready = probe ? probe() : (TQVEncrypt(), true);
    if (ready) {
      keyEpisodeReported.store(false);
      return true;
    }
    text = kKeyServiceNotRunningText;
  } catch (const EKeyUnavailable& unavailable) {
    text = unavailable.what();
  }
  // exchange sets the flag and returns its old value in one step, so threads failing together
  // yield one report.
  if (!keyEpisodeReported.exchange(true)) {
    const std::string who = KeyServiceDistrust();
    const std::string said = text + (who.empty() ? std::string() : " (" + who + ")") +
                             "; requests with card data are declined until it can be read";
    TransactLog(true, 0, "ERROR: " + operation + "- " + said);
    AuditHostOutcome(operation, said, eventSource, TEventType::Error);
  }
  return false;
}

}  // namespace quorlen
