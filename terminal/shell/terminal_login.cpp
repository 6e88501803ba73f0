/*
 * Works in two steps: RunTerminalLogIn settles who is logged in and records it as the current
 * user, then LogInView turns that outcome and the settings into control states, navigation entries
 * and the user line. Two tables tie each transaction page to a right and a settings condition, and
 * both must hold before the page is offered. LogInView changes nothing outside its result.
 */
#include "terminal/shell/terminal_login.h"

#include "common/settings/vskkdr_ini.h"
#include "common/users/temporary_login.h"
#include "common/users/user_login.h"
#include "common/users/user_rights.h"
#include "platform/ascii_text.h"
#include "terminal/shell/current_user.h"
#include "terminal/shell/transaction_pages.h"

namespace quorlen {

namespace {

// The number under which CheckUserRight knows the Setup right.
constexpr int kSetupRight = 5;

enum class TPageCondition { None, UseDebit, CreditNotEFSNet, UseCheckVerification, GiftNotEFSNet };

// One transaction the navigation bar may offer: its page, the right it
// needs and what the settings must allow besides. The image is the page's.
struct TPageRight {
  // The index into TransactionPages(), also passed on as the entry's image number, so it must lie
  // within that list.
  int page;
  // A pointer to a flag of TSecurity, so the table names the right and Granted reads it from
  // whichever user logged in.
  bool TSecurity::*right;
  TPageCondition condition;
};

// The row order is the order of the navigation entries. Page 9 is in neither this table nor the
// gift one.
constexpr TPageRight kCreditPages[] = {
    {0, &TSecurity::TransPurchase, TPageCondition::None},
    {1, &TSecurity::TransReturn, TPageCondition::None},
    {2, &TSecurity::TransDebitPurchase, TPageCondition::UseDebit},
    {3, &TSecurity::TransDebitReturn, TPageCondition::UseDebit},
    {4, &TSecurity::TransForce, TPageCondition::None},
    {5, &TSecurity::TransPreAuth, TPageCondition::None},
    {6, &TSecurity::TransAdjustment, TPageCondition::CreditNotEFSNet},
    {7, &TSecurity::TransVoid, TPageCondition::None},
    {8, &TSecurity::TransCheck, TPageCondition::UseCheckVerification},
};

constexpr TPageRight kGiftPages[] = {
    {10, &TSecurity::TransGiftIssue, TPageCondition::None},
    {11, &TSecurity::TransGiftPurchase, TPageCondition::None},
    {12, &TSecurity::TransGiftReturn, TPageCondition::None},
    {13, &TSecurity::TransGiftAdjustment, TPageCondition::None},
    {14, &TSecurity::TransGiftVoid, TPageCondition::None},
    {15, &TSecurity::TransGiftBalance, TPageCondition::None},
    {16, &TSecurity::TransGiftReplaceAccount, TPageCondition::None},
    {17, &TSecurity::TransGiftCombineAccounts, TPageCondition::None},
    {18, &TSecurity::TransGiftMultiIssueValue, TPageCondition::GiftNotEFSNet},
};

bool Holds(TPageCondition condition, const TVSKKDRini& settings) {
  switch (condition) {
    case TPageCondition::UseDebit:
      return settings.UseDebit;
    case TPageCondition::CreditNotEFSNet:
      return settings.CreditCardProcessor != kEFSNetProcessor;
    case TPageCondition::UseCheckVerification:
      return settings.UseCheckVerification;
    case TPageCondition::GiftNotEFSNet:
      return settings.GiftCardProcessor != kEFSNetProcessor;
    case TPageCondition::None:
      break;
  }
  return true;
}

bool Granted(const TTerminalLogIn& login, bool TSecurity::*right) {
  // hasUser comes first, so a matching record that may not log in grants nothing, even though its
  // flags were copied into login.user.
  return login.hasUser && (login.fullRights || login.user.*right);
}

// Reports, settlement and look-up work on the server's own computer only for
// a user of full rights: on a client workstation they are someone's own.
bool AdministrationEnabled(const TTerminalLogIn& login, const TVSKKDRini& settings, bool TSecurity::*right) {
  // With user security off on a client workstation this refuses all three commands, while a listed
  // user there still gets those their own record grants.
  if (login.hasUser && login.fullRights && !settings.UseLocalModem) return false;
  return Granted(login, right);
}

void AddPages(const TTerminalLogIn& login, const TVSKKDRini& settings, const TPageRight* rows, std::size_t count,
              TLogInView& view, std::vector<TBarEntry>& entries) {
  for (std::size_t i = 0; i < count; ++i) {
    const TPageRight& row = rows[i];
    const TTransactionPage& page = TransactionPages()[static_cast<std::size_t>(row.page)];
    const bool available = Granted(login, row.right) && Holds(row.condition, settings);
    if (available) entries.push_back({page.barCaption, row.page});
    // An unavailable page loses its menu item altogether, but its tab sheet is only disabled and
    // its visibility left alone.
    view.controls.push_back({page.menuItem, available, available});
    view.controls.push_back({page.tabSheet, available, std::nullopt});
  }
}

}  // namespace

TTerminalLogIn RunTerminalLogIn(const TVSKKDRini& settings, const TLogInDialog& dialog) {
  TTerminalLogIn login;
  const TUserList users = LoadUsers(settings);
  // The switch for all users is kept in the first record, so it is read before anyone is asked to
  // log in.
  login.securityOn = users[0].EnableAllUserSecurity;
  if (!login.securityOn) {
    // login.user keeps its defaults here; fullRights is what makes Granted pass without looking at
    // it.
    login.hasUser = login.fullRights = login.setupRight = true;
    SetCurrentUserSecurityOff();
    return login;
  }
  if (!dialog(login.userName, login.password)) {
    login.cancelled = true;
    // Returns before the search, so the filler the dialog leaves in both texts is never tried as a
    // name and password.
    SetCurrentUserNone();
    return login;
  }
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (!IsSameUser(users[i], login.userName, login.password)) continue;
    login.user = users[i];
    // The search ends at the first match even when that record is disabled; a later duplicate with
    // the same name and password is not tried. The current user's number counts from 1, so the
    // record at index 0 becomes user 1.
    login.hasUser = users[i].EnableUser;
    SetCurrentUserListed(static_cast<int>(i) + 1);
    break;
  }
  // Tried after the list whether or not a record matched. When accepted it overrides a listed or
  // disabled match and replaces the current user set in the loop.
  if (AcceptTemporaryLogIn(settings.GetMerchantID(0), login.userName, login.password, "terminal log-in")) {
    login.hasUser = login.fullRights = login.temporaryUser = true;
    SetCurrentUserTemporary();
  } else if (!login.hasUser) {
    // Takes back the listed user set in the loop when that record is disabled, and covers the case
    // where nothing matched.
    SetCurrentUserNone();
  }
  // Asked by name and password, not taken from login.user or fullRights; the Setup menu item
  // follows this answer alone.
  login.setupRight = CheckUserRight(login.userName, login.password, kSetupRight);
  return login;
}

