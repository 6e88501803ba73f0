// The request loop: the tick, the wake-up, and each pass over the requests waiting.
#include "server/loop/monitor_core.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/settings/gift_ini.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/ascii_text.h"
#include "platform/ini_file_cache.h"
#include "platform/log_batch.h"
#include "platform/settings_pass.h"
#include "platform/thread_role.h"
#include "server/intake/commit_group.h"
#include "server/intake/replay_folder.h"
#include "server/intake/request_file.h"
#include "server/intake/transact_file_queue.h"
#include "server/loop/monitor_guarded.h"
#include "server/loop/unanswered_ip_requests.h"
#include "server/processing/replay_answers.h"
#include "server/processors/base/link_wait_trace.h"

namespace quorlen {

namespace {

// The most requests of a pass taken and synced together: one source's turn.
constexpr std::size_t kRequestBatch = TTransactFileQueue::kTurn;
// The timer's interval: the timed jobs run at least this often while the
// loop runs, whatever starts it.
constexpr std::chrono::milliseconds kTickInterval{1000};

// A request file's path without its extension, in one case.
std::string BaseNameKey(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  const auto dot = path.rfind('.');
  return LowerCase(dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot));
}

// The folder of a request file's path.
std::string_view FolderOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
}

}  // namespace

void TMonitorCore::TimerTick() { RunTick(true); }

void TMonitorCore::WakeUp() {
  if (!wake_.Take()) return;
  // A report query calls no host: a wake-up for queries alone holds no
  // reversal back (where closes are not told, any wake-up may be a sale's).
  const bool requests = requestTold_.exchange(false) || !wake_.TellsCloses();
  if (requests && (work_.Busy() || view_.TimerEnabled())) MarkRequestsKnown(true);
  if (work_.KeepsOut(TWayIn::WakeUp)) {
    wakePending_ = true;
    return;
  }
  if (view_.TimerEnabled()) RunTick(false);
}

void TMonitorCore::RunTick(bool timedJobs) {
  // A timer event, a wake-up or the hold-line timer never begins anything
  // while something is in hand (a job of the tick that calls a host).
  if (work_.KeepsOut(TWayIn::Tick)) return;
  // What the window asked goes before the requests.
  RunPosted();
  if (closing_ || shutdownPending_) return;
  {
    const TWorkInHand::THold pass(work_, TWorkInHand::TWork::Pass);
    NoteThreadDuty(TThreadDuty::RequestLoop);
    view_.SetTimerEnabled(false);
    try {
      // A stop asked since the last tick: nothing is started.
      if (!TakeStop()) {
        // Wake-ups that come faster than the timer restart it each time: the
        // timed jobs then run with them, once a tick's time.
        if (timedJobs || std::chrono::steady_clock::now() - timedJobsRun_ >= kTickInterval) RunTimedJobs(false);
        ProcessRequests();
        // Looked for again after the next passes while one is not taken back
        // yet (its answer waiting for its folder, say).
        if (replayTaken_) {
          TakeBackReplayAnswers();
          replayTaken_ = !OwnReplays().empty();
        }
      }
    } catch (const std::exception& e) {
      Trace(std::string("ERROR: TimerTimer- ") + e.what());
    } catch (...) {
      Trace("ERROR: TimerTimer- unknown error");
    }
    // A pass cut short by a failure lists nothing any more.
    listed_.reset();
  }
  FinishTick();
}

void TMonitorCore::WhileCallIsOut() {
  // Only the loop's and the review's calls: one an operator's command makes
  // waits under that command's own dialog, as it always has.
  if (!work_.Holds(TWorkInHand::TWork::Pass) && !work_.Holds(TWorkInHand::TWork::Review)) return;
  const TWorkInHand::THold call(work_, TWorkInHand::TWork::Call);
  try {
    view_.CallWaits();
    // A link program that waits for something other than its host says so.
    TraceLinkWaitNotes();
    // A program that hangs in the call is said so while it does.
    TraceLinkCallWait();
    // A stop is told when it comes, in the log file too, beside the call's
    // own lines, which went before the wait; it is taken once the call is
    // answered.
    if (StopAsked() && !stopSaid_) {
      const TLogLinesAtOnce atOnce;
      SayStop();
    }
  } catch (const std::exception& e) {
    Trace(std::string("ERROR: TimerTimer- ") + e.what());
  } catch (...) {
    // Nothing here may end the call it waits beside: an error leaving the
    // step would end the connection, the call's outcome unknown.
    Trace("ERROR: TimerTimer- unknown error");
  }
}

