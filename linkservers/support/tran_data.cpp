/*
 * Compares exactly, so "s" or "SWIPED" gives "K" too.
 */
#include "linkservers/support/tran_data.h"

namespace quorlen {

std::string GetEntryModeCode(const std::string& entryMode) {
  return entryMode == "Swiped" || entryMode == "S" ? "S" : "K";
}

}  // namespace quorlen
