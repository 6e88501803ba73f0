#pragma once
// Whether a text tells a decline: a decline word however it is spelt
// ("Declined", "DECLINE", "declined" in a sentence, "declines",
// "declining"), as a word of its own, not inside a longer name
// ("FieldDeclinedCount"). Read by the inventory's tree check and by the walks
// of its places.
#include <algorithm>
#include <cctype>
#include <string>

namespace quorlen::testing {

inline bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Whether the decline word at `at` (to `end`) of the lower-cased `text` is a
// reversal's own: "REV DECLINED", "reversal declined", "declined the
// reversal", "declined its reversal".
inline bool IsReversalsDecline(const std::string& lower, std::size_t at, std::size_t end) {
  for (const std::string before : {"rev ", "reversal "}) {
    if (at >= before.size() && lower.compare(at - before.size(), before.size(), before) == 0) return true;
  }
  for (const std::string after : {" the reversal", " its reversal"}) {
    if (lower.compare(end, after.size(), after) == 0) return true;
  }
  return false;
}

// `reversalOwn`: a reversal's own decline is the reversal's, not the request's.
inline bool TellsADecline(const std::string& text, bool reversalOwn = false) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  for (std::size_t at = lower.find("declin"); at != std::string::npos; at = lower.find("declin", at + 1)) {
    if (at > 0 && IsWordCharacter(lower[at - 1])) continue;
    std::size_t end = at;
    while (end < lower.size() && IsWordCharacter(lower[end])) ++end;
    const std::string word = lower.substr(at, end - at);
    if (word != "decline" && word != "declined" && word != "declines" && word != "declining") continue;
    if (reversalOwn && IsReversalsDecline(lower, at, end)) continue;
    return true;
  }
  return false;
}

}  // namespace quorlen::testing
