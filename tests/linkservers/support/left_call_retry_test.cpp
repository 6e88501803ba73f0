// A link program tries its left calls again on its own: a call whose outcome
// no disk could keep becomes its row once the database takes it, with no
// other call coming, and nothing is tried while no call waits; the retry
// ends with its owner, a try under way first.
#include "linkservers/support/left_call_retry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/store/unknown_outcome_row.h"
#include "tests/support/fresh_database_test.h"
#include "tests/support/new_installation_key_service.h"

namespace quorlen {
namespace {

class LeftCallRetryTest : public testing::FreshDatabaseTest {
 protected:
  static TQVTransactionValues Sale() { return JournalledSale("1"); }
  // The program's flush: the calls left go in once the disk has room.
  void Flush() {
    if (!room_) return;
    TQVDatabase database(path_);
    TQVRowSpool spool(root_.File("Spool"), ServerRowWriter());
    (void)journal_.ResolveLeft(database, spool, "Retry");
  }
  static bool Within(const std::function<bool()>& test, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!test() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return test();
  }

  const testing::NewInstallationKeyService keyService_;
  TCallJournal journal_{root_.File("Journal"), ServerRowWriter(), "KdrCom", TSendMarks::Kept};
  std::atomic<bool> room_{false};
};

TEST_F(LeftCallRetryTest, AnApprovalNoDiskCouldKeepBecomesItsRowOnceThereIsRoomWithNoOtherCall) {
  const TLeftCallRetry retry(journal_, [this] { Flush(); });
  EXPECT_EQ(retry.Tries(), 0) << "nothing waits: nothing is tried";
  {
    TCallInFlight call(journal_, Sale());
    ASSERT_TRUE(journal_.MarkSending(call.EntryName()));
    call.Leave(kApprovalNotKept);
  }
  // The disk stays full: tried again, and the call still waits.
  ASSERT_TRUE(Within([&] { return retry.Tries() >= 2; }, std::chrono::seconds(30)));
  EXPECT_TRUE(journal_.HasLeft());
  EXPECT_TRUE(Stored("QVID").empty());
  room_ = true;
  ASSERT_TRUE(Within([&] { return !journal_.HasLeft(); }, std::chrono::seconds(60)));
  EXPECT_EQ(Stored("DESCRIPTION"),
            std::vector<std::string>{UnknownOutcomeDescription(kApprovalNotKept, ReversalDueNote("1"))});
  EXPECT_TRUE(journal_.Empty());
}

// Two writers of a left call's row: the retry's try and a call's own flush
// before it (CDatabase::FlushSpool), each held while the other goes first.
// Whichever comes first stores the row; the other finds it in: one row.
TEST_F(LeftCallRetryTest, TheRetryAndACallsFlushStoreTheRowOnceInEitherOrder) {
  for (const bool retryFirst : {true, false}) {
    SCOPED_TRACE(retryFirst ? "the retry first" : "the call's flush first");
    TQVDatabase(path_).Exec("delete from QVTRANSACTION");
    room_ = true;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<int> done{0};
    const auto callsFlush = [this] {
      TQVDatabase database(path_);
      TQVRowSpool spool(root_.File("Spool"), ServerRowWriter());
      return journal_.ResolveLeft(database, spool, "Call");
    };
    {
      const TLeftCallRetry retry(journal_, [&] {
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Flush();
        ++done;
      });
      {
        TCallInFlight call(journal_, Sale());
        ASSERT_TRUE(journal_.MarkSending(call.EntryName()));
        call.Leave(kApprovalNotKept);
      }
      ASSERT_TRUE(Within([&] { return held.load(); }, std::chrono::seconds(30)));
      if (retryFirst) {
        release = true;
        ASSERT_TRUE(Within([&] { return done > 0; }, std::chrono::seconds(30)));
        EXPECT_EQ(callsFlush(), 0);
      } else {
        EXPECT_EQ(callsFlush(), 1);
        release = true;
        ASSERT_TRUE(Within([&] { return done > 0; }, std::chrono::seconds(30)));
      }
    }
    EXPECT_EQ(Stored("QVID").size(), 1u);
    EXPECT_FALSE(journal_.HasLeft());
  }
}

// Ended while a call waits and its try is under way: the owner's end waits for
// that one try, and the entry stays for the next start.
TEST_F(LeftCallRetryTest, TheRetryEndsWithItsOwnerAndWhatWaitsStays) {
  std::atomic<int> inTry{0};
  {
    const TLeftCallRetry retry(journal_, [&] {
      ++inTry;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    {
      TCallInFlight call(journal_, Sale());
      ASSERT_TRUE(journal_.MarkSending(call.EntryName()));
      call.Leave(kApprovalNotKept);
    }
    ASSERT_TRUE(Within([&] { return inTry > 0; }, std::chrono::seconds(30)));
  }
  EXPECT_TRUE(journal_.HasLeft());
  EXPECT_FALSE(journal_.Empty());
}

}  // namespace
}  // namespace quorlen
