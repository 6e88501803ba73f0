#include "server/intake/transact_file_queue.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <thread>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "server/intake/folder_scan.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;

class TransactFileQueueTest : public TempRootTest {
 protected:
  // Writes a file below the root with its modification time set to the given
  // second of 2026-12-13 (local time), and returns its path.
  std::string Drop(const std::string& relative, int hour, int minute, int second, long nanoseconds = 0) {
    root_.Write(relative, "C1,x\r\n");
    const std::string path = root_.File(relative);
    LocalDateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 13;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    const auto seconds = std::chrono::system_clock::to_time_t(FromLocal(t));
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  }

  // A drop of `count` files into Tran/Drop, a millisecond apart from 08:00:00.
  std::vector<std::string> DropMany(int count) {
    std::vector<std::string> drop;
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Tran/Drop/d%04d.req", i);
      drop.push_back(Drop(name, 8, 0, 0, i * 1'000'000L));
    }
    return drop;
  }

  TRequestPtr IPRequest(const std::string& text, int hour, int minute, int second, long nanoseconds = 0) {
    testing::FixClock(2026, 12, 13, hour, minute, second);
    const TimePoint at = Now() + std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(nanoseconds));
    SetClockForTesting([at] { return at; });
    auto request = std::make_shared<TRequest>(TRequest::kIPRequest, "", "127.0.0.1", text, nullptr);
    ResetClockForTesting();
    return request;
  }

  // The path of the request the queue hands out next ("" when none).
  static std::string TakeNext(TTransactFileQueue& queue) {
    std::string name;
    bool isQuery = false;
    TRequestPtr request;
    return queue.Next(name, isQuery, request) ? name : std::string();
  }

  // The next `count` requests' names, added to `order`.
  static void TakeInto(TTransactFileQueue& queue, int count, std::vector<std::string>& order) {
    std::string name;
    bool isQuery = false;
    TRequestPtr request;
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(queue.Next(name, isQuery, request));
      order.push_back(name);
    }
  }

  // Drains the queue: the path of each file request, "IP:" and the text of each IP request.
  std::vector<std::string> Drain(TTransactFileQueue& queue) {
    std::vector<std::string> order;
    std::string name;
    bool isQuery = true;
    TRequestPtr request;
    while (queue.Next(name, isQuery, request)) {
      if (request->GetKind() == TRequest::kIPRequest) {
        EXPECT_EQ(name, "");
        EXPECT_FALSE(isQuery);
        order.push_back("IP:" + request->GetRequestText());
      } else {
        EXPECT_EQ(name, request->GetFileName());
        order.push_back(name + (isQuery ? " (query)" : ""));
      }
    }
    EXPECT_EQ(name, "");
    EXPECT_FALSE(isQuery);
    return order;
  }

  TIPRequestQueue ipQueue_;
};

TEST_F(TransactFileQueueTest, OrdersFilesOfAllFoldersAndIPRequestsByTime) {
  const std::string late = Drop("Tran/A/late.req", 10, 0, 5);
  const std::string xml = Drop("Tran/B/order.QVR", 10, 0, 1);
  const std::string pcc = Drop("Tran/A/rec.Inp", 10, 0, 3);
  const std::string query = Drop("Tran/B/report.QVXMLREQ", 10, 0, 4);
  const std::string upper = Drop("Tran/A/UPPER.REQ", 10, 0, 2);
  ipQueue_.Add(IPRequest("first", 10, 0, 3));
  ipQueue_.Add(IPRequest("second", 10, 0, 3));  // same second: arrival order
  ipQueue_.Add(IPRequest("early", 9, 59, 59));  // left the IP queue later but arrived earlier

  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/A"), root_.File("Tran/B"), root_.File("Tran/Missing")}));
  EXPECT_EQ(ipQueue_.Count(), 0u);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{"IP:early", xml, upper, "IP:first", "IP:second",
                                                     pcc, query + " (query)", late}));
}

