#include "terminal/shell/current_user.h"

#include <atomic>

namespace quorlen {

namespace {
std::atomic<int> g_currentUser{0};
}  // namespace

int CurrentUserIndex() { return g_currentUser.load(); }

void SetCurrentUserIndex(int index) { g_currentUser.store(index); }

}  // namespace quorlen
