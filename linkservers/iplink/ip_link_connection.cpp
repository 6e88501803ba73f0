#include "linkservers/iplink/ip_link_connection.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "common/system/program_threads.h"
#include "linkservers/iplink/qvtwlip.h"
#include "linkservers/iplink/run_within.h"
#include "platform/thread_end.h"

namespace quorlen::qvtwlip {

namespace {

using asio::ip::tcp;
using std::chrono::milliseconds;
using TStream = asio::ssl::stream<tcp::socket>;

constexpr std::size_t kLongestMessage = 0xFFFF;
// How long a read before a request waits for what may already have come.
constexpr milliseconds kDropWait{30};
// What may wait on a held connection before a request: a few whole messages.
// A host that streams on past it is given up, not read for ever.
constexpr std::size_t kMostWaiting = 4 * (kLongestMessage + 2);

// A host that did not answer, as opposed to one that answered wrongly.
bool NotReached(const std::error_code& ec) {
  return ec == asio::error::connection_refused || ec == asio::error::host_unreachable ||
         ec == asio::error::network_unreachable || ec == asio::error::timed_out ||
         ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again ||
         ec == asio::error::no_data;
}

milliseconds Left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
  return left > milliseconds(0) ? left : milliseconds(0);
}

// Looks `host` up within `limit`. Asio looks names up on a thread of the io
// context's own, which lasts as long as the context: with a context of its
// own the look-up's thread ends before the connect returns, and no thread of
// the library outlives its caller's call but the reads set aside.
std::error_code Resolve(const std::string& host, int port, milliseconds limit,
                        tcp::resolver::results_type& endpoints) {
  asio::io_context io;
  tcp::resolver resolver(io);
  return RunWithin(
      io, limit,
      [&](TDone done) {
        resolver.async_resolve(host, std::to_string(port),
                               [&endpoints, done](std::error_code e, tcp::resolver::results_type found) {
                                 endpoints = std::move(found);
                                 done(e);
                               });
      },
      [&] { resolver.cancel(); });
}

}  // namespace

// One message being read, its length and then its bytes, owned here so
// that the reader of a connection set aside can finish it.
struct TIpConnection::TRead {
  unsigned char head[2] = {};
  std::string body;
  std::optional<std::error_code> result;  // once the message is whole or the read failed
  // When it ended: the moment a late answer came, however long it waits to be taken.
  std::chrono::steady_clock::time_point came;
};

// A connection whose caller gave up, read on in its own thread.
struct TIpConnection::TSetAside {
  std::unique_ptr<TState> state;
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::thread thread;
};

struct TIpConnection::TState {
  asio::io_context io;
  std::optional<asio::ssl::context> tls;
  std::unique_ptr<TStream> stream;
  bool secure = false;
  milliseconds sendTimeout{15000};
  milliseconds receiveTimeout{30000};

  std::error_code Within(milliseconds limit, const std::function<void(TDone)>& start,
                         const std::function<void()>& cancel) {
    return RunWithin(io, limit, start, cancel);
  }

  void Abort() {
    std::error_code ignored;
    if (stream) stream->lowest_layer().close(ignored);
  }

  std::error_code Transfer(bool reading, asio::mutable_buffer buffer, milliseconds limit) {
    return Within(
        limit,
        [&](TDone done) {
          auto handler = [done](std::error_code ec, std::size_t) { done(ec); };
          if (reading && secure) asio::async_read(*stream, buffer, handler);
          if (reading && !secure) asio::async_read(stream->next_layer(), buffer, handler);
          if (!reading && secure) asio::async_write(*stream, buffer, handler);
          if (!reading && !secure) asio::async_write(stream->next_layer(), buffer, handler);
        },
        [this] { Abort(); });
  }
  template <typename Handler>
  void AsyncRead(asio::mutable_buffer buffer, Handler handler) {
    if (secure) {
      asio::async_read(*stream, buffer, handler);
    } else {
      asio::async_read(stream->next_layer(), buffer, handler);
    }
  }

  // Begins reading one message into `read`; the io context carries it on.
  void StartRead(const std::shared_ptr<TRead>& read) {
    auto onBody = [read](std::error_code ec, std::size_t) {
      read->came = std::chrono::steady_clock::now();
      read->result = ec;
    };
    AsyncRead(asio::buffer(read->head), [this, read, onBody](std::error_code ec, std::size_t) {
      if (ec || (static_cast<std::size_t>(read->head[0]) << 8 | read->head[1]) == 0) {
        onBody(ec, 0);
        return;
      }
      read->body.resize(static_cast<std::size_t>(read->head[0]) << 8 | read->head[1]);
      AsyncRead(asio::buffer(read->body), onBody);
    });
  }

