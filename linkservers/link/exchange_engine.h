#pragma once
// The host-link engine of KdrCom: one per process. A caller hands over an
// exchange (a request message) and waits; the engine's link thread opens the
// line when needed, sends the request through the line context, stores the
// answer and hands the exchange back. After an exchange the line is held for
// the hold time (HOLDLINETIME seconds on a modem line, an hour otherwise)
// and closed on the first idle pass after it. While an IP line is open the
// link thread calls its keep-alive after every pass. An idle link thread
// sleeps until something is due: with no line held and no late answer
// awaited, until a request, a drop or a stop wakes it.
//
// The engine never resends a request: a failed exchange goes back to its
// caller with its code and with whether any byte of the request went out.
// The first whole frame after a request is its answer, however much it looks
// like an earlier one; it is passed over (and the next frame read, nothing
// sent) only where the caller's test finds that a field the host echoes
// names another request, at most kMaxForeignAnswers times (the test is
// given the answer the exchange before took on the same line); each frame passed
// over, like each frame set aside before a request, is reported through the
// exchange's texts (TExchangeLog::Unclaimed). An exchange that
// did not get its answer in time, or that its caller gave up, drops the
// line at once (the wait for its answer ends with its call), so that a late
// answer to it can never meet the next request and no request waits behind
// it. An answer read after its call ended, or one that comes later on the
// IP connection given up (the library reads it on), is reported through
// that exchange's texts (TExchangeLog::Late), never only in the traffic log.
// Every wait is bounded: a caller is released at the latest after the
// exchange's deadline and the dialling budget, and at once when the link
// thread does not run.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "linkservers/link/comm_context.h"
#include "linkservers/link/link_windows.h"
#include "platform/thread_end.h"

namespace quorlen {

// One exchange as the caller and the link thread share it. The request is
// fixed once queued; everything else is written and read under the engine's
// lock, and the caller reads the results only once Done is set.
struct TExchange {
  std::string Request;
  std::string Response;  // the answer and the ETX appended to it
  int Result = 0;        // the internal result code
  std::int16_t LinkStatus = 0;
  bool Done = false;
  bool Abandoned = false;    // the caller stopped waiting
  bool RequestSent = false;  // a byte of the request may have gone out
  // When the line's reader took the answer in, where the line tells it (the
  // IP link): a late answer to another request is weighed against it.
  std::optional<std::chrono::steady_clock::time_point> AnswerCame;
  std::chrono::steady_clock::time_point Start;
  std::chrono::steady_clock::time_point Deadline;
  TExchangeLog Log;  // fixed once queued, like the request
  // True for a frame whose echoed fields name another request; empty: none
  // does. `previous`: the answer the last exchange on this line took (empty
  // on a line opened since). Fixed once queued and called on the link
  // thread, so it owns what it reads.
  std::function<bool(std::string_view frame, std::string_view previous)> NamesAnother;
  // Whether the request goes only on a line opened for it (a held line is
  // dropped first), so that no earlier answer can come where its own is
  // awaited: always (its answer echoes nothing that can tell), or where a
  // copy of the answer the exchange before took on the held line would pass
  // NamesAnother as this request's own (its own answer could be alike that
  // one). HeldOnly is the other way round: the exchange goes only on a line
  // held open (a keep-alive, which keeps a line and never opens one), and
  // ends at once with kNoLineHeld, nothing sent, where none is. Taken by
  // the link thread once.
  enum class TFreshLine : std::uint8_t { No, Always, WhereACopyWouldPass, HeldOnly };
  TFreshLine FreshLine = TFreshLine::No;
  // Run on the link thread once, just before the first byte of the request
  // may go (the caller's journal marks its call as begun); false keeps the
  // request from going, nothing sent. Fixed once queued; owns what it reads.
  std::function<bool()> BeforeFirstByte;

  void Complete(int status);
};

class VskComm final : private ILinkControl {
 public:
  static constexpr std::size_t kMessageSize = 1500;
  // The result of an exchange that the link thread did not take.
  static constexpr int kServerNotRunning = -1030;
  // The result of a keep-alive that found no line held: nothing went out.
  static constexpr int kNoLineHeld = -1031;
  // Answers of other requests passed over in one exchange.
  static constexpr int kMaxForeignAnswers = 2;

  // KdrCom's engine, created on the first call with KdrCom's dialect; it is
  // defined by KdrCom's link (KDRCom/link), so only KdrCom calls it.
  static VskComm& GetInstance();

  // An engine of its own (the tests', or another server's link); KdrCom uses
  // GetInstance. Opens the traffic log and selects the first line state.
  explicit VskComm(const TLinkDialect& dialect);
  ~VskComm() override;
  VskComm(const VskComm&) = delete;
  VskComm& operator=(const VskComm&) = delete;

