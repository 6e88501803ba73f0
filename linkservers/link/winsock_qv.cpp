/*
 * Reaches the IP link through a library loaded at run time, with a prepared answer for each entry
 * that cannot be found. All objects share one library, but each keeps its own view of the line:
 * Connect sets connected_, and a disconnect, a failed send or a lost receive clears it. The
 * ordinary receives leave their byte count in received_, while RcvLate hands its count and arrival
 * time straight to the caller.
 */
#include "linkservers/link/winsock_qv.h"

#include <algorithm>

#include "common/system/program_threads.h"
#include "linkservers/iplink/qvtwlip.h"
#include "linkservers/link/comm_state.h"
#include "linkservers/support/program_library.h"
#include "platform/thread_end.h"

namespace quorlen {

namespace {

// Each value is the index of a name in the list Library() passes, so both must change together and
// in the same order. That is why kLogMsg keeps its place.
enum TEntry : std::size_t {
  kConnect,
  kDisconnect,
  kSendData,
  kRcvData,
  kLogMsg,
  kNoOp,
  kRcvWaiting,
  kRcvDataWhile,
  kRcvLate,
  kEndLateReads,
  kLateAnswersOpen
};

// The log entry is bound and never called.
TProgramLibrary& Library() {
  // Built on first use and only once, even when several threads get here together.
  static TProgramLibrary library("libQVTWLIP.so",
                                 {"TWLWinsock_Connect", "TWLWinsock_Disconnect", "TWLWinsock_SendData",
                                  "TWLWinsock_RcvData", "TWLWinsock_LogMsg", "TWLWinsock_NOOP",
                                  "TWLWinsock_RcvWaiting", "TWLWinsock_RcvDataWhile", "TWLWinsock_RcvLate",
                                  "TWLWinsock_EndLateReads", "TWLWinsock_LateAnswersOpen"});
  return library;
}

// What a disconnect answers without the library.
constexpr std::int32_t kNotDisconnected = -1;

}  // namespace

std::string IpLinkLibraryPath() { return Library().Path(); }

void SetIpLinkFolderForTesting(const std::string& folder) { Library().SetFolderForTesting(folder); }

CWinsock_QV::CWinsock_QV() {
  try {
    Bind();
  } catch (...) {
    // An object without the library fails its calls.
  }
}

void CWinsock_QV::Bind() {
  // Leaving here skips the registration below, so a later object whose load succeeds still makes
  // it.
  if (!Library().Load()) return;
  // The library's threads read its connection and the TLS library's state,
  // which the program's exit destroys: its end stops them first.
  static const TThreadEndRegistration ending(kLateAnswerThread, [] { return EndLateReads(); });
}

bool CWinsock_QV::EndLateReads() {
  const auto end = Library().Entry<qvtwlip::EndLateReadsFunction>(kEndLateReads);
  // With no entry there is nothing to end, which counts as success; otherwise only 0 does.
  return end == nullptr || end() == 0;
}

int CWinsock_QV::LateAnswersOpen() {
  const auto open = Library().Entry<qvtwlip::LateAnswersOpenFunction>(kLateAnswersOpen);
  return open == nullptr ? 0 : open();
}

std::int32_t CWinsock_QV::Connect() {
  const auto connect = Library().Entry<qvtwlip::ConnectFunction>(kConnect);
  const std::int32_t result = connect != nullptr ? connect() : link_status::kNoIpLink;
  // Any answer but kUp clears the flag, even if an earlier connect had set it.
  connected_ = result == qvtwlip::kUp;
  return result;
}

std::int32_t CWinsock_QV::Disconnect() {
  // Cleared first, so the line counts as down whatever the library answers.
  connected_ = false;
  const auto disconnect = Library().Entry<qvtwlip::DisconnectFunction>(kDisconnect);
  return disconnect != nullptr ? disconnect() : kNotDisconnected;
}

std::int32_t CWinsock_QV::SendData(const char* bytes, std::int32_t length) {
  const auto send = Library().Entry<qvtwlip::SendDataFunction>(kSendData);
  const std::int32_t result = send != nullptr ? send(bytes, length) : qvtwlip::kSendFailed;
  // A successful send leaves the flag as it was; it does not set it.
  if (result != qvtwlip::kSent) connected_ = false;
  return result;
}

std::int32_t CWinsock_QV::RcvData(char* buffer, std::int32_t capacity) {
  const auto receive = Library().Entry<qvtwlip::RcvDataFunction>(kRcvData);
  std::int32_t count = 0;
  const std::int32_t result = receive != nullptr ? receive(buffer, capacity, &count) : qvtwlip::kDropped;
  return Received(result, count, capacity);
}

// The common end of RcvData and RcvDataWhile, which settles both fields from one result. With a
// capacity of 1500, a claimed count of 2000 is kept as 1500 and one of -3 as 0.
std::int32_t CWinsock_QV::Received(std::int32_t result, std::int32_t count, std::int32_t capacity) {
  // A library that claims more than the buffer holds is held to the buffer.
  received_ = result == qvtwlip::kReceived ? std::clamp<std::int32_t>(count, 0, capacity) : 0;
  if (result == qvtwlip::kDropped || result == qvtwlip::kReceiveTimedOut) connected_ = false;
  return result;
}

std::int32_t CWinsock_QV::RcvDataWhile(char* buffer, std::int32_t capacity, const std::function<bool()>& stillWanted) {
  const auto receive = Library().Entry<qvtwlip::RcvDataWhileFunction>(kRcvDataWhile);
  // The plain receive stands in here, and stillWanted is then never asked.
  if (receive == nullptr) return RcvData(buffer, capacity);
  // Without captures the lambda can pass as a plain function pointer, so the caller's function
  // travels beside it as the untyped argument.
  const auto ask = [](void* wanted) -> std::int32_t { return (*static_cast<const std::function<bool()>*>(wanted))() ? 1 : 0; };
  std::int32_t count = 0;
  // The cast drops const only for the journey; ask puts it back before calling. The pointer refers
  // to the caller's object, which must last until the receive returns.
  const std::int32_t result =
      receive(buffer, capacity, &count, ask, const_cast<void*>(static_cast<const void*>(&stillWanted)));
  return Received(result, count, capacity);
}

// Touches neither connected_ nor received_, so taking a late answer leaves the state of the
// ordinary receives alone.
std::int32_t CWinsock_QV::RcvLate(char* buffer, std::int32_t capacity, std::int32_t& received,
                                  std::chrono::steady_clock::time_point& came) {
  const auto take = Library().Entry<qvtwlip::RcvLateFunction>(kRcvLate);
  std::int32_t count = 0;
  std::int64_t at = 0;
  const std::int32_t result = take != nullptr ? take(buffer, capacity, &count, &at) : qvtwlip::kReceiveTimedOut;
  // The library's microseconds are read as counted from the steady clock's own epoch. If the entry
  // is missing, the value stays 0 and is no real arrival time, so check the result first.
  came = std::chrono::steady_clock::time_point(std::chrono::microseconds(at));
  received = result == qvtwlip::kReceived ? std::clamp<std::int32_t>(count, 0, capacity) : 0;
  return result;
}

void CWinsock_QV::NoOp() {
  const auto noOp = Library().Entry<qvtwlip::NoOpFunction>(kNoOp);
  // A connection the host closed while idle closes the line: the next
  // exchange connects again instead of sending into it.
  if (noOp != nullptr && noOp() == qvtwlip::kDropped) connected_ = false;
}

std::int32_t CWinsock_QV::RcvWaiting(char* buffer, std::int32_t capacity) {
  const auto take = Library().Entry<qvtwlip::RcvWaitingFunction>(kRcvWaiting);
  std::int32_t count = 0;
  // A library without the entry has nothing waiting to tell of.
  const std::int32_t result = take != nullptr ? take(buffer, capacity, &count) : qvtwlip::kReceiveTimedOut;
  received_ = result == qvtwlip::kReceived ? std::clamp<std::int32_t>(count, 0, capacity) : 0;
  // Unlike in Received, a timeout keeps the line: here it only means that nothing was waiting.
  if (result == qvtwlip::kDropped) connected_ = false;
  return result;
}

}  // namespace quorlen