  // Runs the io context until `read` ends, `until` passes or `stop` says
  // so, at most `slice` at a time, asking `more` between slices whether to
  // go on. True when the read ended.
  bool RunRead(const TRead& read, std::chrono::steady_clock::time_point until, const std::function<bool()>& more) {
    while (!read.result) {
      const milliseconds left = Left(until);
      if (left == milliseconds(0)) {
        // What the socket already holds is read before the time-out is
        // told: a program held still past the limit (its wait cut short on
        // waking) finds the host's answer there when it runs again.
        while (!read.result && io.poll() > 0) {
        }
        return static_cast<bool>(read.result);
      }
      io.run_for(std::min(left, kAskEvery));
      if (read.result) return true;
      // Stopped from outside, or left without work: nothing more comes.
      if (io.stopped() || !more()) return false;
    }
    return true;
  }

  // Cuts off whatever is under way and lets it finish.
  void Finish() {
    Abort();
    io.restart();
    io.run();
  }
};

TIpConnection::TIpConnection() : state_(std::make_unique<TState>()) {}

TIpConnection::~TIpConnection() {
  Close();
  Reap(true);
}

bool TIpConnection::IsOpen() const { return state_->stream && state_->stream->lowest_layer().is_open(); }

void TIpConnection::Close() {
  state_->Abort();
  state_->stream.reset();
  state_->tls.reset();
}

std::int32_t TIpConnection::Connect(const TIpLinkSettings& settings) {
  Close();
  TState& s = *state_;
  s.sendTimeout = settings.ConnectTimeout;
  s.receiveTimeout = settings.ReceiveTimeout;
  s.secure = !settings.PlainTcp;
  std::int32_t result = kNotReached;
  for (const std::string& host : settings.Hosts) {
    const auto deadline = std::chrono::steady_clock::now() + settings.ConnectTimeout;
    s.tls.emplace(asio::ssl::context::tls_client);
    if (s.secure) {
      ::SSL_CTX_set_min_proto_version(s.tls->native_handle(), TLS1_2_VERSION);
      std::error_code ec;
      if (settings.CaBundle.empty()) {
        s.tls->set_default_verify_paths(ec);
      } else {
        s.tls->add_certificate_authority(asio::buffer(settings.CaBundlePem), ec);
      }
      if (ec) return kBadSettings;
      s.tls->set_verify_mode(asio::ssl::verify_peer);
    }
    tcp::resolver::results_type endpoints;
    std::error_code ec = Resolve(host, settings.Port, Left(deadline), endpoints);
    if (ec) {
      result = NotReached(ec) ? kNotReached : kSocketError;
      continue;
    }
    // Messages in clear go nowhere but to this machine.
    if (!s.secure) {
      for (const auto& entry : endpoints) {
        if (!entry.endpoint().address().is_loopback()) {
          Close();
          return kBadSettings;
        }
      }
    }
    s.stream = std::make_unique<TStream>(s.io, *s.tls);
    ec = s.Within(
        Left(deadline),
        [&](TDone done) {
          asio::async_connect(s.stream->lowest_layer(), endpoints,
                              [done](std::error_code e, const tcp::endpoint&) { done(e); });
        },
        [&] { s.Abort(); });
    if (!ec && s.secure) {
      std::error_code notAddress;
      (void)asio::ip::make_address(host, notAddress);
      if (notAddress) ::SSL_set_tlsext_host_name(s.stream->native_handle(), host.c_str());
      s.stream->set_verify_callback(asio::ssl::host_name_verification(host));
      ec = s.Within(
          Left(deadline),
          [&](TDone done) { s.stream->async_handshake(TStream::client, [done](std::error_code e) { done(e); }); },
          [&] { s.Abort(); });
      if (!ec) return kUp;
      Close();
      // A handshake that did not finish in time is a host not up in time.
      result = ec == asio::error::timed_out ? kNotReached : kSocketError;
      continue;
    }
    if (!ec) return kUp;
    Close();
    result = NotReached(ec) ? kNotReached : kSocketError;
  }
  return result;
}

std::int32_t TIpConnection::Send(std::string_view message) {
  if (!IsOpen() || message.empty() || message.size() > kLongestMessage) return kSendFailed;
  std::string frame;
  frame += static_cast<char>(message.size() >> 8);
  frame += static_cast<char>(message.size() & 0xFF);
  frame += message;
  if (state_->Transfer(false, asio::buffer(frame), state_->sendTimeout)) {
    Close();
    return kSendFailed;
  }
  return kSent;
}

