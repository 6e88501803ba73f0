#include "linkservers/link/exchange_engine.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "common/system/program_threads.h"
#include "linkservers/link/msg_agent.h"
#include "platform/clock.h"

namespace quorlen {

namespace {

using std::chrono::milliseconds;

constexpr char kETX = 0x03;
// How soon the link thread passes again while an exchange waits its turn
// or a line is being opened.
constexpr milliseconds kIdlePass{50};
// The longest the link thread sleeps while a line is held or a late answer
// may still come: the keep-alive, a line the host dropped and an answer
// read on a connection given up are looked at once a second. With none of
// them the thread sleeps until a request, a drop or a stop wakes it.
constexpr milliseconds kHeldPass{1000};
// How long an exchange that got no answer may still get its late one: the
// longest receive time-out the IP link library takes, and a margin.
constexpr std::chrono::minutes kLateWatchFor{11};
// Exchanges watched for a late answer at once; the oldest goes first.
constexpr std::size_t kMostLateWatched = 8;
// A caller's wait looks at the clock this often; a gap between two looks
// longer than kHeldStill is time the program was held still.
constexpr milliseconds kAwaitSlice{100};
constexpr milliseconds kHeldStill{1000};

}  // namespace

void TExchange::Complete(int status) {
  LinkStatus = static_cast<std::int16_t>(status);
  Result = CMsgAgent::MapLinkResult(status);
  Done = true;
}

VskComm::VskComm(const TLinkDialect& dialect)
    : windows_(LinkWindows()), dialect_(dialect), context_(windows_, dialect, this) {}

std::chrono::milliseconds VskComm::CallerBound() const {
  return windows_.Deadline + DiallingBudget(windows_, dialect_.ReadSettings().DialAttempts);
}

VskComm::~VskComm() {
  ending_.reset();
  {
    std::lock_guard lock(mutex_);
    stop_ = quit_ = true;
    running_ = false;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool VskComm::EndCommThread() {
  std::unique_lock lock(mutex_);
  stop_ = quit_ = true;
  running_ = false;
  wake_.notify_all();
  // The pass under way sees quit at its next step; only a step no one can
  // cut short (a connect, a modem command) runs on to its own limit.
  if (!done_.wait_for(lock, windows_.DropWait, [&] { return !alive_; })) return false;
  lock.unlock();
  // Past its loop, it only returns.
  if (thread_.joinable()) thread_.join();
  return true;
}

bool VskComm::StartCommThread() {
  std::unique_lock lock(mutex_);
  // Once ended for the program's end, it never runs again.
  if (quit_) return false;
  if (alive_) {
    // A link thread told to stop and not yet gone simply goes on.
    stop_ = false;
    running_ = true;
    return true;
  }
  lock.unlock();
  if (thread_.joinable()) thread_.join();
  lock.lock();
  stop_ = false;
  running_ = alive_ = true;
  try {
    thread_ = std::thread(&VskComm::CommThreadProc, this);
  } catch (const std::system_error&) {
    running_ = alive_ = false;
    return false;
  }
  if (!ending_) ending_.emplace(kHostLinkThread, [this] { return EndCommThread(); });
  return true;
}

void VskComm::StopCommThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    running_ = false;
  }
  wake_.notify_all();
}

bool VskComm::IsRunning() {
  std::lock_guard lock(mutex_);
  return running_ && alive_;
}

void VskComm::CommThreadProc() {
  NameThisThread(kHostLinkThread);
  try {
    for (;;) {
      std::optional<milliseconds> due;
      {
        std::lock_guard line(lineMutex_);
        ProcessNext();
        context_.KeepAlive();
        due = NextDue();
      }
      std::unique_lock lock(mutex_);
      const auto woken = [&] { return stop_ || quit_ || dropsAsked_ != dropsDone_ || queued_ != seen_; };
      if (due) {
        wake_.wait_for(lock, *due, woken);
      } else {
        wake_.wait(lock, woken);
      }
      if (stop_ || quit_) {
        EndLocked();
        return;
      }
    }
  } catch (...) {
    // The link ends; its callers learn it from IsRunning and their exchanges.
    std::lock_guard lock(mutex_);
    EndLocked();
  }
}

void VskComm::EndLocked() {
  alive_ = false;
  for (const std::shared_ptr<TExchange>& exchange : queue_) {
    exchange->Result = kServerNotRunning;
    exchange->Done = true;
  }
  queue_.clear();
  current_.reset();
  done_.notify_all();
}

void VskComm::SelectLineState() {
  std::lock_guard lock(mutex_);
  selectPending_ = true;
}

bool VskComm::Enqueue(const std::shared_ptr<TExchange>& exchange) {
  {
    std::lock_guard lock(mutex_);
    if (!running_ || !alive_) return false;
    queue_.push_back(exchange);
    ++queued_;
  }
  wake_.notify_all();
  return true;
}

TExchange VskComm::Await(const std::shared_ptr<TExchange>& exchange, std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  // Time the program was held still (stopped, or not run at all for a long
  // while) does not count against the bound: the host's answer may have
  // come meanwhile and wait on the line, and the link thread, held as long,
  // reads it once it runs again. An answer that came is never said not to
  // have. A wait that is not held ends at its bound.
  auto deadline = until;
  auto last = std::chrono::steady_clock::now();
  while (!exchange->Done) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last > kHeldStill) deadline += now - last;
    last = now;
    if (now >= deadline) break;
    done_.wait_until(lock, std::min(deadline, now + kAwaitSlice), [&] { return exchange->Done; });
  }
  if (!exchange->Done) {
    exchange->Abandoned = true;
    if (exchange != current_) RemoveLocked(exchange);
    TExchange late = *exchange;
    late.Complete(link_status::kTimeout);
    return late;
  }
  return *exchange;
}