  bool StartCommThread();
  // Asks the link thread to end after its current pass and returns at once;
  // the line is not closed.
  void StopCommThread();
  // Ends the link thread for good before the program ends: an exchange under
  // way is cut short, and the thread is waited for at most the drop window
  // and joined. True once it has ended (or never ran). The program's end
  // calls it (common/system/program_threads.h), before the objects the
  // thread reads are destroyed.
  bool EndCommThread();
  // True only while the link thread runs.
  bool IsRunning();
  // Closes the line. The link thread does it between exchanges; the caller
  // waits for that at most the drop window. False when it did not happen in time.
  bool DropLine();
  // The line state is chosen again before the next exchange.
  void SelectLineState();
  // Queues an exchange; false when the link thread does not run.
  bool Enqueue(const std::shared_ptr<TExchange>& exchange);
  // Waits for the exchange until `until`. An exchange still not done then is
  // withdrawn (no further byte of it goes out) and fails with a time-out.
  TExchange Await(const std::shared_ptr<TExchange>& exchange, std::chrono::steady_clock::time_point until);

  void SetLastRequest(const char* bytes, std::int32_t length);
  void GetLastRequest(std::span<char, kMessageSize> buffer, std::int32_t& length);

  const TLinkWindows& Windows() const { return windows_; }
  const TLinkDialect& Dialect() const { return dialect_; }
  // The longest a caller may wait for an exchange queued now.
  std::chrono::milliseconds CallerBound() const;

 private:
  void CommThreadProc();
  void EndLocked();
  void ProcessNext();
  void HandleDrop();
  bool CheckTimeout();
  // How long the link thread may sleep before something falls due (a held
  // line's hold time, its keep-alive, a late answer, an exchange waiting its
  // turn); none: until it is woken.
  std::optional<std::chrono::milliseconds> NextDue();
  // Hands the exchange under way back with `status`, and with `result` in
  // place of the status's own result code when given.
  void CompleteCurrent(int status, std::optional<int> result = std::nullopt);
  void Exchange();
  // The answer of the exchange under way after `received` bytes in `receive`,
  // frames that name another request passed over: its length, or 0 or less.
  int OwnAnswer(int received, std::span<char, kReceiveBufferSize> receive);
  // The texts of an exchange that went out and got no answer, and its
  // test of echoed fields, for a frame that comes late on its line given up.
  struct TLateWatch {
    TExchangeLog Log;
    std::function<bool(std::string_view, std::string_view)> NamesAnother;
    std::chrono::steady_clock::time_point Since;
  };
  // Watched from now on: a late frame is reported as its answer (ReportLateFrame).
  void WatchForLateAnswer(TLateWatch watch);
  // Drops the watches no late answer can come for any more.
  void ForgetOldLateWatches();
  // A frame read after its call had ended (at `came`), reported through the
  // texts of the exchange watched whose echoed fields it does not
  // contradict; one that answers none of them as a frame no request took.
  void ReportLateFrame(std::string_view frame, std::chrono::steady_clock::time_point came);
  void CloseLine();
  // What the exchange under way asks of the line, taken once: whether it
  // goes only on a line of its own (Always, where a copy could pass), only
  // on the held line (HeldOnly), or on either (No).
  TExchange::TFreshLine TakeFreshLine();
  void RemoveLocked(const std::shared_ptr<TExchange>& exchange);

  bool Cancelled() override;
  bool MaySend() override;
  void MarkSent() override;

  const TLinkWindows windows_;
  const TLinkDialect& dialect_;
  std::mutex mutex_;  // everything below up to the line context
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<TExchange>> queue_;
  std::shared_ptr<TExchange> current_;
  bool stop_ = false;
  bool quit_ = false;     // the engine goes: an exchange under way is cut short
  bool running_ = false;  // started and not stopped
  bool alive_ = false;    // the link thread runs its loop
  bool selectPending_ = false;
  std::uint64_t queued_ = 0;
  std::uint64_t seen_ = 0;
  std::uint64_t dropsAsked_ = 0;
  std::uint64_t dropsDone_ = 0;
  std::string lastRequest_;

  // The line: used by the link thread, and by a caller only while no link thread runs.
  std::mutex lineMutex_;
  CCommContext context_;
  std::optional<std::chrono::steady_clock::time_point> lastActivity_;
  std::chrono::milliseconds holdTime_{0};
  // The answer the last exchange on the open line took; empty once it closes.
  std::string previousAnswer_;
  // The exchanges that went out and got no answer, the oldest first.
  std::deque<TLateWatch> lateWatch_;

  std::thread thread_;
  // How the program's end ends the link thread; registered with its first start.
  std::optional<TThreadEndRegistration> ending_;
};

}  // namespace quorlen
