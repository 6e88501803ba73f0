#pragma once
// The reversals due go beside the request loop, on a thread of their own, so
// that no start and no sale waits for a host that does not answer them. A
// pass sends what is due now, one bounded try each and none while a request
// is in hand (due_reversals.h), and ends at the first try that reaches no
// host; the next goes when the link may be up again: when the server has
// started, a link server was started, or a request is about to go (Nudge),
// once a short wait after the missed try is over, or at once when a host has
// just answered a call (LinkAnswered); after a pass that found the link down,
// on its own after a wait that grows while the link stays down, whether or
// not a request comes; when a row waits out its pause (or a link the pause
// of its unanswered tries), as soon as it ends, a request or not; and at an
// idle moment in any case. A pass costs what it sends: nothing is read while
// no link can reverse. Between passes a watch looks for what another program
// asks of the server outside any request (a late answer KdrCom read, which
// the trace names and which may make a reversal due again): a pass comes for
// it as for a nudge. It looks (about once a second) only while the file
// another program writes into may have changed: from the start, and from
// each change the system tells until a look finds none since the one before.
// Otherwise the runner sleeps until its next due moment or a nudge: an idle
// server wakes for none of it.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorlen {

class TWatchedFile;

struct TDueReversalTiming {
  // A pass at least this often once the runner has been nudged.
  std::chrono::milliseconds idle{std::chrono::minutes(2)};
  // After a try that met no host, the next pass (or a nudge's) waits this
  // long; doubled after each further pass that met none, up to `idle`.
  std::chrono::milliseconds afterMiss{std::chrono::seconds(10)};
  // After any other pass, this long: a busy store's calls cost no pass each.
  std::chrono::milliseconds afterPass{std::chrono::seconds(1)};
  // The watch looks this often between passes.
  std::chrono::milliseconds watch{std::chrono::seconds(1)};
};

class TDueReversalRunner {
 public:
  // One pass over every link; false when a try met no host. `stopping` is
  // set when the runner ends: the pass stops before its next try.
  using TPass = std::function<bool(const std::atomic<bool>& stopping)>;
  // Asked after each pass: the moment a row left waiting may go next;
  // nothing when none waits.
  using TNextTry = std::function<std::optional<std::chrono::steady_clock::time_point>()>;
  // Looked at between passes once the runner has been nudged: true when a
  // pass should come as for a nudge. Cheap: it runs about once a second
  // while it looks.
  using TWatch = std::function<bool()>;

  // `watchedFile`: the file whose changes the watch looks for (empty: it
  // looks all the time).
  explicit TDueReversalRunner(TPass pass, TDueReversalTiming timing = {}, TNextTry nextTry = {}, TWatch watch = {},
                              const std::string& watchedFile = {});
  // Waits for the try in flight (one bounded try at most); what is left stays due.
  ~TDueReversalRunner();
  TDueReversalRunner(const TDueReversalRunner&) = delete;
  TDueReversalRunner& operator=(const TDueReversalRunner&) = delete;

  // The link may be up (a link server started, a call answered or about to
  // go): a pass soon. Any thread. Nothing goes before the first nudge (the
  // database may not be ready before it).
  void Nudge();
  // A host has just answered a call: the link is up, so the pass comes after
  // the short wait even when the last try met no host.
  void LinkAnswered();
  // The passes ended so far.
  int Passes() const;

 private:
  void Run();
  // The wait after `misses` passes in a row that met no host.
  std::chrono::milliseconds GapAfterMisses(int misses) const;
  // Wakes the runner (any thread, after the flags are set under the mutex).
  void Wake();
  // Waits with `lock` released until `until` (none: no bound), a wake-up,
  // or, with `changes`, a change of the watched file told; true for the
  // last.
  bool Sleep(std::unique_lock<std::mutex>& lock, std::optional<std::chrono::steady_clock::time_point> until,
             bool changes);

  const TPass pass_;
  const TDueReversalTiming timing_;
  const TNextTry nextTry_;
  const TWatch watch_;
  const std::unique_ptr<TWatchedFile> watched_;
  mutable std::mutex mutex_;
  // Readable when the runner is woken (an eventfd).
  const int wakeFd_;
  std::atomic<bool> stopping_{false};
  bool started_ = false;
  bool nudged_ = false;
  bool answered_ = false;
  int passes_ = 0;
  std::thread thread_;
};

}  // namespace quorlen
