// The record of the answers placed across many starts and a clock set between
// two runs: one line per answer whatever the number of starts, a record over
// its bound read as far as it goes, an answer's age read on the boot's clock,
// a line written before its answer's rename vouching for that answer alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "server/intake/folder_listings.h"
#include "server/intake/given_answers.h"
#include "server/intake/placed_answers.h"
#include "server/loop/stale_request_files.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

using testing::TempRootTest;
using PlacedAnswersTest = TempRootTest;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kHour = 3600 * kSecond;

TFileStamp StampOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return TFileStamp::Of(st);
}

class OpenRecord {
 public:
  explicit OpenRecord(const std::string& file, std::chrono::seconds keptFor = std::chrono::seconds(600)) {
    TPlacedAnswers::Open(file, keptFor);
  }
  ~OpenRecord() { TPlacedAnswers::Close(); }
};

std::size_t LinesOf(const std::string& bytes) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// What the start asks of the record for each request sent while it was down:
// the answers placed for that very request (the case of its extension aside,
// as the formats read it), read since or not, with when they were placed;
// none for another name, folder or format, nor once past the kept time.
TEST_F(PlacedAnswersTest, TheAnswersPlacedForARequestAreFoundByItsName) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  root_.Write("Tran/M1/a.ans", "\"YAP\"\r\n");
  const TFileStamp stamp = StampOf(root_.File("Tran/M1/a.ans"));
  root_.Write("Quorlen/Restart/PlacedAnswers",
              TPlacedAnswers::Line(root_.File("Tran/M1/a.ans"), root_.File("Tran/M1/a.req"), stamp));
  // Read by its point of sale: the record still tells of it.
  ASSERT_EQ(::unlink(root_.File("Tran/M1/a.ans").c_str()), 0);
  const struct {
    const char* request;
    bool found;
  } cases[] = {
      {"Tran/M1/a.req", true}, {"Tran/M1/a.REQ", true},  {"Tran/M1/A.req", false},
      {"Tran/M1/b.req", false}, {"Tran/M2/a.req", false}, {"Tran/M1/a.QVR", false},
      {"Tran/M1/a.re", false},  {"Tran/M1/a", false},
  };
  {
    OpenRecord open(record);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.request);
      const std::vector<TPlacedAnswers::TPlacedFor> placed = TPlacedAnswers::PlacedFor(root_.File(c.request));
      ASSERT_EQ(placed.size(), c.found ? 1u : 0u);
      if (!c.found) continue;
      EXPECT_EQ(placed[0].answer, root_.File("Tran/M1/a.ans"));
      EXPECT_EQ(placed[0].placedAt, stamp.changed);
    }
  }
  // Past the kept time it is forgotten.
  root_.Write("Quorlen/Restart/PlacedAnswers",
              TPlacedAnswers::Line(root_.File("Tran/M1/a.ans"), root_.File("Tran/M1/a.req"), stamp,
                                   TBootMoment::Now().At(stamp.changed - 2 * kSecond)));
  OpenRecord open(record, std::chrono::seconds(1));
  EXPECT_TRUE(TPlacedAnswers::PlacedFor(root_.File("Tran/M1/a.req")).empty());
}

