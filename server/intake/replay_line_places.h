#pragma once
// Where each line of a replay of offline transactions goes once it is
// answered, by its outcome. A line the processor never acted on (declined,
// not sent, or taken back by its approved reversal) waits in the replay's
// ".err" file, which the owner sends again whole (File, "Process Offline
// Transaction File..."). A line the processor may have acted on (its outcome
// unknown, whatever came of its reversal) never goes there: sent again it
// could charge or credit the card a second time. It stays with its row of
// unknown outcome and goes the way such a row goes: reversed where its route
// reverses, otherwise named to the owner (trace and audit, card masked) to
// be checked with the processor and settled from its row, one at a time.
// The writer of the ".err" file and the take-back of the replay's answer
// both read the one table below.
#include <span>
#include <string>

#include "common/com/outcome_words.h"

namespace quorlen {

// The server's step of a replayed line: placed by its outcome (added to the
// ".err" file, or named to the owner), its answer not journalled yet.
inline constexpr const char* kStepReplayLinePlaced = "replay-line-placed";

enum class TReplayLinePlace { Answered, KeptToSendAgain, StaysWithRow };

struct TReplayLineRule {
  TOutcome outcome;
  TReplayLinePlace place;
  // What the take-back tells of such a line, after "line N: ".
  const char* told;
};

// Every outcome has its row.
std::span<const TReplayLineRule> ReplayLineRules();
const TReplayLineRule& ReplayLineRuleOf(TOutcome outcome);

// The rule of an answer line as the replay's answer file holds it ("Y..." or
// "N<code> <text>" in double quotes); nullptr for a line that is no answer
// (the request echoed before it, a report's lines).
const TReplayLineRule* ReplayLineRuleOfAnswer(const std::string& answerLine);

// What the owner is told of a line that stays with its row of unknown
// outcome instead of the ".err" file: where it is and what to do with it.
inline constexpr const char* kStaysWithRowText =
    "not kept to be sent again: it stays with its row of unknown outcome (Transaction Detail, the Void and Force "
    "pickers); check it with the processor, then void or force it from its row, or run it again only if the "
    "processor does not hold it";

// What the owner is told of a line a start answers again whose row now
// says its outcome is unknown (a reversal due once more), though the run
// that sent it kept it in the ".err" file when the processor had answered
// its reversal: it stays there, once, and is counted there.
inline constexpr const char* kKeptSinceReversedText =
    "kept to be sent again since its reversal was answered when it was placed; its row's reversal is due once more "
    "(a precaution: the processor may have approved it late), and the server sends it until the processor answers";

}  // namespace quorlen
