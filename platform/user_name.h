#pragma once
#include <string>

namespace quorlen {

// A user's name, or the number when it has none.
std::string UserNameOf(unsigned uid);

}  // namespace quorlen
