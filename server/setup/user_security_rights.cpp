/*
 * Ties the user rights to their captions and audit lines through two tables of pointers to
 * TSecurity members, so that granting, testing and logging rights are plain loops.
 * SecurityRights() serves the page and the Manager's first grant, while the separate audit table
 * serves SecurityChangeText. AuditSecuritySave alters the users as well as logging them: it
 * withdraws the full-card-number right when security is off, and clears the change flags once a
 * user's entry is written. The user list must not be empty, as its first entry is taken for the
 * Manager and for the global security switch.
 */
#include "server/setup/user_security_rights.h"

#include <algorithm>

#include "common/system/sys_event_log.h"
#include "platform/prompt.h"

namespace quorlen {

namespace {

using S = TSecurity;
using L = TRightsList;

// The line is appended to the entry as it stands, so it must bring its own newline.
struct TAuditLine {
  bool TSecurity::*member;
  const char* line;
};

// The purge and key-management rights have no line.
const std::vector<TAuditLine>& AuditLines() {
  // The order here is the order of the lines in the audit entry. It differs from the order of
  // SecurityRights(), and so does some of the wording, so a new right needs a row in both tables
  // to be shown and logged.
  static const std::vector<TAuditLine> lines = {
      {&S::ServerOfflineProcessing, "Offline Processing\n"},
      {&S::ServerProcessOfflineFiles, "Process Offline files\n"},
      {&S::ServerSetup, "Server Setup\n"},
      {&S::Reports, "Reports \n"},
      {&S::Settlement, "Settlement\n"},
      {&S::TransactionLookup, "Transaction Lookup\n"},
      {&S::Setup, "Setup\n"},
      {&S::Processor, "Processor\n"},
      {&S::CheckForUpdates, "Check for Updates\n"},
      {&S::ShowFullCCNumbers, "Show Full Credit Card Numbers\n"},
      {&S::AllMIDs, "Enable all MIDs at Client\n"},
      {&S::TransPurchase, "CC Purchase\n"},
      {&S::TransReturn, "CC Return\n"},
      {&S::TransForce, "CC Force\n"},
      {&S::TransPreAuth, "CC Pre-Auth\n"},
      {&S::TransVoid, "CC Void\n"},
      {&S::TransCheck, "Check\n"},
      {&S::TransAdjustment, "Adjustment\n"},
      {&S::TransDebitPurchase, "Debit Purchase\n"},
      {&S::TransDebitReturn, "Debit Return\n"},
      {&S::TransGiftActivate, "Gift Activate\n"},
      {&S::TransGiftIssue, "Gift Issue\n"},
      {&S::TransGiftPurchase, "Gift Purchase\n"},
      {&S::TransGiftReturn, "Gift Return\n"},
      {&S::TransGiftAdjustment, "Gift Adjustment\n"},
      {&S::TransGiftVoid, "Gift Void\n"},
      {&S::TransGiftBalance, "Gift Balance\n"},
      {&S::TransGiftCombineAccounts, "Gift Combine Accounts\n"},
      {&S::TransGiftReplaceAccount, "Gift Replace Account\n"},
      {&S::TransGiftMultiIssue, "Gift Multi-Issue\n"},
      {&S::TransGiftMultiIssueValue, "Gift Multi-Issue with Value\n"},
  };
  return lines;
}

// Without an event log the entry is dropped silently and the save goes on.
void UserSecurityEntry(const std::string& text, bool enabled) {
  if (TSysEventLog* log = SysEventLog()) log->LogUserSecurityChange("", text, enabled);
}

void SecurityStateEntry(const std::string& text, bool enabled) {
  if (TSysEventLog* log = SysEventLog()) log->LogSecurityStateChange("", text, enabled);
}

std::string FullCardNumberWarning(const TSecurity& user) {
  return "SECURITY WARNING!! \n\nThe option to display the full CC # in the TWL Item Detail report has been "
         "enabled for user " +
         user.User() +
         ".  \n\nNOTE - It is strongly recommended that this option not be enabled on an ongoing basis.  If it is "
         "necessary to enable this option it is recommended that it be disabled as soon as possible.";
}

}  // namespace

// A right missing from this table is neither granted by GrantManagerFirstRights nor counted by it
// when it looks for a right already held.
const std::vector<TSecurityRight>& SecurityRights() {
  static const std::vector<TSecurityRight> rights = {
      {L::Server, "Enable/Disable Offline Processing", &S::ServerOfflineProcessing},
      {L::Server, "Process Offline Files", &S::ServerProcessOfflineFiles},
      {L::Server, "Processor", &S::Processor},
      {L::Server, "Setup", &S::ServerSetup},
      {L::Server, "Purge Credit Card Numbers", &S::ServerPurge},
      {L::Server, "Encryption Key Management", &S::ServerEncKey},
      {L::StandAlone, "Reports", &S::Reports},
      {L::StandAlone, "Settlement", &S::Settlement},
      {L::StandAlone, "Setup", &S::Setup},
      {L::StandAlone, "Transaction Lookup", &S::TransactionLookup},
      {L::StandAlone, "Check For Updates", &S::CheckForUpdates},
      {L::StandAlone, "Credit Card - Purchase", &S::TransPurchase},
      {L::StandAlone, "Credit Card - Return", &S::TransReturn},
      {L::StandAlone, "Credit Card - Debit Purchase", &S::TransDebitPurchase},
      {L::StandAlone, "Credit Card - Debit Return", &S::TransDebitReturn},
      {L::StandAlone, "Credit Card - Force", &S::TransForce},
      {L::StandAlone, "Credit Card - Pre-Authorization", &S::TransPreAuth},
      {L::StandAlone, "Credit Card - Adjustment", &S::TransAdjustment},
      {L::StandAlone, "Credit Card - Void", &S::TransVoid},
      {L::StandAlone, "Credit Card - Check Verification", &S::TransCheck},
      {L::StandAlone, "Gift Card - Multi Issue", &S::TransGiftMultiIssue},
      {L::StandAlone, "Gift Card - Multi Issue w/Value", &S::TransGiftMultiIssueValue},
      {L::StandAlone, "Gift Card - Activate", &S::TransGiftActivate},
      {L::StandAlone, "Gift Card - Issue", &S::TransGiftIssue},
      {L::StandAlone, "Gift Card - Purchase", &S::TransGiftPurchase},
      {L::StandAlone, "Gift Card - Balance", &S::TransGiftBalance},
      {L::StandAlone, "Gift Card - Adjustment", &S::TransGiftAdjustment},
      {L::StandAlone, "Gift Card - Return", &S::TransGiftReturn},
      {L::StandAlone, "Gift Card - Void", &S::TransGiftVoid},
      {L::StandAlone, "Gift Card - Replace Account", &S::TransGiftReplaceAccount},
      {L::StandAlone, "Gift Card - Combine Account", &S::TransGiftCombineAccounts},
      {L::StandAlone, "Enable All MIDs at Client", &S::AllMIDs},
      {L::StandAlone, kShowFullCCNumbersItem, &S::ShowFullCCNumbers},
  };
  return rights;
}

// Reads PasswordChanged, so it must be called before that flag is cleared. A user without any
// right and with the old password gets just the heading and the user name line.
std::string SecurityChangeText(const TSecurity& user) {
  std::string text = "The following security settings are enabled for " + user.User() + ":\n" +
                     "User Name = " + user.UserName + "\n";
  if (user.PasswordChanged) text += "Password was changed\n";
  for (const TAuditLine& right : AuditLines()) {
    if (user.*right.member) text += right.line;
  }
  return text;
}

bool GrantManagerFirstRights(TUserList& users) {
  TSecurity& manager = users.front();
  // The full-card-number right counts here too: a Manager holding that one alone is left as he is.
  const bool anyRight = std::any_of(SecurityRights().begin(), SecurityRights().end(),
                                    [&manager](const TSecurityRight& right) { return manager.*right.member; });
  if (anyRight) return false;
  // The loop also sets ShowFullCCNumbers, so the line that takes it back has to come after it.
  for (const TSecurityRight& right : SecurityRights()) manager.*right.member = true;
  manager.ShowFullCCNumbers = false;
  // SetupRightHeld ignores users who are not enabled, so the rights alone would not satisfy it.
  manager.EnableUser = true;
  // Makes the next AuditSecuritySave write an entry listing the granted rights.
  manager.SecurityChanged = true;
  return true;
}

// Tests the right shown as "Setup" in the server list; the stand-alone list's item of the same
// caption is another member and does not count.
bool SetupRightHeld(const TUserList& users) {
  return std::any_of(users.begin(), users.end(),
                     [](const TSecurity& user) { return user.EnableUser && user.ServerSetup; });
}

// Works in three steps whose order matters: settle the full-card-number right per user, compare
// the totals with the remembered states, then write the changed users. The last step must see the
// rights as the first one left them.
void AuditSecuritySave(TUserList& users, bool& fullCardNumberSaved, bool& securityEnabledSaved) {
  const bool securityOn = users.front().EnableAllUserSecurity;
  for (TSecurity& user : users) {
    // With security off the right is taken from the users before the total is formed, so a
    // remembered true leads to the "Disabled for all" entry below.
    if (!securityOn) {
      user.ShowFullCCNumbers = false;
    } else if (user.ShowFullCCNumbers) {
      // Depends on the right being held, not on its having changed, so the entry and the warning
      // come again at each save while it stays on.
      UserSecurityEntry("Enabled for QV user " + user.UserName, true);
      ShowWarning(FullCardNumberWarning(user), kSecurityCaption);
    }
  }
  const bool anyFullCardNumber =
      std::any_of(users.begin(), users.end(), [](const TSecurity& user) { return user.ShowFullCCNumbers; });
  // Logged when the last holder loses the right. With two holders, taking it from one leaves
  // anyFullCardNumber true and writes nothing; taking it from the second writes the entry once, as
  // the remembered state is then false.
  if (fullCardNumberSaved && !anyFullCardNumber) UserSecurityEntry("Disabled for all QV users", false);
  fullCardNumberSaved = anyFullCardNumber;
  // A save with security off after it was already off writes no state entry.
  if (securityOn) {
    // Written at each save with security on, whereas switching off is logged just at the change
    // from on to off.
    SecurityStateEntry("Security enabled for all QV users", true);
  } else if (securityEnabledSaved) {
    SecurityStateEntry("Security DISABLED for all QV users", false);
  }
  securityEnabledSaved = securityOn;
  for (TSecurity& user : users) {
    if (!user.SecurityChanged) continue;
    // The text is built before the flags are cleared, otherwise the line about the changed
    // password would be lost.
    const std::string text = SecurityChangeText(user);
    user.SecurityChanged = false;
    user.PasswordChanged = false;
    SecurityStateEntry(text, true);
  }
}

}  // namespace quorlen
