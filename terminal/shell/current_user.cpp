/*
 * Holds the kind and number of the logged-in user behind one mutex and works out the rights from
 * them on request. Writers go through Set and readers take a copy through Current, so a copy holds
 * both fields as one Set left them.
 */
#include "terminal/shell/current_user.h"

#include <mutex>

#include "common/settings/vskkdr_ini.h"

namespace quorlen {

namespace {

struct TState {
  TCurrentUserKind kind = TCurrentUserKind::None;
  int number = 1;
};

std::mutex g_mutex;
TState g_state;

TSecurity Record(const TVSKKDRini& settings, int number) { return StoredUser(settings, number); }

TSecurity TemporaryRights(const TVSKKDRini& settings) {
  TSecurity rights;
  rights.EnableAllUserSecurity = Record(settings, 1).EnableAllUserSecurity;
  rights.GrantEveryRight();
  rights.UserName = "Temporary 1-Day User";
  // Comes after GrantEveryRight so that card numbers stay masked whatever the grant sets.
  rights.ShowFullCCNumbers = false;
  return rights;
}

void Set(TCurrentUserKind kind, int number) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.kind = kind;
  // A number outside 1 to 6 keeps the stored one: after user 4, a cancelled log-in passes 0 and
  // leaves 4, while ResetCurrentUser passes 1.
  if (number >= 1 && number <= 6) g_state.number = number;
}

TState Current() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state;
}

}  // namespace

TCurrentUserKind CurrentUserKind() { return Current().kind; }

int CurrentUserNumber() { return Current().number; }

void ResetCurrentUser() { Set(TCurrentUserKind::None, 1); }

void SetCurrentUserListed(int number) {
  if (number >= 1 && number <= 6) Set(TCurrentUserKind::Listed, number);
}

void SetCurrentUserSecurityOff() { Set(TCurrentUserKind::SecurityOff, 0); }

void SetCurrentUserTemporary() { Set(TCurrentUserKind::Temporary, 0); }

void SetCurrentUserNone() { Set(TCurrentUserKind::None, 0); }

TSecurity CurrentUserRights(const TVSKKDRini& settings) {
  // One copy serves the whole calculation, so a log-in on another thread cannot change the kind
  // between the tests.
  const TState state = Current();
  if (state.kind == TCurrentUserKind::Temporary) return TemporaryRights(settings);
  TSecurity rights = Record(settings, state.number);
  if (state.kind == TCurrentUserKind::SecurityOff) {
    rights.AllMIDs = true;
    rights.ShowFullCCNumbers = false;
  }
  return rights;
}

TSecurity CurrentUserRights() { return CurrentUserRights(TVSKKDRini(false)); }

}  // namespace quorlen
