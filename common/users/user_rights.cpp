/*
 * Answers whether a typed name and password may use one numbered right. CheckUserRight finds the
 * matching stored user, UserRightFlag turns the number into a pointer to one of that user's flags,
 * and the temporary log-in is asked last. With user security off, none of this runs.
 */
#include "common/users/user_rights.h"

#include <array>

#include "common/users/security.h"
#include "common/users/temporary_login.h"
#include "common/users/user_login.h"
#include "common/settings/vskkdr_ini.h"

namespace quorlen {

namespace {

// The position is the right's number, so the order must stay: right 4 picks Settlement, and the
// null at 11 keeps that right from every stored user.
constexpr std::array<bool TSecurity::*, RightCount> kRightFlags = {
    &TSecurity::ServerOfflineProcessing,
    &TSecurity::ServerProcessOfflineFiles,
    &TSecurity::ServerSetup,
    &TSecurity::Reports,
    &TSecurity::Settlement,
    &TSecurity::Setup,
    &TSecurity::TransactionLookup,
    &TSecurity::TransPurchase,
    &TSecurity::TransReturn,
    &TSecurity::TransForce,
    &TSecurity::TransVoid,
    nullptr,
    &TSecurity::TransCheck,
    &TSecurity::CheckForUpdates,
    &TSecurity::Processor,
    &TSecurity::AllMIDs,
    &TSecurity::ServerPurge,
    &TSecurity::ServerEncKey,
};

}  // namespace

bool TSecurity::*UserRightFlag(int right) {
  if (right < 0 || right >= RightCount) return nullptr;
  return kRightFlags[static_cast<size_t>(right)];
}

bool CheckUserRight(const std::string& userName, const std::string& password, int right) {
  const TVSKKDRini settings(false);
  const TUserList users = LoadUsers(settings);
  if (!users[0].EnableAllUserSecurity) return true;

  bool granted = false;
  for (const TSecurity& user : users) {
    if (IsSameUser(user, userName, password)) {
      bool TSecurity::*flag = UserRightFlag(right);
      granted = user.EnableUser && flag != nullptr && user.*flag;
      // Unlike IsValidUser, this stops at a disabled match, so a later duplicate cannot grant the
      // right.
      break;
    }
  }
  // The temporary user only ever adds a right.
  if (AcceptTemporaryLogIn(settings.GetMerchantID(0), userName, password,
                           "right " + std::to_string(right))) {
    granted = true;
  }
  return granted;
}

}  // namespace quorlen
