#pragma once
// The clerk's log-in at the terminal: who is logged in afterwards (the
// process-wide current user), and which administration commands,
// transaction pages, navigation entries and menu items the main window then
// offers. The window applies the result in one place; the pages never test
// rights again.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/users/security.h"

namespace quorlen {

class TVSKKDRini;

inline constexpr const char* kNoUserLine = "User:  (No user logged in)";
inline constexpr const char* kTemporaryUserLine = "User:  (Temporary 1-Day User)";
inline constexpr const char* kUserLinePrefix = "User:  ";

// The outcome of one log-in.
struct TTerminalLogIn {
  // As typed; both empty with user security off, both twenty '0' characters
  // when the dialog was cancelled.
  std::string userName;
  std::string password;
  bool securityOn = false;
  bool cancelled = false;
  // Someone may work: a listed user who may log in, the temporary user, or
  // everyone while user security is off.
  bool hasUser = false;
  // Every right counts as granted: user security off, or the temporary user.
  bool fullRights = false;
  bool temporaryUser = false;
  bool setupRight = false;
  // The first record whose name and password match; no right when none did.
  TSecurity user;
};

// The log-in dialog: true and the typed texts on OK; false, and twenty '0'
// characters in both, otherwise.
using TLogInDialog = std::function<bool(std::string& userName, std::string& password)>;

// Reads the users from `settings` (read afresh by the caller), asks the
// dialog while user security is on, finds the first of the six records with
// the typed name and password (without regard to case), accepts today's
// temporary user while the installation allows it (audited), and sets the
// process's current user.
TTerminalLogIn RunTerminalLogIn(const TVSKKDRini& settings, const TLogInDialog& dialog);

// A control of the main window by its name (menu item, tool button, tab
// sheet, navigation group); an unset state leaves that side as it is.
struct TControlState {
  std::string name;
  std::optional<bool> enabled;
  std::optional<bool> visible;
};

struct TBarEntry {
  std::string caption;
  int image;
};

struct TLogInView {
  std::vector<TControlState> controls;
  // The navigation bar's lists, rebuilt in this order.
  std::vector<TBarEntry> creditEntries;
  std::vector<TBarEntry> giftEntries;
  std::string userLine;
  // The name that joins the clerk list; empty: none.
  std::string clerk;
};

// What the window offers after `login`, by the settings read for it.
TLogInView LogInView(const TTerminalLogIn& login, const TVSKKDRini& settings);

}  // namespace quorlen
