// An error inside a call through a link server, over a real local socket:
// once the link server had the request whole it may have gone to the host
// (outcome unknown); before that (its object missing, or the link server gone
// before the request) nothing went (not sent). A link server that answered
// had the request, whatever its answer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/com/outcome_words.h"
#include "platform/local_server/frame_io.h"
#include "platform/local_server/server_connection.h"
#include "server/processors/base/inner_errors.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

// A link server on a socket of its own that takes one connection and either
// reads the request and answers it, or closes at once.
class LinkServerPeer {
 public:
  explicit LinkServerPeer(bool answers) {
    char folder[] = "/tmp/quorlen-call-mark-XXXXXX";
    folder_ = ::mkdtemp(folder) != nullptr ? folder : "";
    path_ = folder_ + "/peer";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    listening_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 1) == 0;
    thread_ = std::thread([this, answers] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      if (answers && ReceiveFrame(peer, request)) (void)SendFrame(peer, "answered");
      ::close(peer);
    });
  }
  ~LinkServerPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  LinkServerPeer(const LinkServerPeer&) = delete;
  LinkServerPeer& operator=(const LinkServerPeer&) = delete;
  bool Listening() const { return listening_; }
  const std::string& Path() const { return path_; }
  // Until the peer has closed its end.
  void Join() { thread_.join(); }

 private:
  std::string folder_;
  std::string path_;
  int listener_ = -1;
  bool listening_ = false;
  std::thread thread_;
};

TEST(LinkServerCallMarkTest, AnErrorInsideTheCallIsUnknownOnceTheLinkServerHadTheRequest) {
  struct Case {
    const char* name;
    // What the call does before the error: its connection to the peer, or none.
    std::function<void(TServerConnection*)> call;
    bool peerAnswers;
    TOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"the link server's object is missing", [](TServerConnection*) {}, true, TOutcome::NotSent},
      {"the link server had the request and answered it",
       [](TServerConnection* connection) {
         std::string reply;
         EXPECT_TRUE(connection->Exchange("a sale", reply));
       },
       true, TOutcome::Unknown},
      {"the link server was gone before the request",
       [](TServerConnection* connection) {
         std::string reply;
         EXPECT_FALSE(connection->Exchange("a sale", reply));
       },
       false, TOutcome::NotSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TraceCapture trace;
    LinkServerPeer peer(c.peerAnswers);
    ASSERT_TRUE(peer.Listening());
    std::shared_ptr<TServerConnection> connection;
    ASSERT_EQ(TServerConnection::Connect(peer.Path(), connection), TServerConnection::TConnectResult::Connected);
    if (!c.peerAnswers) peer.Join();
    TQVTran tran;
    RunGuarded("PurchaseTransaction", tran, [&] {
      const TLinkServerCallMark reach;
      c.call(connection.get());
      throw std::runtime_error("the answer could not be taken");
    });
    EXPECT_EQ(OutcomeOf(tran.RESULT_SUCCESS, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION), c.outcome)
        << tran.RESULT_DESCRIPTION;
  }
}

}  // namespace
}  // namespace quorlen
