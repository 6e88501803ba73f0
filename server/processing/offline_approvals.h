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
// The till knows a pre-authorisation taken offline only by "OFFLIN", so its
// completion names that. The record of the offline spells ("Offline.rec" in
// the offline folder below the installation folder) keeps each pre-authorisation
// approved offline, from its approval to its replay's outcome: a completion
// naming "OFFLIN" (in the same spell, a later one's replay, or online after
// it) is given the approval its own pre-authorisation got, found by card,
// receipt and amount, before the processor's own look-up runs. The entries
// hold card numbers: each is one line encrypted under the card-data key.
// Entries are kept as long as a pre-authorisation can be completed.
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

// A pre-authorisation was approved offline: it waits for its replay.
void KeepOfflinePreAuth(const TQVTran& tran);

// A replayed line was answered: a pre-authorisation's outcome (its approval,
// or that it waits to be sent again) is kept.
void KeepReplayedPreAuth(const TQVTran& tran);

// For a completion naming "OFFLIN", before it is sent: its pre-authorisation
// found, the line names the approval that pre-authorisation got; true. False
// with the words that refuse it when it can only be sent under a guess (its
// pre-authorisation not sent yet, declined, or not told apart from another).
// A line naming no offline approval, or one whose pre-authorisation no spell
// kept, is left to the processor's own look-up.
bool NameOfflineOriginal(TQVTran& tran, std::string& refusal);

// An approved completion whose pre-authorisation was taken offline: that one
// is completed, and passed over by the next completion of the same card.
void KeepCompletedPreAuth(const TQVTran& tran);

}  // namespace quorlen
