#pragma once
// The link servers' failures that leave a request unsent: the line could not
// be opened, dialled, connected or brought to ENQ, or the link server itself
// was not there. The gift link may reuse a reference number after them; the
// clerk is told the processor was not reached instead of a decline.
#include <string>

#include "platform/local_server/hresult.h"

namespace quorlen {

// Nothing reached the host: the request may be sent again as it is.
bool NothingSent(HRESULT result);

// An answer's code ("H08", the low half of the failure in decimal) of a
// request that never reached the processor: a failure of NothingSent but a
// refusal of the request itself.
bool ProcessorNotReachedCode(const std::string& code);
// The code of the link's time-out ("H32"): before the request went out (the
// line never came up in time), or after it, when the link says so
// (kOutcomeUnknownNote).
bool TimeOutCode(const std::string& code);

// A request that went out (its first byte reached the line or socket) and got
// no usable answer: the host may have acted on it. The failure's text carries
// this note after " - ", so that the server, the point of sale and the clerk
// tell it from a request that was never sent; the answer's code stays the
// link's own (H32, H09, ...).
inline constexpr const char* kOutcomeUnknownNote = "sent, outcome unknown";
// What the server adds when it sent the reversal of such a request (an
// earlier version's, kept readable).
inline constexpr const char* kReversalSentNote = "reversal sent";
// What it adds instead when the host approved that reversal: the request
// moved no money.
inline constexpr const char* kReversalApprovedNote = "reversal approved";
// When the host refused it: the request may stand.
inline constexpr const char* kReversalDeclinedNote = "reversal declined";
// When no answer came to it yet (left unanswered, or left to the reversals
// due): it is sent again until the host answers it.
inline constexpr const char* kReversalDueNote = "reversal due, retried until answered";
// What came of the reversal of a request of unknown outcome, as the server's
// answer says it. The notes above are read as their words, whatever stands
// between them: the comma-separated answer line turns the comma of
// kReversalDueNote into a semicolon, the XML answer keeps it, and the
// clerk's box reads both the same.
enum class TAnswerReversal { None, Sent, Due, Declined, Approved };
// The note the description carries (the host's approval before its refusal,
// either before a reversal due, any of them before one only sent).
TAnswerReversal AnswerReversalOf(const std::string& description);
// Whether `text` holds the words of `words` in a row, in any case, with any
// blanks or punctuation between and around them.
bool HasWords(const std::string& text, const std::string& words);
// `text` with kOutcomeUnknownNote (once).
std::string WithOutcomeUnknown(const std::string& text);
// `text` with kReversalApprovedNote after "; " (once).
std::string WithReversalApproved(const std::string& text);
// `text` with kReversalDeclinedNote, or kReversalDueNote, after "; " (once).
std::string WithReversalDeclined(const std::string& text);
std::string WithReversalDue(const std::string& text);
// True for a text with the note, or with the head of a row of unknown
// outcome's description ("OUTCOME UNKNOWN - ..."), in any case.
bool SaysOutcomeUnknown(const std::string& text);
bool SaysReversalSent(const std::string& text);
bool SaysReversalApproved(const std::string& text);
bool SaysReversalDeclined(const std::string& text);
bool SaysReversalDue(const std::string& text);
// The link server ended in the middle of the call (its connection lost,
// "H264"): whether the request reached the host is not known.
bool LinkServerLostCode(const std::string& code);
// How the system names that end wherever it is told (the clerk's box, the
// point of sale's answer, the server's monitor and trace, the audit): the
// local-server layer's own text of it.
inline constexpr const char* kLinkProgramEndedText = local_server_error::kDisconnectedText;
// `text` with an earlier version's words of a lost link server in those words.
std::string InLinkFailureWords(std::string text);

}  // namespace quorlen
