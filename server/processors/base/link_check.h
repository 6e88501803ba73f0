#pragma once
// A link's re-connect or ping on a thread of its own, so that one
// processor's host that accepts and never answers holds none of the requests:
// the request loop starts the check and looks for its outcome at its next
// ticks. A check that ends within a moment is seen at once.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorlen {

struct TLinkCheckOutcome {
  // What the check gave (its own meaning), empty when it raised.
  std::string Text;
  // Why it raised; empty when it did not.
  std::string Error;
};

class TLinkCheck {
 public:
  // How long Poll waits for a check it has just started before it gives back.
  static constexpr std::chrono::milliseconds kMoment{200};

  TLinkCheck();
  // A check under way is not waited for: it ends on its own bounded wait,
  // and what it gives is let go of.
  ~TLinkCheck();
  TLinkCheck(const TLinkCheck&) = delete;
  TLinkCheck& operator=(const TLinkCheck&) = delete;

  // Starts `check` when none is under way; the outcome once it has ended
  // (then the next Poll starts another), nothing while it is under way.
  std::optional<TLinkCheckOutcome> Poll(const std::function<std::string()>& check);
  // Starts `check` unless one is under way, without waiting for it; an
  // outcome not looked at is let go of (a keep-alive no one reads).
  void StartUnlessRunning(const std::function<std::string()>& check);
  bool Running() const;
  // Neither under way nor ended with an outcome not yet taken.
  bool Idle() const;
  // Waits until no check is under way, at most `limit` (tests, the end).
  bool Wait(std::chrono::milliseconds limit) const;

 private:
  struct TState;
  // With the state's lock held.
  void Start(const std::function<std::string()>& check);
  std::shared_ptr<TState> state_;
};

}  // namespace quorlen
