/*
 * Tests how a terminal waits for the server's answer file in a shared folder and what it then
 * hands its caller. ServerSide renames, deletes and writes the files as a server would;
 * ScriptedTime replaces the clock and plays those steps when their second comes, so that minutes
 * of waiting pass at once. Most cases put down a request, move the clock from poll to poll, then
 * call HandOver and check the values, the words for the clerk and the files left. The last test
 * runs in real time against a peer that serves the folder.
 */
#include "common/submission/answer_wait.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/com/outcome_words.h"
#include "common/submission/cc_term_trans.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/common/submission/submission_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::SubmissionTest;

constexpr const char* kCommaAnswer = "\"YAPPR01\"\r\n";
// There is no RESULT_DESCRIPTION here, so the message falls back to the approval code: "APPR02" is
// expected as approval and as description.
constexpr const char* kXmlAnswer =
    "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><RESULT_SUCCESS>T</RESULT_SUCCESS>"
    "<RESULT_APPROVALCODE>APPR02</RESULT_APPROVALCODE><RESULT_BATCHNO>3</RESULT_BATCHNO></TRANSACTION>"
    "</QVTRANSACTION>";
constexpr const char* kDataPacket = "<DATAPACKET><ROWDATA/></DATAPACKET>";

// The server's side of the folder, played by the test: the names of one
// request of each kind, as the server spells them.
struct ServerSide {
  std::string base;  // folder and base name
  // 0 is a comma-separated request, 1 a query and 2 an XML request; the kind picks the extensions
  // and the answer's text below.
  int kind;

  std::string Request() const { return base + (kind == 0 ? ".req" : kind == 1 ? ".QVXMLREQ" : ".qvr"); }
  std::string Hold() const { return base + (kind == 0 ? ".hld" : kind == 1 ? ".QVXMLHLD" : ".QVHLD"); }
  // For kind 2 the server writes .QVA while the terminal asks for .qva. Where letter case counts
  // in file names these are two names, so the wait has to find the answer under the server's
  // spelling.
  std::string Answer() const { return base + (kind == 0 ? ".ans" : kind == 1 ? ".QVXMLANS" : ".QVA"); }
  // The path the terminal waits for.
  std::string AnswerAskedFor() const { return base + (kind == 0 ? ".ans" : kind == 1 ? ".QVXMLANS" : ".qva"); }
  std::string AnswerText() const { return kind == 0 ? kCommaAnswer : kind == 1 ? kDataPacket : kXmlAnswer; }

  void Take() const { ASSERT_EQ(std::rename(Request().c_str(), Hold().c_str()), 0); }
  // A stop puts a request it took and never began back under its name.
  void PutBack() const { ASSERT_EQ(std::rename(Hold().c_str(), Request().c_str()), 0); }
  // A hold file that is already gone is no error: PutAnswer comes here again after a scripted
  // EndHold.
  void EndHold() const { ::unlink(Hold().c_str()); }
  // The hold file goes before the answer appears. The scripted clock stands still in between, so
  // no poll sees that gap; a case that wants one scripts EndHold as an earlier step.
  void PutAnswer() const {
    EndHold();
    ASSERT_TRUE(WriteFileAtomic(Answer(), AnswerText()));
  }
};

// The clock of a wait, moved on by the wait itself and by the test; the
// server's steps due by then are taken as it moves.
class ScriptedTime {
 public:
  enum class Step { Take, EndHold, Answer, Cancel, PutBack, ServerEnds };
  struct Event {
    // Seconds since the start of the script; MoveOn sets it to -1 once the step is taken.
    double at;
    Step step;
  };

  // `serverEnds`: the server's lock let go of, as its end does.
  ScriptedTime(const ServerSide& server, std::vector<Event> events, std::function<void()> serverEnds = {})
      : server_(server), events_(std::move(events)), serverEnds_(std::move(serverEnds)) {}

  // The clock and the pause are replaced, the other services stay the default ones. Both functions
  // point back to this object, so it has to outlive the wait that uses them.
  TSubmissionServices Services() {
    TSubmissionServices services = DefaultSubmissionServices();
    services.now = [this] { return now_; };
    services.wait = [this](std::chrono::milliseconds time) { MoveOn(time); };
    return services;
  }