// Oldest first whatever the kind: an IP request that arrives during the pass
// waits for the older files, and a file that came meanwhile is found before
// the newer IP requests are handed out.
TEST_F(TransactFileQueueTest, RequestsArrivingDuringThePassTakeTheirTurnByArrival) {
  const std::string a = Drop("Tran/a.req", 8, 0, 0);
  const std::string b = Drop("Tran/b.req", 8, 0, 1);
  ipQueue_.Add(IPRequest("queued at the refresh", 9, 0, 0));
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran")}));

  EXPECT_EQ(TakeNext(queue), a);
  ipQueue_.Add(IPRequest("arrived", 9, 0, 1));
  const std::string c = Drop("Tran/c.req", 8, 30, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(queue.NextContinuesTurn());
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{b, c, "IP:queued at the refresh", "IP:arrived"}));
}

// Within one second, by the instant: a TCP request between two files of
// that second goes between them, whatever the files' names.
TEST_F(TransactFileQueueTest, RequestsOfOneSecondAreOrderedByTheirInstant) {
  const std::string late = Drop("Tran/a-late.req", 8, 0, 0, 900'000'000);
  const std::string early = Drop("Tran/z-early.req", 8, 0, 0, 1'000'000);
  const std::string next = Drop("Tran/b-next.req", 8, 0, 1, 0);
  const std::string between = Drop("Tran/m-between.req", 8, 0, 0, 1'500'000);
  ipQueue_.Add(IPRequest("at .5", 8, 0, 0, 500'000'000));
  ipQueue_.Add(IPRequest("at .0015, before the file of that instant", 8, 0, 0, 1'500'000));
  ipQueue_.Add(IPRequest("at .999999999", 8, 0, 0, 999'999'999));
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran")}));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{early, "IP:at .0015, before the file of that instant", between,
                                                     "IP:at .5", late, "IP:at .999999999", next}));
}

TEST_F(TransactFileQueueTest, FilesOfTheSameSecondComeInPathOrderWithoutRegardToCase) {
  const std::string b = Drop("Tran/b/x.req", 8, 0, 0);
  const std::string a = Drop("Tran/A/z.req", 8, 0, 0);
  const std::string c = Drop("Tran/C/y.req", 8, 0, 0);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/C"), root_.File("Tran/b"), root_.File("Tran/A")}));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{a, b, c}));
}

TEST_F(TransactFileQueueTest, SkipsHiddenFilesFoldersAndOtherExtensions) {
  const std::string wanted = Drop("Tran/a.req", 8, 0, 0);
  Drop("Tran/.hidden.req", 8, 0, 0);
  Drop("Tran/a.hld", 8, 0, 0);
  Drop("Tran/a.ans", 8, 0, 0);
  Drop("Tran/a.req.bak", 8, 0, 0);
  Drop("Tran/areq", 8, 0, 0);
  ASSERT_TRUE(ForceDirectories(root_.File("Tran/folder.req")));
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran")}));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{wanted}));
}

TEST_F(TransactFileQueueTest, AFolderNamedLikeAReportQueryMakesEveryRequestInItAQuery) {
  const std::string path = Drop("Odd.qvxmlreq.d/a.req", 8, 0, 0);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Odd.qvxmlreq.d")}));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{path + " (query)"}));
}

TEST_F(TransactFileQueueTest, WindowsStyleFolderIsMappedBelowTheRoot) {
  const std::string path = Drop("Quorlen/LocalTran/t.req", 8, 0, 0);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({"C:\\QUORLEN\\localtran"}));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{path}));
}

TEST_F(TransactFileQueueTest, EmptyFolderListAndEmptyIPQueueGiveAnEmptyQueue) {
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({}));
  std::string name = "x";
  bool isQuery = true;
  TRequestPtr request;
  EXPECT_FALSE(queue.Next(name, isQuery, request));
  EXPECT_EQ(name, "");
  EXPECT_FALSE(isQuery);
}

TEST_F(TransactFileQueueTest, RefreshStartsOverAndAFileIsQueuedOnce) {
  const std::string path = Drop("Tran/a.req", 8, 0, 0);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran"), root_.File("Tran")}));  // a folder listed twice
  EXPECT_EQ(queue.Count(), 1u);
  queue.Refresh(MakeFolderList({root_.File("Tran")}));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{path}));
}

