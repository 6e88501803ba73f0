#pragma once
// The line state of the IP connection types: the IP link library frames and
// carries the messages, this state connects, sends the whole request, takes
// the answer into 500 bytes and disconnects. A connection on which anything
// arrives that no request waits for is never used for another request. The
// line is open while the line context's link object exists and reports
// connected.
#include <functional>
#include <string_view>

#include "linkservers/link/comm_state.h"

namespace quorlen {

class IPStateClass : public CCommClass {};

class IPStateTransact final : public IPStateClass {
 public:
  // A host that keeps asking for the request again gets it this many times more.
  static constexpr int kMaxResends = 3;
  // Empty frames passed over before an answer; more end the exchange.
  static constexpr int kMaxEmptyFrames = 3;
  // Answers found waiting before a request that are logged and set aside;
  // the connection is given up after them in any case.
  static constexpr int kMaxSetAside = 8;

  int Open(CCommContext& context, std::chrono::milliseconds budget) override;
  int Transact(CCommContext& context, std::string_view request, std::span<char, kReceiveBufferSize> receive) override;
  int Receive(CCommContext& context, std::span<char, kReceiveBufferSize> receive) override;
  int Close(CCommContext& context) override;
  bool IsLineOpen(CCommContext& context) override;
  const char* GetStateName() const override { return "IPStateTransact"; }
  // The link thread's keep-alive between passes, while a link object exists.
  void KeepAlive(CCommContext& context);
  // Answers that came whole on connections given up while they were awaited
  // (the library read them on): each logged as received and handed to
  // `late` with the moment the library read it. Needs no open line.
  void TakeLate(CCommContext& context, const TLateFrameReport& late);

  // 0 when sent, else the library's result (-20 without a connected link object).
  int SendData(CCommContext& context, std::string_view request);
  // The received count, or a failure: 0 or less.
  int RecvData(CCommContext& context, std::span<char> buffer);

 private:
  // What waits on a held connection before a request answers none of ours:
  // each such answer is read, logged and set aside, and the connection,
  // out of step with its host, is closed and connected again, as is one
  // that turned out lost: 0, or kTransactFailed when the new connection
  // fails (nothing was sent).
  int FreshConnection(CCommContext& context);
  // One read of an answer into `receive` (cleared first), logged as received.
  int ReceiveAnswer(CCommContext& context, std::span<char, kReceiveBufferSize> receive);
  // What a read's result `r` makes of the exchange: the answer's length, or a failure.
  static int Answered(int r, std::span<char, kReceiveBufferSize> receive);
};

}  // namespace quorlen
