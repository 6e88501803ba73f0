#include "server/loop/unbegun_requests.h"

#include <fcntl.h>
#include <stdio.h>

#include "common/settings/monitor_setup.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/call_journal.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/core/qv_tran.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"
#include "server/processing/offline_requests.h"
#include "server/processing/processor_numbers.h"
#include "server/processing/transaction_routes.h"
#include "server/processors/base/lost_link_calls.h"

namespace quorlen {

namespace {

constexpr TLinkServer kLinks[] = {TLinkServer::KdrCom, TLinkServer::FennickCom};

// Everywhere a call is kept until its row is in the database.
std::vector<TQVRowSpool> CallKeepers() {
  std::vector<TQVRowSpool> keepers = LinkCallJournals();
  keepers.emplace_back(JournalFolderOf(InstallDir()), ServerRowWriter());
  keepers.push_back(ServerSpool());
  for (const TLinkServer link : kLinks) {
    keepers.push_back(LinkServerSpool(link));
    keepers.push_back(LostLinkCallCopies(link));
  }
  return keepers;
}

constexpr auto N = TCallsSeen::NoCall;
constexpr auto J = TCallsSeen::Journalled;
constexpr auto U = TCallsSeen::Unseen;
constexpr auto R = TCallsSeen::Repeatable;

// By kind: through the first processor (KdrCom journals every call that
// stores a row, with the line the server hands it: a check, an e-check, a
// batch or administrative request as a sale) and through EFSNet (the server
// journals every call of a request line, the totals included; their rows
// keep the line only while it stores them; a host report reads and keeps
// nothing). A kind a processor refuses makes no call by it.
struct TCardKindCalls {
  int type;
  TCallsSeen first;
  TCallsSeen efsnet;
};
constexpr TCardKindCalls kCardKinds[] = {
    {ttPurchase, J, J},          {ttVoidSale, J, J},
    {ttReturn, J, J},            {ttVoidReturn, J, J},
    {ttForce, J, J},             {ttPreAuth, J, J},
    {ttCheckVerification, J, N}, {ttCheckMICRVerification, J, J},
    {ttDebitPurchase, J, J},     {ttDebitReturn, J, J},
    {ttDebitVoid, N, J},         {ttAdjustment, J, N},
    {ttBalanceInquiry, J, N},    {ttForceBalance, J, N},
    {ttTotalsReview, J, J},      {ttReport, N, R},
    {ttTransactionHistory, N, N}, {ttGetQVVersionInfo, N, N},
    {ttECheckVerify, J, N},      {ttECheckVoid, J, N},
    {ttECheckOverride, J, N},    {ttECheckDeposit, J, N},
};

// Through Fennick (FennickCom journals every stored-value call, the inquiry
// and the close-out included; the server journals those over HTTPS, the
// inquiry included, and the web link stores every row) or through EFSNet,
// whose replacement and combination journal each of their calls with the
// request's line, the opening balance inquiry included.
struct TGiftKindCalls {
  int type;
  TCallsSeen modem;
  TCallsSeen web;
  TCallsSeen efsnet;
};
constexpr TGiftKindCalls kGiftKinds[] = {
    {ttGiftIssue, J, J, J},    {ttGiftActivate, J, J, J},       {ttGiftPurchase, J, J, J},
    {ttGiftAdjustment, J, J, J}, {ttGiftVoid, J, J, J},         {ttGiftReturn, J, J, J},
    {ttGiftBalanceInquiry, J, J, J}, {ttGiftReplace, J, J, J},  {ttGiftCombine, J, J, J},
    {ttGiftMultiIssue, J, J, N}, {ttGiftBatchClose, J, N, N},   {ttQVVoid, J, J, J},
};

// The worse of two: what either may leave unseen is unseen.
TCallsSeen Worse(TCallsSeen a, TCallsSeen b) { return a > b ? a : b; }

}  // namespace

TLinksInUse TLinksInUse::FromSettings() {
  TLinksInUse links;
  links.training = TMonitorSetup().Training;
  const TVSKKDRini merchant(false);
  links.efsnetCards = merchant.CreditCardProcessor == kConcordEFSNet;
  links.efsnetGift = merchant.GiftCardProcessor == kConcordEFSNet;
  links.efsnetKeepsCalls = TConcordLocalTransactions::KeepsCalls();
  return links;
}

TCallsSeen CallsSeen(int type, const TLinksInUse& links) {
  if (links.training) return N;
  // EFSNet's calls leave their line only in their stored rows.
  const auto efsnet = [&](TCallsSeen seen) { return seen == J && !links.efsnetKeepsCalls ? U : seen; };
  for (const TCardKindCalls& kind : kCardKinds) {
    if (kind.type == type) return links.efsnetCards ? efsnet(kind.efsnet) : kind.first;
  }
  // Fennick's link goes by modem or over HTTPS and fails over between the
  // two: either may have carried the request.
  for (const TGiftKindCalls& kind : kGiftKinds) {
    if (kind.type == type) return links.efsnetGift ? efsnet(kind.efsnet) : Worse(kind.modem, kind.web);
  }
  // A kind with a route of its own and no row here may reach a host unseen.
  return FindCardRoute(type) != nullptr || FindGiftRoute(type) != nullptr ? U : N;
}

std::vector<TQVRowSpool> LinkCallJournals() {
  std::vector<TQVRowSpool> journals;
  for (const TLinkServer link : kLinks) journals.emplace_back(JournalFolderOf(LinkServerFolder(link)), LinkRowWriter(link));
  return journals;
}

bool LinkCallJournalsHold(const std::string& identity) {
  for (const TQVRowSpool& journal : LinkCallJournals()) {
    for (const std::string& name : journal.Files()) {
      TQVTransactionValues request;
      std::string held;
      try {
        if (journal.Read(name, request, &held) && held == identity) return true;
      } catch (const ESpoolWaitsForKey&) {
        // Whole as far as anyone knows, and not read yet: it may hold it.
        return true;
      } catch (const std::exception&) {
        // Damaged: its link server sets it aside, and it carries no call.
      }
    }
  }
  return false;
}

bool KeptCallLines(const std::vector<TQVRowSpool>& keepers, std::set<std::string>& lines) {
  bool whole = true;
  for (const TQVRowSpool& keeper : keepers) {
    for (const std::string& name : keeper.Files()) {
      TQVTransactionValues request;
      std::string identity;
      try {
        if (keeper.Read(name, request, &identity)) lines.insert(RequestLineOf(identity));
      } catch (const std::exception&) {
        whole = false;
      }
    }
  }
  return whole;
}

void TUnbegunRequests::ReadWhatTheStopLeft() {
  read_ = true;
  try {
    links_ = TLinksInUse::FromSettings();
  } catch (const std::exception& e) {
    // Which links the requests went by is not known: any may have gone unseen.
    whole_ = false;
    TransactLog(true, 0, std::string("The settings cannot be read: no request the last run held is taken again (") +
                             e.what() + ")");
    return;
  }
  whole_ = KeptCallLines(CallKeepers(), callLines_);
  if (!whole_) {
    TransactLog(true, 0, "A call kept from the last run cannot be read: no request it held is taken again");
    return;
  }
  std::vector<std::string> offline;
  const bool offlineRead = ReadOfflineRequestLines(offline);
  // A file that is there and cannot be read whole may hold any line.
  if (!offlineRead && FileExists(OfflineRequestFilePath())) {
    whole_ = false;
    TransactLog(true, 0, "The offline file " + OfflineRequestFilePath() +
                             " cannot be read whole: no request the last run held is taken again");
    return;
  }
  offlineLines_.insert(offline.begin(), offline.end());
}

bool TUnbegunRequests::LineMayHaveGoneOut(const THeldRequest& held, int index) {
  const std::string line = HeldLineKey(held.fileKey, index);
  if (callLines_.count(line) != 0) return true;
  std::string qvid;
  if (!database_) database_ = std::make_unique<TQVDatabase>();
  if (database_->RowOfRequestLine(line, qvid)) return true;
  TQVTran tran;
  // A line that cannot be read is answered by the loop as it reads it, declined.
  if (held.format->GetTran(index, tran) && CallsSeen(tran.TRANSACTIONTYPE, links_) == TCallsSeen::Unseen) {
    return true;
  }
  return !offlineLines_.empty() && !tran.REQUESTLINE.empty() && offlineLines_.count(tran.REQUESTLINE) != 0;
}

bool TUnbegunRequests::NeverBegun(const THeldRequest& held) {
  if (held.format == nullptr || held.fileKey.empty() || held.total <= 0 || held.answered != 0 ||
      !held.journal.empty() || held.answerReady) {
    return false;
  }
  if (!read_) ReadWhatTheStopLeft();
  if (!whole_) return false;
  try {
    for (int index = 0; index < held.total; ++index) {
      if (LineMayHaveGoneOut(held, index)) return false;
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: MoveStaleRequestFiles- ") + e.what());
    return false;
  }
  return true;
}

bool TUnbegunRequests::LineNeverWent(const THeldRequest& held, int index) {
  if (held.format == nullptr || held.fileKey.empty() || index < 0 || index >= held.total) return false;
  if (!read_) ReadWhatTheStopLeft();
  if (!whole_) return false;
  try {
    return !LineMayHaveGoneOut(held, index);
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: MoveStaleRequestFiles- ") + e.what());
    return false;
  }
}

}  // namespace quorlen