// A folder unchanged for a while is not read again; any change to it (a
// file added, removed or renamed, the folder renamed) is seen by the next
// refresh, and the names it lists still serve the case-blind look-ups.
TEST_F(TransactFileQueueTest, AQuietFolderIsListedAgainOnlyWhenItChanges) {
  const std::string first = Drop("Quorlen/LocalTran/a.req", 8, 0, 0);
  const std::string folder = root_.File("Quorlen/LocalTran");
  const auto settle = [&] {
    const std::time_t past = std::time(nullptr) - 60;
    struct timespec times[2] = {{past, 0}, {past, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  };
  settle();
  TTransactFileQueue queue(ipQueue_);
  const TFolderList folders = MakeFolderList({"C:\\QUORLEN\\localtran"});
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{first}));
  queue.Refresh(folders);  // unchanged: the kept listing
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{first}));
  EXPECT_EQ(ScannedSpelling(JoinPath(folder, "A.REQ")), first);

  const std::string second = Drop("Quorlen/LocalTran/b.req", 8, 0, 1);
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{first, second}));

  settle();
  queue.Refresh(folders);
  ASSERT_EQ(::unlink(first.c_str()), 0);
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{second}));

  settle();
  queue.Refresh(folders);
  const std::string renamed = root_.File("Quorlen/LOCALTRAN");
  ASSERT_EQ(::rename(folder.c_str(), renamed.c_str()), 0);
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{JoinPath(renamed, "b.req")}));
}

// One list of many folders, refreshed pass after pass: a pass looks only at
// the folders that changed, yet finds every request that came, in an idle
// folder, in a folder made again after it went away, or one left in a
// folder that did not change since.
TEST_F(TransactFileQueueTest, EachPassOfOneListFindsWhatCameInAnyFolder) {
  std::vector<std::string> named;
  for (int i = 0; i < 6; ++i) {
    named.push_back(root_.File("Tran/M" + std::to_string(i)));
    ForceDirectories(named.back());
  }
  const TFolderList folders = MakeFolderList(named);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{}));
  queue.Refresh(folders);

  const std::string first = Drop("Tran/M4/a.req", 8, 0, 0);
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{first}));
  // Not answered yet: found again although its folder did not change.
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{first}));
  ASSERT_EQ(::unlink(first.c_str()), 0);

  const std::string second = Drop("Tran/M1/b.req", 8, 0, 1);
  const std::string third = Drop("Tran/M5/c.req", 8, 0, 2);
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{second, third}));
  ASSERT_EQ(::unlink(second.c_str()), 0);
  ASSERT_EQ(::unlink(third.c_str()), 0);

  ASSERT_EQ(::rmdir(named[2].c_str()), 0);
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{}));
  const std::string fourth = Drop("Tran/M2/d.req", 8, 0, 3);
  queue.Refresh(folders);
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{fourth}));
  EXPECT_EQ(ScannedSpelling(JoinPath(named[2], "D.REQ")), fourth);
}

// Turns between sources: a drop of many files in one folder is taken a turn
// at a time while requests of other sources wait, each of which then has its
// turn, oldest first; the drop's own files stay in their order.
TEST_F(TransactFileQueueTest, ASourceThatUsedUpItsTurnLetsEveryWaitingSourceGoFirst) {
  constexpr int kDrop = 2 * static_cast<int>(TTransactFileQueue::kTurn) + 20;
  const std::vector<std::string> drop = DropMany(kDrop);
  const std::string till = Drop("Tran/Till/t.req", 8, 0, 1);
  const std::string other = Drop("Tran/Other/o.req", 8, 0, 3);
  ipQueue_.Add(IPRequest("till", 8, 0, 2));
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Drop"), root_.File("Tran/Till"), root_.File("Tran/Other")}));

  const auto turn = static_cast<std::ptrdiff_t>(TTransactFileQueue::kTurn);
  std::vector<std::string> expected(drop.begin(), drop.begin() + turn);
  for (const std::string& each : {till, std::string("IP:till"), other}) expected.push_back(each);
  expected.insert(expected.end(), drop.begin() + turn, drop.end());
  EXPECT_EQ(Drain(queue), expected);
}

