#pragma once
// Point-of-sale clients of the request listener as a busy store has them:
// each reads its answer up to EOT (it does not wait for the server to close)
// and sends its next request at once, on a connection of its own.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/real_server.h"

namespace quorlen::testing {

// The reply up to and including EOT (less when the server closes first).
inline std::string ReadReply(int fd) {
  std::string text;
  char c = 0;
  while (text.find('\x04') == std::string::npos && ::recv(fd, &c, 1, 0) == 1) text += c;
  return text;
}

// A reply as a message can show it: line ends and EOT spelled out.
inline std::string Visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\x04' ? "<EOT>" : std::string(1, c);
  }
  return shown;
}

struct TClientTally {
  int answered = 0;  // the reply the client expected
  int refused = 0;   // the listener's refusal
  // Each exchange, from the connect to the reply's end.
  std::vector<std::chrono::nanoseconds> latencies;
  // The first reply that was not the one expected, told with its client and round.
  std::string firstMismatch;
};

// `clients` clients at once, each sending `rounds` requests one after another:
// `request(client, round)` is what a client sends (EOT included), `answer(client,
// round)` the reply it expects. A request without EOT at its end is all the
// client has: it closes its side after it, as a client that gives up does.
inline TClientTally SendRounds(int port, int clients, int rounds,
                               const std::function<std::string(int, int)>& request,
                               const std::function<std::string(int, int)>& answer) {
  TClientTally tally;
  std::mutex lock;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; i < rounds; ++i) {
        const std::string text = request(c, i);
        const std::string expected = answer(c, i);
        const auto begin = std::chrono::steady_clock::now();
        const int fd = Connect(port);
        std::string reply = "(no connection)";
        if (fd >= 0) {
          (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
          if (text.empty() || text.back() != '\x04') ::shutdown(fd, SHUT_WR);
          reply = ReadReply(fd);
          ::close(fd);
        }
        const auto took = std::chrono::steady_clock::now() - begin;
        std::lock_guard<std::mutex> guard(lock);
        tally.latencies.push_back(took);
        if (reply == expected) ++tally.answered;
        if (reply.rfind("NConnection Refused", 0) == 0) ++tally.refused;
        if (reply != expected && tally.firstMismatch.empty()) {
          tally.firstMismatch = "client " + std::to_string(c) + ", request " + std::to_string(i) + ": reply \"" +
                                Visible(reply) + "\" instead of \"" + Visible(expected) + "\"";
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return tally;
}

// The same with one request and one expected reply per client for every round.
inline TClientTally SendOneAfterAnother(int port, int clients, int rounds,
                                        const std::function<std::string(int)>& request,
                                        const std::function<std::string(int)>& answer) {
  return SendRounds(
      port, clients, rounds, [&](int c, int) { return request(c); }, [&](int c, int) { return answer(c); });
}

}  // namespace quorlen::testing
