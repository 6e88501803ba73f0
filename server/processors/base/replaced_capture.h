#pragma once
// One authorisation is captured once: a completion that replaces an earlier
// capture of it voids the earlier capture first. When the new capture is then
// not made (declined, refused, or not sent), the authorisation would be left
// with no capture at all, the store losing the sale's money while the clerk
// is told declined; so the earlier capture is made again for what it held.
// Whatever comes of that, the clerk's answer says what stands, and where no
// capture is known to stand the audit and the trace name the card (masked)
// and the amount, for the owner to complete the authorisation again.
//
// A request of this kind cut by the program's end after the earlier capture
// was voided is answered at the next start as of unknown outcome, with the
// same warning: the restart cannot know which capture stands.
#include <cstdint>
#include <span>
#include <string>

#include "common/com/outcome_words.h"
#include "server/core/qv_tran.h"

namespace quorlen {

class TQVDatabase;

enum class TReplacedCapture : std::uint8_t {
  Restored,     // the new capture not made; the earlier one made again: it stands
  NotRestored,  // neither the new capture nor the earlier one made again: nothing captured
  NewUnknown,   // the new capture's outcome unknown: the earlier one stays voided
  VoidUnknown,  // the void of the earlier capture of unknown outcome: nothing more sent
  CutByEnd,     // the program ended after the earlier capture was voided, or may have been
  RestoreUnknown,  // the earlier capture made again with no usable answer: it may stand
};

// What the clerk is told of each, after the new capture's own words, and
// whether no capture is known to stand (a warning names the card and amount).
// The one inventory of the outcomes, read by the behaviour and its test.
struct TReplacedCaptureWords {
  TReplacedCapture Outcome;
  const char* Words;  // "{A}" stands for the earlier capture's amount ("27.00")
  bool Warned;
};
std::span<const TReplacedCaptureWords> ReplacedCaptureWords();

// What came of making the earlier capture again: made (`restored`), or
// not, by what the call's own outcome says. One that may have gone is never
// told "not captured": completing it again could capture twice.
TReplacedCapture RestoreOutcome(bool restored, TOutcome restoreOutcome);

// The words of `outcome` for an earlier capture of `earlierAmount`.
std::string ReplacedCaptureText(TReplacedCapture outcome, const std::string& earlierAmount);

// Adds the words of `outcome` to the record's description and, where no
// capture is known to stand, writes the audit warning and the trace line
// (`operation` names the step) with the record's card masked.
void TellReplacedCapture(TQVTran& tran, TReplacedCapture outcome, const std::string& earlierAmount,
                         const std::string& operation);

// What the rows a request line's calls stored say of a completion: whether
// it voided a capture of its own (an approved void stored under it, or one
// of unknown outcome), and how
// many settlements it made (approved or not).
struct TLineCaptures {
  bool VoidedACapture = false;
  int Settlements = 0;
};
TLineCaptures LineCaptures(TQVDatabase& database, const std::string& line);
// Whether a completion's line cut by the program's end is answered from its
// newest row: not once it voided a capture (or may have), unless that row is the one
// settlement it made, approved (the new capture stands; an earlier one made
// again after a decline is a second settlement).
bool AnsweredFromNewestRow(const TLineCaptures& line, bool newestApprovedSettlement);

}  // namespace quorlen
