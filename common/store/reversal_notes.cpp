#include "common/store/reversal_notes.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "common/store/qv_transaction_insert.h"

namespace quorlen {

namespace {

constexpr std::string_view kSeparator = "; ";
constexpr std::string_view kDue = " due";
constexpr std::string_view kTried = " (tried ";
// Written by earlier versions for a type the words below do not name.
constexpr std::string_view kTypePrefix = "reversal of type ";
constexpr std::string_view kReversed = "reversed";
constexpr std::string_view kDeclined = "reversal declined (";
constexpr std::string_view kAfterReversal = " after it";
constexpr std::string_view kMayStand = "may stand, check with the processor";
// Written by earlier versions.
constexpr std::string_view kSent = "reversal sent";
constexpr std::string_view kNotApproved = "reversal not approved (";
constexpr std::string_view kNoReversal = "not reversed, the connection has no reversal";
// The marks of moments beside a claim, and of a settled reversal's answer.
constexpr char kLateMark = '#';
constexpr std::string_view kAnsweredMark = "answered@";
// Microseconds of a monotonic clock fit in this many digits for centuries.
constexpr std::size_t kLongestMoment = 17;
// No try takes this long: a claim older than this is left by a program whose
// id another has taken since.
constexpr std::chrono::hours kClaimLease{1};

std::chrono::seconds SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
}

// When this program began: a claim of its id made before then is an ended
// program's whose id it was given.
const std::chrono::seconds kProgramStart = SecondsNow();

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The text between `prefix` and a closing ")" that ends `note`.
bool Enclosed(std::string_view note, std::string_view prefix, std::string& inside) {
  if (note.size() <= prefix.size() || note.substr(0, prefix.size()) != prefix || note.back() != ')') return false;
  inside = std::string(note.substr(prefix.size(), note.size() - prefix.size() - 1));
  return true;
}

// The reversal a row's note says is due, in words the owner's guides
// explain: the sale's own reversal ("reversal", type 1 of the first
// processor, sent without AVS data), the reversal of a sale sent with its
// ZIP code or address, which it carries too ("AVS reversal", type 2), and
// EFSNet's time-out reversal. The first row of a type is the one written.
struct TDueWords {
  const char* type;
  std::string_view words;
};
constexpr TDueWords kDueWords[] = {
    {"", "reversal"},
    {"1", "reversal"},
    {"2", "AVS reversal"},
    {kTimeOutReversalDue, "time-out reversal"},
};

const TDueWords* DueWordsOf(std::string_view what) {
  for (const TDueWords& row : kDueWords) {
    if (row.words == what) return &row;
  }
  return nullptr;
}

const TDueWords* DueWordsOfType(const std::string& type) {
  for (const TDueWords& row : kDueWords) {
    if (type == row.type) return &row;
  }
  return nullptr;
}

// "<what> due" with its tries, or false.
bool ReadDue(std::string_view note, TReversalNote& read) {
  int tries = 0;
  if (const std::size_t at = note.rfind(kTried); at != std::string_view::npos && note.back() == ')') {
    const std::string_view count = note.substr(at + kTried.size(), note.size() - at - kTried.size() - 1);
    if (!AllDigits(count) || count.size() > 6) return false;
    tries = std::atoi(std::string(count).c_str());
    note = note.substr(0, at);
  }
  if (note.size() < kDue.size() || note.substr(note.size() - kDue.size()) != kDue) return false;
  const std::string_view what = note.substr(0, note.size() - kDue.size());
  std::string type;
  if (const TDueWords* words = DueWordsOf(what)) {
    type = words->type;
  } else if (what.substr(0, std::min(what.size(), kTypePrefix.size())) == kTypePrefix &&
             AllDigits(what.substr(kTypePrefix.size()))) {
    type = std::string(what.substr(kTypePrefix.size()));
  } else {
    return false;
  }
  read = {TReversalState::Due, type, tries, {}};
  return true;
}

}  // namespace