// Each answer placed keeps a witness: the next start learns when its point
// of sale took it away (nothing while it stands), and lets go of the
// witnesses of answers no longer kept and of those that got no line.
TEST_F(PlacedAnswersTest, AWitnessTellsTheNextStartWhenAnAnswerWasTakenAway) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  const std::string witnesses = record + ".read";
  const auto place = [&](const std::string& name) {
    root_.Write("Tran/M1/." + name + ".tmp", "\"YAP\"\r\n");
    const std::string from = root_.File("Tran/M1/." + name + ".tmp");
    TPlacedAnswers::Record(root_.File("Tran/M1/" + name + ".ans"), root_.File("Tran/M1/" + name + ".req"),
                           StampOf(from), from);
    EXPECT_EQ(::rename(from.c_str(), root_.File("Tran/M1/" + name + ".ans").c_str()), 0);
  };
  {
    OpenRecord open(record);
    place("read");
    place("unread");
  }
  struct stat folder {};
  ASSERT_EQ(::unlink(root_.File("Tran/M1/read.ans").c_str()), 0);
  ASSERT_EQ(::stat(root_.File("Tran/M1").c_str(), &folder), 0);
  // A witness of no line.
  root_.Write("Quorlen/Restart/PlacedAnswers.read/1-2", "stray");
  {
    OpenRecord open(record);
    const std::vector<TPlacedAnswers::TPlacedFor> read = TPlacedAnswers::PlacedFor(root_.File("Tran/M1/read.req"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].goneAt, Nanoseconds(folder.st_mtim));
    const std::vector<TPlacedAnswers::TPlacedFor> unread =
        TPlacedAnswers::PlacedFor(root_.File("Tran/M1/unread.req"));
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].goneAt, 0);
    EXPECT_FALSE(FileExists(witnesses + "/1-2"));
  }
  // Past the kept time: forgotten, the witnesses with them.
  std::vector<std::string> names;
  ASSERT_TRUE(ReadFolderNames(witnesses, names));
  EXPECT_EQ(names.size(), 2u);
  OpenRecord open(record, std::chrono::seconds(0));
  names.clear();
  ASSERT_TRUE(ReadFolderNames(witnesses, names));
  EXPECT_TRUE(names.empty());
}