void TMonitorCore::RunTimedJobs(bool duringPass) {
  const auto now = std::chrono::steady_clock::now();
  passJobsRun_ = now;
  if (!duringPass) {
    timedJobsRun_ = now;
    ListenAgainWhenDue();
  }
  for (const TTimedJob& job : jobs_) {
    if (duringPass && !job.duringPass) continue;
    // A job that calls a host may take a while: none starts after a stop.
    if (TakeStop()) return;
    if (!job.isDue || !job.isDue()) continue;
    const TWorkInHand::THold running(work_, TWorkInHand::TWork::Request);
    job.run();
  }
}

void TMonitorCore::RunJobsWithinPass() {
  if (std::chrono::steady_clock::now() - passJobsRun_ < kTickInterval) return;
  try {
    RunTimedJobs(true);
  } catch (const std::exception& e) {
    Trace(std::string("ERROR: TimerTimer- ") + e.what());
  }
}

void TMonitorCore::KeepListedMark(const TTransactFileQueue& queue, const TRequestCursor& cursor) {
  if ((cursor.more && !cursor.isQuery) || queue.RequestCount() > 0) {
    if (!listed_) listed_.emplace();
  } else {
    listed_.reset();
  }
  // A wake-up's mark within a pass: the pass lists its request long before
  // this (the folders are looked at again every few milliseconds).
  if (requestsKnown_ && std::chrono::steady_clock::now() - knownAt_ >= kTickInterval) MarkRequestsKnown(false);
}

void TMonitorCore::MarkRequestsKnown(bool known) {
  if (!known) {
    requestsKnown_.reset();
  } else if (!requestsKnown_) {
    requestsKnown_.emplace();
    knownAt_ = std::chrono::steady_clock::now();
  }
}

void TMonitorCore::FinishTick() {
  // A wake-up that came during the pass keeps its mark for the next one; a
  // stopped loop answers nothing, so it holds no reversal back.
  if (!wakePending_ || shutdownPending_ || stopped_ || StopAsked()) MarkRequestsKnown(false);
  // A stop asked in any way while the tick ran (a signal or another
  // process's message, noted at once and seen between two requests) ends the
  // server now.
  if (shutdownPending_ || StopAsked()) {
    if (!closing_) CloseMainForm();
    return;
  }
  // What the window asked while the tick ran, the pass cut short for it: the
  // requests it put back are taken by the next tick, woken at once.
  if (PostedWaiting()) {
    RunPosted();
    if (closing_ || shutdownPending_) return;
    wakePending_ = true;
  }
  // A stop command given while the tick ran keeps the server stopped; its
  // listener closes now if the request in hand held it open.
  if (stopped_) {
    listener_.Deactivate();
    return;
  }
  view_.SetTimerEnabled(true);
  if (wakePending_) {
    wakePending_ = false;
    wake_.Signal();
  }
}

void TMonitorCore::ProcessRequests() {
  // The settings as they are when the pass (and each batch) begins.
  std::optional<TSettingsPass> settings;
  settings.emplace();
  TTransactFileQueue& queue = requests_;
  const TFolderList folders = FolderList();
  // Answers a full disk held back go first, so their points of sale wait no longer than needed.
  TRequestFile::PutWaitingAnswersInPlace();
  queue.Refresh(folders);
  wake_.Watch(folders);
  // The pass's mark: until every request it lists is taken, from when each
  // holds its own until it is answered. A report query holds none: a stream
  // of them holds no reversal back.
  if (queue.RequestCount() > 0) listed_.emplace();
  MarkRequestsKnown(false);
  if (queue.Count() > 0) ReloadSettings();
  processing_ = false;
  TRequestCursor cursor;
  cursor.more = queue.Next(cursor.name, cursor.isQuery, cursor.request);
  KeepListedMark(queue, cursor);
  bool first = true;
  // One group for the pass: a batch's answers are committed behind while the
  // next batch is taken and its holds synced; the pass ends once every
  // answer is in place.
  TCommitGroup group;
  // A stop is looked for between any two requests: what waits stays.
  while (cursor.more && !Halted()) {
    if (!std::exchange(first, false)) {
      settings.reset();
      settings.emplace();
    }
    TTakenBatch batch;
    // The batch's trace lines are written together, flushed before the
    // answers they go with are handed over to be put in place.
    TLogLineBatch lines;
    TakeBatch(queue, cursor, batch);
    KeepListedMark(queue, cursor);
    AnswerBatch(group, batch);
    // Requests that came while the batch was answered, and not given alone
    // then, are in the order now: the pass answers them, since the next one
    // builds its order anew (a TCP request left there would lose its client).
    if (!cursor.more && !Halted()) cursor.more = queue.Next(cursor.name, cursor.isQuery, cursor.request);
    KeepListedMark(queue, cursor);
  }
  // Cut short for an ask of the window: the TCP requests it listed and did
  // not take wait for the next pass, in their order.
  if (PostedWaiting() && !StopAsked()) {
    if (cursor.more && cursor.request != nullptr && cursor.request->GetKind() == TRequest::kIPRequest) {
      queue.KeepIPRequest(std::move(cursor.request));
    }
    queue.KeepIPRequests();
  }
  listed_.reset();
  if (processing_) view_.SetStatusText(WaitingText());
  processing_ = false;
}

