/*
 * Builds a hook that takes the entry's name at creation but holds the journal by reference, so the
 * journal must outlive it.
 */
#include "linkservers/support/send_mark.h"

#include <string>

#include "platform/test_stop_point.h"

namespace quorlen {

std::function<bool()> MarkBeforeFirstByte(TCallJournal& journal, const TCallInFlight* inFlight) {
  if (inFlight == nullptr) return {};
  return [&journal, name = inFlight->EntryName()] {
    TestStopPoint(kStepBeforeFirstByte);
    return journal.MarkSending(name);
  };
}

}  // namespace quorlen
