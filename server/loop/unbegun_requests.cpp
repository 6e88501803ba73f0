#include "server/loop/unbegun_requests.h"

#include <fcntl.h>
#include <stdio.h>

#include <random>

#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/system/system_helpers.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/core/qv_tran.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"
#include "server/processing/offline_requests.h"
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

}  // namespace

std::vector<TQVRowSpool> LinkCallJournals() {
  std::vector<TQVRowSpool> journals;
  for (const TLinkServer link : kLinks) journals.emplace_back(JournalFolderOf(LinkServerFolder(link)), LinkRowWriter(link));
  return journals;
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

bool PutBackAsRequest(const THeldRequest& held) {
  try {
    std::string content;
    ReadRequestFile(held.holdPath, content, nullptr, nullptr, kLargestHoldFile);
    std::string clear;
    bool noKey = false;
    if (!DecryptRequestContent(content, clear, &noKey)) {
      // Without the key a hold kept encrypted cannot be told from one in
      // clear: put back, it would be read as another request.
      if (noKey) return false;
      // Taken and not yet kept encrypted: it is still as its client wrote it.
      return !IsBlankRequestText(content) &&
             ::renameat2(AT_FDCWD, held.holdPath.c_str(), AT_FDCWD, held.requestPath.c_str(), RENAME_NOREPLACE) == 0;
    }
    if (IsBlankRequestText(clear)) return false;
    const std::size_t slash = held.requestPath.find_last_of('/');
    std::random_device random;
    const std::string made = held.requestPath.substr(0, slash + 1) + "." + held.requestPath.substr(slash + 1) + "." +
                             std::to_string(random()) + ".back";
    WriteFolderFile(made, clear);
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, held.requestPath.c_str(), RENAME_NOREPLACE) != 0) {
      DeleteFolderFile(made);
      return false;
    }
    DeleteIdentifiedFolderFile(held.holdPath, held.holdIdentity);
    return true;
  } catch (const std::exception& e) {
    TransactLog(true, 0, "ERROR: Request file " + held.requestPath + " cannot be taken again: " + e.what());
    return !FileExists(held.holdPath);
  }
}

void TUnbegunRequests::ReadWhatTheStopLeft() {
  read_ = true;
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
  if (offlineLines_.empty()) return false;
  TQVTran tran;
  (void)held.format->GetTran(index, tran);
  return !tran.REQUESTLINE.empty() && offlineLines_.count(tran.REQUESTLINE) != 0;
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

}  // namespace quorlen
