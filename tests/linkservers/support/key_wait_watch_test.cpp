// A link program's wait for the key is noted for the server once it lasts,
// and the note goes when the wait ends; a wait that ends at once leaves none.
#include "linkservers/support/key_wait_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/crypto/encryption_key.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class KeyWaitWatchTest : public testing::TempRootTest {};

TEST_F(KeyWaitWatchTest, AWaitThatLastsIsNotedUntilItEnds) {
  for (const TLinkServer link : {TLinkServer::KdrCom, TLinkServer::FennickCom}) {
    SCOPED_TRACE(LinkServerName(link));
    { const TKeyWaitWatch brief(link); }
    EXPECT_EQ(ReadLinkWaitNote(link), "") << "a wait that ended at once";
    {
      const TKeyWaitWatch watch(link);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (ReadLinkWaitNote(link).empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_EQ(ReadLinkWaitNote(link), std::string(LinkServerName(link)) + " is " + KeyWaitText());
    }
    EXPECT_EQ(ReadLinkWaitNote(link), "");
  }
}

}  // namespace
}  // namespace quorlen
