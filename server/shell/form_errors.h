#pragma once
// A handler of a form that fails shows the error as the program shows any
// error, and the form goes on: no exception may leave a Qt event handler.
#include <exception>

#include "platform/prompt.h"

namespace quorlen {

// True when the handler ran to its end.
template <class Handler>
bool Guarded(Handler handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    ShowError(e.what(), "Quorlen Server");
  }
  return false;
}

}  // namespace quorlen