  // Moves the clock first, then takes the steps that have come due, in the order of the list and
  // not of their times. Two steps of the same second run as written: with {3, Answer}, {3,
  // ServerEnds} the answer lies in the folder before the lock goes.
  void MoveOn(std::chrono::milliseconds time) {
    now_ += time;
    for (Event& event : events_) {
      if (event.at < 0 || Seconds() < event.at) continue;
      switch (event.step) {
        case Step::Take: server_.Take(); break;
        case Step::EndHold: server_.EndHold(); break;
        case Step::Answer: server_.PutAnswer(); break;
        // A cancel is the clerk's, not the server's, so it is kept here until the polling loop
        // collects it with TakeCancels.
        case Step::Cancel: cancels_.push_back(event.at); break;
        case Step::PutBack: server_.PutBack(); break;
        // Calling an empty std::function throws, so a script with this step needs the third
        // constructor argument.
        case Step::ServerEnds: serverEnds_(); break;
      }
      // Each step runs once; a second Take would fail, its request having been renamed already.
      event.at = -1;
    }
  }
  double Seconds() const { return std::chrono::duration<double>(now_ - start_).count(); }
  // Cancels due since the last call.
  std::vector<double> TakeCancels() { return std::exchange(cancels_, {}); }

 private:
  const ServerSide& server_;
  std::vector<Event> events_;
  std::function<void()> serverEnds_;
  TSubmissionServices::TClock::time_point start_ = TSubmissionServices::TClock::time_point() + 1000s;
  TSubmissionServices::TClock::time_point now_ = start_;
  std::vector<double> cancels_;
};

class AnswerWaitTest : public SubmissionTest {
 protected:
  // Begins a case with one request nobody has taken. The checks are EXPECT because an ASSERT
  // cannot be used in a function that returns a value.
  ServerSide Server(int kind) {
    EXPECT_TRUE(ForceDirectories(Folder("folder")));
    ServerSide server{Folder("folder/FRONT_143005"), kind};
    EXPECT_TRUE(WriteFileAtomic(server.Request(), "request"));
    return server;
  }
};

// The dialog's side of a wait of kind 0 or 2: a poll every 250 ms and the
// clerk's cancels; gives when the wait ended and whether an answer was found.
bool PollAsTheDialog(TAnswerWait& wait, ScriptedTime& time, double& endedAt) {
  wait.Start();
  // A bound against an endless loop: 100000 ticks of 250 ms are 25000 s, far beyond the longest
  // case of 690.5 s.
  for (int tick = 0; tick < 100000; ++tick) {
    time.MoveOn(250ms);
    for (double at : time.TakeCancels()) {
      (void)at;
      // True means the request was withdrawn and the wait is over. After a take the cancel is
      // refused, and the loop goes on to the poll.
      if (wait.Cancel()) {
        endedAt = time.Seconds();
        return false;
      }
    }
    bool done = false;
    bool found = false;
    wait.CheckAnswer(done, found);
    if (done) {
      endedAt = time.Seconds();
      return found;
    }
  }
  ADD_FAILURE() << "the wait never ended";
  return false;
}

