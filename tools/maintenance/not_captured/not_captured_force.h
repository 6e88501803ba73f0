#pragma once
// The not-captured tool's Force of one transaction: the request it hands to
// the server through the terminal's request files, and the way the tool
// meets the server there (the server's window answers for it; answers are
// read as the first version reads them).
#include <string>
#include <vector>

#include "common/submission/submission_services.h"

namespace quorlen {

// The values of one transaction that its Force carries, as the transaction
// list holds them.
struct TForceValues {
  std::string account;       // decrypted
  std::string expiry;        // MMYY
  std::string amountCents;   // whole cents as text
  std::string approvalCode;
  std::string clerk;
  std::string receipt;
};

// What the wait for a Force's answer gave.
struct TForceOutcome {
  bool found = false;
  bool approved = false;
  std::string message;
  std::string avsResult;
  std::string cvResult;
  std::vector<std::string> answerLines;
  // The wait deleted the request before the server took it (a cancel or a
  // time-out before the take): the Force never reached the server.
  bool requestWithdrawn = false;
};

// The amount of a request: "12.34", "(12.34)" when negative.
std::string ForceAmountText(const std::string& amountCents);

// True when the server's main window ("TfrmMonitorSplash") answers.
bool NotCapturedServerRunning();

// The terminal's road with the tool's ways: the server's window as the test
// of a running server and the first version's reading of answers.
TSubmissionServices NotCapturedServices(TSubmissionServices services = DefaultSubmissionServices());

// Writes the Force request of the transaction (encrypted under the card-data
// key, as every request of card data) and gives the answer file's path.
// Raises EQuorlenError when the request cannot be written.
std::string WriteForceRequest(const TForceValues& values, const TSubmissionServices& services);

// A stored value under the card-data key, decrypted; raises EQuorlenError
// when it does not decrypt, so that no undecrypted text is forced.
std::string DecryptStoredValue(const std::string& stored);

}  // namespace quorlen