void TMonitorCore::TakeBatch(TTransactFileQueue& queue, TRequestCursor& cursor, TTakenBatch& batch) {
  // A batch of file requests that come one after another in one source's
  // turn: each taken, their holds synced together; then each answered and
  // its answer put in place as soon as it is synced, never held for the next
  // one's host call. An IP request is answered alone, in its own source's turn.
  // Requests of one base name share the temporary answer file: never two in a batch.
  std::set<std::string> baseNames;
  // The memory of the requests in hand is bounded, not only each file's.
  std::uint64_t inHand = 0;
  for (; cursor.more && batch.size() < kRequestBatch;
       cursor.more = queue.Next(cursor.name, cursor.isQuery, cursor.request)) {
    // The batch taken so far goes back when the stop is seen in its answering.
    if (Halted()) return;
    KeepListedMark(queue, cursor);
    if (!batch.empty()) AnswerLoneRequest(inHand);
    // Nothing in hand: a pass that goes on (report queries one after
    // another) holds back none of the jobs that may run within it.
    if (batch.empty()) RunJobsWithinPass();
    TRequestPtr& request = cursor.request;
    if (cursor.isQuery) {
      HandOverQuery(std::move(request));
    } else if (connections_ == nullptr) {
    } else if (request->GetKind() == TRequest::kIPRequest) {
      if (!batch.empty()) break;  // it begins the next batch
      ProcessIPRequest(*request);
    } else if (!batch.empty() && inHand + request->GetFileSize() > TTransactFileQueue::kBytesInHand) {
      break;  // it begins the next batch
    } else if (!baseNames.insert(BaseNameKey(cursor.name)).second) {
      break;  // it begins the next batch
    } else {
      std::unique_ptr<TTakenRequest> taken = TakeRequest(*request);
      if (taken) {
        inHand += request->GetFileSize();
        batch.emplace_back(std::move(request), std::move(taken));
      }
    }
    request.reset();
    // Only the files that come next in the source's turn join the batch.
    if (!batch.empty() && !queue.NextContinuesTurn()) {
      cursor.more = queue.Next(cursor.name, cursor.isQuery, cursor.request);
      break;
    }
  }
}

void TMonitorCore::AnswerBatch(TCommitGroup& group, TTakenBatch& batch) {
  TLogLineBatch::Flush();
  group.SyncNow();
  // A batch's files all come from one folder: its answers are committed as
  // that source's, and another folder's (a till's beside a drop) do not
  // queue behind them. Of this source's answers, those of the batch before
  // may still be put in place behind the loop, no earlier ones: a disk
  // slower to take them than the loop is to give them would otherwise
  // pile up a whole drop behind the loop. Of all sources' together, two
  // batches: each answer behind keeps its files open until it is in place.
  const TCommitGroup::TSource source =
      batch.empty() ? TCommitGroup::kInOrder : TCommitGroup::SourceOf(FolderOf(batch.front().first->GetFileName()));
  group.CatchUpTo(kRequestBatch, source);
  group.CatchUpTo(2 * kRequestBatch);
  std::uint64_t inHand = 0;
  for (const auto& taken : batch) inHand += taken.first->GetFileSize();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i > 0) AnswerLoneRequest(inHand);
    // A stop asked while the request before was at its host: the rest of
    // the batch, none of it begun, goes back into its folders.
    if (Halted()) {
      PutBackAtStop(batch, i);
      break;
    }
    inHand -= batch[i].first->GetFileSize();
    AnswerTaken(*batch[i].second);
    batch[i].second.reset();
    batch[i].first.reset();
    // Each answer is synced and put in place behind the loop, together with
    // those answered while the last sync ran.
    TLogLineBatch::Flush();
    group.CommitBehind(source);
  }
}

