/*
 * Carries one request through the host-link engine and keeps the outcome for the getters.
 * SendAndWait packs the request and the hooks into an exchange, queues it, waits, then copies the
 * outcome into the agent and the caller's buffer. Hooks must be set before that call to take part
 * in it.
 */
#include "linkservers/link/msg_agent.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"

namespace quorlen {

namespace {

// The internal codes of the link statuses 0 to 19.
constexpr int kCodes[] = {0,     -1028, -1029, -1010, -1013, -1014, -1015, -1016, -1017, -1018,
                          -1019, -1020, -1021, -1008, -1022, -1023, -1024, -1025, -1026, -1027};
// Statuses 20 to 35 come from the IP link's connect: 20 + n gives -4000 - n.
constexpr int kFirstIpStatus = 20;
constexpr int kLastIpStatus = 35;
constexpr int kFirstIpCode = -4000;
constexpr int kUnknown = -1028;

}  // namespace

CMsgAgent::CMsgAgent(const char* request, std::int32_t length, std::int32_t timeoutMs, VskComm& engine)
    : CMsgAgent(std::string_view(request, static_cast<std::size_t>(std::clamp<std::int32_t>(length, 0, kMessageSize))),
                timeoutMs, engine) {}

CMsgAgent::CMsgAgent(std::string_view request, std::int32_t timeoutMs, VskComm& engine)
    : engine_(engine), request_(request), timeout_(timeoutMs) {}

int CMsgAgent::MapLinkResult(int status) {
  // Only the low 16 bits count: 65535 becomes -1, then 1, and gives -1028. Widening to int before
  // abs keeps -32768 in range.
  const int positive = std::abs(static_cast<int>(static_cast<std::int16_t>(status)));
  if (positive < static_cast<int>(std::size(kCodes))) return kCodes[positive];
  if (positive >= kFirstIpStatus && positive <= kLastIpStatus) return kFirstIpCode - (positive - kFirstIpStatus);
  return kUnknown;
}

int CMsgAgent::SendAndWait(std::span<char, kMessageSize> response) {
  // Shared ownership keeps the exchange alive for the link thread when the caller stops waiting
  // first.
  auto exchange = std::make_shared<TExchange>();
  exchange->Request = request_;
  exchange->Start = MonotonicNow();
  exchange->Deadline = exchange->Start + engine_.Windows().Deadline;
  exchange->Log = log_;
  exchange->NamesAnother = namesAnother_;
  exchange->FreshLine = freshLine_;
  exchange->BeforeFirstByte = beforeFirstByte_;
  const auto bound = exchange->Start + engine_.CallerBound();
  engine_.SelectLineState();
  TExchange finished;
  if (engine_.Enqueue(exchange)) {
    finished = engine_.Await(exchange, bound);
  } else {
    finished.Result = VskComm::kServerNotRunning;
  }
  // A refused exchange replaces the previous outcome too, so the getters never mix two calls.
  response_ = finished.Response;
  result_ = finished.Result;
  linkStatus_ = finished.LinkStatus;
  requestSent_ = finished.RequestSent;
  answerCame_ = finished.AnswerCame;
  std::copy(response_.begin(), response_.end(), response.begin());
  if (response_.empty()) response[0] = '\0';
  return result_;
}

}  // namespace quorlen
