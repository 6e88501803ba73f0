#pragma once
// The line states of a dial-up modem line. StateOpen dials the numbers in
// turn until the host's ENQ comes; StateTransact frames a message as STX,
// message, ETX and LRC (the exclusive or of the message and ETX) and runs
// the ACK/NAK exchange for the answer frame; StateHangup sends EOT and hangs
// up. The line context owns the modem line that the three share.
#include <string>

#include "linkservers/link/comm_state.h"
#include "linkservers/link/link_dialect.h"

namespace quorlen {

class CModem;

// What the modem states have in common: the line is open while the modem
// exists and has its carrier.
class StateClass : public CCommClass {
 public:
  bool IsLineOpen(CCommContext& context) override;
};

class StateOpen final : public StateClass {
 public:
  explicit StateOpen(const char* name) : name_(name) {}
  int Open(CCommContext& context, std::chrono::milliseconds budget) override;
  int Transact(CCommContext& context, std::string_view request, std::span<char, kReceiveBufferSize> receive) override;
  int Close(CCommContext& context) override;
  const char* GetStateName() const override { return name_; }

  int Dial(CCommContext& context);
  // 0 while a number is left to dial; else the status the open ends with:
  // both numbers used up, or, where the next number is empty, how the last
  // dial ended.
  int NextDialAttempt(CCommContext& context);
  int AutoBaudAndWaitEnq(CCommContext& context);

 private:
  std::string CurrentNumber(const TLinkSettings& settings) const;
  std::string FailureText(const char* text, CCommContext& context) const;

  const char* name_;
  int attempts_ = 0;     // dials made on the current number
  int numberIndex_ = 0;  // 0 the primary number, 1 the secondary
  int lastDial_ = 0;     // the link status of how the last dial ended
};

class StateTransact final : public StateClass {
 public:
  // A host that keeps answering NAK gets the frame this many times more.
  static constexpr int kMaxResends = 3;
  // Bad frames answered with NAK before the receive gives up.
  static constexpr int kMaxNaks = 4;
  // Whole frames found waiting before a request that are set aside.
  static constexpr int kMaxSetAside = 8;

  int Open(CCommContext& context, std::chrono::milliseconds budget) override;
  int Transact(CCommContext& context, std::string_view request, std::span<char, kReceiveBufferSize> receive) override;
  int Receive(CCommContext& context, std::span<char, kReceiveBufferSize> receive) override;
  int Close(CCommContext& context) override;
  const char* GetStateName() const override { return "StateTransact"; }

  // The number of bytes framed, or -14 when the frame could not go out (no carrier).
  int SendFrame(CCommContext& context, std::string_view bytes);
  // The number of data bytes received, 0 when no good frame came, -14 when
  // the carrier went, -4 on EOT, -21 on NAK.
  int ReceiveFrame(CCommContext& context, std::span<char> buffer);

 private:
  enum class TFrame { Good, TooLong, Bad, Lost };
  TFrame ReadFrame(CCommContext& context, CModem& modem, std::span<char> buffer, int& count);
  // What waits on a held line before a request answers none of ours (a late
  // or repeated answer): a whole frame is taken with ACK, logged and set
  // aside, any other byte read away, until the line is quiet, at most a frame
  // window in all. `scratch` is the exchange's receive buffer, filled again later.
  void SetAsideWaiting(CCommContext& context, std::span<char, kReceiveBufferSize> scratch);
  // The answer frame into `receive`, logged: its length, or kTransactFailed.
  int ReceiveAnswer(CCommContext& context, std::span<char, kReceiveBufferSize> receive, int& status);
};

class StateHangup final : public StateClass {
 public:
  int Open(CCommContext& context, std::chrono::milliseconds budget) override;
  int Transact(CCommContext& context, std::string_view request, std::span<char, kReceiveBufferSize> receive) override;
  int Close(CCommContext& context) override;
  const char* GetStateName() const override { return "StateHangup"; }
};

}  // namespace quorlen