std::int32_t TIpConnection::Receive(std::span<char> buffer, std::int32_t& received, const TStillWanted& stillWanted) {
  received = 0;
  if (!IsOpen()) return kDropped;
  auto read = std::make_shared<TRead>();
  const auto until = std::chrono::steady_clock::now() + state_->receiveTimeout;
  bool givenUp = false;
  state_->io.restart();
  state_->StartRead(read);
  const bool ended = state_->RunRead(*read, until, [&] { return !(givenUp = stillWanted && !stillWanted()); });
  if (!ended && givenUp) {
    // Whatever comes on it now answers no later request; what it brings
    // before its time-out is the host's late answer to this one.
    SetAside(std::exchange(state_, std::make_unique<TState>()), read, until);
    return kReceiveTimedOut;
  }
  if (!ended) {
    state_->Finish();
    Close();
    return kReceiveTimedOut;
  }
  if (*read->result) {
    Close();
    return *read->result == asio::error::timed_out ? kReceiveTimedOut : kDropped;
  }
  if (read->body.size() > buffer.size()) return kTooLong;
  std::copy(read->body.begin(), read->body.end(), buffer.begin());
  received = static_cast<std::int32_t>(read->body.size());
  return kReceived;
}

std::size_t TIpConnection::LateAnswersOpen() {
  std::size_t open = 0;
  for (const auto& aside : setAside_) {
    if (!aside->ended) ++open;
  }
  std::lock_guard lock(lateMutex_);
  return open + late_.size();
}

bool TIpConnection::TakeLate(std::string& message, std::chrono::steady_clock::time_point& came) {
  std::lock_guard lock(lateMutex_);
  if (late_.empty()) return false;
  message = std::move(late_.front().message);
  came = late_.front().came;
  late_.pop_front();
  return true;
}

void TIpConnection::SetAside(std::unique_ptr<TState> state, std::shared_ptr<TRead> read,
                             std::chrono::steady_clock::time_point until) {
  Reap(false);
  if (setAside_.size() >= kMostSetAside) {
    state->Finish();
    return;
  }
  auto aside = std::make_unique<TSetAside>();
  aside->state = std::move(state);
  TSetAside* const a = aside.get();
  try {
    a->thread = std::thread([this, a, read, until] {
      NameThisThread(kLateAnswerThread);
      if (a->state->RunRead(*read, until, [a] { return !a->stop; }) && !*read->result) {
        std::lock_guard lock(lateMutex_);
        late_.push_back({read->body, read->came});
      }
      a->state->Finish();
      a->ended = true;
    });
  } catch (const std::system_error&) {
    a->state->Finish();
    return;
  }
  setAside_.push_back(std::move(aside));
}

void TIpConnection::Reap(bool all) {
  for (auto it = setAside_.begin(); it != setAside_.end();) {
    TSetAside& a = **it;
    if (all) {
      a.stop = true;
      a.state->io.stop();
    }
    if (!all && !a.ended) {
      ++it;
      continue;
    }
    if (a.thread.joinable()) a.thread.join();
    it = setAside_.erase(it);
  }
}

void TIpConnection::TakeWaiting(std::deque<std::string>& messages) {
  // A connection the host closed meanwhile is given up before a request goes into it.
  Poll();
  std::string waiting;
  while (IsOpen()) {
    TState& s = *state_;
    // In clear the socket tells what waits; over TLS a record may already sit
    // in the stream's own buffer, so a read is tried for a moment.
    std::error_code ec;
    if (!s.secure && s.stream->lowest_layer().available(ec) == 0) break;
    char scrap[4096];
    std::size_t got = 0;
    ec = s.Within(
        kDropWait,
        [&](TDone done) {
          auto handler = [&got, done](std::error_code e, std::size_t n) {
            got = n;
            done(e);
          };
          if (s.secure) {
            s.stream->async_read_some(asio::buffer(scrap), handler);
          } else {
            s.stream->next_layer().async_read_some(asio::buffer(scrap), handler);
          }
        },
        [&s] {
          std::error_code ignored;
          s.stream->lowest_layer().cancel(ignored);
        });
    waiting.append(scrap, got);
    if (ec == asio::error::timed_out) break;
    if (ec || waiting.size() > kMostWaiting) {
      Close();
      break;
    }
  }
  std::size_t at = 0;
  while (waiting.size() - at >= 2) {
    const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(waiting[at])) << 8 |
                               static_cast<unsigned char>(waiting[at + 1]);
    if (waiting.size() - at - 2 < length) break;
    messages.push_back(waiting.substr(at + 2, length));
    at += 2 + length;
  }
  // A message cut short: what follows on this connection can no longer be told apart.
  if (at != waiting.size()) Close();
}

void TIpConnection::Poll() {
  if (!IsOpen()) return;
  char byte = 0;
  const ssize_t n = ::recv(state_->stream->lowest_layer().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Close();
}

}  // namespace quorlen::qvtwlip
