#include "common/com/link_failures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorlen {

namespace {

// The link server not running, an argument or message it refuses, every
// link status of a line that could not be opened, dialled or brought to ENQ
// ("Could not connect"), and the IP link's connect that failed: refused,
// unreachable or not up in time (0x80040408), its TLS handshake, certificate
// or socket (0x80040412), its settings missing or wrong (0x80040415). The
// link gives these statuses only before the request goes; once it went,
// every failure of the exchange is its time-out (0x80040020), after which
// the host may have seen the request.
constexpr auto kNothingSent = std::to_array<std::uint32_t>({
    0x80040030, 0x80040004, 0x80040012,                                                  //
    0x80040008, 0x80040010, 0x80040013, 0x80040014, 0x80040015, 0x80040016, 0x80040017,  //
    0x80040018, 0x80040019, 0x80040021, 0x80040022, 0x80040023, 0x80040024, 0x80040025,  //
    0x80040026, 0x80040027, 0x80040028, 0x80040029,                                      //
    0x80040408, 0x80040412, 0x80040415,
});

// Refusals of the request itself: the clerk can mend those, so they stay declines.
constexpr auto kRefused = std::to_array<std::uint32_t>({0x80040004, 0x80040012});
constexpr std::uint32_t kConnectionTimedOut = 0x80040020;
constexpr std::uint32_t kLinkServerDisconnected = 0x80010108;

std::string CodeText(std::uint32_t result) {
  const std::string digits = std::to_string(result & 0xFFFFu);
  return "H" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits;
}

}  // namespace

bool NothingSent(HRESULT result) {
  return std::find(kNothingSent.begin(), kNothingSent.end(), static_cast<std::uint32_t>(result)) !=
         kNothingSent.end();
}

bool TimeOutCode(const std::string& code) { return code == CodeText(kConnectionTimedOut); }

bool ProcessorNotReachedCode(const std::string& code) {
  for (const std::uint32_t result : kNothingSent) {
    if (std::find(kRefused.begin(), kRefused.end(), result) == kRefused.end() && code == CodeText(result)) {
      return true;
    }
  }
  return false;
}

std::string WithOutcomeUnknown(const std::string& text) {
  if (SaysOutcomeUnknown(text)) return text;
  return text.empty() ? std::string(kOutcomeUnknownNote) : text + " - " + kOutcomeUnknownNote;
}

namespace {

std::string WithNote(const std::string& text, const char* note) {
  return HasWords(text, note) ? text : text + "; " + note;
}

}  // namespace

bool SaysOutcomeUnknown(const std::string& text) {
  // The note, or the head of a row's description ("OUTCOME UNKNOWN - ..."), in any case.
  constexpr std::string_view kWords = "outcome unknown";
  const auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
  return std::search(text.begin(), text.end(), kWords.begin(), kWords.end(), same) != text.end();
}

std::string WithReversalApproved(const std::string& text) { return WithNote(text, kReversalApprovedNote); }

std::string WithReversalDeclined(const std::string& text) { return WithNote(text, kReversalDeclinedNote); }

std::string WithReversalDue(const std::string& text) { return WithNote(text, kReversalDueNote); }

namespace {

// The words of a text: its runs of letters and digits, in lower case.
std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The notes of the answer, the one that decides first.
struct TReversalWords {
  const char* note;
  TAnswerReversal outcome;
};
constexpr auto kReversalWords = std::to_array<TReversalWords>({
    {kReversalApprovedNote, TAnswerReversal::Approved},
    {kReversalDeclinedNote, TAnswerReversal::Declined},
    {kReversalDueNote, TAnswerReversal::Due},
    {kReversalSentNote, TAnswerReversal::Sent},
});

}  // namespace

bool HasWords(const std::string& text, const std::string& words) {
  const std::vector<std::string> in = WordsOf(text);
  const std::vector<std::string> wanted = WordsOf(words);
  return !wanted.empty() && std::search(in.begin(), in.end(), wanted.begin(), wanted.end()) != in.end();
}

TAnswerReversal AnswerReversalOf(const std::string& description) {
  for (const TReversalWords& row : kReversalWords) {
    if (HasWords(description, row.note)) return row.outcome;
  }
  return TAnswerReversal::None;
}

bool SaysReversalSent(const std::string& text) { return HasWords(text, kReversalSentNote); }

bool SaysReversalApproved(const std::string& text) { return HasWords(text, kReversalApprovedNote); }

bool SaysReversalDeclined(const std::string& text) { return HasWords(text, kReversalDeclinedNote); }

bool SaysReversalDue(const std::string& text) { return HasWords(text, kReversalDueNote); }

bool LinkServerLostCode(const std::string& code) { return code == CodeText(kLinkServerDisconnected); }

std::string InLinkFailureWords(std::string text) {
  // The local-server layer's words of an earlier version, kept in rows,
  // held answers and logs written then.
  constexpr std::string_view ended = "The object's server has disconnected";
  for (std::size_t at = text.find(ended); at != std::string::npos; at = text.find(ended, at)) {
    text.replace(at, ended.size(), kLinkProgramEndedText);
    at += std::string_view(kLinkProgramEndedText).size();
  }
  return text;
}

}  // namespace quorlen
