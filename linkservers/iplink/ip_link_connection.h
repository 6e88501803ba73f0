#pragma once
// The library's one connection to the host: TCP with TLS 1.2 or newer, the
// host's certificate checked against the CA bundle and its name against the
// address dialled (plain TCP only to a loopback host). Each message goes
// either way as a 2-byte big-endian length and the bytes. Every step is
// bounded by the settings' time limits. Not thread-safe: the library's
// functions hold a lock around it.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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
  // The message's length in `received` on success.
  std::int32_t Receive(std::span<char> buffer, std::int32_t& received);
  // Closes a connection that the host closed; never waits.
  void Poll();
  // Reads the bytes already waiting, whole TLS records included, and puts
  // the whole messages among them into `messages` in their order. Bytes that
  // do not make a whole message (or record) at once, or a failure, close the
  // connection.
  void TakeWaiting(std::deque<std::string>& messages);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace quorlen::qvtwlip
