#pragma once
// What offline mode may approve, and which approval each pre-authorisation
// taken offline got when it was replayed.
//
// A line approved offline is told "OFFLIN" and sent to the processor only
// later, by the replay of the offline file; so offline mode approves only
// what that replay can carry out: a kind the store's processor takes, and a
// follow-up whose original the replay can find from what the line carries
// (kOfflineFollowUps). Anything else is refused at once, with words that
// say why.
//
// The till knows an original taken offline only by "OFFLIN", so its
// follow-up names that. The record of the offline spells ("Offline.rec" in
// the offline folder below the installation folder) keeps each
// pre-authorisation, sale and return approved offline, from its approval to
// its replay's outcome: a completion or void naming "OFFLIN" (in the same
// spell, a later one's replay, or online after it) is given the approval its
// own original got, found by card, receipt and amount, before the
// processor's own look-up runs. The entries hold card numbers: each is one
// line encrypted under the card-data key. Entries are kept as long as a
// pre-authorisation can be completed (60 days).
#include <span>
#include <string>

#include "server/core/qv_tran.h"

namespace quorlen {

// A follow-up kind and what of its line finds its original at the replay:
// the item number, the receipt, or the original's approval code; a line
// that carries none of those it is found by cannot be carried out.
struct TOfflineFollowUp {
  int type;
  bool onlyLocating;  // only a line that asks its original to be located (a food force)
  bool byItem;
  bool byReceipt;
  bool byApproval;
  const char* refusal;
};

std::span<const TOfflineFollowUp> OfflineFollowUps();

// The record's path on this machine.
std::string OfflineApprovalsPath();

// The words that refuse the line in offline mode, or empty when its replay
// can carry it out. `processorRefusal`: the store's processor's words for a
// kind it does not take (null: it takes it).
std::string OfflineRefusal(const TQVTran& tran, const char* processorRefusal);

// An original a follow-up may name by "OFFLIN" (a pre-authorisation, a sale,
// a return) was approved offline: it waits for its replay.
void KeepOfflineOriginal(const TQVTran& tran);

// A replayed line was answered: such an original's outcome (its approval,
// or that it waits to be sent again) is kept.
void KeepReplayedOriginal(const TQVTran& tran);

// For a follow-up naming "OFFLIN" (a completion, a void), before it is sent:
// its original found, the line names the approval that original got; true.
// False, for a completion, with the words that refuse it when it could only
// be sent under a guess (its pre-authorisation not sent yet, not approved,
// or not told apart from another); a void is left to its own look-up then.
// A line naming no offline approval, or one whose original no spell kept,
// is left to the processor's own look-up.
bool NameOfflineOriginal(TQVTran& tran, std::string& refusal);

// An approved completion whose pre-authorisation was taken offline: that one
// is completed, and passed over by the next completion of the same card.
void KeepCompletedPreAuth(const TQVTran& tran);

}  // namespace quorlen
