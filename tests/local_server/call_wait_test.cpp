// A call's wait on the thread that serves a window: its wait steps run while
// the server holds the call, the reply is the call's own, what a step's own
// calls do leaves the call alone, and other threads simply block.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/local_server/server_connection.h"
#include "tests/support/held_link_peer.h"

namespace quorlen {
namespace {

class CallWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.Listening());
    ASSERT_EQ(TServerConnection::Connect(peer_.Path(), connection_), TServerConnection::TConnectResult::Connected);
  }
  void TearDown() override { SetCallWait(nullptr); }

  testing::HeldLinkPeer peer_;
  std::shared_ptr<TServerConnection> connection_;
};

// The server holds the call until the third step: the steps run meanwhile
// and the reply is the call's. A step's call on the same connection would
// wait for itself: it fails at once, never sent, and the call goes on.
TEST_F(CallWaitTest, TheStepsRunWhileTheServerHoldsTheCallAndTheReplyIsTheCalls) {
  int steps = 0;
  bool nestedSent = true;
  bool nestedDelivered = true;
  SetCallWait([&] {
    if (++steps == 2) {
      std::string nestedReply;
      nestedSent = connection_->Exchange("nested", nestedReply);
      nestedDelivered = LastRequestDelivered();
      EXPECT_TRUE(connection_->Alive());
    }
    if (steps == 3) peer_.Release();
  });
  std::string reply;
  ASSERT_TRUE(connection_->Exchange("sale", reply));
  EXPECT_EQ(reply, "re:sale");
  EXPECT_GE(steps, 3);
  EXPECT_TRUE(LastRequestDelivered());
  EXPECT_FALSE(nestedSent);
  EXPECT_FALSE(nestedDelivered);
  EXPECT_EQ(peer_.Requests(), 1);

  // The connection goes on, its replies in step with its requests.
  peer_.Release();
  ASSERT_TRUE(connection_->Exchange("next", reply));
  EXPECT_EQ(reply, "re:next");
}

// Another thread's calls, and this thread's once the steps are taken away,
// block for their replies as they always did.
TEST_F(CallWaitTest, OnlyTheThreadThatSetTheStepsRunsThem) {
  int steps = 0;
  SetCallWait([&] { ++steps; });
  std::thread other([&] {
    std::string reply;
    EXPECT_TRUE(connection_->Exchange("other", reply));
    EXPECT_EQ(reply, "re:other");
  });
  while (peer_.Requests() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  peer_.Release();
  other.join();
  EXPECT_EQ(steps, 0);

  SetCallWait(nullptr);
  std::thread release([&] {
    while (peer_.Requests() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    peer_.Release();
  });
  std::string reply;
  EXPECT_TRUE(connection_->Exchange("blocking", reply));
  release.join();
  EXPECT_EQ(reply, "re:blocking");
  EXPECT_EQ(steps, 0);
}

// The call fails, delivered, when the server ends during the wait, and when
// a step raises (the reply it came between could no longer be told from the
// next one's): the connection stays lost.
TEST_F(CallWaitTest, AServerThatEndsOrAStepThatRaisesEndsTheCallDelivered) {
  struct TCase {
    const char* name;
    bool serverEnds;
  };
  for (const TCase& c : {TCase{"the server ends", true}, TCase{"a step raises", false}}) {
    SCOPED_TRACE(c.name);
    testing::HeldLinkPeer peer;
    ASSERT_TRUE(peer.Listening());
    std::shared_ptr<TServerConnection> connection;
    ASSERT_EQ(TServerConnection::Connect(peer.Path(), connection), TServerConnection::TConnectResult::Connected);
    int steps = 0;
    SetCallWait([&] {
      if (++steps < 2) return;
      if (c.serverEnds) {
        peer.Release(true);
      } else {
        throw std::runtime_error("a step that raises");
      }
    });
    std::string reply;
    EXPECT_FALSE(connection->Exchange("sale", reply));
    EXPECT_TRUE(LastRequestDelivered());
    EXPECT_GE(steps, 2);
    EXPECT_FALSE(connection->Alive());
    EXPECT_FALSE(connection->Exchange("after", reply));
    EXPECT_FALSE(LastRequestDelivered());
    if (!c.serverEnds) peer.Release(true);
  }
}

}  // namespace
}  // namespace quorlen
