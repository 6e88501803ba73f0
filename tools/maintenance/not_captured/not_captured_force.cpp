/*
 * Turns one transaction's values into a Force request and adapts the submission services the tool
 * sends it through. The path WriteForceRequest returns is what the wait for the answer is then
 * given.
 */
#include "tools/maintenance/not_captured/not_captured_force.h"

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/crypto/qv_encrypt.h"
#include "common/submission/cc_term_trans.h"
#include "platform/message_window.h"

namespace quorlen {

std::string ForceAmountText(const std::string& amountCents) {
  return RemoveCharacter(FormatPennies(amountCents), '$');
}

bool NotCapturedServerRunning() { return FindWindowOfClass(kMonitorWindowClass); }

TSubmissionServices NotCapturedServices(TSubmissionServices services) {
  // These two settings replace whatever the caller passed; every other service goes through
  // unchanged.
  services.serverRunning = NotCapturedServerRunning;
  services.answerRule = TAnswerRule::FirstVersion;
  return services;
}

std::string WriteForceRequest(const TForceValues& values, const TSubmissionServices& services) {
  TCCTermTrans writer(services);
  // The list keeps the expiry as MMYY and the request takes YYMM, so "1227" goes out as "2712".
  std::string answerPath;
  (void)writer.WriteForce("", ForceAmountText(values.amountCents), values.account, ExpiryMMYYToYYMM(values.expiry),
                          values.approvalCode, values.clerk, values.receipt, answerPath);
  return answerPath;
}

std::string DecryptStoredValue(const std::string& stored) {
  std::string plain;
  if (!TQVEncrypt().TryDecryptString(stored, plain)) throw EQuorlenError("A stored value cannot be decrypted");
  return plain;
}

}  // namespace quorlen
