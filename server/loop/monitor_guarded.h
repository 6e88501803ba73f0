#pragma once
// A step of the server's start-up or loop that must not end the server when it
// fails: the failure is traced, as "ERROR: <operation>- <why>", and the caller
// goes on with the next step.
#include <exception>
#include <string>

#include "common/system/transact_log.h"

namespace quorlen {

template <typename Step>
void Guarded(const char* operation, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + operation + "- " + e.what());
  } catch (...) {
    TransactLog(true, 0, std::string("ERROR: ") + operation + "- unknown error");
  }
}

}  // namespace quorlen
