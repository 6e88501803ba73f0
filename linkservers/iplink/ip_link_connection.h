#pragma once
// The library's one connection to the host: TCP with TLS 1.2 or newer, the
// host's certificate checked against the CA bundle and its name against the
// address dialled (plain TCP only to a loopback host). Each message goes
// either way as a 2-byte big-endian length and the bytes. Every step is
// bounded by the settings' time limits. Not thread-safe: the library's
// functions hold a lock around it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linkservers/iplink/ip_link_settings.h"

namespace quorlen::qvtwlip {

class TIpConnection {
 public:
  TIpConnection();
  ~TIpConnection();
  TIpConnection(const TIpConnection&) = delete;
  TIpConnection& operator=(const TIpConnection&) = delete;

  // Drops any connection and connects to the first host that comes up: a
  // connect result of qvtwlip.h.
  std::int32_t Connect(const TIpLinkSettings& settings);
  void Close();
  bool IsOpen() const;
  std::int32_t Send(std::string_view message);
  // Whether the caller still waits for the answer under way.
  using TStillWanted = std::function<bool()>;
  // The message's length in `received` on success. `stillWanted`, when
  // given, is asked about every kAskEvery while the answer is awaited: once
  // it answers false the receive ends as timed out and the connection is
  // given up for every later message, but it is set aside and read on until
  // the receive time-out would have ended, so that an answer the host sends
  // late is kept for TakeLate instead of being lost unseen.
  std::int32_t Receive(std::span<char> buffer, std::int32_t& received, const TStillWanted& stillWanted = {});
  // One whole message that came on a connection set aside by Receive, the
  // oldest first, with the moment its reader read its last byte; false when
  // none waits.
  bool TakeLate(std::string& message, std::chrono::steady_clock::time_point& came);
  // Stops the reads of the connections set aside and joins their threads,
  // at once: what they had not read yet is not waited for.
  void EndLateReads() { Reap(true); }
  // How many late answers may still come or wait to be taken: the reads of
  // connections set aside that go on, and the messages they kept.
  std::size_t LateAnswersOpen();
  // Closes a connection that the host closed; never waits.
  void Poll();
  // Reads the bytes already waiting, whole TLS records included, and puts
  // the whole messages among them into `messages` in their order. Bytes that
  // do not make a whole message (or record) at once, or a failure, close the
  // connection.
  void TakeWaiting(std::deque<std::string>& messages);

  static constexpr std::chrono::milliseconds kAskEvery{100};
  // Connections read on at once after their caller gave up; a further one is closed instead.
  static constexpr std::size_t kMostSetAside = 4;

 private:
  struct TState;
  struct TRead;
  struct TSetAside;
  // Reads `read` on `state` in its own thread until `until`, keeping a whole message as late.
  void SetAside(std::unique_ptr<TState> state, std::shared_ptr<TRead> read, std::chrono::steady_clock::time_point until);
  // Joins the readers that have ended (all of them, stopped first, with `all`).
  void Reap(bool all);

  std::unique_ptr<TState> state_;
  std::mutex lateMutex_;  // guards late_ against the readers
  struct TLate {
    std::string message;
    std::chrono::steady_clock::time_point came;
  };
  std::deque<TLate> late_;
  std::vector<std::unique_ptr<TSetAside>> setAside_;
};

}  // namespace quorlen::qvtwlip
