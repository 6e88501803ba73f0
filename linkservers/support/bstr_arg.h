#pragma once
// One text argument of a local-server method as the request records take it:
// the text up to its first NUL byte. The layer carries byte strings and passes
// a missing argument as an empty text, so a null and an empty argument are one
// case and no code-page conversion is needed; Convert never fails.
#include <string>

#include "common/com/com_types.h"

namespace quorlen {

class CBstrArg {
 public:
  explicit CBstrArg(ComText argument) : argument_(argument) {}
  CBstrArg(const CBstrArg&) = delete;
  CBstrArg& operator=(const CBstrArg&) = delete;

  // A null argument arrives as an empty one.
  bool IsNull() const { return argument_.empty(); }
  bool IsEmpty() const { return argument_.empty(); }
  bool Convert() {
    text_ = argument_.substr(0, argument_.find('\0'));
    return true;
  }
  // The converted text; valid while the object lives.
  const std::string& Text() const { return text_; }

 private:
  const std::string& argument_;
  std::string text_;
};

}  // namespace quorlen