std::string ReversalWords(const std::string& type) {
  const TDueWords* words = DueWordsOfType(type);
  return words != nullptr ? std::string(words->words) : std::string(kTypePrefix) + type;
}

std::string ReversalDueNote(const std::string& type, int tries) {
  std::string note = ReversalWords(type) + std::string(kDue);
  if (tries > 0) note += std::string(kTried) + std::to_string(tries) + ")";
  return note;
}

std::string ReversedNote() { return std::string(kReversed); }

std::string ReversalDeclinedNote(const std::string& code) { return std::string(kDeclined) + code + ")"; }

std::string AfterReversalNote(const std::string& lateNote) { return lateNote + std::string(kAfterReversal); }

std::string MayStandNote() { return std::string(kMayStand); }

TReversalNote ReadReversalNote(const std::string& description) {
  const std::size_t at = description.rfind(kSeparator);
  if (at == std::string::npos) return {};
  const std::string_view note = std::string_view(description).substr(at + kSeparator.size());
  TReversalNote read;
  std::string code;
  if (ReadDue(note, read)) return read;
  if (note == kReversed) return {TReversalState::Reversed, {}, 0, {}};
  if (Enclosed(note, kDeclined, code)) return {TReversalState::Declined, {}, 0, code};
  if (note == kNoReversal) return {TReversalState::NotReversed, {}, 0, {}};
  // A send whose program ended before its answer, or a try that met no host
  // (a link's own code, "H1032", or its text): the host never answered it.
  if (note == kSent) return {TReversalState::Due, {}, 0, {}};
  if (Enclosed(note, kNotApproved, code)) {
    if (AllDigits(code)) return {TReversalState::Declined, {}, 0, code};
    return {TReversalState::Due, {}, 1, {}};
  }
  return {};
}

std::string CutAtWord(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  // A word ends where a blank follows it; a cut word further back than this
  // is cut where it stands rather than losing most of the text.
  constexpr std::size_t kFarthestBack = 24;
  const auto separator = [](char c) { return c == ' ' || c == ',' || c == ';' || c == ':' || c == '-' || c == '('; };
  std::size_t end = width;
  while (end > 0 && text[end] != ' ') --end;
  while (end > 0 && separator(text[end - 1])) --end;
  if (end == 0 || width - end > kFarthestBack) end = width;
  std::string cut = text.substr(0, end);
  // A bracket the cut leaves open goes with what it opened: the reader would
  // otherwise take the rest of the line (a note after it) as its content.
  std::size_t depth = 0;
  std::size_t firstOpen = std::string::npos;
  for (std::size_t at = 0; at < cut.size(); ++at) {
    if (cut[at] == '(' && depth++ == 0) firstOpen = at;
    if (cut[at] == ')' && depth > 0) --depth;
  }
  if (depth == 0) return cut;
  std::size_t back = firstOpen;
  while (back > 0 && separator(cut[back - 1])) --back;
  if (back > 0) {
    cut.resize(back);
  } else {
    cut.back() = ')';  // the whole text is the bracket: closed within the width
  }
  return cut;
}

std::string CutAtPhrase(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  // Where a phrase ends: before a bracket, a note, a clause, a dash or what
  // a colon brings, never inside a bracket.
  constexpr std::string_view kPhraseEnds[] = {" (", "; ", ", ", " - ", ". ", ": "};
  std::size_t depth = 0;
  std::size_t end = 0;
  for (std::size_t at = 0; at <= width && at < text.size(); ++at) {
    if (depth == 0) {
      for (const std::string_view ends : kPhraseEnds) {
        if (std::string_view(text).substr(at).starts_with(ends)) end = at;
      }
    }
    if (text[at] == '(') ++depth;
    if (text[at] == ')' && depth > 0) --depth;
  }
  // One phrase longer than the room: whole words of it.
  if (end == 0) return CutAtWord(text, width);
  return text.substr(0, end);
}

