#pragma once
// The reversals owed for calls whose outcome a program's end left unknown.
// The row of such a call says which reversal it is due; once the link can
// send it, each goes once: the row is marked "reversal sent" in the same
// write that checks it is still due (so none goes twice, even by two programs
// at once or after an end right after the send), and then says what came of
// it. Traced and audited with the card masked.
#include <functional>
#include <string>
#include <vector>

#include "server/core/qv_tran.h"

namespace quorlen {

// A row due a reversal, as read back, its card decrypted.
struct TDueReversal {
  std::string QVID;
  std::string Description;
  // Which of the link's due notes the row carries.
  std::string Note;
  std::string Cents;
  // The reference number the call went with (RECEIPTNO).
  std::string Reference;
  TQVTran Call;
};

struct TEndedCallReversals {
  // Traced and audited under this name.
  const char* Operation;
  // What the call is called in the trace and the audit ("sale", "call").
  const char* Kind;
  int Processor;
  // Only rows of this merchant (store) when not empty.
  std::string Merchant;
  // The notes that mark a row due when its description ends with one
  // (whatever the reason before it).
  std::vector<std::string> DueNotes;
  // False: the link has no reversal; the row is settled as not reversed.
  bool CanReverse;
  // Sends the reversal of `due`; true when the host took it, else `answer`
  // says what it answered.
  std::function<bool(TDueReversal& due, std::string& answer)> Send;
};

// Sends each reversal due, once; what cannot be sent now stays due.
void ReverseEndedCalls(const TEndedCallReversals& link);

}  // namespace quorlen
