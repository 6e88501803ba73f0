// The exported functions: one connection per process, used under one lock.
#include "linkservers/iplink/qvtwlip.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "linkservers/iplink/ip_link_connection.h"
#include "linkservers/iplink/ip_link_settings.h"

namespace {

using namespace quorlen::qvtwlip;

// The one state of the process. The mutex guards both members, and waiting belongs to the current
// connection, so it is emptied whenever that is replaced or closed.
struct TLink {
  std::mutex mutex;
  TIpConnection connection;
  // Messages found waiting before a send and not yet taken.
  std::deque<std::string> waiting;
};

TLink& Link() {
  static TLink link;
  return link;
}

// No exception leaves the library: a failure is a result.
template <typename Body>
std::int32_t Guarded(std::int32_t onFailure, Body body) {
  try {
    // Held until the body returns, a whole receive included, so other callers queue behind it. The
    // mutex is not recursive: a body, or a stillWanted callback it runs, must not call an exported
    // function that comes through here.
    std::lock_guard<std::mutex> lock(Link().mutex);
    return body(Link().connection);
  } catch (...) {
    return onFailure;
  }
}

}  // namespace

extern "C" {

std::int32_t TWLWinsock_Connect() {
  return Guarded(kSocketError, [](TIpConnection& c) {
    const auto settings = ReadIpLinkSettings();
    // Messages of the earlier connection must not be handed out as if they had waited on the new
    // one.
    Link().waiting.clear();
    if (!settings) {
      // Bad settings also end a connection that was still up, so nothing goes on over the old one
      // after a failed connect.
      c.Close();
      return kBadSettings;
    }
    return c.Connect(*settings);
  });
}

std::int32_t TWLWinsock_Disconnect() {
  return Guarded(0, [](TIpConnection& c) {
    Link().waiting.clear();
    c.Close();
    return 0;
  });
}

std::int32_t TWLWinsock_SendData(const char* bytes, std::int32_t length) {
  // Tested before the cast to size_t, where a length of -1 would become a huge count.
  if (bytes == nullptr || length <= 0) return kSendFailed;
  return Guarded(kSendFailed, [&](TIpConnection& c) {
    return c.Send(std::string_view(bytes, static_cast<std::size_t>(length)));
  });
}

std::int32_t TWLWinsock_RcvData(char* buffer, std::int32_t capacity, std::int32_t* received) {
  // Takes no lock of its own, since the function it calls does.
  return TWLWinsock_RcvDataWhile(buffer, capacity, received, nullptr, nullptr);
}

std::int32_t TWLWinsock_RcvDataWhile(char* buffer, std::int32_t capacity, std::int32_t* received,
                                     std::int32_t (*stillWanted)(void*), void* context) {
  // Zeroed before the checks, so the caller finds a count of 0 on the early failure too.
  if (received != nullptr) *received = 0;
  if (buffer == nullptr || capacity < 0 || received == nullptr) return kDropped;
  TIpConnection::TStillWanted wanted;
  // Without a callback wanted stays an empty function. The context is captured as a bare pointer,
  // so it must stay valid during the receive.
  if (stillWanted != nullptr) wanted = [stillWanted, context] { return stillWanted(context) != 0; };
  return Guarded(kDropped, [&](TIpConnection& c) {
    return c.Receive(std::span<char>(buffer, static_cast<std::size_t>(capacity)), *received, wanted);
  });
}

std::int32_t TWLWinsock_RcvLate(char* buffer, std::int32_t capacity, std::int32_t* received, std::int64_t* cameAt) {
  if (received != nullptr) *received = 0;
  if (buffer == nullptr || capacity < 0 || received == nullptr) return kDropped;
  return Guarded(kDropped, [&](TIpConnection& c) {
    std::string late;
    std::chrono::steady_clock::time_point came;
    if (!c.TakeLate(late, came)) return kReceiveTimedOut;
    if (cameAt != nullptr) {
      *cameAt = std::chrono::duration_cast<std::chrono::microseconds>(came.time_since_epoch()).count();
    }
    // A late message of 700 bytes with a capacity of 500 gives 500; the rest goes with the local
    // string.
    const std::size_t count = std::min(late.size(), static_cast<std::size_t>(capacity));
    std::memcpy(buffer, late.data(), count);
    *received = static_cast<std::int32_t>(count);
    return kReceived;
  });
}

std::int32_t TWLWinsock_EndLateReads() {
  return Guarded(0, [](TIpConnection& c) {
    c.EndLateReads();
    return 0;
  });
}

std::int32_t TWLWinsock_LateAnswersOpen() {
  return Guarded(0, [](TIpConnection& c) { return static_cast<std::int32_t>(c.LateAnswersOpen()); });
}

std::int32_t TWLWinsock_LogMsg(const char*) { return 0; }

std::int32_t TWLWinsock_NOOP() {
  return Guarded(0, [](TIpConnection& c) {
    // Polled first, so that a close it notices shows in this call's result.
    c.Poll();
    return c.IsOpen() ? 0 : kDropped;
  });
}

std::int32_t TWLWinsock_RcvWaiting(char* buffer, std::int32_t capacity, std::int32_t* received) {
  if (received != nullptr) *received = 0;
  if (buffer == nullptr || capacity < 0 || received == nullptr) return kDropped;
  return Guarded(kDropped, [&](TIpConnection& c) {
    std::deque<std::string>& waiting = Link().waiting;
    // The connection is asked only once the queue is empty. If it yields two messages, this call
    // and the next hand them out in order, and the third asks again.
    if (waiting.empty()) c.TakeWaiting(waiting);
    // Looked at only with nothing queued, so messages already taken in are still delivered after
    // the connection has dropped.
    if (waiting.empty()) return c.IsOpen() ? kReceiveTimedOut : kDropped;
    const std::size_t count = std::min(waiting.front().size(), static_cast<std::size_t>(capacity));
    std::memcpy(buffer, waiting.front().data(), count);
    *received = static_cast<std::int32_t>(count);
    // Removed only after the copy, which reads from the front element; whatever the capacity cut
    // off is dropped with it.
    waiting.pop_front();
    return kReceived;
  });
}

}  // extern "C"
