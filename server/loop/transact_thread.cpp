#include "server/loop/transact_thread.h"

#include <sys/stat.h>

#include <exception>
#include <initializer_list>
#include <string>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/cards/field_validators.h"
#include "common/reports/report_data_packet.h"
#include "common/reports/report_detail_items.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/concord_local_transactions.h"
#include "common/store/data_packet.h"
#include "common/store/gift_detail_items.h"
#include "common/system/transact_log.h"
#include "server/core/tran_utilities.h"
#include "server/intake/icv_qv_request_file.h"
#include "server/intake/report_query_request_file.h"
#include "server/processors/efsnet/concord_data_packet.h"

namespace quorlen {

namespace {

const char* const kAnswerExtension = "QVXMLANS";
const char* const kHoldExtension = ".QVXMLHLD";

// A query's date: "mm-dd-yyyy" read as the server's short date format
// "MM/dd/yyyy"; a two-digit year is read as every date check of the server
// reads one (the EFSNet list asks with "MM-DD-YY").
LocalDateTime QueryDate(const std::string& text) {
  LocalDateTime date;
  if (!ReadShortDate(ReplaceCharacter(text, '-', '/'), date)) {
    throw EQuorlenError("'" + text + "' is not a valid date");
  }
  return date;
}

void TraceStepError(const std::string& step, const std::string& message) {
  TransactLog(true, 0, "ERROR: " + step + "- " + message);
}

// The merchant of the query, or of the folder that asked.
std::string QueryMerchant(const TQVTran& tran) {
  return tran.MERCHANTID.empty() ? GetMerchantIDForFolder(tran.REQUESTFOLDER) : tran.MERCHANTID;
}

// The selection kinds each detail query takes, as the reader upper-cases
// them. Any other kind would be read as a batch query of no batch, answered
// with no rows as if there were none: it is refused with words instead.
struct TQueryKinds {
  int type;
  bool efsnet;
  std::initializer_list<const char*> kinds;
};

const TQueryKinds kQueryKinds[] = {
    {ttReportDetailQuery, false, {"DATE RANGE", "BATCH NUMBER(S)"}},
    // The EFSNet list selects by date alone; its own pages send no kind, or
    // the gift calls' kind.
    {ttReportDetailQuery, true,
     {"", TConcordLocalTransactions::kGiftCallsQueryKind, "DATE RANGE", "BATCH NUMBER(S)"}},
    {ttGiftReportDetailQuery, false, {"DATE RANGE", "BATCH NUMBER(S)"}},
    {ttGiftReportDetailQuery, true, {"DATE RANGE", "BATCH NUMBER(S)"}},
};

// Empty when the query's kind is one its query takes; else why not.
std::string UnknownKindWords(const TQVTran& tran, bool efsnet) {
  for (const TQueryKinds& row : kQueryKinds) {
    if (row.type != tran.TRANSACTIONTYPE || row.efsnet != efsnet) continue;
    std::string known;
    for (const char* kind : row.kinds) {
      if (tran.REPORTFILTERTYPE == kind) return {};
      if (*kind != '\0') known += std::string(known.empty() ? "" : " or ") + "\"" + kind + "\"";
    }
    return "Unknown report selection kind \"" + tran.REPORTFILTERTYPE.substr(0, 40) + "\": the query takes " + known;
  }
  return {};
}

}  // namespace

TTransact_Thread::TTransact_Thread(TRequestPtr request) : request_(std::move(request)) {
  const std::string path = request_->GetFileName();
  const auto separator = path.find_last_of("/\\");
  folder_ = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  baseName_ = name.substr(0, name.rfind('.'));
}

void TTransact_Thread::Execute() {
  try {
    TVSKKDRini settings;
    settings.Load();
    const bool efsnet = settings.CreditCardProcessor == kEFSNetProcessor;
    if (!file_.Load(*request_)) {
      // Not taken: another taker's to answer (whose hold file this one must
      // not touch), or left for the next pass. Taken but not readable:
      // answered, so that the hold file goes. Taken and its hold file gone
      // before it was read: answered too, its asker must not wait for ever.
      const std::string hold = folder_ + baseName_ + kHoldExtension;
      struct stat st;
      if (!request_->IsHeld()) {
        TransactLog(false, 1, "Query file taken by another: " + request_->GetFileName());
      } else if (::lstat(hold.c_str(), &st) == 0) {
        AnswerFailed("TTransact_Thread", "The query file " + hold + " cannot be read");
      } else {
        AnswerFailed("TTransact_Thread", "The query file " + hold + " was taken but is gone before it was read");
      }
    } else {
      RunQuery(efsnet);
    }
  } catch (const std::exception& e) {
    AnswerFailed("TTransact_Thread", e.what());
  }
  file_.Clear();
}

void TTransact_Thread::RunQuery(bool efsnet) {
  for (int i = 0; i < file_.Count(); ++i) {
    if (!file_.GetTran(i, tran_)) {
      AnswerFailed("TTransact_Thread", "The query line of " + folder_ + baseName_ + " cannot be read");
      continue;
    }
    if (const std::string unknown = UnknownKindWords(tran_, efsnet); !unknown.empty()) {
      AnswerFailed("TTransact_Thread", unknown + " in " + folder_ + baseName_);
      continue;
    }
    switch (tran_.TRANSACTIONTYPE) {
      case ttReportDetailQuery:
        efsnet ? EFSNetDetailQuery() : CardDetailQuery();
        break;
      case ttMerchantListQuery:
        MerchantIDQuery();
        break;
      case ttGiftReportDetailQuery:
        GiftDetailQuery();
        break;
      default:
        // Not the line itself: whatever it holds is not for the log.
        AnswerFailed("TTransact_Thread", tran_.RESULT_DESCRIPTION + " in " + folder_ + baseName_);
        break;
    }
  }
}

void TTransact_Thread::SplitBatchList(const std::string& text, std::vector<std::string>& list) {
  list = TICVQVRequestFile::SplitLine(text);
  while (!list.empty() && list.back().empty()) list.pop_back();
}

void TTransact_Thread::CardDetailQuery() {
  TReportDetailItems items;
  try {
    items.MerchantID = QueryMerchant(tran_);
    items.HideAdjustments = tran_.REPORTOPTION1;
    items.HidePartialReversals = tran_.REPORTOPTION2;
    items.ReportOption3 = tran_.REPORTOPTION3;
    items.PacketWithMarks = tran_.REPORTWITHMARKS;
    const LocalDateTime start = QueryDate(tran_.REPORTSTARTDATE);
    const LocalDateTime end = QueryDate(tran_.REPORTENDDATE);
    std::vector<std::string> batches;
    SplitBatchList(tran_.REPORTBATCHLIST, batches);
    items.Load(tran_.REPORTFILTERTYPE, batches, start, end);
  } catch (const std::exception& e) {
    TraceStepError("CardDetailQuery", e.what());
    items.MarkLoadFailed(e.what());
  }
  (void)items.SaveAsDataPacket(tran_.REQUESTFOLDER, tran_.REQUESTBASENAME, kAnswerExtension);
}

void TTransact_Thread::EFSNetDetailQuery() {
  TConcordLocalTransactions items;
  std::string loadError;
  try {
    items.MerchantID = QueryMerchant(tran_);
    items.GiftCalls = tran_.REPORTFILTERTYPE == TConcordLocalTransactions::kGiftCallsQueryKind;
    items.StartDate = FormatDateTime("yymmdd", QueryDate(tran_.REPORTSTARTDATE));
    items.EndDate = FormatDateTime("yymmdd", QueryDate(tran_.REPORTENDDATE));
    items.LoadTransactions();
  } catch (const std::exception& e) {
    TraceStepError("EFSNetDetailQuery", e.what());
    loadError = e.what();
  }
  (void)SaveAsDataPacket(items, tran_.REQUESTFOLDER, tran_.REQUESTBASENAME, kAnswerExtension, loadError);
}

void TTransact_Thread::GiftDetailQuery() {
  TReportGCDetailItems items;
  std::string loadError;
  try {
    const LocalDateTime start = QueryDate(tran_.REPORTSTARTDATE);
    const LocalDateTime end = QueryDate(tran_.REPORTENDDATE);
    std::vector<std::string> batches;
    SplitBatchList(tran_.REPORTBATCHLIST, batches);
    items.Load(tran_.REPORTFILTERTYPE, batches, start, end);
  } catch (const std::exception& e) {
    TraceStepError("GiftDetailQuery", e.what());
    loadError = e.what();
  }
  (void)SaveAsDataPacket(items, tran_.REQUESTFOLDER, tran_.REQUESTBASENAME, kAnswerExtension, loadError);
}

void TTransact_Thread::MerchantIDQuery() {
  static const TDataPacketField kFields[] = {{"MERCHANTID"}};
  std::string merchant;
  bool failed = false;
  try {
    // The asking folder's merchant; the query's own MERCHANTID is not used.
    merchant = GetMerchantIDForFolder(tran_.REQUESTFOLDER);
  } catch (const std::exception& e) {
    TraceStepError("MerchantIDQuery", e.what());
    failed = true;
  }
  (void)PlaceDataPacket(tran_.REQUESTFOLDER, tran_.REQUESTBASENAME, kAnswerExtension, kFields,
                        [&](TDataPacketWriter& packet) {
                          if (failed) {
                            packet.MarkFailed();
                          } else {
                            packet.AddRow(std::vector<std::string>{merchant});
                          }
                        });
}

void TTransact_Thread::AnswerFailed(const std::string& step, const std::string& message) {
  TraceStepError(step, message);
  try {
    (void)PlaceDataPacket(folder_, baseName_, kAnswerExtension, {},
                          [](TDataPacketWriter& packet) { packet.MarkFailed(); });
  } catch (const std::exception& e) {
    TraceStepError(step, e.what());
  }
}

TQueryThreads::TQueryThreads() : state_(std::make_shared<TState>()) {}

TQueryThreads::~TQueryThreads() { WaitAll(kShutdownLimit); }

void TQueryThreads::Start(TRequestPtr request) {
  JoinFinished();
  // Taken here, on the request loop, before the thread runs: the loop's next
  // pass must not find the query file still under its request name and hand
  // it out a second time.
  if (!TQVXMLReportRequestFile::Claim(*request)) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  TEntry& entry = state_->threads.emplace_back();
  // The thread holds the shared state: one left running at shutdown still
  // has it when it ends.
  entry.thread = std::thread([state = state_, &entry, request = std::move(request)]() mutable {
    {
      TTransact_Thread query(std::move(request));
      query.Execute();
    }
    std::lock_guard<std::mutex> done(state->mutex);
    entry.done = true;
    state->ended.notify_all();
  });
}

void TQueryThreads::JoinFinished() {
  std::list<TEntry> finished;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (auto it = state_->threads.begin(); it != state_->threads.end();) {
      auto next = std::next(it);
      if (it->done && it->thread.joinable()) finished.splice(finished.end(), state_->threads, it);
      it = next;
    }
  }
  for (TEntry& entry : finished) entry.thread.join();
}

int TQueryThreads::Running() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  int running = 0;
  for (const TEntry& entry : state_->threads) running += entry.done ? 0 : 1;
  return running;
}

bool TQueryThreads::WaitAll(std::chrono::milliseconds limit) {
  bool allEnded = false;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    allEnded = state_->ended.wait_for(lock, limit, [this] {
      for (const TEntry& entry : state_->threads) {
        if (!entry.done) return false;
      }
      return true;
    });
  }
  JoinFinished();
  if (!allEnded) {
    TransactLog(true, 0, "ERROR: TTransact_Thread- query threads still running at shutdown");
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (TEntry& entry : state_->threads) {
      if (entry.thread.joinable()) entry.thread.detach();
    }
  }
  return allEnded;
}

}  // namespace quorlen