bool VskComm::DropLine() {
  std::unique_lock lock(mutex_);
  if (alive_) {
    const std::uint64_t ticket = ++dropsAsked_;
    wake_.notify_all();
    return done_.wait_for(lock, windows_.DropWait, [&] { return dropsDone_ >= ticket || !alive_; }) && dropsDone_ >= ticket;
  }
  lock.unlock();
  std::lock_guard line(lineMutex_);
  CloseLine();
  return true;
}

void VskComm::SetLastRequest(const char* bytes, std::int32_t length) {
  std::lock_guard lock(mutex_);
  lastRequest_.assign(bytes, static_cast<std::size_t>(std::clamp<std::int32_t>(length, 0, kMessageSize)));
}

void VskComm::GetLastRequest(std::span<char, kMessageSize> buffer, std::int32_t& length) {
  std::lock_guard lock(mutex_);
  std::copy(lastRequest_.begin(), lastRequest_.end(), buffer.begin());
  length = static_cast<std::int32_t>(lastRequest_.size());
}

// The link thread.

bool VskComm::Cancelled() {
  std::lock_guard lock(mutex_);
  return quit_ || (current_ != nullptr && current_->Abandoned);
}

bool VskComm::MaySend() {
  std::function<bool()> beforeFirstByte;
  {
    std::lock_guard lock(mutex_);
    if (quit_ || current_ == nullptr || current_->Abandoned) return false;
    beforeFirstByte = std::exchange(current_->BeforeFirstByte, {});
  }
  // Outside the lock: the mark waits for the disk, and the caller may give
  // up meanwhile (then nothing goes, as the check below finds).
  if (beforeFirstByte && !beforeFirstByte()) return false;
  std::lock_guard lock(mutex_);
  return !quit_ && current_ != nullptr && !current_->Abandoned;
}

void VskComm::MarkSent() {
  std::lock_guard lock(mutex_);
  if (current_ != nullptr) current_->RequestSent = true;
}

void VskComm::HandleDrop() {
  std::uint64_t asked = 0;
  {
    std::lock_guard lock(mutex_);
    asked = dropsAsked_;
    if (asked == dropsDone_) return;
  }
  CloseLine();
  {
    std::lock_guard lock(mutex_);
    dropsDone_ = asked;
  }
  done_.notify_all();
}