std::unique_ptr<TTakenRequest> TMonitorCore::TakeRequest(TRequest& request) {
  BeginProcessing();
  if (request.GetKind() == TRequest::kFileRequest && IsOwnReplay(request.GetFileName())) {
    NoteOwnReplay(request.GetFileName());
    replayTaken_ = true;
  }
  try {
    return connections_->Take(request, offline_);
  } catch (const std::exception& e) {
    Trace(std::string("ERROR: ProcessRequests- ") + e.what());
  }
  return nullptr;
}

void TMonitorCore::AnswerLoneRequest(std::uint64_t inHand) {
  // A till's request that comes during another point of sale's drop waits
  // for one of the drop's requests, not for the batch in hand: it is taken,
  // its hold synced, and answered alone, its answer committed behind as its
  // own folder's like any batch's. One at a time, so the drop goes on.
  TRequestCursor lone;
  const std::uint64_t room = std::max(TTransactFileQueue::kLoneBytes,
                                      inHand < TTransactFileQueue::kBytesInHand ? TTransactFileQueue::kBytesInHand - inHand : 0);
  if (connections_ == nullptr || Halted() ||
      !requests_.NextLone(lone.name, lone.isQuery, lone.request, room)) {
    return;
  }
  if (lone.isQuery) {
    HandOverQuery(std::move(lone.request));
    return;
  }
  if (lone.request->GetKind() == TRequest::kIPRequest) {
    ProcessIPRequest(*lone.request);
    return;
  }
  const std::unique_ptr<TTakenRequest> taken = TakeRequest(*lone.request);
  if (!taken) return;
  TCommitGroup* const group = TCommitGroup::Current();
  TLogLineBatch::Flush();
  // Its hold, with the batch's taken so far, before it is answered.
  if (group != nullptr) group->SyncNow();
  AnswerTaken(*taken);
  TLogLineBatch::Flush();
  if (group != nullptr) group->CommitBehind(TCommitGroup::SourceOf(FolderOf(lone.name)));
}

void TMonitorCore::BeginProcessing() {
  view_.SetHoldLineTimerEnabled(false);
  if (processing_) return;
  processing_ = true;
  view_.SetStatusText(kProcessing);
}

void TMonitorCore::HandOverQuery(TRequestPtr request) {
  if (!reportQuery_) return;
  view_.SetStatusText(kProcessingQuery);
  // The status shown last is the query's until the pass ends.
  processing_ = false;
  reportQuery_(std::move(request));
}

void TMonitorCore::ProcessIPRequest(TRequest& request) {
  // Its connection answered it already when it gave it up first.
  const TRequestTurn turn(request);
  if (!turn.Taken()) return;
  // Its answer goes out on the socket from within.
  const TLogLinesAtOnce atOnce;
  BeginProcessing();
  try {
    const TWorkInHand::THold answering(work_, TWorkInHand::TWork::Request);
    NoteThreadDuty(TThreadDuty::RequestWrite);
    // A client that gave up has no answer coming: processing its request would
    // make a charge it does not know about and will likely send again.
    if (!request.ClientConnected()) {
      std::vector<TQVTran> read;
      Guarded("ProcessRequests", [&] { read = connections_->ReadTransactions(request); });
      ReportAbandonedIPRequest(request, read);
    } else {
      const std::vector<TQVTran> answered = connections_->Process(request, offline_);
      if (!request.AnswerDelivered()) ReportUndeliveredAnswer(request, answered);
    }
  } catch (const std::exception& e) {
    Trace(std::string("ERROR: ProcessRequests- ") + e.what());
  }
  AfterRequest();
}

void TMonitorCore::AnswerTaken(TTakenRequest& taken) {
  try {
    const TWorkInHand::THold answering(work_, TWorkInHand::TWork::Request);
    NoteThreadDuty(TThreadDuty::RequestWrite);
    (void)taken.Answer();
  } catch (const std::exception& e) {
    Trace(std::string("ERROR: ProcessRequests- ") + e.what());
  }
  AfterRequest();
}

void TMonitorCore::AfterRequest() {
  // Processing may have changed them (a fail-over to the modem).
  if (IniFileWrites() != settingsWrites_) ReloadSettings();
  for (const auto& step : afterRequest_) Guarded("ProcessRequests", step);
}

void TMonitorCore::ReloadSettings() {
  settingsWrites_ = IniFileWrites();
  if (merchantSettings_ != nullptr) merchantSettings_->Load();
  if (giftSettings_ != nullptr) giftSettings_->Load();
}

}  // namespace quorlen
