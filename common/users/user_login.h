#pragma once
// The checks behind the log-in dialog of the server and the terminal: whether
// user security is on, whether a typed name and password belong to a user who
// may log in, and the audit entry of each attempt. The users are read afresh
// for every question, so a change is seen at the next log-in.
#include <chrono>
#include <string>

namespace quorlen {

class TSecurity;

// The Manager's switch: user security as a whole.
bool IsUserSecurityEnabled();

// Whether `user` is the one typed (name and password compared upper-cased).
bool IsSameUser(const TSecurity& user, const std::string& userName, const std::string& password);

// True when one of the six users has the name and the password and may log in.
bool IsValidUser(const std::string& userName, const std::string& password);

// What the dialog's OK accepts: today's temporary user of the first merchant
// (only while the installation allows it; its use is audited), or a valid user.
struct TLogInCheck {
  bool accepted = false;
  bool temporaryUser = false;
};
TLogInCheck CheckLogIn(const std::string& userName, const std::string& password);

// The pause before the message of a refusal: two seconds for each attempt
// that failed before this one.
std::chrono::milliseconds LogInPause(int failedAttempts);

// The audit of an attempt: the event log's default user text becomes the user
// (or "N/A" on a failure) and the log-in entry is written. A temporary user's
// entry names the kind of user, never the derived name.
inline constexpr const char* LogInSuccessText = "Success";
inline constexpr const char* LogInFailedText = "Login failed";
void AuditLogIn(const std::string& userName, const TLogInCheck& check);

}  // namespace quorlen
