#pragma once
// The states of the line context: each one does open, transact, close and
// "is the line open" its own way; the line context forwards to the current one.
#include <chrono>
#include <functional>
#include <span>
#include <string_view>

namespace quorlen {

// Hands on the host's late answer to a request (a frame read after its call
// had ended) with the moment the link read it.
using TLateFrameReport = std::function<void(std::string_view frame, std::chrono::steady_clock::time_point came)>;

class CCommContext;

// Results of an open, the link statuses of the exchange engine.
namespace link_status {
inline constexpr int kOpen = 0;
inline constexpr int kNumbersUsedUp = 2;
inline constexpr int kAlreadyTransacting = 5;
inline constexpr int kEmptyNumber = 6;
inline constexpr int kAlreadyOpen = 7;
inline constexpr int kNoDialTone = 8;
inline constexpr int kNoEnq = 9;
inline constexpr int kEotForEnq = 10;
inline constexpr int kTimeout = 11;
inline constexpr int kNoModemLine = 12;
inline constexpr int kDialFailed = 13;
// How a dial the modem answered without a call ended, in the modem's words.
inline constexpr int kCarrierLost = 14;
inline constexpr int kNoAnswer = 15;
inline constexpr int kBusy = 16;
inline constexpr int kNoCarrier = 17;
inline constexpr int kModemErrorAtConnect = 18;
inline constexpr int kNoConnect = 19;
inline constexpr int kNoIpLink = -32;  // no IP link library: a WINSOCK error
}  // namespace link_status

// The most data bytes of an answer frame.
inline constexpr std::size_t kReceiveCapacity = 500;
// The receive buffer the engine hands to a transact.
inline constexpr std::size_t kReceiveBufferSize = 1500;

class CCommClass {
 public:
  virtual ~CCommClass() = default;
  // `budget`: how long dialling may take in all.
  virtual int Open(CCommContext& context, std::chrono::milliseconds budget) = 0;
  // The number of answer bytes in `receive`, 0 or less on failure.
  virtual int Transact(CCommContext& context, std::string_view request, std::span<char, kReceiveBufferSize> receive) = 0;
  // The next frame on the line after one passed over as another request's
  // answer, without sending anything: the same result as Transact. A line
  // that has no exchange under way has nothing more to read.
  virtual int Receive(CCommContext& context, std::span<char, kReceiveBufferSize> receive);
  virtual int Close(CCommContext& context) = 0;
  virtual bool IsLineOpen(CCommContext& context) = 0;
  virtual const char* GetStateName() const = 0;
};

}  // namespace quorlen