void VskComm::ProcessNext() {
  HandleDrop();
  context_.TakeLateFrames(
      [this](std::string_view frame, std::chrono::steady_clock::time_point came) { ReportLateFrame(frame, came); });
  bool select = false;
  {
    std::lock_guard lock(mutex_);
    seen_ = queued_;
    current_ = queue_.empty() ? nullptr : queue_.front();
    select = std::exchange(selectPending_, false);
  }
  if (select) context_.SelectState();
  if (current_ == nullptr) {
    if (context_.IsLineOpen() && (!lastActivity_ || MonotonicNow() - *lastActivity_ > holdTime_)) {
      CloseLine();
    }
    return;
  }
  if (CheckTimeout()) return;
  const TLinkSettings settings = dialect_.ReadSettings();
  holdTime_ = settings.HoldTime;
  const TExchange::TFreshLine fresh = TakeFreshLine();
  if (fresh == TExchange::TFreshLine::HeldOnly && !context_.IsLineOpen()) {
    // A keep-alive keeps a line; with none held it has nothing to keep.
    CompleteCurrent(link_status::kTimeout, kNoLineHeld);
    return;
  }
  if (fresh == TExchange::TFreshLine::Always && context_.IsLineOpen()) {
    context_.LogEvent("HELD LINE DROPPED: THE NEXT REQUEST'S ANSWER COULD NOT BE TOLD FROM AN EARLIER ONE...");
    CloseLine();
  }
  if (context_.IsLineOpen()) {
    Exchange();
    return;
  }
  // An open that did not finish leaves the exchange queued until its deadline.
  if (context_.IsOpening()) return;
  // A new line carries no answer of an earlier exchange.
  previousAnswer_.clear();
  const int opened = context_.Open(DiallingBudget(windows_, settings.DialAttempts));
  if (opened != link_status::kOpen && opened != link_status::kAlreadyOpen) {
    CompleteCurrent(opened);
    context_.Close();
    return;
  }
  const auto now = MonotonicNow();
  {
    std::lock_guard lock(mutex_);
    current_->Deadline = now + windows_.Deadline;
    current_->Start = now;
  }
  lastActivity_ = now;
  if (CheckTimeout()) {
    context_.Close();
    return;
  }
  Exchange();
}

std::optional<milliseconds> VskComm::NextDue() {
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) return kIdlePass;
  }
  if (context_.IsOpening()) return kIdlePass;
  ForgetOldLateWatches();
  std::optional<milliseconds> due;
  if (!lateWatch_.empty()) due = kHeldPass;
  if (context_.IsLineOpen()) {
    due = kHeldPass;
    // The held line closes on the first pass after its hold time.
    if (lastActivity_) {
      const auto left = std::chrono::ceil<milliseconds>(*lastActivity_ + holdTime_ - MonotonicNow()) + milliseconds(1);
      due = std::clamp(left, milliseconds(1), kHeldPass);
    }
  }
  return due;
}

bool VskComm::CheckTimeout() {
  {
    std::lock_guard lock(mutex_);
    if (MonotonicNow() < current_->Deadline) return false;
  }
  CompleteCurrent(link_status::kTimeout);
  return true;
}

void VskComm::RemoveLocked(const std::shared_ptr<TExchange>& exchange) {
  queue_.erase(std::remove(queue_.begin(), queue_.end(), exchange), queue_.end());
}

void VskComm::CompleteCurrent(int status, std::optional<int> result) {
  {
    std::lock_guard lock(mutex_);
    current_->Complete(status);
    if (result) current_->Result = *result;
    RemoveLocked(current_);
    current_.reset();
  }
  done_.notify_all();
}

void VskComm::CloseLine() {
  context_.Close();
  lastActivity_.reset();
  previousAnswer_.clear();
}

TExchange::TFreshLine VskComm::TakeFreshLine() {
  using F = TExchange::TFreshLine;
  F fresh = F::No;
  {
    std::lock_guard lock(mutex_);
    fresh = std::exchange(current_->FreshLine, F::No);
  }
  if (fresh != F::WhereACopyWouldPass) return fresh;
  if (previousAnswer_.empty() || !current_->NamesAnother) return F::No;
  try {
    return current_->NamesAnother(previousAnswer_, previousAnswer_) ? F::No : F::Always;
  } catch (...) {
    // A test that cannot be made tells nothing: the line is not trusted.
    return F::Always;
  }
}