TEST_F(AnswerWaitTest, EveryWayAWaitEnds) {
  using Step = ScriptedTime::Step;
  struct Case {
    const char* name;
    int kind;
    std::vector<ScriptedTime::Event> events;
    // The clock at the poll or cancel that ended the wait. Ticks are quarters of a second, which a
    // double holds without rounding.
    double endsAt;
    bool found;
    bool approved;
    const char* message;
    // False in each row: a request nobody took has to be gone when the wait ends, or a later
    // server could still send it.
    bool requestLeft;
    // True where the server still has the request at the end; the hold file is the server's, and
    // the wait leaves it alone.
    bool holdLeft;
    // The server beside the terminal, watched: its lock held from the
    // start, until a step ends it.
    bool watched = true;
  } cases[] = {
      {"an answer there at the start", 0, {{0, Step::Take}, {0, Step::Answer}}, 0.25, true, true, "APPR01", false,
       false},
      {"held for 100 s against 90 s", 0, {{1, Step::Take}, {101, Step::Answer}}, 101, true, true, "APPR01", false,
       false},
      {"90 s are not yet a time-out", 0, {{90.25, Step::Take}, {92, Step::Answer}}, 92, true, true, "APPR01", false,
       false},
      {"never taken", 0, {}, 90.5, false, false, "Transaction time-out", false, false},
      {"canceled before the take", 0, {{5, Step::Cancel}, {6, Step::Take}}, 5, false, false, "Transaction canceled",
       false, false},
      {"a cancel after the take is refused", 0, {{2, Step::Take}, {3, Step::Cancel}, {6, Step::Answer}}, 6, true,
       true, "APPR01", false, false},
      {"the answer 2 s after the hold file went", 0,
       {{1, Step::Take}, {119.5, Step::EndHold}, {121.5, Step::Answer}}, 121.5, true, true, "APPR01", false, false},
      // Taken, then let go of without an answer: the server may have had it
      // approved, so the time-out says the outcome is unknown.
      {"no answer after the hold file went", 0, {{1, Step::Take}, {119.5, Step::EndHold}}, 125.5, false, false,
       "Transaction time-out - sent, outcome unknown", false, false},
      {"a hold that never ends", 0, {{1, Step::Take}}, 690.5, false, false,
       "Transaction time-out - the server still holds the request", false, true},
      {"an XML answer under the server's spelling", 2, {{1, Step::Take}, {2, Step::Answer}}, 2, true, true, "APPR02",
       false, false},
      // The server beside the terminal ends: told at the next poll.
      {"the server ends before the take", 0, {{3, Step::ServerEnds}}, 3, false, false, kServerEndedUntaken, false,
       false},
      {"the server ends holding the request", 0, {{1, Step::Take}, {3, Step::ServerEnds}}, 3, false, false,
       kServerEndedTaken, false, true},
      {"the server's stop puts the request back", 2, {{1, Step::Take}, {2, Step::PutBack}, {3, Step::ServerEnds}}, 3,
       false, false, kServerEndedUntaken, false, false},
      {"the server answers, then ends", 0, {{1, Step::Take}, {3, Step::Answer}, {3, Step::ServerEnds}}, 3, true,
       true, "APPR01", false, false},
      {"the server ends after the hold went, its answer never placed", 0,
       {{1, Step::Take}, {2.5, Step::EndHold}, {3, Step::ServerEnds}}, 3, false, false, kServerEndedTaken, false,
       false},
      {"the server ended before the wait began", 0, {{0, Step::ServerEnds}}, 0.25, false, false,
       kServerEndedUntaken, false, false},
      // A wait not told to watch (the server on another machine) times out
      // as it always did.
      {"a server on another machine is not watched", 0, {}, 90.5, false, false, "Transaction time-out", false,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServerSide server = Server(c.kind);
    if (c.watched) ServerRuns();
    ScriptedTime time(server, c.events, [this] { ReleaseServer(); });
    // Runs the steps set for 0 s before the wait exists: the answer already in the folder, or the
    // lock already let go of. The first poll, at 0.25 s, then ends the wait.
    time.MoveOn(0ms);
    TAnswerWait wait(server.AnswerAskedFor(), c.kind, 90, time.Services());
    if (c.watched) wait.WatchServer();
    double endedAt = -1;
    const bool found = PollAsTheDialog(wait, time, endedAt);
    EXPECT_DOUBLE_EQ(endedAt, c.endsAt);
    // Filled with old values so that the checks below show HandOver setting or emptying them, not
    // merely leaving them alone.
    bool approved = true;
    std::string message = "old";
    std::string avs = "old";
    std::string cv = "old";
    std::vector<std::string> lines = {"old line"};
    EXPECT_EQ(wait.HandOver(found, approved, message, avs, cv, lines), c.found);
    EXPECT_EQ(approved, c.approved);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(avs, "");
    EXPECT_EQ(cv, "");
    if (!c.found) {
      EXPECT_TRUE(lines.empty());
      // Told not sent exactly when the server never saw the request; any
      // other end of the wait leaves its outcome unknown, never a decline.
      const TOutcome outcome = OutcomeOf(false, "", message);
      EXPECT_EQ(outcome == TOutcome::NotSent, wait.RequestWithdrawn()) << message;
      EXPECT_NE(outcome, TOutcome::Declined) << message;
    }
    EXPECT_EQ(FileExists(server.Request()), c.requestLeft);
    EXPECT_EQ(FileExists(server.Hold()), c.holdLeft);
    EXPECT_FALSE(FileExists(server.Answer())) << "a found answer is read and deleted";
    EXPECT_FALSE(FileExists(server.AnswerAskedFor() + ".tmp"));
    ReleaseServer();
    // Some rows leave a hold file, which the next row would otherwise find beside its own request.
    std::filesystem::remove_all(Folder("folder"));
  }
}

// A comma-separated answer keeps its own line and gets the NAME=value lines after it; an XML
// answer gives the values alone. Empty values, such as the AVS result here, get no line, and the
// caller's "old line" is gone in both cases.
TEST_F(AnswerWaitTest, AnAnswerGivesItsLinesAndValues) {
  struct Case {
    int kind;
    std::vector<std::string> lines;
  } cases[] = {
      {0, {"\"YAPPR01\"", "APPROVAL=APPR01", "DESCRIPTION=APPR01"}},
      {2, {"APPROVAL=APPR02", "BATCH=3", "DESCRIPTION=APPR02"}},
  };
  for (const Case& c : cases) {
    const ServerSide server = Server(c.kind);
    server.Take();
    server.PutAnswer();
    TAnswerWait wait(server.AnswerAskedFor(), c.kind, 90);
    bool approved = false;
    std::string message, avs, cv;
    std::vector<std::string> lines = {"old line"};
    EXPECT_TRUE(wait.HandOver(true, approved, message, avs, cv, lines));
    EXPECT_EQ(lines, c.lines) << c.kind;
    std::filesystem::remove_all(Folder("folder"));
  }
}

// A query's answer is the caller's to read; the wait polls every 500 ms.
TEST_F(AnswerWaitTest, AQueryWaitLeavesItsAnswerOrEmptiesTheListOnTimeOut) {
  using Step = ScriptedTime::Step;
  struct Case {
    const char* name;
    std::vector<ScriptedTime::Event> events;
    // Polls fall on half seconds, so the answer due at 3.2 s is found at 3.5 s, and the limit of
    // 90 s is passed at 90.5 s.
    double endsAt;
    bool found;
    std::vector<std::string> lines;
  } cases[] = {
      {"answered", {{1, Step::Take}, {3.2, Step::Answer}}, 3.5, true, {"the caller's line"}},
      {"never taken", {}, 90.5, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServerSide server = Server(1);
    ScriptedTime time(server, c.events);
    TAnswerWait wait(server.AnswerAskedFor(), 1, 90, time.Services());
    // The wait does its own polling here: its pauses call services.wait, which moves the scripted
    // clock and plays the server.
    const bool found = WaitWithoutDialog(wait);
    EXPECT_DOUBLE_EQ(time.Seconds(), c.endsAt);
    bool approved = true;
    std::string message = "unchanged";
    std::string avs, cv;
    std::vector<std::string> lines = {"the caller's line"};
    // For a query that was answered, HandOver leaves the list and the message as they were; on a
    // time-out it empties the list and sets the message.
    EXPECT_EQ(wait.HandOver(found, approved, message, avs, cv, lines), c.found);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(message, c.found ? "unchanged" : "Transaction time-out");
    std::string left;
    EXPECT_EQ(ReadWholeFile(server.Answer(), left), c.found);
    if (c.found) {
      EXPECT_EQ(left, kDataPacket);
    }
    EXPECT_FALSE(FileExists(server.Request()));
    std::filesystem::remove_all(Folder("folder"));
  }
}

// An answer that cannot be taken or read: the second read comes after a
// pause; an answer that cannot be renamed is read where it is.
TEST_F(AnswerWaitTest, AnAnswerThatCannotBeTakenOrRead) {
  struct Case {
    const char* name;
    bool renameFails;
    // How many reads fail before one succeeds. HandOver tries twice, so 1 is made good by the
    // second try and 2 leaves nothing read.
    int readFailures;
    // An answer that was renamed but never read raises; one that could be neither renamed nor read
    // gives kNoTransactionResult as its message instead.
    bool raises;
    bool approved;
    const char* message;
    std::vector<std::chrono::milliseconds> waits;
  } cases[] = {
      {"read at the second try", false, 1, false, true, "APPR01", {3000ms}},
      {"never readable", false, 2, true, false, "", {3000ms}},
      {"not renamed, read where it is", true, 0, false, true, "APPR01", {}},
      {"neither renamed nor readable", true, 2, false, false, kNoTransactionResult, {3000ms}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServerSide server = Server(0);
    server.Take();
    server.PutAnswer();
    if (c.renameFails) {
      // A folder with something in it under the .tmp name makes the rename fail: a file cannot
      // replace a directory, and rmdir refuses one that is not empty.
      ASSERT_TRUE(ForceDirectories(server.Answer() + ".tmp"));
      ASSERT_TRUE(WriteFileAtomic(server.Answer() + ".tmp/in the way", "x"));
    }
    int failures = c.readFailures;
    std::vector<std::chrono::milliseconds> waits;
    TSubmissionServices services = DefaultSubmissionServices();
    services.wait = [&](std::chrono::milliseconds time) { waits.push_back(time); };
    services.readFile = [&](const std::string& path, std::string& bytes) {
      // With one failure asked for, the first call sees 1 and fails, the second sees 0 and reads
      // the file.
      return failures-- > 0 ? false : ReadWholeFile(path, bytes);
    };
    TAnswerWait wait(server.AnswerAskedFor(), 0, 90, services);
    bool approved = false;
    std::string message, avs, cv;
    std::vector<std::string> lines;
    if (c.raises) {
      EXPECT_THROW(wait.HandOver(true, approved, message, avs, cv, lines), EQuorlenError);
    } else {
      EXPECT_TRUE(wait.HandOver(true, approved, message, avs, cv, lines));
    }
    EXPECT_EQ(approved, c.approved);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(waits, c.waits);
    EXPECT_FALSE(FileExists(server.Answer()));
    EXPECT_FALSE(FileExists(server.Answer() + ".tmp"));
    std::filesystem::remove_all(Folder("folder"));
  }
}

TEST(AnswerWaitTextTest, ElapsedTimeIsMinutesAndSeconds) {
  EXPECT_EQ(ElapsedText(0s), "00:00");
  EXPECT_EQ(ElapsedText(75s), "01:15");
  EXPECT_EQ(ElapsedText(690s), "11:30");
}

// The setting is read at each call: the 45 set between the two calls shows in the second.
TEST_F(AnswerWaitTest, TheTimeOutIsTheSettingOrNinetySeconds) {
  EXPECT_EQ(GetTransactionTimeout(), 90);
  SetLocal("GENERAL", "TRANSACTIONTIMEOUT", "45");
  EXPECT_EQ(GetTransactionTimeout(), 45);
}

// The whole road in real time against the simulated server side of the
// folder: each kind written by the terminal, taken, held, answered with a gap
// between the hold file's end and the answer, and read.
TEST_F(AnswerWaitTest, EachKindAgainstTheFolderServer) {
  struct Case {
    const char* requestExtension;
    const char* answerExtension;
    const char* text;
    const char* script;
    bool encrypted;
    const char* message;
  } cases[] = {
      {"req", "ans", "\"QV_SALE\",\"\",\"10.00\"", "answer\nline \"YREAL01ZM\"\n", true, "REAL01"},
      {"qvr", "qva", "<QVTRANSACTION/>",
       "answer\ntext <QVTRANSACTION><TRANSACTION><RESULT_SUCCESS>F</RESULT_SUCCESS>"
       "<RESULT_DESCRIPTION>Check declined</RESULT_DESCRIPTION></TRANSACTION></QVTRANSACTION>\n",
       true, "Check declined"},
      {"QVXMLREQ", "QVXMLANS", "\"GETCLIENTINFO\"", "answer\ntext <DATAPACKET/>\n", false, ""},
  };
  StartKeyService();
  const std::string folder = Folder("Quorlen/Transactions/Merchant1");
  ASSERT_TRUE(ForceDirectories(folder));
  UseServerFolder("C:\\Quorlen\\Transactions\\Merchant1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestExtension);
    const std::string work = Folder(std::string("peer-") + c.requestExtension);
    ASSERT_TRUE(ForceDirectories(work));
    // The peer takes the request after 0.1 s, holds it for 0.3 s and then leaves 0.2 s with
    // neither a hold file nor an answer, which the wait must not take for the end.
    testing::FolderServerPeer peer(folder, std::string("take 0.1\nhold 0.3\ngap 0.2\n") + c.script, work);
    ASSERT_TRUE(peer.Running());
    const std::string answer = TCCTermTrans().WriteRequestFile(c.text, c.requestExtension, c.answerExtension);
    TSubmissionServices services = DefaultSubmissionServices();
    services.queryPoll = 50ms;
    const int kind = std::string(c.requestExtension) == "req" ? 0 : std::string(c.requestExtension) == "qvr" ? 2 : 1;
    TAnswerWait wait(answer, kind, 30, services);
    ASSERT_TRUE(WaitWithoutDialog(wait));
    bool approved = false;
    std::string message, avs, cv;
    std::vector<std::string> lines;
    EXPECT_TRUE(wait.HandOver(true, approved, message, avs, cv, lines));
    EXPECT_EQ(message, c.message);
    const std::vector<std::string> recorded = peer.Recorded();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(c.encrypted ? DecryptedRequest(recorded[0]) : recorded[0], c.encrypted ? c.text : std::string(c.text) + "\r\n");
    if (kind == 1) {
      // HandOver leaves a query's answer in the folder, so the test reads and removes it as the
      // caller would.
      EXPECT_EQ(root_.Read("Quorlen/Transactions/Merchant1/" + std::filesystem::path(answer).filename().string()),
                "<DATAPACKET/>");
      std::filesystem::remove(answer);
    }
  }
}

}  // namespace
}  // namespace quorlen
