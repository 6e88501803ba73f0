#pragma once
// The late answers a link program read (the host's answer to a request
// after its call had ended), handed to the server's trace, the window the
// owner watches: the link program leaves a notice in the transaction
// database, within the write that notes the request's row where it has one,
// and the server takes the notices and traces each, once. A notice is the
// report's text (kind, masked card, amount, approval code, and what was done
// about it), which carries no more of the card than its mask.
#include <cstddef>
#include <string>
#include <vector>

namespace quorlen {

class TQVDatabase;

// The longest notice kept; the rest is cut.
inline constexpr std::size_t kLateAnswerNoticeWidth = 400;

// Leaves the notice; within the caller's write transaction where it runs in
// one. Raises as the database does.
void PostLateAnswerNotice(TQVDatabase& database, const std::string& text);

// The notices left so far, oldest first, each taken once (removed in the
// same write); none where no link program ever left one. Each is shown as a
// line of the trace may be: within the width, control bytes as blanks.
std::vector<std::string> TakeLateAnswerNotices(TQVDatabase& database);

// Whether notices wait: a look at the database's file (about once a second),
// and a read only once the file has rested a look since it last changed, so
// that no writer waits for it; a drain's notices wait for its end.
bool LateAnswerNoticesMayWait();

// Takes the notices a look found waiting and traces each (an error entry,
// level 0); nothing, and no read, when none was found. Never raises.
void TraceLateAnswerNotices();

}  // namespace quorlen
