#pragma once
// A request file made under the name of one whose answer is being put in
// place or stands unread (given_answers.h): the rest its writer appended
// after the server took the first part. It is not processed, since its
// answer could only take the place of the one its point of sale waits for:
// it is moved aside unanswered, named with that answer in the log and the
// audit.
#include <string>

namespace quorlen {

// True when the request file at `requestPath` (a path of this machine) is such
// a rest and was dealt with (moved aside, or left and traced once when it
// cannot be); `answerPath` is the answer of its name, `location` the request
// as the audit names it.
bool SetAsideAsAppended(const std::string& requestPath, const std::string& answerPath, const std::string& location);

}  // namespace quorlen