int VskComm::OwnAnswer(int received, std::span<char, kReceiveBufferSize> receive) {
  for (int passed = 0; received > 0; ++passed) {
    const std::string_view answer(receive.data(), static_cast<std::size_t>(received));
    bool foreign = false;
    try {
      foreign = current_->NamesAnother && current_->NamesAnother(answer, previousAnswer_);
    } catch (...) {
      // A test that cannot be made names nothing: the frame is the answer.
    }
    if (!foreign) return received;
    // The host says it did something for a request that is not this one.
    context_.ReportUnclaimed(answer);
    if (passed == kMaxForeignAnswers) {
      context_.LogEvent("ANOTHER REQUEST'S ANSWER AGAIN, NO ANSWER OF THIS REQUEST...");
      return 0;
    }
    context_.LogEvent("ANOTHER REQUEST'S ANSWER, PASSED OVER, WAITING FOR THIS REQUEST'S ANSWER...");
    received = context_.Receive(receive);
  }
  return received;
}

void VskComm::ForgetOldLateWatches() {
  const auto now = MonotonicNow();
  std::erase_if(lateWatch_, [&](const TLateWatch& watch) { return now - watch.Since > kLateWatchFor; });
}

void VskComm::WatchForLateAnswer(TLateWatch watch) {
  ForgetOldLateWatches();
  if (lateWatch_.size() == kMostLateWatched) lateWatch_.pop_front();
  lateWatch_.push_back(std::move(watch));
}

void VskComm::ReportLateFrame(std::string_view frame, std::chrono::steady_clock::time_point came) {
  ForgetOldLateWatches();
  // The oldest exchange whose echoed fields the frame does not contradict
  // is the one it answers.
  for (auto it = lateWatch_.begin(); it != lateWatch_.end(); ++it) {
    bool another = false;
    try {
      another = it->NamesAnother && it->NamesAnother(frame, std::string_view());
    } catch (...) {
      // A test that cannot be made names nothing.
    }
    if (another) continue;
    const TExchangeLog log = it->Log;
    lateWatch_.erase(it);
    log.ReportLate(frame, came);
    return;
  }
  // It answers none of the exchanges that went unanswered: a frame no request took.
  if (!lateWatch_.empty() && lateWatch_.back().Log.Unclaimed) {
    try {
      lateWatch_.back().Log.Unclaimed(frame, std::string_view());
    } catch (...) {
      // The traffic log keeps it.
    }
  }
}

void VskComm::Exchange() {
  std::array<char, kReceiveBufferSize> receive{};
  lastActivity_ = MonotonicNow();
  context_.SetExchangeLog(&current_->Log);
  const int received = OwnAnswer(context_.Transact(current_->Request, receive), receive);
  // When the answer was read: should its caller have given up, it came late then.
  const std::optional<std::chrono::steady_clock::time_point> readAt = context_.FrameCame();
  const auto came = readAt.value_or(MonotonicNow());
  context_.SetExchangeLog(nullptr);
  bool abandoned = false;
  bool sent = false;
  // What a late answer to it is reported through (its request stays with it).
  TLateWatch ended;
  {
    std::lock_guard lock(mutex_);
    if (received > 0) {
      current_->Response.assign(receive.data(), static_cast<std::size_t>(received));
      current_->Response += kETX;
      current_->AnswerCame = readAt;
    }
    abandoned = current_->Abandoned;
    sent = current_->RequestSent;
    if (abandoned || received <= 0) ended = {current_->Log, current_->NamesAnother, MonotonicNow()};
  }
  CompleteCurrent(received > 0 ? link_status::kOpen : link_status::kTimeout);
  if (received > 0) previousAnswer_.assign(receive.data(), static_cast<std::size_t>(received));
  if (received > 0 && abandoned) {
    // Its caller had given up: the answer came after the call ended, and
    // no one else reads it.
    context_.LogEvent("AN ANSWER CAME AFTER ITS CALL HAD ENDED...");
    ended.Log.ReportLate(std::string_view(receive.data(), static_cast<std::size_t>(received)), came);
  } else if (received <= 0 && sent) {
    // The host may still answer it, on a connection the library reads on.
    WatchForLateAnswer(std::move(ended));
  }
  if (received <= 0 || abandoned) {
    // The host may still answer; on a new call or connection that answer
    // has nowhere to go.
    CloseLine();
    return;
  }
  lastActivity_ = MonotonicNow();
}

}  // namespace quorlen
