#pragma once
// The one exception type of the system. A failure that an operation raises
// carries the message its caller traces ("ERROR: " + operation + "- " +
// what()) or shows, so the text is the system's own and is kept unchanged.
#include <stdexcept>
#include <string>

namespace quorlen {

class EQuorlenError : public std::runtime_error {
 public:
  explicit EQuorlenError(const std::string& message) : std::runtime_error(message) {}
  explicit EQuorlenError(const char* message) : std::runtime_error(message) {}
};

}  // namespace quorlen
