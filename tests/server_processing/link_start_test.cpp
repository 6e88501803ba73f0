// A link program's start on a thread of its own, against the layer's test
// server holding its own start (as KdrCom resolves its journal, waiting for
// the key service) before it serves: the trace says what is waited for once
// the wait has lasted 2 s, with the program's own note; a start that goes
// on gives its object; one past its bound is given up, said, and leaves
// nothing made.
#include "server/processing/link_start.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/com/com_igeneral.h"
#include "common/com/com_marshal.h"
#include "common/store/link_wait_note.h"
#include "platform/local_server/class_registration.h"
#include "platform/local_server/server_connection.h"
#include "server/processing/connection_manager.h"
#include "tests/server_processing/processing_fixture.h"
#include "tests/support/local_server_end.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

class LinkStartTest : public testing::ProcessingTest {
 protected:
  void SetUp() override {
    ProcessingTest::SetUp();
    ASSERT_TRUE(RegisterLocalServerClass("QuorlenTest.PidGeneral", QUORLEN_TEST_SERVER_PATH));
    ::setenv("QUORLEN_TEST_IDLE_MS", "400", 1);
  }
  void TearDown() override {
    ::unsetenv("QUORLEN_TEST_START_HOLD_MS");
    ::unsetenv("QUORLEN_TEST_IDLE_MS");
    ProcessingTest::TearDown();
  }
  bool Said(const std::string& text) const {
    return std::any_of(traces_.begin(), traces_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

TEST_F(LinkStartTest, TheWaitIsSaidAfterAMomentAndBoundedAndAStartThatGoesOnGivesItsObject) {
  struct TStartCase {
    const char* name;
    const char* serverHold;  // the test server's own start, in milliseconds
    std::chrono::milliseconds limit;
    bool made;
  };
  const TStartCase cases[] = {
      {"its start over within the bound", "3500", TLinkStart::kCreateLimit, true},
      {"its start past the bound", "8000", 3500ms, false},
  };
  for (const TStartCase& c : cases) {
    SCOPED_TRACE(c.name);
    traces_.clear();
    ::setenv("QUORLEN_TEST_START_HOLD_MS", c.serverHold, 1);
    WriteLinkWaitNote(TLinkServer::KdrCom, "KdrCom is waiting for the key service");
    auto made = std::make_shared<std::shared_ptr<kdrcom::IGeneral>>();
    auto result = std::make_shared<HRESULT>(S_OK);
    {
      TLinkStart start(
          TLinkServer::KdrCom, [made, result] { *result = kdrcom::CreateGeneralObject("QuorlenTest.PidGeneral", *made); },
          c.limit);
      ASSERT_TRUE(start.WaitOver(60s));
      EXPECT_EQ(start.GivenUp(), !c.made);
    }
    ClearLinkWaitNote(TLinkServer::KdrCom);
    EXPECT_EQ(*made != nullptr, c.made);
    EXPECT_EQ(*result, c.made ? S_OK : local_server_error::CreateGivenUp);
    EXPECT_TRUE(Said("TConnectionManager- waiting for KdrCom to start"));
    EXPECT_TRUE(Said("TConnectionManager- KdrCom's start waits: KdrCom is waiting for the key service"));
    EXPECT_TRUE(Said("TConnectionManager- the wait for KdrCom to start has ended"));
    EXPECT_EQ(Said("E ERROR: TConnectionManager- KdrCom did not answer the create of its objects within 3 s"),
              !c.made);
    made->reset();
    // Each case's server ends before the next starts one.
    EXPECT_TRUE(testing::WaitForLocalServerEnd("QuorlenTest", 20s));
  }
}

// A request that waits for a link program's start waits on the thread that
// serves the window: the window's step runs meanwhile, as during a call, and
// the start is taken once over.
TEST_F(LinkStartTest, ARequestWaitingForAStartKeepsTheWindowServed) {
  std::atomic<bool> stepped{false};
  SetCallWait([&] { stepped = true; });
  TLinkStarting<TKdrComObjects> starting;
  starting.made = std::make_shared<TLinkMade<TKdrComObjects>>();
  // The start is over only once the window has been served.
  starting.start = std::make_unique<TLinkStart>(TLinkServer::KdrCom, [&] {
    for (int i = 0; i < 1000 && !stepped; ++i) std::this_thread::sleep_for(10ms);
  });
  TLinkMade<TKdrComObjects> taken;
  const bool over = starting.Take(TConnectionManager::kRequestStartWait, taken);
  SetCallWait({});
  EXPECT_TRUE(over);
  EXPECT_TRUE(stepped);
  EXPECT_FALSE(starting.UnderWay());
}

}  // namespace
}  // namespace quorlen