TLogInView LogInView(const TTerminalLogIn& login, const TVSKKDRini& settings) {
  TLogInView view;
  const bool reports = AdministrationEnabled(login, settings, &TSecurity::Reports);
  const bool settlement = AdministrationEnabled(login, settings, &TSecurity::Settlement);
  const bool lookup = AdministrationEnabled(login, settings, &TSecurity::TransactionLookup);
  // This assignment replaces the whole list, so it must stay ahead of the AddPages calls and the
  // later additions, which append.
  view.controls = {{"btnReports", reports, std::nullopt},
                   {"mnuReports", reports, std::nullopt},
                   {"btnSettle", settlement, std::nullopt},
                   {"mnuSettle", settlement, std::nullopt},
                   {"mnuSetup", login.setupRight, std::nullopt},
                   {"btnTransLookup", lookup, std::nullopt},
                   {"mnuTransLookup", lookup, std::nullopt},
                   {"mnuCheckforupdate", Granted(login, &TSecurity::CheckForUpdates), std::nullopt}};

  AddPages(login, settings, kCreditPages, std::size(kCreditPages), view, view.creditEntries);
  view.controls.push_back({"DCOBarGroupGift", true, std::nullopt});
  for (const char* heading : {"CreditCardTransactions1", "mnuGiftCardTransactions", "mnuTranDivider"}) {
    view.controls.push_back({heading, std::nullopt, true});
  }
  AddPages(login, settings, kGiftPages, std::size(kGiftPages), view, view.giftEntries);
  view.controls.push_back({"mnuGiftActivate", false, false});

  for (const char* name : {"btnProcess", "mnuProcess", "mnuClear", "mnuQuorlenServer", "btnClear"}) {
    view.controls.push_back({name, login.hasUser, std::nullopt});
  }
  view.controls.push_back({"mnuSecurity", login.securityOn, std::nullopt});

  // Tested before the name, because after a cancel userName holds filler characters that would
  // otherwise show as a user and join the clerk list.
  if (login.cancelled) {
    view.userLine = kNoUserLine;
  } else if (login.temporaryUser) {
    // Told apart by the accepted log-in, not by the name as typed, so the
    // derived name never shows and never joins the clerk list.
    view.userLine = kTemporaryUserLine;
  } else if (!Trim(login.userName).empty()) {
    // A typed "smith" gives the clerk "SMITH". With user security off the name is empty, so both
    // the clerk and the user line stay empty.
    view.clerk = UpperCase(login.userName);
    view.userLine = kUserLinePrefix + view.clerk;
  }
  return view;
}

}  // namespace quorlen
