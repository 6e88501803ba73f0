// An error inside a call through a link server, over a real local socket:
// once the link server had the request whole it may have gone to the host
// (outcome unknown); before that (its object missing, or the link server gone
// before the request) nothing went (not sent). A link server that answered
// had the request, whatever its answer.
#include <gtest/gtest.h>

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
#include "tests/support/one_connection_peer.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

// A link server that reads the request and answers it, or closes at once.
std::function<void(int)> LinkServer(bool answers) {
  return [answers](int peer) {
    std::string request;
    if (answers && ReceiveFrame(peer, request)) (void)SendFrame(peer, "answered");
  };
}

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
    testing::OneConnectionPeer peer(LinkServer(c.peerAnswers));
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
