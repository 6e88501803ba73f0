#pragma once
// Point-of-sale clients of the request listener as a busy store has them:
// each reads its answer up to EOT (it does not wait for the server to close)
// and sends its next request at once, on a connection of its own.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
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

struct TClientTally {
  int answered = 0;  // the reply the client expected
  int refused = 0;   // the listener's refusal
};

// `clients` clients at once, each sending `rounds` requests one after another:
// `request(client)` is what a client sends (EOT included), `answer(client)`
// the reply it expects.
inline TClientTally SendOneAfterAnother(int port, int clients, int rounds,
                                        const std::function<std::string(int)>& request,
                                        const std::function<std::string(int)>& answer) {
  std::atomic<int> answered{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      for (int i = 0; i < rounds; ++i) {
        const int fd = Connect(port);
        const std::string text = request(c);
        (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        const std::string reply = ReadReply(fd);
        ::close(fd);
        if (reply == answer(c)) ++answered;
        if (reply.rfind("NConnection Refused", 0) == 0) ++refused;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return {answered.load(), refused.load()};
}

}  // namespace quorlen::testing
