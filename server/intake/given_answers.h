#pragma once
// The answers this server gave that hold an approval. A request file under
// the same name that was made before such an answer was in place is no new
// request: its writer opened the request again after the server took it and
// wrote more (point-of-sale software that appends line by line), so what it
// holds is the rest of a request being answered. Answered, its answer would
// take the place of the approval the point of sale has not read yet, and it
// would never learn that its card was charged. A request made once the answer
// was in place is a new one, whether or not the old answer was taken away.
// Any thread.
#include <string>

namespace quorlen {

class TGivenAnswers {
 public:
  // The answer of `answerPath` holds an approval and is being put in place.
  static void Promised(const std::string& answerPath);
  // It is in place now, or it never will be.
  static void Placed(const std::string& answerPath);
  static void Dropped(const std::string& answerPath);
  // Whether the request file at `requestPath` was made before the approval
  // answered under `answerPath` was in place (while it stands).
  static bool Precedes(const std::string& requestPath, const std::string& answerPath);
};

}  // namespace quorlen
