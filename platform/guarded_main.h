#pragma once
// Every program ends a start it cannot get past with a message and status 1,
// never with an uncaught exception (status 134) a service manager or a user
// cannot read: a user just added to the root's group, whose session does not
// have the group yet, meets one in the first file of the root it touches.
#include <cstdio>
#include <exception>
#include <functional>

namespace quorlen {

// `body`'s status; "<program>: <reason>" on standard error and 1 when it
// raises.
inline int GuardedMain(const char* program, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: the program ended on an unexpected failure\n", program);
  }
  return 1;
}

}  // namespace quorlen
