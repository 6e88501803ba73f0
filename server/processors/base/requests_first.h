#pragma once
// The requests a point of sale or a clerk waits for go before the reversals
// due: while the request loop has one in hand, the pass of the reversals due
// starts no try (the one under way ends within its own bounded wait), so a
// sale waits at most for that one try, never for a row after it.
#include <atomic>

namespace quorlen {

// Held by the processing of one request, from its taking until its answer
// is made (Release) or its end. Any thread.
class TRequestInHand {
 public:
  TRequestInHand();
  ~TRequestInHand();
  TRequestInHand(const TRequestInHand&) = delete;
  TRequestInHand& operator=(const TRequestInHand&) = delete;
  // The request needs no host any more; once only.
  void Release();

 private:
  bool held_ = true;
};

// Whether a request is in hand now (a look only: it may change at once).
bool AnyRequestInHand();

// Waits while a request is in hand; false when `stopping` was set meanwhile
// (the pass ends there, what is left stays due).
bool GiveWayToRequests(const std::atomic<bool>* stopping);

}  // namespace quorlen
