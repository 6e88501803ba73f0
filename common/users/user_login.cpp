/*
 * Decides whether a typed name and password may log in, and records the outcome. CheckLogIn tries
 * today's temporary user before the stored ones; its result is what AuditLogIn takes, using
 * temporaryUser to keep the derived name out of the log. No state is kept here, so the caller
 * counts the failures for LogInPause.
 */
#include "common/users/user_login.h"

#include <algorithm>

#include "common/settings/vskkdr_ini.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "common/users/security.h"
#include "common/users/temporary_login.h"
#include "platform/ascii_text.h"

namespace quorlen {

namespace {

constexpr std::chrono::milliseconds kPausePerFailure{2000};
constexpr const char* kNoUser = "N/A";

}  // namespace

bool IsUserSecurityEnabled() {
  const TVSKKDRini settings(false);
  return LoadUsers(settings)[0].EnableAllUserSecurity;
}

bool IsSameUser(const TSecurity& user, const std::string& userName, const std::string& password) {
  return UpperCase(user.UserName) == UpperCase(userName) && UpperCase(user.Password) == UpperCase(password);
}

bool IsValidUser(const std::string& userName, const std::string& password) {
  const TVSKKDRini settings(false);
  const TUserList users = LoadUsers(settings);
  return std::any_of(users.begin(), users.end(), [&](const TSecurity& user) {
    // A disabled match does not end the search, so a later enabled entry with the same name and
    // password still passes.
    return user.EnableUser && IsSameUser(user, userName, password);
  });
}

TLogInCheck CheckLogIn(const std::string& userName, const std::string& password) {
  TLogInCheck check;
  std::string merchantId;
  {
    const TVSKKDRini settings(false);
    merchantId = settings.GetMerchantID(0);
  }
  if (AcceptTemporaryLogIn(merchantId, userName, password, "log-in")) {
    check.accepted = check.temporaryUser = true;
  } else {
    check.accepted = IsValidUser(userName, password);
  }
  return check;
}

// Three earlier failures give 3 * 2000 = 6000 ms; a negative count is raised to 0 and gives no
// pause.
std::chrono::milliseconds LogInPause(int failedAttempts) { return kPausePerFailure * std::max(failedAttempts, 0); }

void AuditLogIn(const std::string& userName, const TLogInCheck& check) {
  const std::string user = check.temporaryUser ? std::string(TemporaryUserAuditName) : userName;
  const char* text = check.accepted ? LogInSuccessText : LogInFailedText;
  TSysEventLog* log = SysEventLog();
  if (log == nullptr) {
    // A program without an event-log writer still leaves a trace of the attempt.
    TransactLog(!check.accepted, 0, std::string("Login ") + (check.accepted ? "succeeded" : "failed"));
    return;
  }
  // After a refusal the default user becomes N/A, yet the entry below still carries the typed
  // name.
  log->SetDefaultUser(check.accepted ? user : kNoUser);
  log->LogLogin(user, text, check.accepted);
}

}  // namespace quorlen