std::vector<std::string> WrapAtWords(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (!rest.empty() && width > 0) {
    std::string piece = CutAtWord(rest, width);
    if (piece.empty()) piece = rest.substr(0, width);
    std::size_t next = piece.size();
    while (next < rest.size() && rest[next] == ' ') ++next;
    lines.push_back(std::move(piece));
    rest.erase(0, next);
  }
  return lines;
}

std::string WithReversalNote(const std::string& description, const std::string& note) {
  std::string reason = description;
  if (ReadReversalNote(description).State != TReversalState::None) reason.resize(description.rfind(kSeparator));
  const std::size_t room = kQVDescriptionWidth - std::min(kQVDescriptionWidth, note.size() + kSeparator.size());
  return CutAtPhrase(reason, room) + std::string(kSeparator) + note;
}

std::string WithNoteAdded(const std::string& description, const std::string& note) {
  const std::size_t at = description.find(kSeparator);
  const std::string reason = description.substr(0, at);
  const std::string notes = (at == std::string::npos ? std::string() : description.substr(at)) +
                            std::string(kSeparator) + note;
  // A reason of a few characters at least, so that the notes still follow one.
  constexpr std::size_t kShortestReason = 8;
  if (notes.size() + kShortestReason > kQVDescriptionWidth) return WithReversalNote(description, note);
  return CutAtPhrase(reason, kQVDescriptionWidth - notes.size()) + notes;
}

TMoment MomentOf(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

TMoment MomentNow() { return MomentOf(std::chrono::steady_clock::now()); }

std::string MomentText(TMoment at) { return std::to_string(at); }

std::optional<TMoment> ReadMomentText(std::string_view digits) {
  if (!AllDigits(digits) || digits.size() > kLongestMoment) return std::nullopt;
  return std::atoll(std::string(digits).c_str());
}

TMoment ReversalAnsweredAt(std::optional<TMoment> told, TMoment sentAt, TMoment returnedAt) {
  return told && *told >= sentAt && *told <= returnedAt ? *told : returnedAt;
}

TReversalMarks ReadReversalMarks(const std::string& reversalNo) {
  TReversalMarks marks;
  const std::string_view text = reversalNo;
  if (text.starts_with(kAnsweredMark)) {
    marks.AnsweredAt = ReadMomentText(text.substr(kAnsweredMark.size()));
    return marks;
  }
  const std::size_t late = text.find(kLateMark);
  marks.Claim = std::string(text.substr(0, late));
  marks.LateNoted = late != std::string_view::npos;
  if (marks.LateNoted) marks.LateAt = ReadMomentText(text.substr(late + 1));
  return marks;
}

std::string WithLateMark(const std::string& claim, std::optional<TMoment> at) {
  return ReadReversalMarks(claim).Claim + kLateMark + (at ? MomentText(*at) : std::string());
}

std::string AnsweredMark(TMoment at) { return std::string(kAnsweredMark) + MomentText(at); }

std::string ReversalClaim() { return std::to_string(::getpid()) + "@" + std::to_string(SecondsNow().count()); }

bool ClaimInFlight(const std::string& reversalNo) {
  const std::string claim = ReadReversalMarks(reversalNo).Claim;
  const std::size_t at = claim.find('@');
  if (at == std::string::npos || !AllDigits(claim.substr(0, at)) || !AllDigits(claim.substr(at + 1))) return false;
  if (at > 9 || claim.size() - at - 1 > 18) return false;
  const long long pid = std::atoll(claim.substr(0, at).c_str());
  if (pid <= 0) return false;
  const auto since = std::chrono::seconds(std::atoll(claim.substr(at + 1).c_str()));
  if (SecondsNow() - since > kClaimLease) return false;
  if (pid == ::getpid()) return since >= kProgramStart;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace quorlen
