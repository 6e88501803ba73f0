/*
 * Keeps one flag per thread; reading clears it, so a mark counts once.
 */
#include "KDRCom/com/keep_alive_mark.h"

#include <utility>

namespace quorlen {

namespace {
thread_local bool marked = false;
}  // namespace

void MarkKeepAlive(bool keepAlive) { marked = keepAlive; }

bool TakeKeepAliveMark() { return std::exchange(marked, false); }

}  // namespace quorlen