// Placed seconds ago, read now after the wall clock was set an hour forward
// or back: its age is what the boot's clock says. Of another boot, or of a
// line written before lines kept the boot's clock, only the wall clock tells.
TEST_F(PlacedAnswersTest, AnAnswersAgeIsReadOnTheBootsClock) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  const std::string path = root_.File("Tran/M1/a.ans");
  root_.Write("Tran/M1/a.ans", "\"YAP\"\r\n");
  const TFileStamp stamp = StampOf(path);
  const TBootMoment placed = TBootMoment::Now().At(stamp.changed);
  ASSERT_FALSE(placed.bootId.empty()) << "this machine tells no boot id";
  const auto later = [&](std::int64_t wall, std::int64_t boot, const std::string& bootId) {
    return TBootMoment{placed.wall + wall, placed.boot + boot, bootId};
  };
  const struct {
    const char* what;
    TBootMoment now;
    bool stands;
  } cases[] = {
      {"5 s later", later(5 * kSecond, 5 * kSecond, placed.bootId), true},
      {"5 s later, the clock set an hour forward", later(kHour + 5 * kSecond, 5 * kSecond, placed.bootId), true},
      {"5 s later, the clock set an hour back", later(5 * kSecond - kHour, 5 * kSecond, placed.bootId), true},
      {"the longest wait to the nanosecond", later(0, 600 * kSecond, placed.bootId), true},
      {"past the longest wait, the clock set back", later(5 * kSecond, 600 * kSecond + 1, placed.bootId), false},
      {"another boot, 5 s later on the wall", later(5 * kSecond, -placed.boot, "another-boot"), true},
      {"another boot, past the wait on the wall", later(601 * kSecond, 0, "another-boot"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    root_.Write("Quorlen/Restart/PlacedAnswers",
                TPlacedAnswers::Line(path, root_.File("Tran/M1/a.req"), stamp, placed));
    OpenRecord open(record);
    std::string request;
    std::string at;
    EXPECT_EQ(TPlacedAnswers::Vouches(path, stamp, c.now, request, at), c.stands);
  }
  // A line of an earlier version: placed when its change time says.
  const std::string earlier = "A " + std::to_string(stamp.device) + ' ' + std::to_string(stamp.inode) + ' ' +
                              std::to_string(stamp.size) + ' ' + std::to_string(stamp.modified) + ' ' +
                              std::to_string(stamp.changed) + " :" + path + " : .\n";
  root_.Write("Quorlen/Restart/PlacedAnswers", earlier);
  OpenRecord open(record);
  std::string request;
  std::string at;
  EXPECT_TRUE(TPlacedAnswers::Vouches(path, stamp, later(600 * kSecond, kHour, placed.bootId), request, at));
  EXPECT_FALSE(TPlacedAnswers::Vouches(path, stamp, later(600 * kSecond + 1, 0, placed.bootId), request, at));
}

// A start keeps the answers still standing with the line each already has:
// through forty starts the record holds one line per answer (it once grew by
// a line per answer at every start, and past its bound was read as nothing).
TEST_F(PlacedAnswersTest, EachStartKeepsOneLinePerAnswer) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  constexpr int kAnswers = 500;
  constexpr int kStarts = 40;
  const auto answer = [&](int i) { return root_.File("Tran/M1/a" + std::to_string(i) + ".ans"); };
  {
    OpenRecord open(record);
    for (int i = 0; i < kAnswers; ++i) {
      root_.Write("Tran/M1/a" + std::to_string(i) + ".ans", "\"YAP\"\r\n");
      TPlacedAnswers::Record(answer(i), root_.File("Tran/M1/a" + std::to_string(i) + ".req"), StampOf(answer(i)));
    }
  }
  int placed = kAnswers;
  for (int start = 0; start < kStarts; ++start) {
    SCOPED_TRACE(start);
    OpenRecord open(record);
    ASSERT_EQ(MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History"), 0);
    EXPECT_EQ(LinesOf(root_.Read("Quorlen/Restart/PlacedAnswers")), static_cast<std::size_t>(placed));
    // The run places one more before it is killed: vouched for, renamed into place.
    const std::string ready = root_.File("Tran/M1/.a" + std::to_string(placed) + ".ans.qvh");
    root_.Write("Tran/M1/.a" + std::to_string(placed) + ".ans.qvh", "\"YAP\"\r\n");
    TGivenAnswers::Promised(answer(placed), root_.File("Tran/M1/x.req"));
    TGivenAnswers::Vouch(answer(placed), ready);
    ASSERT_EQ(::rename(ready.c_str(), answer(placed).c_str()), 0);
    TGivenAnswers::Placed(answer(placed));
    ++placed;
  }
  EXPECT_FALSE(FileExists(root_.File("Quorlen/History")));
  for (int i = 0; i < placed; ++i) {
    EXPECT_TRUE(TGivenAnswers::Unread(root_.File("Tran/M1/a" + std::to_string(i) + ".req"), answer(i))) << i;
    TGivenAnswers::Dropped(answer(i));
  }
}

// An answer's line is on disk before the answer is renamed into place: read
// by the next start, it vouches for the answer renamed (the rename moved its
// change time), and for nothing else: not the answer a kill left under its
// ready name (that start puts it in place itself), not one added to or put
// in its place since.
TEST_F(PlacedAnswersTest, ALineWrittenBeforeTheRenameVouchesForTheAnswerRenamedAlone) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  const struct {
    const char* what;
    bool renamed;
    const char* after;  // then written under the answer's name: null none, "+" added to
    bool stands;
  } cases[] = {
      {"renamed into place", true, nullptr, true},
      {"killed before the rename", false, nullptr, false},
      {"renamed, then added to", true, "+", false},
      {"renamed, then another file put in its place", true, "\"YAP\"\r\n", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "v" + std::to_string(++n) + ".ans";
    const std::string answer = root_.File("Tran/M1/" + name);
    const std::string ready = root_.File("Tran/M1/." + name + ".qvh");
    {
      OpenRecord open(record);
      root_.Write("Tran/M1/." + name + ".qvh", "\"YAP\"\r\n");
      TGivenAnswers::Promised(answer, root_.File("Tran/M1/v.req"));
      TGivenAnswers::Vouch(answer, ready);
      if (c.renamed) {
        ASSERT_EQ(::rename(ready.c_str(), answer.c_str()), 0);
        TGivenAnswers::Placed(answer);
      }
      TGivenAnswers::Dropped(answer);
    }
    if (c.after != nullptr && std::string(c.after) == "+") {
      const int fd = ::open(answer.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "+", 1), 1);
      ::close(fd);
    } else if (c.after != nullptr) {
      root_.Write("Tran/M1/other.tmp", c.after);
      ASSERT_EQ(::rename(root_.File("Tran/M1/other.tmp").c_str(), answer.c_str()), 0);
    }
    OpenRecord next(record);
    const std::string found = c.renamed ? answer : ready;
    std::string request;
    std::string at;
    EXPECT_EQ(TPlacedAnswers::Vouches(found, StampOf(found), TBootMoment::Now(), request, at), c.stands);
    if (c.stands) {
      EXPECT_EQ(request, root_.File("Tran/M1/v.req"));
      EXPECT_EQ(at, answer);
    }
  }
}