// A file that comes in another folder while a drop's first turn runs is found
// when that turn ends and taken next, before the drop goes on.
TEST_F(TransactFileQueueTest, AFileThatComesInAnotherFolderDuringADropWaitsForOneTurnOnly) {
  constexpr int kDrop = 3 * static_cast<int>(TTransactFileQueue::kTurn);
  const std::vector<std::string> drop = DropMany(kDrop);
  ForceDirectories(root_.File("Tran/Till"));
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Drop"), root_.File("Tran/Till")}));
  std::string name;
  bool isQuery = false;
  TRequestPtr request;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(queue.Next(name, isQuery, request));
    EXPECT_EQ(name, drop[static_cast<std::size_t>(i)]);
  }
  const std::string till = Drop("Tran/Till/t.req", 8, 0, 5);
  // Past the interval within which the folders are not looked at again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<std::string> rest = Drain(queue);
  const auto turn = TTransactFileQueue::kTurn;
  ASSERT_EQ(rest.size(), drop.size() - 10 + 1);
  EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(turn - 10)),
            std::vector<std::string>(drop.begin() + 10, drop.begin() + static_cast<std::ptrdiff_t>(turn)));
  EXPECT_EQ(rest[turn - 10], till);
  EXPECT_EQ(rest.back(), drop.back());
}

