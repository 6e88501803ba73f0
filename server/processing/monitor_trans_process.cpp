#include "server/processing/monitor_trans_process.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/base/qv_constants.h"
#include "common/base/qv_exception.h"
#include "common/com/outcome_words.h"
#include "common/settings/gift_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/request_settings.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/call_journal.h"
#include "common/store/card_key_ready.h"
#include "common/store/database_identity.h"
#include "common/store/outcome_room.h"
#include "common/store/row_spool.h"
#include "common/system/system_helpers.h"
#include "common/system/sys_event_log.h"
#include "common/system/transact_log.h"
#include "platform/system_root.h"
#include "server/core/not_sent_lines.h"
#include "server/core/tran_utilities.h"
#include "server/intake/replay_folder.h"
#include "server/processing/link_start.h"
#include "server/processing/offline_approvals.h"
#include "server/processing/offline_line_keeping.h"
#include "server/processing/offline_requests.h"
#include "server/processing/processor_numbers.h"
#include "server/processing/transaction_routes.h"
#include "server/processing/unkept_replay_lines.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/base/processor_link_factory.h"

namespace quorlen {

namespace {

// The folders a host call's outcome is written in: the database's, the
// server's spool and journal, and a file request's own (its answer, and a
// replay's ".err" file).
std::vector<std::string> OutcomeFolders(const std::string& requestPath) {
  std::vector<std::string> folders = {MapPath(JoinPath(InstallDir(), "History")), SpoolFolderOf(InstallDir()),
                                      JournalFolderOf(InstallDir())};
  const std::string request = requestPath.empty() ? std::string() : MapPath(requestPath);
  const auto slash = request.find_last_of('/');
  if (slash != std::string::npos && slash > 0) folders.push_back(request.substr(0, slash));
  return folders;
}

void TraceError(const std::string& operation, const std::string& message) {
  TransactLog(true, 0, "ERROR: " + operation + "- " + message);
}

void Decline(TQVTran& tran, const char* description) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = description;
}

// Runs one step of processing. A failure is traced under the step's name and
// told by how far the line's host call got (inner_errors.h): not sent before
// it, of unknown outcome from it on, never a decline; no answer stands as an
// approval, or as the half-written result of a link, that its row does not keep.
template <typename Step>
void Guarded(const std::string& operation, TQVTran& tran, Step&& step) {
  RunGuarded(operation, tran, std::forward<Step>(step));
}

std::string FileNamePart(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The name without its extension, only for a three-character extension.
std::string BaseNamePart(const std::string& path) {
  const std::string name = FileNamePart(path);
  if (name.size() < 4 || name[name.size() - 4] != '.') return {};
  return name.substr(0, name.size() - 4);
}

// The records of finished requests, each at its defaults (TQVTran::Clear),
// for the requests to come: enough for all a batch takes at once.
constexpr std::size_t kSpareRecordsKept = 64;

// Set once the thread's spare records are gone (the thread or the program
// ending): a process ended after that frees its record as any object.
thread_local bool spareRecordsGone = false;

struct TSpareRecords {
  ~TSpareRecords() { spareRecordsGone = true; }
  std::vector<std::unique_ptr<TQVTran>> records;
};

// Null once they are gone.
std::vector<std::unique_ptr<TQVTran>>* SpareRecords() {
  if (spareRecordsGone) return nullptr;
  thread_local TSpareRecords spare;
  return &spare.records;
}

std::unique_ptr<TQVTran> TakeSpareRecord() {
  std::vector<std::unique_ptr<TQVTran>>* spare = SpareRecords();
  if (spare == nullptr || spare->empty()) return std::make_unique<TQVTran>();
  std::unique_ptr<TQVTran> record = std::move(spare->back());
  spare->pop_back();
  return record;
}

// The record back at its defaults (TQVTran::Clear), as a fresh one would be:
// nothing of one transaction may stand in the next one's record, nor stay in
// memory after it. Each text's whole room (card data among what it held) is
// written over before it is emptied; an empty text within the record's own
// room (most were never set) is left as it is. A text grown large (a report,
// a check image) gives its room back, so that the record is not written over
// whole again with every transaction after.
void ResetRecord(TQVTran& record) {
  static const std::size_t inPlace = std::string().capacity();
  constexpr std::size_t kRoomKept = 256;
  for (const TQVTranTextField& field : TQVTran::TextFields()) {
    std::string& text = record.*field.member;
    if (!text.empty() || text.capacity() > inPlace) text.assign(text.capacity(), '\0');
    if (text.capacity() > kRoomKept) std::string().swap(text);
  }
  record.Clear();
}

void KeepSpareRecord(std::unique_ptr<TQVTran> record) {
  std::vector<std::unique_ptr<TQVTran>>* spare = SpareRecords();
  if (spare == nullptr || spare->size() >= kSpareRecordsKept) return;
  ResetRecord(*record);
  spare->push_back(std::move(record));
}

void RunCell(const TRouteCell& cell, TRouteLinks& links, TQVTran& tran) {
  if (cell.call != nullptr) {
    cell.call(links, tran);
  } else if (cell.refusal != nullptr) {
    // A kind the processor does not take is no silent decline: the trace
    // says why nothing went to the host.
    TransactLog(false, 0, std::string("Result :  ") + cell.refusal);
    Decline(tran, cell.refusal);
  }
}

}  // namespace

TMonitorTransProcess::TMonitorTransProcess(TRequest& request, bool offline,
                                           TConcordTransactions* store,
                                           std::shared_ptr<fennickcom::IGeneral> fennickGeneral,
                                           std::shared_ptr<IStoreValue> storeValue,
                                           std::shared_ptr<kdrcom::IGeneral> kdrGeneral,
                                           std::shared_ptr<IRetail> retail)
    : retail_(std::move(retail)),
      kdrGeneral_(std::move(kdrGeneral)),
      storeValue_(std::move(storeValue)),
      fennickGeneral_(std::move(fennickGeneral)),
      store_(store),
      record_(TakeSpareRecord()),
      tran_(*record_),
      request_(request),
      offline_(offline) {
  TRequestSettings settings = CurrentRequestSettings();
  serverSettings_ = std::move(settings.server);
  merchantSettings_ = std::move(settings.merchants);
  giftSettings_ = std::move(settings.gift);
  const bool isFile = request_.GetKind() == TRequest::kFileRequest;
  const std::string& fileName = request_.GetFileName();
  if (isFile) {
    requestPath_ = fileName;
    requestBaseName_ = BaseNamePart(requestPath_);
  }
  if (TraceLevelPasses(1) && FileNamePart(fileName) != kHoldLineRequestName) {
    TransactLog(false, 1,
                isFile ? "-- New Transaction File =  " + requestPath_ + " --"
                       : std::string("-- New Transaction (IP) --"));
  }
}

TMonitorTransProcess::~TMonitorTransProcess() {
  try {
    tranFile_.Clear();
    giftSettings_.reset();
    merchantSettings_.reset();
    serverSettings_.reset();
    twl_.reset();
    fz_.reset();
    fzWeb_.reset();
    KeepSpareRecord(std::move(record_));
  } catch (...) {
    TraceError("Destructor", ErrorMessageOf(std::current_exception()));
  }
}

void TMonitorTransProcess::Execute() {
  Take();
  Answer();
}

bool TMonitorTransProcess::Take() {
  try {
    loaded_ = tranFile_.Load(request_);
  } catch (...) {
    TraceError("Execute", ErrorMessageOf(std::current_exception()));
    loaded_ = false;
  }
  return loaded_;
}

void TMonitorTransProcess::Answer() {
  try {
    if (loaded_) {
      int count = 0;
      try {
        count = tranFile_.Count();
      } catch (...) {
        TraceError("Execute", ErrorMessageOf(std::current_exception()));
      }
      // The first line is the one in hand; a stop is looked for before each
      // line after it.
      int stoppedAt = count;
      const char* asked = nullptr;
      for (int index = 0; index < count; ++index) {
        if (stoppedAt == count && index > 0 &&
            ((asked = tranFile_.StopBeforeNextLine()) != nullptr || (stopAsked_ && (asked = stopAsked_()) != nullptr))) {
          stoppedAt = index;
        }
        AnswerLine(index, index >= stoppedAt);
      }
      if (stoppedAt < count) TraceNotSent(stoppedAt, count, asked);
      // Lines that have no place yet keep the request held, unfinished: its
      // hold and its journal (without their answers) stay for the next
      // start or replay, which answers and keeps them.
      const std::vector<TUnkeptLine> unkept = tranFile_.TakeUnkeptLines();
      if (quorlen::KeepUnkeptReplayLines(unkept, requestPath_)) {
        try {
          tranFile_.JournalWithheldAnswers();
          // The journal says where they went now: their note is done with.
          ForgetKeptReplayLines(unkept);
          tranFile_.Finish(request_);
        } catch (...) {
          TraceError("Execute", ErrorMessageOf(std::current_exception()));
        }
      }
    }
  } catch (...) {
    TraceError("Execute", ErrorMessageOf(std::current_exception()));
  }
  try {
    tranFile_.Clear();
  } catch (...) {
    TraceError("Execute", ErrorMessageOf(std::current_exception()));
  }
  TransactLog(false, 0, "~LINE~");
  // Its host calls are over; what it still holds is let go of later.
  inHand_.Release();
}

// One line: read, validated, processed and answered. A failure at any step
// still answers the line, told by how far its call got (not sent, or of
// unknown outcome), so the request's answer has every line.
void TMonitorTransProcess::AnswerLine(int index, bool stopped) {
  // The line's calls carry it, so that a stop cannot part its stored outcome
  // from its answer.
  const std::string lineKey = tranFile_.RequestLineOf(index);
  const TRequestLineScope line(lineKey);
  // Until the line is read, it may call any host.
  inHand_.SetLink(kLinkNotKnownYet);
  bool readFailed = false;
  try {
    // Each line is a transaction of its own: it starts from a record at its
    // defaults, as the request's first line does. A reader sets only the
    // fields its line carries, and a link completes the record it is handed
    // (a void's item number found, a force's approval, an original's values
    // taken from its row) only where the record has none: whatever a line
    // before left would go to the host as this line's. No field is stated
    // once for all the lines of a request file, in any format.
    ResetRecord(tran_);
    if (!tranFile_.GetTran(index, tran_)) return;
  } catch (...) {
    // Nothing of a line that cannot be read went anywhere.
    AnswerInnerError(tran_, "Execute", ErrorMessageOf(std::current_exception()), TCallReach::NotSent);
    readFailed = true;
  }
  if (stopped && !readFailed) {
    SetStoppedBeforeSent(tran_);
  } else if (!readFailed) {
    Guarded("Execute", tran_, [&] {
      std::string error;
      if (tran_.Validate(error)) {
        ProcessTransaction();
      } else {
        TransactLog(false, 0, error);
      }
    });
  }
  try {
    tranFile_.AddAnswer(tran_, lineKey);
  } catch (...) {
    TraceError("Execute", ErrorMessageOf(std::current_exception()));
  }
  if (request_.GetKind() == TRequest::kIPRequest) answeredIP_.push_back(tran_);
}

void TMonitorTransProcess::TraceNotSent(int from, int count, const std::string& asked) const {
  const std::string which = from + 1 == count ? "line " + std::to_string(count)
                                              : "lines " + std::to_string(from + 1) + " to " + std::to_string(count);
  const std::string request = requestPath_.empty() ? std::string("the request") : "request file " + requestPath_;
  TransactLog(false, 0, asked + " asked: " + which + " of " + std::to_string(count) + " of " + request +
                            " went to no host; answered " + kNotSentNote + ", to be sent again");
}

void TMonitorTransProcess::ProcessTransaction() {
  Guarded("ProcessTransaction", tran_, [&] {
    const int code = tran_.TRANSACTIONTYPE;
    // From here on only the reversals due of the host it calls give way to it.
    inHand_.SetLink(LinkOf(code));
    if (serverSettings_->Training && code != ttGetQVVersionInfo) {
      DebugTestTransaction();
      return;
    }
    if (merchantSettings_->CreditCardProcessor == kConcordEFSNet && store_ == nullptr) {
      Decline(tran_, kInvalidStore);
      return;
    }
    // Card data is stored, held and sent only under the installation's key.
    if (code != ttGetQVVersionInfo) {
      std::string noKey;
      if (!CardDataKeyReady("ProcessTransaction", EventSourceServer, noKey)) {
        Decline(tran_, noKey.c_str());
        return;
      }
    }
    // No host is called for an outcome that would find no room on the disk.
    const bool toHost = code != ttGetQVVersionInfo && (FindCardRoute(code) != nullptr || FindGiftRoute(code) != nullptr);
    if (toHost && !offline_) {
      ResolveServerCallsLeft("ProcessTransaction");
      if (!RoomForOutcomes("ProcessTransaction", EventSourceServer, OutcomeFolders(requestPath_))) {
        Decline(tran_, kDiskFullText);
        return;
      }
      if (!DatabaseIsTheRoots("ProcessTransaction", EventSourceServer)) {
        Decline(tran_, kDatabaseReplacedText);
        return;
      }
    }
    if (const TCardRoute* route = FindCardRoute(code)) {
      if (offline_ && route->offline != TOfflineAnswer::None) {
        OfflineTransaction(route->offline == TOfflineAnswer::Approve, StoreRefusal(*route));
      } else {
        std::string refusal;
        if (!NameOfflineOriginal(tran_, refusal)) {
          Decline(tran_, refusal.c_str());
          tran_.RESULT_APPROVALCODE = kOfflineDeclineCode;
          return;
        }
        RunCardRoute(code);
        KeepCompletedPreAuth(tran_);
        if (!requestPath_.empty() && InLocalTran(requestPath_)) KeepReplayedOriginal(tran_);
      }
    } else if (FindGiftRoute(code) != nullptr) {
      if (offline_) {
        OfflineTransaction(false);
      } else {
        DropKdrComLine();
        RunGiftRoute(code);
      }
    } else {
      TransactLog(true, 0, std::string(kUnsupportedType) + ": " + std::to_string(code));
      Decline(tran_, kUnsupportedType);
    }
  });
}

int TMonitorTransProcess::LinkOf(int code) const {
  if (code == ttGetQVVersionInfo || serverSettings_->Training) return kNoLink;
  if (const TCardRoute* route = FindCardRoute(code)) {
    if (offline_ && route->offline != TOfflineAnswer::None) return kNoLink;
    const int processor = merchantSettings_->CreditCardProcessor;
    return processor == kFirstProcessor ? kFirstProcessorLink : processor == kConcordEFSNet ? kEFSNetLink : kNoLink;
  }
  if (FindGiftRoute(code) == nullptr || offline_) return kNoLink;
  const int processor = merchantSettings_->GiftCardProcessor;
  return processor == kFennick ? kGiftCardLink : processor == kConcordEFSNet ? kEFSNetLink : kNoLink;
}

// The link server's next call serves this request line: its journal entry
// and its row carry it (call_journal.h), under an identity the server keeps
// should the link server end during the call (lost_link_calls.h). A link
// server that cannot take it now fails the call itself, which says why.
template <typename General>
void TMonitorTransProcess::HandRequestLine(General* general, TLinkServer link) {
  const std::string identity = HandOverCallIdentity(link, CurrentRequestLine());
  if (general == nullptr) return;
  // The link program gives the line to its next call: not a reversal's of the pass.
  if (link == TLinkServer::KdrCom) AwaitPassTry(kFirstProcessorLink);
  try {
    (void)general->SetRequestLine(identity);
  } catch (const std::exception& e) {
    TransactLog(false, 0, std::string("SetRequestLine- ") + e.what());
  }
}

// The two COM servers share the modem: the first processor's server must let
// go of a held line before the gift-card processor is dialled.
void TMonitorTransProcess::MarkKeepAlive(bool keepAlive) {
  if (!kdrGeneral_) return;
  try {
    (void)kdrGeneral_->SetRequestLine(keepAlive ? kdrcom::kHoldLineKeepAlive : "");
  } catch (const std::exception& e) {
    TransactLog(false, 0, std::string("SetRequestLine- ") + e.what());
  }
}

void TMonitorTransProcess::AwaitKdrCom() {
  if (retail_ && kdrGeneral_) return;
  TKdrComObjects objects;
  AwaitLinkStart(objects);
  if (!objects.retail || !objects.general) return;
  retail_ = std::move(objects.retail);
  kdrGeneral_ = std::move(objects.general);
}

void TMonitorTransProcess::AwaitFennickCom() {
  if (storeValue_ && fennickGeneral_) return;
  TFennickComObjects objects;
  AwaitLinkStart(objects);
  if (!objects.storeValue || !objects.general) return;
  storeValue_ = std::move(objects.storeValue);
  fennickGeneral_ = std::move(objects.general);
}

void TMonitorTransProcess::DropKdrComLine() {
  AwaitKdrCom();
  if (!kdrGeneral_) throw EQuorlenError("The KdrCom General object is not available");
  (void)kdrGeneral_->DropLine();
}

void TMonitorTransProcess::RunCardRoute(int code) {
  const TCardRoute* route = FindCardRoute(code);
  Guarded(route->handler, tran_, [&] {
    TRouteLinks links = Links();
    switch (merchantSettings_->CreditCardProcessor) {
      case kFirstProcessor:
        AwaitKdrCom();
        HandRequestLine(kdrGeneral_.get(), TLinkServer::KdrCom);
        RunCell(route->firstProcessor, links, tran_);
        break;
      case kConcordEFSNet:
        RunCell(route->efsnet, links, tran_);
        break;
      default:
        Decline(tran_, kUnsupportedType);
        break;
    }
    hostApproved_ = hostApproved_ || tran_.RESULT_SUCCESS;
  });
}

void TMonitorTransProcess::RunGiftRoute(int code) {
  const TGiftRoute* route = FindGiftRoute(code);
  Guarded(route->handler, tran_, [&] {
    TRouteLinks links = Links();
    if (merchantSettings_->GiftCardProcessor == kFennick) {
      const std::string& connection = giftSettings_->CommTypePrimary;
      if (connection == ConnTypeModem) {
        AwaitFennickCom();
        HandRequestLine(fennickGeneral_.get(), TLinkServer::FennickCom);
        RunCell(route->modem, links, tran_);
      } else if (connection == ConnTypeIP) {
        RunCell(route->web, links, tran_);
      } else {
        TransactLog(true, 0, std::string(kUnsupportedGiftConnection) + ": " + connection);
        Decline(tran_, kUnsupportedGiftConnection);
      }
    } else if (merchantSettings_->GiftCardProcessor == kConcordEFSNet) {
      // The stores exist only while the credit-card processor is EFSNet too.
      if (route->efsnet.call != nullptr && store_ == nullptr) {
        Decline(tran_, kInvalidStore);
      } else {
        RunCell(route->efsnet, links, tran_);
      }
    } else {
      Decline(tran_, kUnsupportedType);
    }
  });
}

void TMonitorTransProcess::GiftBatchCloseoutTransaction() {
  Guarded("GiftBatchCloseoutTransaction", tran_, [&] { LinkOwnRecord(); });
  RunGiftRoute(ttGiftBatchClose);
}

TRouteLinks TMonitorTransProcess::Links() {
  if (!fzWeb_) fzWeb_ = ProcessorLinkFactory().MakeFZWebTransaction();
  if (!fz_) fz_ = ProcessorLinkFactory().MakeFZTransaction();
  if (!twl_) twl_ = ProcessorLinkFactory().MakeTWLTransactions();
  return TRouteLinks{*twl_, *fz_, *fzWeb_, store_, retail_, storeValue_};
}

void TMonitorTransProcess::LinkOwnRecord() {
  // No format reads the server's own requests (the hold-line review, the
  // automatic gift close-out), so nothing else links their record to the
  // request. Without the link the links fill in no merchant and the host is
  // asked, and the row stored, under none. The folder is the transaction
  // folder, which no merchant lists: the first merchant's ids.
  tran_.REQUESTKIND = request_.GetKind();
  tran_.REQUESTBASENAME = requestBaseName_;
  if (tran_.REQUESTFOLDER.empty()) tran_.REQUESTFOLDER = serverSettings_->TransactionDir;
  if (tran_.MERCHANTID.empty()) {
    tran_.MERCHANTID = GetMerchantIDForFolder(tran_.REQUESTFOLDER);
    tran_.BANKID = GetBankIDForFolder(tran_.REQUESTFOLDER);
  }
}

void TMonitorTransProcess::DebugTestTransaction() {
  if (TraceLevelPasses(1)) TransactLog(true, 1, "Training Mode Enabled ");
  Guarded("DebugTestTransaction", tran_, [&] {
    const int code = tran_.TRANSACTIONTYPE;
    if (code == ttBalanceInquiry || code == ttForceBalance || code == ttTotalsReview) {
      TransactLog(false, 0, kTrainingRefusal);
      tran_.RESULT_SUCCESS = false;
      tran_.RESULT_APPROVALCODE = kTrainingRefusal;
      return;
    }
    if (tran_.AMOUNT.empty()) return;
    const char last = tran_.AMOUNT.back();
    if (last < '0' || last > '9') {
      throw EQuorlenError("'" + std::string(1, last) + "' is not a valid integer value");
    }
    if ((last - '0') % 2 != 0) {
      tran_.RESULT_SUCCESS = false;
      tran_.RESULT_DESCRIPTION = kTrainingDecline;
      TransactLog(false, 0, "Declined request (Training Mode) " + requestBaseName_);
    } else {
      tran_.RESULT_SUCCESS = true;
      tran_.RESULT_APPROVALCODE = kTrainingApproval;
      TransactLog(false, 0, "Approved request (Training Mode) " + requestBaseName_);
    }
  });
}

const char* TMonitorTransProcess::StoreRefusal(const TCardRoute& route) const {
  const int processor = merchantSettings_->CreditCardProcessor;
  const TRouteCell& cell = processor == kConcordEFSNet ? route.efsnet : route.firstProcessor;
  return cell.call == nullptr ? cell.refusal : nullptr;
}

void TMonitorTransProcess::OfflineTransaction(bool approve, const char* processorRefusal) {
  // A request line is what is sent again later; without one (an XML request)
  // an approval would be a sale nobody could ever submit.
  if (!approve || tran_.REQUESTLINE.empty()) {
    tran_.RESULT_SUCCESS = false;
    tran_.RESULT_APPROVALCODE = kOfflineDeclineCode;
    tran_.RESULT_DESCRIPTION = kOfflineDecline;
    TransactLog(false, 0, "Declining Offline transaction");
    return;
  }
  // Told approved, the till would never learn that its replay could not be
  // carried out: refused now, saying why.
  const std::string refusal = OfflineRefusal(tran_, processorRefusal);
  if (!refusal.empty()) {
    tran_.RESULT_SUCCESS = false;
    tran_.RESULT_APPROVALCODE = kOfflineDeclineCode;
    tran_.RESULT_DESCRIPTION = refusal;
    TransactLog(false, 0, "Declining Offline transaction: " + refusal);
    return;
  }
  // Noted with the line it answers, so that a kill from here on leaves the
  // line kept and its answer at the next start, or neither.
  KeepOfflineLine(tran_, CurrentRequestLine());
  tran_.RESULT_SUCCESS = true;
  tran_.RESULT_APPROVALCODE = kOfflineApproval;
  TransactLog(false, 0, "Approving Offline transaction");
}

int TMonitorTransProcess::HoldLineTotalsReview(bool requested) {
  try {
    if (merchantSettings_->CreditCardProcessor == kConcordEFSNet) {
      Decline(tran_, "Totals Review transaction not supported by Concord EFSNet");
      return 0;
    }
    if (merchantSettings_->CreditCardProcessor != kFirstProcessor) return 0;
    inHand_.SetLink(kFirstProcessorLink);
    LinkOwnRecord();
    // A keep-alive never waits for a program still starting.
    if (requested) AwaitKdrCom();
    // Like every route, the link is never handed a missing server object.
    const TRouteLinks links = Links();
    if (requested) return twl_->TotalsReview(tran_, requested, RequireRetail(links));
    // The keep-alive is marked as such, so that KdrCom sends it on the line
    // it keeps and stores no row of it; the mark goes with it whatever came
    // of it (over IP the keep-alive only pings, and calls no link server).
    MarkKeepAlive(true);
    const int reviewed = twl_->TotalsReview(tran_, requested, RequireRetail(links));
    MarkKeepAlive(false);
    return reviewed;
  } catch (...) {
    TraceError("HoldLineTotalsReview", ErrorMessageOf(std::current_exception()));
    return 0;
  }
}

}  // namespace quorlen