// A record larger than any the server writes (a copy gone wrong, a disk
// error) still vouches for what it holds up to that size.
TEST_F(PlacedAnswersTest, ARecordOverItsBoundIsReadAsFarAsItGoes) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  std::string lines;
  std::vector<TFileStamp> stamps;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "Tran/M1/a" + std::to_string(i) + ".ans";
    root_.Write(name, "\"YAP\"\r\n");
    stamps.push_back(StampOf(root_.File(name)));
    lines += TPlacedAnswers::Line(root_.File(name), "", stamps.back());
  }
  root_.Write("Tran/M1/late.ans", "\"YAP\"\r\n");
  const TFileStamp late = StampOf(root_.File("Tran/M1/late.ans"));
  root_.Write("Quorlen/Restart/PlacedAnswers", lines);
  // A hole of 80 MiB, then a line the bound keeps out.
  ASSERT_EQ(::truncate(record.c_str(), 80 << 20), 0);
  const std::string after = "\n" + TPlacedAnswers::Line(root_.File("Tran/M1/late.ans"), "", late);
  {
    const int fd = ::open(record.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, after.data(), after.size()), static_cast<ssize_t>(after.size()));
    ::close(fd);
  }
  OpenRecord open(record);
  std::string request;
  std::string at;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(TPlacedAnswers::Vouches(root_.File("Tran/M1/a" + std::to_string(i) + ".ans"), stamps[i],
                                        TBootMoment::Now(), request, at))
        << i;
  }
  EXPECT_FALSE(TPlacedAnswers::Vouches(root_.File("Tran/M1/late.ans"), late, TBootMoment::Now(), request, at));
  EXPECT_EQ(LinesOf(root_.Read("Quorlen/Restart/PlacedAnswers")), 3u);
}

// The lines of a round of answers are written without waiting for the disk
// and synced together through the descriptor each was written to, while
// answers placed one at a time (those that waited for their folder) add
// theirs synced, and the record is written again beside both: every line
// stays, whichever writer came first and whichever brought the rewrite, and
// a descriptor handed out before a rewrite still syncs.
TEST_F(PlacedAnswersTest, LinesWrittenAheadOfTheirSyncStayThroughTheRewritesBesideThem) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  constexpr int kAnswers = 2100;
  const auto answer = [&](int i) { return root_.File("Tran/M1/a" + std::to_string(i) + ".ans"); };
  const std::int64_t now = RealTimeNanoseconds();
  const auto stampOf = [now](int i) { return TFileStamp{1, static_cast<ino_t>(i + 1), 7, now, now}; };
  ino_t firstRecord = 0;
  {
    OpenRecord open(record);
    firstRecord = StampOf(record).inode;
    std::vector<TSharedFd> unsynced;
    for (int i = 0; i < kAnswers; ++i) {
      if (i % 7 == 3) {
        TPlacedAnswers::Record(answer(i), answer(i) + ".req", stampOf(i));
        continue;
      }
      if (TSharedFd fd = TPlacedAnswers::RecordUnsynced(answer(i), answer(i) + ".req", stampOf(i))) {
        unsynced.push_back(std::move(fd));
      }
    }
    EXPECT_NE(StampOf(record).inode, firstRecord) << "never written again";
    for (const TSharedFd& fd : unsynced) EXPECT_EQ(::fsync(fd->Fd()), 0);
  }
  OpenRecord next(record);
  EXPECT_EQ(LinesOf(root_.Read("Quorlen/Restart/PlacedAnswers")), static_cast<std::size_t>(kAnswers));
  for (int i = 0; i < kAnswers; ++i) {
    std::string request;
    std::string at;
    EXPECT_TRUE(TPlacedAnswers::Vouches(answer(i), stampOf(i), TBootMoment::Now(), request, at)) << i;
  }
}

}  // namespace
}  // namespace quorlen
