// The server's trace says what the link program its call is out to waits
// for, once when the wait is noted and once when it ends; the server's own
// wait for the key goes to the same trace.
#include "server/processors/base/link_wait_trace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/store/link_wait_note.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

class LinkWaitTraceTest : public testing::TempRootTest {
 protected:
  // Looks again once the look's interval is over, a call wait's step at a time.
  static void LookAfterTheInterval() {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    TraceLinkWaitNotes();
  }
};

TEST_F(LinkWaitTraceTest, ALinkProgramsWaitIsTracedOnceAndItsEndToo) {
  const testing::TraceCapture trace;
  const std::string note = "KdrCom is " + KeyWaitText();
  WriteLinkWaitNote(TLinkServer::KdrCom, note);
  LookAfterTheInterval();
  TraceLinkWaitNotes();
  LookAfterTheInterval();
  ClearLinkWaitNote(TLinkServer::KdrCom);
  LookAfterTheInterval();
  LookAfterTheInterval();
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"KdrCom- " + note, "KdrCom- its wait has ended"}));
}

TEST_F(LinkWaitTraceTest, TheServersOwnWaitForTheKeyIsTraced) {
  const testing::TraceCapture trace;
  const TKeyWaitNotice previous = SetKeyWaitNotice({});
  TraceKeyWaits();
  const TKeyWaitNotice installed = SetKeyWaitNotice({});
  ASSERT_TRUE(installed);
  installed(KeyWaitText());
  installed({});
  (void)SetKeyWaitNotice(previous);
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"Key service- " + KeyWaitText(),
                                                      "Key service- the wait for the card-data key has ended"}));
}

}  // namespace
}  // namespace quorlen
