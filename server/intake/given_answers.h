#pragma once
// The answers this server gave that hold an approval, while they stand
// unread. A request file found under the same name meanwhile is no new
// request: its writer opened the request again after the server took it and
// wrote more (point-of-sale software that appends line by line), so what it
// holds is the rest of a request already answered. Answered, its answer would
// take the place of the approval the point of sale has not read yet, and it
// would never learn that its card was charged. An answer stands from the
// moment its request is finished (put in place with its batch) until its file
// is gone or another file has its name. Any thread.
#include <string>

namespace quorlen {

class TGivenAnswers {
 public:
  // The answer of `answerPath` holds an approval and is being put in place.
  static void Promised(const std::string& answerPath);
  // It is in place now (its identity is kept), or it never will be.
  static void Placed(const std::string& answerPath);
  static void Dropped(const std::string& answerPath);
  // Whether such an answer stands under `answerPath`.
  static bool Stands(const std::string& answerPath);
  // Forgets every answer (tests).
  static void ForgetAll();
};

}  // namespace quorlen