// The drop's own folder is not listed again at its turns' ends while files of
// it wait: one that came in it meanwhile is found once they are all handed out,
// and every file of the drop (none of them removed) is handed out once.
TEST_F(TransactFileQueueTest, AFileThatComesInTheDropsFolderDuringTheDropComesOnceAfterIt) {
  constexpr int kDrop = 3 * static_cast<int>(TTransactFileQueue::kTurn);
  const std::vector<std::string> drop = DropMany(kDrop);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Drop")}));
  for (int i = 0; i < 10; ++i) ASSERT_NE(TakeNext(queue), "");
  const std::string late = Drop("Tran/Drop/late.req", 8, 0, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::string> expected(drop.begin() + 10, drop.end());
  expected.push_back(late);
  EXPECT_EQ(Drain(queue), expected);
}

// A till that writes its requests under one name: once its file is gone, the
// next one of the same name is taken at a turn's end of another folder's
// drop, though the drop's folder is not listed then.
TEST_F(TransactFileQueueTest, ATillsNextFileOfTheSameNameGetsThroughDuringADrop) {
  constexpr int kDrop = 3 * static_cast<int>(TTransactFileQueue::kTurn);
  const std::vector<std::string> drop = DropMany(kDrop);
  ForceDirectories(root_.File("Tran/Till"));
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Drop"), root_.File("Tran/Till")}));
  const auto turn = static_cast<int>(TTransactFileQueue::kTurn);
  std::vector<std::string> order;
  const auto take = [&](int count) { TakeInto(queue, count, order); };
  take(10);
  const std::string till = Drop("Tran/Till/t.req", 8, 0, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  take(turn - 10 + 1);
  ASSERT_EQ(order.back(), till);
  ASSERT_EQ(std::remove(till.c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  take(1);  // the drop's next turn begins after a look that finds the till's folder empty
  EXPECT_EQ(Drop("Tran/Till/t.req", 8, 0, 6), till);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  take(turn - 1 + 1);
  EXPECT_EQ(order.back(), till);
  const std::vector<std::string> rest = Drain(queue);
  EXPECT_EQ(rest, std::vector<std::string>(drop.begin() + 2 * turn, drop.end()));
  std::vector<std::string> expected(drop.begin(), drop.begin() + turn);
  expected.push_back(till);
  expected.insert(expected.end(), drop.begin() + turn, drop.begin() + 2 * turn);
  expected.push_back(till);
  EXPECT_EQ(order, expected);
}

// Between two requests of a drop's batch, the request of a source with
// hardly any waiting is given alone, oldest first: a till's file or the TCP
// requests that came meanwhile, not a folder with more waiting than that,
// nor the drop itself. The turns go on as they were, each file given once.
TEST_F(TransactFileQueueTest, ASourceWithHardlyAnyWaitingIsGivenBetweenTheRequestsOfADrop) {
  constexpr int kDrop = 2 * static_cast<int>(TTransactFileQueue::kTurn);
  const std::vector<std::string> drop = DropMany(kDrop);
  ForceDirectories(root_.File("Tran/Till"));
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Drop"), root_.File("Tran/Till"), root_.File("Tran/Other")}));
  std::string name;
  bool isQuery = false;
  TRequestPtr request;
  std::vector<std::string> order;
  const auto take = [&](int count) { TakeInto(queue, count, order); };
  const auto lone = [&] {
    std::vector<std::string> given;
    while (queue.NextLone(name, isQuery, request)) {
      given.push_back(request->GetKind() == TRequest::kIPRequest ? "IP:" + request->GetRequestText() : name);
    }
    return given;
  };
  take(10);
  EXPECT_EQ(lone(), std::vector<std::string>{});  // the drop's own files are not lone
  const std::string till = Drop("Tran/Till/t.req", 8, 0, 5);
  // TCP requests are given alone however many wait: each is answered alone anyway.
  for (int i = 0; i <= static_cast<int>(TTransactFileQueue::kLone); ++i) {
    ipQueue_.Add(IPRequest("tcp till " + std::to_string(i), 8, 0, 4, i));
  }
  std::vector<std::string> other;
  for (int i = 0; i <= static_cast<int>(TTransactFileQueue::kLone); ++i) {
    other.push_back(Drop("Tran/Other/o" + std::to_string(i) + ".req", 8, 0, 6 + i));
  }
  // Past the interval within which the folders are not looked at again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(lone(), (std::vector<std::string>{"IP:tcp till 0", "IP:tcp till 1", "IP:tcp till 2", till}));
  const std::vector<std::string> rest = Drain(queue);
  std::vector<std::string> expected(drop.begin() + 10, drop.begin() + static_cast<std::ptrdiff_t>(TTransactFileQueue::kTurn));
  expected.insert(expected.end(), other.begin(), other.end());
  expected.insert(expected.end(), drop.begin() + static_cast<std::ptrdiff_t>(TTransactFileQueue::kTurn), drop.end());
  EXPECT_EQ(rest, expected);
}

// A request's file size goes with it (what taking it costs), and one given
// alone between two of a batch's must fit the room the batch leaves: a
// larger one waits for its own turn, a till's beside it still goes.
TEST_F(TransactFileQueueTest, AFileLargerThanTheRoomLeftIsNotGivenAlone) {
  const std::vector<std::string> drop = DropMany(10);
  const std::string large = Drop("Tran/Large/l.req", 8, 0, 5);
  root_.Write("Tran/Large/l.req", std::string(100000, ' ') + "\r\n");
  const std::string till = Drop("Tran/Till/t.req", 8, 0, 6);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Drop"), root_.File("Tran/Large"), root_.File("Tran/Till")}));
  std::string name;
  bool isQuery = false;
  TRequestPtr request;
  ASSERT_TRUE(queue.Next(name, isQuery, request));
  EXPECT_EQ(request->GetFileSize(), 6u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(queue.NextLone(name, isQuery, request, 1000));
  EXPECT_EQ(name, till);
  EXPECT_FALSE(queue.NextLone(name, isQuery, request, 1000));
  ASSERT_TRUE(queue.NextLone(name, isQuery, request, 100002));
  EXPECT_EQ(name, large);
  EXPECT_EQ(request->GetFileSize(), 100002u);
}

// The source of the last request given, and of the one before it (the
// batch in hand), keep their order: none of their files is given alone
// ahead of the one in hand.
TEST_F(TransactFileQueueTest, NoFileOfASourceInHandIsGivenAlone) {
  const auto turn = static_cast<int>(TTransactFileQueue::kTurn);
  const std::vector<std::string> drop = DropMany(turn + 5);
  const std::string first = Drop("Tran/Till/t1.req", 8, 0, 5);
  const std::string second = Drop("Tran/Till/t2.req", 8, 0, 6);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Drop"), root_.File("Tran/Till")}));
  std::string name;
  bool isQuery = false;
  TRequestPtr request;
  for (int i = 0; i < turn; ++i) ASSERT_TRUE(queue.Next(name, isQuery, request));
  ASSERT_TRUE(queue.Next(name, isQuery, request));
  ASSERT_EQ(name, first);  // the till's turn begins behind the drop's batch
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(queue.NextLone(name, isQuery, request));
  EXPECT_EQ(TakeNext(queue), second);
}

// A file handed out stays handed out while it stands (its reader, a report
// query's thread, may not have taken it yet), though its folder is listed
// again for a file that came. (A new file under its name is taken in turn:
// ATillsNextFileOfTheSameNameGetsThroughDuringADrop.)
TEST_F(TransactFileQueueTest, AFileHandedOutIsNotHandedOutAgainWhileItStands) {
  const std::string first = Drop("Tran/Till/q.req", 8, 0, 0);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Till")}));
  EXPECT_EQ(TakeNext(queue), first);
  const std::string second = Drop("Tran/Till/r.req", 8, 0, 1);
  // Past the interval within which the folders are not looked at again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{second}));
}

// A queued file its folder no longer names when the folder is listed again
// (taken away by its client) keeps its place until it is handed out, and so
// does every file queued with it.
TEST_F(TransactFileQueueTest, AQueuedFileGoneFromItsFolderKeepsItsPlaceWhenTheFolderIsListedAgain) {
  const std::string a = Drop("Tran/Till/a.req", 8, 0, 0);
  const std::string b = Drop("Tran/Till/b.req", 8, 0, 1);
  const std::string c = Drop("Tran/Till/c.req", 8, 0, 2);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Till")}));
  EXPECT_EQ(TakeNext(queue), a);
  ASSERT_EQ(std::remove(b.c_str()), 0);
  const std::string d = Drop("Tran/Till/d.req", 8, 0, 3);
  // An IP request arriving past the interval has the folders looked at again.
  ipQueue_.Add(IPRequest("ip", 8, 0, 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{b, c, d, "IP:ip"}));
}

// The notifications a queue heeds: request files coming, whatever the case
// of their extension; not one going, nor any other file.
TEST(TransactFileQueueArrival, OnlyARequestFileComingCounts) {
  const struct {
    const char* name;
    std::uint32_t mask;
    bool counts;
  } cases[] = {
      {"R00001.req", IN_MOVED_TO, true},       {"R00001.REQ", IN_CLOSE_WRITE, true},
      {"a.qvxmlreq", IN_CREATE, true},         {"a.Inp", IN_MOVED_TO, true},
      {"a.qvr", IN_CLOSE_WRITE, true},         {"R00001.req", IN_MOVED_FROM, false},
      {"R00001.req", IN_DELETE, false},        {"R00001.hld", IN_MOVED_TO, false},
      {"R00001.ans", IN_MOVED_TO, false},      {"R00001.tmp", IN_CLOSE_WRITE, false},
      {".R00001.ans.qvh", IN_MOVED_TO, false}, {".hidden.req", IN_MOVED_TO, false},
      {"", IN_MOVED_TO, false},                {"req", IN_MOVED_TO, false},
      {"a.xreq", IN_MOVED_TO, false},          {"a.qvxmlreqx", IN_MOVED_TO, false},
      {"a.req.req", IN_MOVED_TO, true},        {"a..REQ", IN_MOVED_TO, true},
      {"a.QvXmLrEq", IN_MOVED_TO, true},       {"a.req.inp.", IN_MOVED_TO, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TTransactFileQueue::IsRequestArrival(c.name, c.mask), c.counts) << c.name << " " << c.mask;
  }
}

// A source alone goes on turn after turn; an IP request between two drops'
// files of a light load still comes in its place by age.
TEST_F(TransactFileQueueTest, WithNoOtherSourceWaitingADropGoesOnInOrder) {
  constexpr int kDrop = 2 * static_cast<int>(TTransactFileQueue::kTurn) + 1;
  const std::vector<std::string> drop = DropMany(kDrop);
  TTransactFileQueue queue(ipQueue_);
  queue.Refresh(MakeFolderList({root_.File("Tran/Drop")}));
  EXPECT_EQ(Drain(queue), drop);
}

TEST(TransactFileQueueStamp, StampIsNineteenCharactersAndStripGivesThePath) {
  LocalDateTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 4;
  t.hour = 5;
  t.minute = 6;
  t.second = 7;
  EXPECT_EQ(TTransactFileQueue::TimeStamp(t), "2026-03-04_05_06_07");
  EXPECT_EQ(TTransactFileQueue::StripTimeStamp("2026-03-04_05_06_07 /a/b.req "), "/a/b.req");
  EXPECT_EQ(TTransactFileQueue::StripTimeStamp("2026-03-04_05_06_07"), "");
  EXPECT_EQ(TTransactFileQueue::StripTimeStamp("2026-03-04_05_06_07.000000123/a/b.req"), "/a/b.req");
  // A path that itself begins like a fraction keeps what is not one.
  EXPECT_EQ(TTransactFileQueue::StripTimeStamp("2026-03-04_05_06_07.12/x.req"), ".12/x.req");
  const TimePoint at = FromLocal(t) + std::chrono::microseconds(1234);
  EXPECT_EQ(TTransactFileQueue::ArrivalStamp(at), "2026-03-04_05_06_07.001234000");
}

}  // namespace
}  // namespace quorlen
