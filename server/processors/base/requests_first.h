#pragma once
// The requests a point of sale or a clerk waits for go before the reversals
// due of their own link: while the request loop has one in hand for a link,
// the pass of that link's reversals starts no try (the one under way ends
// within its own bounded wait), so a sale waits at most for that one try,
// never for a row after it. A request is for a link once it is known which
// host it calls; until then (learnt of, listed, taken) it holds every link.
// A report query, or a request for another processor, holds none.
#include <atomic>

namespace quorlen {

// The links, by the processor number the rows they store carry (QVPROCESSOR):
// a request's link is the one its reversals would take back.
inline constexpr int kLinkNotKnownYet = 0;
inline constexpr int kFirstProcessorLink = 1;
inline constexpr int kEFSNetLink = 2;
// The gift-card processor's: no reversal goes by it.
inline constexpr int kGiftCardLink = 3;
// A request line that calls no host (training, offline, a version query).
inline constexpr int kNoLink = 4;

// Held by the processing of one request, from its taking until its answer
// is made (Release) or its end. Any thread.
class TRequestInHand {
 public:
  explicit TRequestInHand(int link = kLinkNotKnownYet);
  ~TRequestInHand();
  TRequestInHand(const TRequestInHand&) = delete;
  TRequestInHand& operator=(const TRequestInHand&) = delete;
  // The host the request calls next is known (or, kLinkNotKnownYet, not any
  // more: its next line is read); nothing once released.
  void SetLink(int link);
  // The request needs no host any more; once only.
  void Release();

 private:
  bool held_ = true;
  int link_;
};

// Whether a request is in hand now that holds `link`'s reversals (a look
// only: it may change at once); any request with kLinkNotKnownYet.
bool AnyRequestInHand(int link = kLinkNotKnownYet);

// Waits while a request that holds `link`'s reversals is in hand; false when
// `stopping` was set meanwhile (the pass ends there, what is left stays due).
bool GiveWayToRequests(int link, const std::atomic<bool>* stopping);

// Held by the pass of a link's reversals around one try of its own, begun
// only while no request holds the link. The link program gives a request
// line handed to it to whichever call reaches it next, and the pass's calls
// and the requests' share it: a request taken meanwhile hands its line only
// once the try is over (AwaitPassTry), so the try's journal entry never
// carries the request's line and the request's own call never goes without.
class TPassTry {
 public:
  // Gives way as GiveWayToRequests does; not begun when `stopping` was set.
  TPassTry(int link, const std::atomic<bool>* stopping);
  ~TPassTry();
  TPassTry(const TPassTry&) = delete;
  TPassTry& operator=(const TPassTry&) = delete;
  bool Begun() const { return begun_; }

 private:
  int link_;
  bool begun_ = false;
};

// Waits while the pass of `link`'s reversals has a try under way (one
// bounded try at most), serving the thread's window meanwhile: called by a
// request before it hands its line.
void AwaitPassTry(int link);

}  // namespace quorlen
