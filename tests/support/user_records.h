#pragma once
// The six users of the merchant settings, written as a test needs them: the
// first merchant and the security section of "C:\TWL\DezOri.INI".
#include <string>
#include <vector>

#include "common/users/security.h"
#include "tests/support/temp_root.h"

namespace quorlen::testing {

inline constexpr const char* kUsersMerchantId = "700100200";

// An enabled user with this name and password.
inline TSecurity NamedUser(const std::string& name, const std::string& password) {
  TSecurity user;
  user.UserName = name;
  user.Password = password;
  user.EnableUser = true;
  return user;
}

// The merchant and the six slots as the settings file holds them, the
// Manager first; slots left empty are not written.
inline std::string UsersText(const std::vector<TSecurity*>& users) {
  std::string text = std::string("[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1\r\nMERCHANTID1=") + kUsersMerchantId + "\r\n";
  text += "[SECURITY]\r\n";
  for (size_t i = 0; i < users.size(); ++i) {
    if (users[i] == nullptr) continue;
    users[i]->SetUser(UserSlotName(static_cast<int>(i) + 1));
    text += "USER" + std::to_string(i + 1) + "=" + users[i]->SecurityString() + "\r\n";
  }
  return text;
}

inline void WriteUsers(const TempRoot& root, const std::vector<TSecurity*>& users) {
  root.Write("TWL/DezOri.INI", UsersText(users));
}

// The security section of an installation whose Manager has switched user
// security off: the terminal logs everyone in with every right, no dialog.
inline std::string SecurityOffSection() {
  TSecurity manager;
  manager.EnableAllUserSecurity = false;
  manager.SetUser(UserSlotName(1));
  return "[SECURITY]\r\nUSER1=" + manager.SecurityString() + "\r\n";
}

}  // namespace quorlen::testing
