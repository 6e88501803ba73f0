#include "linkservers/link/ip_state.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "linkservers/link/comm_context.h"
#include "linkservers/link/winsock_qv.h"

namespace quorlen {

namespace {
// What a send or receive answers without a connected link object.
constexpr int kNotConnected = -20;
// What a close answers without a link object.
constexpr int kNoLinkObject = -1;
constexpr int kTransactFailed = -1;
// Receive results that end the exchange as a plain failure.
constexpr int kNoCarrier = -14;
constexpr int kHostEot = -4;
// The host asks for the request again.
constexpr int kHostNak = -21;
}  // namespace

int IPStateTransact::Open(CCommContext& context, std::chrono::milliseconds) {
  try {
    std::unique_ptr<CWinsock_QV>& link = context.IpLink();
    if (link == nullptr) link = std::make_unique<CWinsock_QV>();
    context.SetStatus(CCommContext::kOpening);
    const int r = link->Connect();
    if (r == 0) {
      context.SetStatus(CCommContext::kOpenAndUsed);
    } else {
      context.LogEvent("Connection FAILED...");
    }
    return r;
  } catch (...) {
    return link_status::kNoIpLink;
  }
}

int IPStateTransact::SendData(CCommContext& context, std::string_view request) {
  CWinsock_QV* link = context.IpLink().get();
  if (link == nullptr || !link->IsConnected()) return kNotConnected;
  if (!context.MaySend()) return kTransactFailed;
  // A send that failed reached no host: the connection it went to is gone
  // (closed by the gateway while idle), and the request may go again over a
  // new one.
  const int sent = link->SendData(request.data(), static_cast<std::int32_t>(request.size()));
  if (sent == 0) context.MarkSent();
  return sent;
}

int IPStateTransact::RecvData(CCommContext& context, std::span<char> buffer) {
  CWinsock_QV* link = context.IpLink().get();
  if (link == nullptr || !link->IsConnected()) return kNotConnected;
  // The wait ends with the call: a caller that gave up (or an engine that
  // stops) is not held by a host that answers late, and the connection the
  // answer would come on is given up, so nothing waits behind it.
  const std::function<bool()> stillWanted = [&context] { return !context.Cancelled(); };
  // An empty frame answers nothing (a gateway's keep-alive): the answer
  // comes after it, each read within the receive time-out.
  for (int empty = 0;; ++empty) {
    const int status = link->RcvDataWhile(buffer.data(), static_cast<std::int32_t>(buffer.size()), stillWanted);
    if (status != 0) return static_cast<std::int16_t>(status) < 0 ? static_cast<std::int16_t>(status) : kTransactFailed;
    if (link->ReceivedCount() > 0) {
      // Taken as the library hands it over, before anything is logged.
      context.NoteFrameCame(std::chrono::steady_clock::now());
      return link->ReceivedCount();
    }
    if (empty == kMaxEmptyFrames) return kTransactFailed;
    context.LogEvent("EMPTY FRAME RECEIVED, WAITING FOR THE ANSWER...");
  }
}

int IPStateTransact::ReceiveAnswer(CCommContext& context, std::span<char, kReceiveBufferSize> receive) {
  std::fill(receive.begin(), receive.end(), '\0');
  const int r = RecvData(context, receive.first(kReceiveCapacity));
  context.LogReceived(std::string_view(receive.data(), ::strnlen(receive.data(), kReceiveCapacity)));
  return r;
}

int IPStateTransact::Transact(CCommContext& context, std::string_view request,
                              std::span<char, kReceiveBufferSize> receive) {
  try {
    for (int resends = 0;; ++resends) {
      // What waits already is no answer to this request: a late answer, or a
      // second one, to an earlier request. Such a connection is out of step
      // with its host; the request goes over a new one, where nothing can
      // answer it but its own answer.
      if (const int fresh = FreshConnection(context); fresh != 0) return fresh;
      context.LogSent(request);
      const int sent = SendData(context, request);
      if (sent != 0) return sent;
      const int r = ReceiveAnswer(context, receive);
      if (r == kHostNak && resends < kMaxResends) continue;
      return Answered(r, receive);
    }
  } catch (...) {
    return kTransactFailed;
  }
}

int IPStateTransact::Receive(CCommContext& context, std::span<char, kReceiveBufferSize> receive) {
  try {
    // The request went before; asking for it again is no answer now.
    const int r = ReceiveAnswer(context, receive);
    return Answered(r == kHostNak ? kTransactFailed : r, receive);
  } catch (...) {
    return kTransactFailed;
  }
}

int IPStateTransact::Answered(int r, std::span<char, kReceiveBufferSize> receive) {
  if (r == 0 || r == kNoCarrier || r == kHostEot) return kTransactFailed;
  receive[r > 0 ? static_cast<std::size_t>(r) : 0] = '\0';
  return r;
}

int IPStateTransact::FreshConnection(CCommContext& context) {
  CWinsock_QV* link = context.IpLink().get();
  if (link == nullptr || !link->IsConnected()) return 0;
  std::array<char, kReceiveCapacity> waiting{};
  int setAside = 0;
  while (setAside < kMaxSetAside && link->RcvWaiting(waiting.data(), kReceiveCapacity) == 0) {
    ++setAside;
    const std::string_view frame(waiting.data(), static_cast<std::size_t>(link->ReceivedCount()));
    context.LogReceived(frame);
    context.LogEvent("AN ANSWER WAITED BEFORE THE REQUEST, NO REQUEST'S ANSWER, SET ASIDE...");
    context.ReportUnclaimed(frame);
  }
  if (setAside == 0 && link->IsConnected()) return 0;
  if (setAside > 0) context.LogEvent("A NEW CONNECTION FOR THE REQUEST...");
  (void)link->Disconnect();
  if (link->Connect() != 0) {
    context.LogEvent("Connection FAILED...");
    return kTransactFailed;
  }
  return 0;
}

int IPStateTransact::Close(CCommContext& context) {
  std::unique_ptr<CWinsock_QV>& link = context.IpLink();
  if (link == nullptr) return kNoLinkObject;
  const int r = link->Disconnect();
  link.reset();
  context.LogEvent("DROPPED CONNECTION...");
  return r;
}

bool IPStateTransact::IsLineOpen(CCommContext& context) {
  return context.IpLink() != nullptr && context.IpLink()->IsConnected();
}

void IPStateTransact::TakeLate(CCommContext& context, const TLateFrameReport& late) {
  std::array<char, kReceiveCapacity> frame{};
  std::int32_t count = 0;
  std::chrono::steady_clock::time_point came;
  for (int taken = 0;
       taken < kMaxSetAside && CWinsock_QV::RcvLate(frame.data(), kReceiveCapacity, count, came) == 0; ++taken) {
    const std::string_view answer(frame.data(), static_cast<std::size_t>(count));
    context.LogReceived(answer);
    context.LogEvent("AN ANSWER CAME AFTER ITS CALL HAD ENDED, ON THE CONNECTION GIVEN UP...");
    late(answer, came);
  }
}

void IPStateTransact::KeepAlive(CCommContext& context) {
  if (context.IpLink() != nullptr) context.IpLink()->NoOp();
}

}  // namespace quorlen
