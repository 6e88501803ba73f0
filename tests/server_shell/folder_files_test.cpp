// What the server leaves in and takes from the transaction folders at start
// and stop: files of a crashed run, the settings copies and the stop flags.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <thread>

#include "common/system/sys_event_log.h"
#include "platform/system_root.h"
#include "server/intake/given_answers.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/placed_answers.h"
#include "server/intake/request_file.h"
#include "server/setup/folder_settings_copies.h"
#include "server/loop/restart_window.h"
#include "server/loop/stale_request_files.h"
#include "tests/support/audit_capture.h"
#include "tests/support/real_server.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using testing::FixClock;
using testing::TempRootTest;
using testing::TraceCapture;

using FolderFilesTest = TempRootTest;
using testing::AuditCapture;

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Decrypted(const std::string& kept) {
  std::string clear;
  EXPECT_TRUE(DecryptRequestContent(kept, clear)) << "not kept encrypted: " << kept;
  return clear;
}

TEST_F(FolderFilesTest, FilesOfACrashedRunAreMovedIntoADatedHistoryFolder) {
  FixClock(2026, 12, 13, 9, 8, 7);
  TraceCapture trace;
  // Requests and hold files may hold card numbers: kept encrypted; answers as they are.
  const std::vector<std::pair<std::string, bool>> stale = {
      {"a.req", true},        {"a.hld", true},        {"a.ANS", false},      {"b.inp", true},
      {"b.pro", true},        {"b.out", false},       {"q.QVXMLREQ", true},  {"q.qvxmlhld", true},
      {"q.qvxmlans", false},  {"x.QVR", true},        {"x.qva", false},      {"x.QVHLD", true},
      {"y.qvh", false}};
  for (const auto& [name, request] : stale) root_.Write("Tran/M1/" + name, name + " 4111111111111111");
  root_.Write("Tran/M1/DezOri.INI", "keep");
  root_.Write("Tran/M1/notes.txt", "keep");
  root_.Write("Tran/M1/a.req.bak", "keep");
  root_.Write("Tran/M1/.c.req", "keep");  // its client is still writing it
  root_.Write("Tran/M2/a.req", "second folder");

  const int moved = MoveStaleRequestFiles({"C:\\Tran\\M1", "C:\\Tran\\M2", "C:\\Tran\\Missing", ""},
                                          "C:\\Quorlen\\History");
  EXPECT_EQ(moved, 14);
  const std::string dated = "Quorlen/History/Left at start-up 2026-12-13 09-08-07/";
  EXPECT_EQ(ModeOf(root_.File(dated)), 0700u);
  for (const auto& [name, request] : stale) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FileExists(root_.File("Tran/M1/" + name)));
    const std::string kept = root_.Read(dated + name);
    EXPECT_EQ(request ? Decrypted(kept) : kept, name + " 4111111111111111");
    if (request) {
      EXPECT_EQ(kept.find("4111111111111111"), std::string::npos);
    }
    EXPECT_EQ(ModeOf(root_.File(dated + name)), 0600u);
  }
  // The same name from two folders: neither is lost.
  EXPECT_EQ(Decrypted(root_.Read(dated + "a (2).req")), "second folder");
  for (const char* kept : {"DezOri.INI", "notes.txt", "a.req.bak", ".c.req"}) {
    EXPECT_TRUE(FileExists(root_.File(std::string("Tran/M1/") + kept))) << kept;
  }
  EXPECT_TRUE(trace.Contains("Request file left from the last run moved: "));
  EXPECT_TRUE(trace.Contains("x.qva"));
}

// What a point of sale sent while the program started (written or renamed
// into the folder since its start) is a new request, left to be answered;
// everything of each kind from before the start goes aside, and so do hold
// files and answers, which only a server makes.
TEST_F(FolderFilesTest, OnlyWhatCameBeforeTheStartIsSetAside) {
  const std::vector<std::string> sent = {"a.req", "b.INP", "q.qvxmlreq", "x.QVR"};
  for (const std::string& name : sent) root_.Write("Tran/M1/old-" + name, "before");
  root_.Write("Tran/M1/renamed.req.tmp", "written before, renamed in since");
  struct stat before {};
  ASSERT_EQ(::lstat(root_.File("Tran/M1/renamed.req.tmp").c_str(), &before), 0);
  // The start: once the clock that stamps files has passed the files above.
  timespec now{};
  do {
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < before.st_ctim.tv_sec ||
           (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec <= before.st_ctim.tv_nsec));
  const std::int64_t start = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
  for (const std::string& name : sent) root_.Write("Tran/M1/new-" + name, "since");
  ASSERT_EQ(::rename(root_.File("Tran/M1/renamed.req.tmp").c_str(), root_.File("Tran/M1/renamed.req").c_str()), 0);
  for (const char* made : {"new.hld", "new.ans", "new.qvh"}) root_.Write(std::string("Tran/M1/") + made, "since");

  EXPECT_EQ(MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History", start), 7);
  for (const std::string& name : sent) {
    EXPECT_FALSE(FileExists(root_.File("Tran/M1/old-" + name))) << name;
    EXPECT_TRUE(FileExists(root_.File("Tran/M1/new-" + name))) << name;
  }
  EXPECT_TRUE(FileExists(root_.File("Tran/M1/renamed.req")));
  for (const char* made : {"new.hld", "new.ans", "new.qvh"}) {
    EXPECT_FALSE(FileExists(root_.File(std::string("Tran/M1/") + made))) << made;
  }
}

// A request the server was answering when it stopped: its hold file and the
// answers already given go aside together, and how far it got is told.
TEST_F(FolderFilesTest, AnInterruptedRequestIsMovedWithItsAnswersSoFarAndReported) {
  FixClock(2026, 12, 13, 9, 8, 7);
  AuditCapture audit;
  TSysEventLog eventLog("Quorlen Server");
  SetSysEventLog(&eventLog);
  TraceCapture trace;
  const std::string sale = "C1,CL,77,4111111111111111,1205,10.00\r\n";
  const std::string xmlSale = "<TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE></TRANSACTION>";
  std::string record(256, ' ');
  record.replace(60, 2, "01");
  const struct Case {
    const char* hold;
    std::string request;
    const char* journal;
    std::string answers;
    const char* requestName;
    const char* counted;
  } cases[] = {
      {"a.hld", sale + "\r\n" + sale + sale, "a.qvh", "\"YAP0\"\r\n\"N05 Declined\"\r\n", "a.req", "2 of 3"},
      {"x.QVHLD", "<QVTRANSACTION>" + xmlSale + xmlSale + "</QVTRANSACTION>", "x.qvh",
       "<TRANSACTION><RESULT_SUCCESS>T</RESULT_SUCCESS></TRANSACTION>\r\n", "x.QVR", "1 of 2"},
      // The whole answer written and cut short: its transactions are counted,
      // not its lines, and it is no answer to put in place.
      {"w.QVHLD", "<QVTRANSACTION>" + xmlSale + "</QVTRANSACTION>", "w.qvh",
       "<?xml version=\"1.0\"?>\r\n<QVTRANSACTION>\r\n\t<TRANSACTION>\r\n\t\t<RESULT_SUCCESS>T</RESULT_SUCCESS>\r\n",
       "w.QVR", "1 of 1"},
      // Every line answered, but the last answer cut while it was written.
      {"c.hld", sale + sale, "c.qvh", "\"YAP0\"\r\n\"N05 Decl", "c.req", "2 of 2"},
      {"z.hld", sale, "z.qvh", std::string("\"YAP\0\"\r\n", 8), "z.req", "1 of 1"},
      {"y.QVHLD", "<QVTRANSACTION>" + xmlSale + "</QVTRANSACTION>", "y.qvh",
       "<TRANSACTION><RESULT_SUCCESS>T</RESULT_SUCC\r\n", "y.QVR", "1 of 1"},
      {"v.QVHLD", "<QVTRANSACTION>" + xmlSale + "</QVTRANSACTION>", "v.qvh",
       "<TRANSACTION><RESULT_SUCCESS>T</RESULT_SUCCESS></TRANSACTION>", "v.QVR", "1 of 1"},
      {"q.pro", record + "\r\n", "q.qvh", std::string(127, 'A') + '\0', "q.inp", "1 of 1"},
      // More answers than lines: not this request's answers.
      {"m.hld", sale, "m.qvh", "\"YAP0\"\r\n\"YAP1\"\r\n", "m.req", "2 of 1"},
      // A report line's answer runs over lines of host text.
      {"r.hld", "SP,1\r\n", "r.qvh", "\"YREPORT\"\r\n", "r.req", "1 of 1"},
      {"p.pro", record + "\r\n", "p.qvh", "", "p.inp", "0 of 1"},
      {"n.hld", sale, nullptr, "", "n.req", "0 of 1"},
  };
  for (const Case& c : cases) {
    std::string held;
    ASSERT_TRUE(KeptRequestContent(c.request, held));
    root_.Write(std::string("Tran/M1/") + c.hold, held);
    if (c.journal != nullptr) root_.Write(std::string("Tran/M1/") + c.journal, c.answers);
  }
  // A hold file of an earlier version, still in the clear.
  root_.Write("Tran/M1/old.hld", sale);

  MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History");
  SetSysEventLog(nullptr);
  const std::string dated = "Quorlen/History/Left at start-up 2026-12-13 09-08-07";
  std::vector<std::string> reported;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hold);
    EXPECT_EQ(Decrypted(root_.Read(dated + "/" + c.hold)), c.request);
    if (c.journal != nullptr) {
      EXPECT_EQ(root_.Read(dated + "/" + c.journal), c.answers);
    }
    reported.push_back("Request file " + root_.File(std::string("Tran/M1/") + c.requestName) +
                       " was interrupted: " + c.counted + " lines were answered before the server stopped; see " +
                       root_.File(dated));
  }
  EXPECT_EQ(Decrypted(root_.Read(dated + "/old.hld")), sale);
  for (const std::string& text : reported) {
    const auto entries = trace.Entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const testing::TraceEntry& e) { return e.isError && e.text == text; }))
        << text;
    const auto audited = audit.Entries();
    EXPECT_TRUE(std::any_of(audited.begin(), audited.end(), [&](const TEventLogEntry& e) {
      return e.eventId == 9u && std::find(e.strings.begin(), e.strings.end(), text) != e.strings.end();
    })) << text;
  }
}

// A request whose every line was answered before the stop (the server was
// killed while its answer waited to be put in place) gets that answer at
// start-up, whole, as the finished request would have; nothing is set aside.
TEST_F(FolderFilesTest, ARequestAnsweredInFullBeforeTheStopGetsItsAnswerAtStartUp) {
  FixClock(2026, 12, 13, 9, 8, 7);
  AuditCapture audit;
  TSysEventLog eventLog("Quorlen Server");
  SetSysEventLog(&eventLog);
  TraceCapture trace;
  const std::string sale = "C1,CL,77,4111111111111111,1205,10.00\r\n";
  const std::string xmlSale = "<TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE></TRANSACTION>";
  std::string record(256, ' ');
  record.replace(60, 2, "01");
  const std::string outRecord = "CAPTURED" + std::string(120, ' ');
  const std::string wholeXml =
      "<?xml version=\"1.0\"?>\r\n<QVTRANSACTION>\r\n\t<TRANSACTION>\r\n\t\t<RESULT_SUCCESS>T</RESULT_SUCCESS>\r\n"
      "\t</TRANSACTION>\r\n</QVTRANSACTION>\r\n";
  const struct Case {
    const char* hold;
    std::string request;
    std::string journal;
    const char* answerName;
    const char* requestName;
    int lines;
    std::vector<std::string> inAnswer;  // in this order
  } cases[] = {
      {"a.hld", sale + "\r\n" + sale, "\"YAP0001\"\r\n\"N05 Declined\"\r\n", "a.ans", "a.req", 2,
       {"\"YAP0001\"\r\n\"N05 Declined\"\r\n"}},
      // Answers that repeat their request line.
      {"e.hld", sale, "C1,CL,77,XXXXXXXXXXXX1111,1205,10.00\r\n\"YAP0001\"\r\n", "e.ans", "e.req", 1,
       {"C1,CL,77,XXXXXXXXXXXX1111,1205,10.00\r\n\"YAP0001\"\r\n"}},
      {"x.QVHLD", "<QVTRANSACTION>" + xmlSale + xmlSale + "</QVTRANSACTION>",
       "<TRANSACTION><RESULT_SUCCESS>T</RESULT_SUCCESS><RESULT_APPROVALCODE>AP1</RESULT_APPROVALCODE></TRANSACTION>\r\n"
       "<TRANSACTION><RESULT_SUCCESS>F</RESULT_SUCCESS></TRANSACTION>\r\n",
       "x.QVA", "x.QVR", 2,
       {"<?xml version=\"1.0\"", "<QVTRANSACTION>", "<TRANSACTION>", "<RESULT_SUCCESS>T</RESULT_SUCCESS>",
        "<RESULT_APPROVALCODE>AP1</RESULT_APPROVALCODE>", "</TRANSACTION>", "<TRANSACTION>",
        "<RESULT_SUCCESS>F</RESULT_SUCCESS>", "</TRANSACTION>", "</QVTRANSACTION>"}},
      // The whole answer written, the server stopped before it went in place.
      {"w.QVHLD", "<QVTRANSACTION>" + xmlSale + "</QVTRANSACTION>", wholeXml, "w.QVA", "w.QVR", 1, {wholeXml}},
      {"p.pro", record + "\r\n", outRecord, "p.out", "p.inp", 1, {outRecord}},
  };
  for (const Case& c : cases) {
    std::string held;
    ASSERT_TRUE(KeptRequestContent(c.request, held));
    root_.Write(std::string("Tran/M1/") + c.hold, held);
    const std::string base = std::string(c.hold).substr(0, std::string(c.hold).find('.'));
    root_.Write("Tran/M1/" + base + ".qvh", c.journal);
  }
  // An answer of the same name from before, never read: set aside, not overwritten.
  root_.Write("Tran/M1/a.ans", "an earlier answer");

  EXPECT_EQ(MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History"), 1);
  SetSysEventLog(nullptr);
  const std::string dated = "Quorlen/History/Left at start-up 2026-12-13 09-08-07/";
  EXPECT_EQ(root_.Read(dated + "a.ans"), "an earlier answer");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hold);
    const std::string base = std::string(c.hold).substr(0, std::string(c.hold).find('.'));
    EXPECT_FALSE(FileExists(root_.File(std::string("Tran/M1/") + c.hold)));
    EXPECT_FALSE(FileExists(root_.File("Tran/M1/" + base + ".qvh")));
    EXPECT_FALSE(FileExists(root_.File(dated + c.hold)));
    const std::string answerPath = root_.File(std::string("Tran/M1/") + c.answerName);
    const std::string answer = root_.Read(std::string("Tran/M1/") + c.answerName);
    std::size_t at = 0;
    for (const std::string& part : c.inAnswer) {
      at = answer.find(part, at);
      ASSERT_NE(at, std::string::npos) << part << " in " << answer;
      at += part.size();
    }
    const std::string text = "Request file " + root_.File(std::string("Tran/M1/") + c.requestName) +
                             " was interrupted after all " + std::to_string(c.lines) +
                             " lines were answered; its answer is put in place: " + answerPath;
    EXPECT_TRUE(trace.Contains(text)) << text;
    const auto audited = audit.Entries();
    EXPECT_TRUE(std::any_of(audited.begin(), audited.end(), [&](const TEventLogEntry& e) {
      return e.eventId == 9u && std::find(e.strings.begin(), e.strings.end(), text) != e.strings.end();
    })) << text;
  }
  EXPECT_FALSE(trace.Contains("lines were answered before the server stopped"));
}

// A stop while a whole answer was being put in place (ready under its hidden
// name, its hold deleted or not yet) leaves an answer the start puts in
// place: the hold (when still there) and any journal go, nothing is set aside.
TEST_F(FolderFilesTest, AnAnswerLeftReadyIsPutInPlace) {
  AuditCapture audit;
  TSysEventLog eventLog("Quorlen Server");
  SetSysEventLog(&eventLog);
  TraceCapture trace;
  const std::string sale = "C1,CL,77,4111111111111111,1205,10.00\r\n";
  std::string record(256, ' ');
  record.replace(60, 2, "01");
  const struct Case {
    const char* ready;
    const char* hold;  // null: deleted before the stop
    std::string request;
    const char* journal;  // null: none
    const char* answerName;
    const char* requestName;
    std::string answer;
  } cases[] = {
      {".a.ans.qvh", "a.hld", sale + sale, nullptr, "a.ans", "a.req", "\"YAP1\"\r\n\"N05 Declined\"\r\n"},
      {".x.QVA.qvh", nullptr, "", nullptr, "x.QVA", "x.QVR",
       "<?xml version=\"1.0\"?>\r\n<QVTRANSACTION>\r\n</QVTRANSACTION>\r\n"},
      // The start's own placing of an answer: its journal still there, cut or whole.
      {".p.out.qvh", "p.pro", record + "\r\n", "p.qvh", "p.out", "p.inp", "CAPTURED" + std::string(120, ' ')},
      {".j.ans.qvh", nullptr, "", "j.qvh", "j.ans", "j.req", "\"YAP2\"\r\n"},
  };
  for (const Case& c : cases) {
    root_.Write(std::string("Tran/M1/") + c.ready, c.answer);
    if (c.hold != nullptr) {
      std::string held;
      ASSERT_TRUE(KeptRequestContent(c.request, held));
      root_.Write(std::string("Tran/M1/") + c.hold, held);
    }
    if (c.journal != nullptr) root_.Write(std::string("Tran/M1/") + c.journal, "\"YAP");
  }

  EXPECT_EQ(MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History"), 0);
  SetSysEventLog(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ready);
    EXPECT_EQ(root_.Read(std::string("Tran/M1/") + c.answerName), c.answer);
    for (const char* gone : {c.ready, c.hold, c.journal}) {
      if (gone != nullptr) {
        EXPECT_FALSE(FileExists(root_.File(std::string("Tran/M1/") + gone))) << gone;
      }
    }
    const std::string text = "Request file " + root_.File(std::string("Tran/M1/") + c.requestName) +
                             " was interrupted while its whole answer was put in place; its answer is put in "
                             "place: " +
                             root_.File(std::string("Tran/M1/") + c.answerName);
    EXPECT_TRUE(trace.Contains(text)) << text;
    const auto audited = audit.Entries();
    EXPECT_TRUE(std::any_of(audited.begin(), audited.end(), [&](const TEventLogEntry& e) {
      return std::find(e.strings.begin(), e.strings.end(), text) != e.strings.end();
    })) << text;
  }
  EXPECT_FALSE(FileExists(root_.File("Quorlen/History")));
}

// What looks like a ready answer but is none the server left: never put in
// place. Other names and links are left alone (as every hidden file is); an
// answer beside a hold the server did not write, or of another user, goes
// aside, and the hold is dealt with as any other.
TEST_F(FolderFilesTest, AReadyAnswerTheServerDidNotLeaveIsNeverPutInPlace) {
  FixClock(2026, 12, 13, 9, 8, 7);
  TraceCapture trace;
  const std::string sale = "C1,CL,77,4111111111111111,1205,10.00\r\n";
  root_.Write("decoy", "\"YFORGED\"\r\n");
  ForceDirectories(root_.File("Tran/M1"));
  ASSERT_EQ(::symlink(root_.File("decoy").c_str(), root_.File("Tran/M1/.l.ans.qvh").c_str()), 0);
  for (const char* name : {".n.txt.qvh", ".qvh", "..qvh", ".n.ans.qvhx", ".n.qvh"}) {
    root_.Write(std::string("Tran/M1/") + name, "\"YFORGED\"\r\n");
  }
  // A hold in clear, as the server never leaves one it answered.
  root_.Write("Tran/M1/c.hld", sale);
  root_.Write("Tran/M1/.c.ans.qvh", "\"YFORGED\"\r\n");
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    root_.Write("Tran/M1/.o.ans.qvh", "\"YFORGED\"\r\n");
    ASSERT_EQ(::chown(root_.File("Tran/M1/.o.ans.qvh").c_str(), 4242, 4242), 0);
  }

  MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History");
  const std::string dated = "Quorlen/History/Left at start-up 2026-12-13 09-08-07/";
  for (const char* answer : {"l.ans", "n.txt", "n.ans", "c.ans", "o.ans"}) {
    EXPECT_FALSE(FileExists(root_.File(std::string("Tran/M1/") + answer))) << answer;
  }
  for (const char* left : {".l.ans.qvh", ".n.txt.qvh", ".qvh", "..qvh", ".n.ans.qvhx", ".n.qvh"}) {
    EXPECT_TRUE(FileExists(root_.File(std::string("Tran/M1/") + left))) << left;
  }
  EXPECT_EQ(root_.Read("decoy"), "\"YFORGED\"\r\n");
  EXPECT_EQ(root_.Read(dated + ".c.ans.qvh"), "\"YFORGED\"\r\n");
  EXPECT_EQ(Decrypted(root_.Read(dated + "c.hld")), sale);
  EXPECT_TRUE(trace.Contains("Request file " + root_.File("Tran/M1/c.req") +
                             " was not left by this server (its hold file does not hold the request"));
  if (asRoot) {
    EXPECT_EQ(root_.Read(dated + ".o.ans.qvh"), "\"YFORGED\"\r\n");
    EXPECT_TRUE(trace.Contains("Request file " + root_.File("Tran/M1/o.req") +
                               " was not left by this server (its answers were not written by the server's user)"));
  }
  EXPECT_FALSE(trace.Contains("its answer is put in place"));
}

// A report query only reads what is stored: one the stop interrupted is taken
// again as its client wrote it, never in place of a new one of the name.
TEST_F(FolderFilesTest, AnInterruptedReportQueryIsTakenAgain) {
  root_.Write("Tran/M1/q.QVXMLHLD", "REPORTDETAIL,ALL\r\n");
  root_.Write("Tran/M1/n.QVXMLHLD", "GETCLIENTINFO\r\n");
  root_.Write("Tran/M1/n.QVXMLREQ", "REPORTDETAIL,NEW\r\n");
  MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History");
  EXPECT_EQ(root_.Read("Tran/M1/q.QVXMLREQ"), "REPORTDETAIL,ALL\r\n");
  EXPECT_FALSE(FileExists(root_.File("Tran/M1/q.QVXMLHLD")));
  // The new request and the old query both set aside, as before.
  EXPECT_FALSE(FileExists(root_.File("Tran/M1/n.QVXMLREQ")));
  EXPECT_FALSE(FileExists(root_.File("Tran/M1/n.QVXMLHLD")));
}

// Whoever may write into a transaction folder may put a link there: it is
// moved aside as a link, and what it points at is never read or written.
TEST_F(FolderFilesTest, LinksAreMovedAsideNeverFollowed) {
  FixClock(2026, 12, 13, 9, 8, 7);
  TraceCapture trace;
  root_.Write("decoy", "not the server's 4111111111111111");
  ForceDirectories(root_.File("Tran/M1"));
  for (const char* name : {"l.req", "l.hld", "l.QVHLD", "l.pro", "l.qvh", "l.ans"}) {
    ASSERT_EQ(::symlink(root_.File("decoy").c_str(), root_.File(std::string("Tran/M1/") + name).c_str()), 0);
  }
  EXPECT_EQ(MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History"), 6);
  EXPECT_EQ(root_.Read("decoy"), "not the server's 4111111111111111");
  const std::string dated = root_.File("Quorlen/History/Left at start-up 2026-12-13 09-08-07/");
  EXPECT_TRUE(std::filesystem::is_symlink(dated + "l.req"));
  EXPECT_TRUE(std::filesystem::is_symlink(dated + "l.hld"));
  EXPECT_FALSE(trace.Contains("was interrupted"));
  EXPECT_TRUE(trace.Contains("Request file " + root_.File("Tran/M1/l.req") + " is a link, which is not followed"));
}

TEST_F(FolderFilesTest, NothingLeftMeansNoHistoryFolder) {
  ForceDirectories(root_.File("Tran/M1"));
  EXPECT_EQ(MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History"), 0);
  EXPECT_FALSE(DirectoryExists(root_.File("Quorlen/History")));
}

TEST_F(FolderFilesTest, SettingsCopiesFollowTheirSources) {
  root_.Write("TWL/DezOri.INI", "[MERCHANT DETAILS]\r\n");
  ForceDirectories(root_.File("Quorlen"));
  ForceDirectories(root_.File("Tran/M1"));
  root_.Write("Tran/M1/Concord.ini", "stale copy");
  CopySettingsToFolders({"C:\\Tran\\M1", "C:\\Tran\\Missing"});
  EXPECT_EQ(root_.Read("Tran/M1/DezOri.INI"), "[MERCHANT DETAILS]\r\n");
  // No source: the old copy goes.
  EXPECT_FALSE(FileExists(root_.File("Tran/M1/Concord.ini")));
  EXPECT_FALSE(DirectoryExists(root_.File("Tran/Missing")));

  DeleteSettingsCopies({"C:\\Tran\\M1"});
  EXPECT_FALSE(FileExists(root_.File("Tran/M1/DezOri.INI")));
}

TEST_F(FolderFilesTest, AFolderThatHoldsASettingsFileKeepsIt) {
  root_.Write("TWL/DezOri.INI", "merchants");
  root_.Write("Quorlen/Concord.ini", "stores");
  const std::vector<std::string> folders = {"C:\\TWL", "C:\\Quorlen"};
  CopySettingsToFolders(folders);
  EXPECT_EQ(root_.Read("TWL/DezOri.INI"), "merchants");
  EXPECT_EQ(root_.Read("Quorlen/Concord.ini"), "stores");
  EXPECT_EQ(root_.Read("Quorlen/DezOri.INI"), "merchants");

  DeleteSettingsCopies(folders);
  EXPECT_EQ(root_.Read("TWL/DezOri.INI"), "merchants");
  EXPECT_EQ(root_.Read("Quorlen/Concord.ini"), "stores");
  EXPECT_FALSE(FileExists(root_.File("Quorlen/DezOri.INI")));
  EXPECT_FALSE(FileExists(root_.File("TWL/Concord.ini")));
}

TEST_F(FolderFilesTest, EachStopAddsAFlagLineAndTheStartDeletesTheFile) {
  ForceDirectories(root_.File("Tran/M1"));
  ForceDirectories(root_.File("Tran/M2"));
  WritePCChargeStopFlags({"C:\\Tran\\M1", "C:\\Tran\\M2"});
  WritePCChargeStopFlags({"C:\\Tran\\M1", "C:\\Tran\\M2"});
  EXPECT_EQ(root_.Read("Tran/M1/sys.pcc"), "0\r\n0\r\n");
  DeletePCChargeFlags({"C:\\Tran\\M1", "C:\\Tran\\M2"});
  EXPECT_FALSE(FileExists(root_.File("Tran/M1/sys.pcc")));
  EXPECT_FALSE(FileExists(root_.File("Tran/M2/sys.pcc")));
}

TFileStamp StampOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return TFileStamp::Of(st);
}

// The record of the answers placed, opened for the test and closed after it.
class PlacedAnswersRecord {
 public:
  explicit PlacedAnswersRecord(const std::string& file, std::chrono::seconds keptFor = kDefaultAnswerWait) {
    TPlacedAnswers::Open(file, keptFor);
  }
  ~PlacedAnswersRecord() { TPlacedAnswers::Close(); }
};

// An answer the server placed and its point of sale has not read stays across
// a restart, and a request under its name meanwhile is no new one; an answer
// the record does not vouch for (never placed, changed since, another file in
// its place) goes aside as before.
TEST_F(FolderFilesTest, AnAnswerTheServerPlacedStaysUntilItsPointOfSaleReadsIt) {
  FixClock(2026, 12, 13, 9, 8, 7);
  TraceCapture trace;
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  const std::vector<std::string> placed = {"a.ans", "b.out", "x.QVA", "q.qvxmlans", "changed.ans", "replaced.ans"};
  {
    PlacedAnswersRecord open(record);
    for (const std::string& name : placed) {
      const std::string path = root_.File("Tran/M1/" + name);
      root_.Write("Tran/M1/" + name, "\"YAP " + name + "\"\r\n");
      TPlacedAnswers::Record(path, root_.File("Tran/M1/" + name.substr(0, name.find('.')) + ".req"), StampOf(path));
    }
  }
  root_.Write("Tran/M1/stranger.ans", "\"YFORGED\"\r\n");
  // Changed in place, and replaced by another file of the same bytes.
  const std::string changed = root_.File("Tran/M1/changed.ans");
  ASSERT_EQ(::truncate(changed.c_str(), 2), 0);
  const std::string replaced = root_.Read("Tran/M1/replaced.ans");
  std::filesystem::remove(root_.File("Tran/M1/replaced.ans"));
  root_.Write("Tran/M1/replaced.ans", replaced);

  // The next start.
  PlacedAnswersRecord open(record);
  EXPECT_EQ(MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History"), 3);
  const std::string dated = "Quorlen/History/Left at start-up 2026-12-13 09-08-07/";
  for (const char* stays : {"a.ans", "b.out", "x.QVA", "q.qvxmlans"}) {
    SCOPED_TRACE(stays);
    EXPECT_EQ(root_.Read(std::string("Tran/M1/") + stays), "\"YAP " + std::string(stays) + "\"\r\n");
  }
  // Told in one line, however many.
  EXPECT_TRUE(trace.Contains("4 answer files placed by the last run and not yet read stay in place for their points "
                             "of sale: 4 in " + root_.File("Tran/M1")));
  EXPECT_FALSE(trace.Contains("Answer file "));
  for (const char* aside : {"stranger.ans", "changed.ans", "replaced.ans"}) {
    EXPECT_FALSE(FileExists(root_.File(std::string("Tran/M1/") + aside))) << aside;
    EXPECT_TRUE(FileExists(root_.File(dated + aside))) << aside;
  }
  // A request under its name is the rest of the one answered, until the answer is read.
  root_.Write("Tran/M1/a.req", "C1,CL,78,4111111111111111,1205,10.00\r\n");
  EXPECT_TRUE(TGivenAnswers::Unread(root_.File("Tran/M1/a.req"), root_.File("Tran/M1/a.ans")));
  std::filesystem::remove(root_.File("Tran/M1/a.ans"));
  std::filesystem::remove(root_.File("Tran/M1/a.req"));
  root_.Write("Tran/M1/a.req", "C1,CL,79,4111111111111111,1205,10.00\r\n");
  EXPECT_FALSE(TGivenAnswers::Unread(root_.File("Tran/M1/a.req"), root_.File("Tran/M1/a.ans")));
  for (const char* stays : {"b.out", "x.QVA", "q.qvxmlans"}) TGivenAnswers::Dropped(root_.File(std::string("Tran/M1/") + stays));
}

// An answer placed longer ago than a point of sale waits goes aside as before.
TEST_F(FolderFilesTest, AnAnswerOlderThanTheLongestWaitIsSetAside) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  const std::string path = root_.File("Tran/M1/old.ans");
  root_.Write("Tran/M1/old.ans", "\"YAP\"\r\n");
  const TFileStamp stamp = StampOf(path);
  const TBootMoment placed = TBootMoment::Now().At(stamp.changed);
  root_.Write("Quorlen/Restart/PlacedAnswers",
              TPlacedAnswers::Line(path, root_.File("Tran/M1/old.req"), stamp, placed));
  std::string request;
  std::string at;
  PlacedAnswersRecord open(record, std::chrono::seconds(1));
  TBootMoment later = placed;
  later.boot += 1'000'000'000;
  EXPECT_TRUE(TPlacedAnswers::Vouches(path, stamp, later, request, at));
  EXPECT_EQ(request, root_.File("Tran/M1/old.req"));
  EXPECT_EQ(at, path);
  later.boot += 1;
  EXPECT_FALSE(TPlacedAnswers::Vouches(path, stamp, later, request, at));
  // Under another name it is no answer the server placed there.
  EXPECT_FALSE(TPlacedAnswers::Vouches(root_.File("Tran/M1/new.ans"), stamp, placed, request, at));
}

// The record's lines: what it writes reads back, with any byte in a path;
// anything else is no record.
TEST_F(FolderFilesTest, ARecordLineIsReadOnlyWhole) {
  const TFileStamp stamp{7, 1234567, 42, 1'700'000'000'123456789, 1'700'000'001'000000001};
  const std::string paths[][2] = {
      {"/r/Tran/M1/a.ans", "/r/Tran/M1/a.req"},
      {"/r/Tran/M1/a b%c.ans", ""},  // a request the placing did not name
      {std::string("/r/\n\r\t\x7F\xFF") + '\0' + "x.ans", "/r/x.req"},
  };
  for (const auto& [answer, request] : paths) {
    const std::string line = TPlacedAnswers::Line(answer, request, stamp);
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\0'), std::string::npos);
    std::string readAnswer;
    std::string readRequest;
    TFileStamp readStamp;
    ASSERT_TRUE(TPlacedAnswers::ParseLine(line.substr(0, line.size() - 1), readAnswer, readRequest, readStamp));
    EXPECT_EQ(readAnswer, answer);
    EXPECT_EQ(readRequest, request);
    EXPECT_EQ(readStamp, stamp);
  }
  {
    // As a line is written by hand: the request may be unnamed.
    std::string answer;
    std::string request = "x";
    TFileStamp read;
    EXPECT_TRUE(TPlacedAnswers::ParseLine("A 7 1234567 42 1700000000123456789 1700000001000000001 :/r/a.ans : .",
                                          answer, request, read));
    EXPECT_EQ(answer, "/r/a.ans");
    EXPECT_EQ(request, "");
    EXPECT_EQ(read, stamp);
    // With the boot's clock, of a boot whose id was not known.
    TBootMoment placed;
    EXPECT_TRUE(TPlacedAnswers::ParseLine(
        "B 7 1234567 42 1700000000123456789 1700000001000000001 0.000000001 - :/r/a.ans : .", answer, request, read,
        &placed));
    EXPECT_EQ(read, stamp);
    EXPECT_EQ(placed, (TBootMoment{1'700'000'001'000000001, 1, {}}));
  }
  const std::string whole = TPlacedAnswers::Line("/r/a.ans", "/r/a.req", stamp);
  const std::string line = whole.substr(0, whole.size() - 1);
  std::vector<std::string> hostile = {"", "A", "B", "C" + line.substr(1), "A" + line.substr(1), line + " extra",
                                      line + " ", " " + line, std::string(1 << 16, 'A')};
  // Cut at every place, and a NUL in every place.
  for (std::size_t cut = 0; cut < line.size(); ++cut) {
    hostile.push_back(line.substr(0, cut));
    std::string withNul = line;
    withNul[cut] = '\0';
    hostile.push_back(withNul);
  }
  // Each field missing, empty or out of range.
  hostile.push_back("A 7 1234567 42 1700000000123456789 :/r/a.ans :/r/a.req .");
  hostile.push_back("A 7 1234567 42 1700000000123456789 1700000001000000001 :/r/a.ans :/r/a.req");
  hostile.push_back("A 7 1234567 42 1700000000123456789 1700000001000000001 : :/r/a.req .");
  hostile.push_back("A 7 1234567 42 1700000000123456789 1700000001000000001 /r/a.ans :/r/a.req .");
  hostile.push_back("A 7 1234567 42 1700000000123456789 99999999999999999999 :/r/a.ans :/r/a.req .");
  hostile.push_back("A -7 1234567 42 1700000000123456789 1700000001000000001 :/r/a.ans :/r/a.req .");
  hostile.push_back("A 7 1234567 42 1700000000123456789 1700000001000000001 :/r/a%4.ans :/r/a.req .");
  hostile.push_back("A 7 1234567 42 1700000000123456789 1700000001000000001 :/r/a.ans :/r/a.req% .");
  hostile.push_back("A 7 1234567 42 1700000000123456789 1700000001000000001 :/r/a%zz.ans :/r/a.req .");
  // The boot's clock of the line: missing, negative, or no boot's id.
  const std::string beforePaths = "B 7 1234567 42 1700000000123456789 1700000001000000001 ";
  for (const std::string& boot : std::vector<std::string>{"5.000000000", "-5.000000000 -", "5 -", "5.00000000 -", "5.000000000 b00T",
                                  "5.000000000 ", "5.000000000 " + std::string(65, 'a')}) {
    hostile.push_back(beforePaths + boot + " :/r/a.ans :/r/a.req .");
  }
  for (const std::string& bad : hostile) {
    std::string answer;
    std::string request;
    TFileStamp read;
    EXPECT_FALSE(TPlacedAnswers::ParseLine(bad, answer, request, read)) << bad;
  }
}

// The record, whatever a stop left in it: a line cut short, another's lines,
// a file of nonsense, a link; only whole lines of answers still standing count.
TEST_F(FolderFilesTest, TheRecordKeepsOnlyWhatItCanVouchFor) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  const std::string path = root_.File("Tran/M1/a.ans");
  root_.Write("Tran/M1/a.ans", "\"YAP\"\r\n");
  const TFileStamp stamp = StampOf(path);
  const std::string line = TPlacedAnswers::Line(path, "", stamp);
  const std::string cases[] = {line.substr(0, line.size() - 1), "garbage\n" + line.substr(0, 20),
                               std::string(100, '\0')};
  std::string request;
  std::string at;
  for (const std::string& bytes : cases) {
    root_.Write("Quorlen/Restart/PlacedAnswers", bytes);
    PlacedAnswersRecord open(record);
    EXPECT_FALSE(TPlacedAnswers::Vouches(path, stamp, TBootMoment::Now(), request, at));
  }
  root_.Write("Quorlen/Restart/PlacedAnswers", "garbage\n" + line);
  {
    PlacedAnswersRecord open(record);
    EXPECT_TRUE(TPlacedAnswers::Vouches(path, stamp, TBootMoment::Now(), request, at));
  }
  // Written again at each start, from what it vouches for alone.
  EXPECT_EQ(root_.Read("Quorlen/Restart/PlacedAnswers"), line);
  std::filesystem::remove(record);
  root_.Write("decoy", line);
  ASSERT_EQ(::symlink(root_.File("decoy").c_str(), record.c_str()), 0);
  PlacedAnswersRecord open(record);
  EXPECT_FALSE(TPlacedAnswers::Vouches(path, stamp, TBootMoment::Now(), request, at));
  EXPECT_EQ(root_.Read("decoy"), line);
}

// The record grows with the answers of the longest wait, not with the day.
TEST_F(FolderFilesTest, TheRecordIsWrittenAgainFromWhatIsStillWorthKeeping) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  PlacedAnswersRecord open(record, std::chrono::seconds(60));
  TFileStamp stamp{1, 1, 10, 0, 0};
  // Placed an hour apart: each forgets all before it.
  for (int i = 0; i < 5000; ++i) {
    stamp.inode = 100 + i;
    stamp.changed = stamp.modified = (i + 1) * 3600LL * 1'000'000'000;
    TPlacedAnswers::Record("/r/a" + std::to_string(i) + ".ans", "", stamp);
  }
  std::string bytes = root_.Read("Quorlen/Restart/PlacedAnswers");
  EXPECT_LE(std::count(bytes.begin(), bytes.end(), '\n'), 1025);
  EXPECT_NE(bytes.find(":/r/a4999.ans"), std::string::npos);
}

// The record is copied line by line when written again: a line cut short, or
// longer than any the server writes, is left out; the whole lines around it
// are kept.
TEST_F(FolderFilesTest, ARewriteKeepsTheWholeLinesAroundABrokenOne) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  const std::int64_t now = RealTimeNanoseconds();
  const TFileStamp first{1, 201, 10, now, now};
  const TFileStamp second{1, 202, 10, now, now};
  root_.Write("Quorlen/Restart/PlacedAnswers", TPlacedAnswers::Line("/r/a1.ans", "/r/a.req", first) +
                                                  std::string(100 * 1024, 'x') + "\n" +
                                                  TPlacedAnswers::Line("/r/a2.ans", "/r/a.req", second) + "A 1 2");
  // Opened twice: the first opening writes the record again, the second reads what it wrote.
  { PlacedAnswersRecord open(record); }
  PlacedAnswersRecord again(record);
  const std::string bytes = root_.Read("Quorlen/Restart/PlacedAnswers");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2) << bytes.size();
  std::string request, at;
  EXPECT_TRUE(TPlacedAnswers::Vouches("/r/a1.ans", first, TBootMoment::Now(), request, at));
  EXPECT_TRUE(TPlacedAnswers::Vouches("/r/a2.ans", second, TBootMoment::Now(), request, at));
}

// A busy store's answers of the longest wait all outlive the record's
// rewrites (read back from the file, not held in memory), so the next start
// vouches for the first of them as for the last.
TEST_F(FolderFilesTest, EveryAnswerOfTheLongestWaitOutlivesTheRewrites) {
  const std::string record = root_.File("Quorlen/Restart/PlacedAnswers");
  const std::int64_t second = 1'000'000'000;
  const std::int64_t start = RealTimeNanoseconds() - 3000 * second;
  TFileStamp stamp{1, 1, 10, 0, 0};
  {
    PlacedAnswersRecord open(record, std::chrono::hours(1));
    for (int i = 0; i < 3000; ++i) {
      stamp.inode = 100 + i;
      stamp.changed = stamp.modified = start + i * second;
      TPlacedAnswers::Record("/r/a" + std::to_string(i) + ".ans", "/r/a.req", stamp);
    }
  }
  PlacedAnswersRecord again(record, std::chrono::hours(1));
  std::string request, at;
  for (const int i : {0, 1500, 2999}) {
    SCOPED_TRACE(i);
    stamp.inode = 100 + i;
    stamp.changed = stamp.modified = start + i * second;
    EXPECT_TRUE(
        TPlacedAnswers::Vouches("/r/a" + std::to_string(i) + ".ans", stamp, TBootMoment::Now(), request, at));
  }
}

// When the last run last took what had come, and from when a request found at
// start is new: within the longest wait of that mark, else only what was
// written within that wait before the start (only since the start without a
// mark). The time the server was down is read on the boot's clock, which no
// one sets; on the wall clock only across a reboot, or from a mark without it.
TEST_F(FolderFilesTest, TheMarkOfTheLastRunSaysWhatIsNew) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  constexpr std::int64_t kHour = 3600 * kSecond;
  const TBootMoment now{1'800'000'000 * kSecond, 7200 * kSecond, "boot-1"};
  const std::int64_t start = now.wall - kSecond;
  const std::chrono::seconds wait(600);
  const std::int64_t waited = start - 600 * kSecond;
  const auto ago = [&](std::int64_t wallAgo, std::int64_t bootAgo, const char* boot) {
    return TBootMoment{now.wall - wallAgo, now.boot - bootAgo, boot};
  };
  const struct {
    const char* what;
    TBootMoment lastRan;
    std::int64_t since;
  } cases[] = {
      {"no mark: the start", {}, start},
      {"killed, started 5 s later", ago(5 * kSecond, 5 * kSecond, "boot-1"), now.wall - 5 * kSecond},
      {"the longest wait", ago(600 * kSecond, 600 * kSecond, "boot-1"), now.wall - 600 * kSecond},
      {"longer ago than a point of sale waits", ago(601 * kSecond, 601 * kSecond, "boot-1"), waited},
      {"an hour ago", ago(kHour, kHour, "boot-1"), waited},
      // The wall clock set between the runs: requests of either clock are new.
      {"clock set an hour forward", ago(kHour + 5 * kSecond, 5 * kSecond, "boot-1"), now.wall - kHour - 5 * kSecond},
      {"clock set an hour back", ago(5 * kSecond - kHour, 5 * kSecond, "boot-1"), now.wall - 5 * kSecond},
      {"clock set back, down too long", ago(5 * kSecond, 601 * kSecond, "boot-1"), waited},
      // Another boot, or a mark of an earlier version: the wall clock.
      {"after a reboot", ago(5 * kSecond, -kHour, "boot-0"), now.wall - 5 * kSecond},
      {"after a reboot, long ago", ago(601 * kSecond, 5 * kSecond, "boot-0"), waited},
      {"a mark of no boot", ago(600 * kSecond, 0, ""), now.wall - 600 * kSecond},
      {"a mark ahead of the start: since the start", ago(-10 * kSecond, 0, ""), start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TBootMoment since = NewRequestsSince(c.lastRan, now, wait, start);
    EXPECT_EQ(since.wall, c.since);
    // The next start counts the down time from the same run's end.
    if (c.since != start && c.since != waited) {
      EXPECT_EQ(now.Since(since), now.Since(c.lastRan));
    }
  }
}

// The mark as written and read back: whole, or not at all.
TEST_F(FolderFilesTest, TheMarkIsReadOnlyWhole) {
  const std::string mark = root_.File("Quorlen/Restart/LastRun");
  const std::string id = "0b7a6f1e-2c4d-4e5f-8a9b-0c1d2e3f4a5b";
  const TBootMoment valid[] = {{1'800'000'000'123456789, 7'200'000'000'001, id},
                               {1'800'000'000'123456789, 0, {}},
                               {1, 1, "-a-"}};
  for (const TBootMoment& written : valid) {
    ASSERT_TRUE(WriteRunMark(mark, written));
    TBootMoment read;
    EXPECT_TRUE(ReadRunMark(mark, read));
    EXPECT_EQ(read, written);
  }
  TBootMoment read;
  // As an earlier version wrote it: a wall time alone, of no known boot.
  root_.Write("Quorlen/Restart/LastRun", "1800000000000000000\n");
  EXPECT_TRUE(ReadRunMark(mark, read));
  EXPECT_EQ(read, (TBootMoment{1'800'000'000'000'000'000, 0, {}}));
  const std::string line = "1800000000123456789 7200.000000001 " + id + "\n";
  std::vector<std::string> hostile = {
      "", "\n", "1800000000000000000", "-5\n", "0\n", "0 5.000000000 " + id + "\n", "99999999999999999999\n",
      std::string(100, '1') + "\n", "12 34.000000000\n", "12 34.000000000 " + id + " x\n",
      "12 34.000000000 " + id + "G\n", "12 34.000000000 " + std::string(65, 'a') + "\n", "12  " + id + "\n",
      "12 34.000000000 \n", std::string(200, '1') + " 1.000000000 a\n",
      // The boot's clock: seconds, a point and nine digits of nanoseconds.
      "12 34 " + id + "\n", "12 34. " + id + "\n", "12 34.00000000 " + id + "\n", "12 34.0000000000 " + id + "\n",
      "12 .000000000 " + id + "\n", "12 -34.000000000 " + id + "\n", "12 34.-00000001 " + id + "\n",
      "12 34.0000000x0 " + id + "\n", "12 99999999999.000000000 " + id + "\n"};
  for (std::size_t cut = 0; cut + 1 < line.size(); ++cut) {
    hostile.push_back(line.substr(0, cut));
    std::string withNul = line;
    withNul[cut] = '\0';
    hostile.push_back(withNul);
  }
  for (const std::string& bad : hostile) {
    root_.Write("Quorlen/Restart/LastRun", bad);
    EXPECT_FALSE(ReadRunMark(mark, read)) << bad;
  }
  EXPECT_FALSE(ReadRunMark(root_.File("Quorlen/Restart/none"), read));
}

// The mark is written as passes end, by the loop as the next one begins, and
// at the end.
TEST_F(FolderFilesTest, TheMarkFollowsThePassesOfTheLoop) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  const std::string file = root_.File("Quorlen/Restart/LastRun");
  const auto pass = [](std::int64_t at) { return TBootMoment{at, at, "b007-1"}; };
  const auto marked = [&] {
    TBootMoment read;
    return ReadRunMark(file, read) ? read.wall : 0;
  };
  {
    TRunMark mark(file);
    mark.Passing(pass(10 * kSecond));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(marked(), 0);  // that pass has not ended
    mark.Passing(pass(11 * kSecond));
    EXPECT_TRUE(testing::Eventually([&] { return marked() == 10 * kSecond; }));
    // Many passes in a moment: the last of those ended, never one that has not.
    for (int i = 1; i <= 100; ++i) mark.Passing(pass(11 * kSecond + i));
    EXPECT_TRUE(testing::Eventually([&] { return marked() == 11 * kSecond + 99; }));
  }
  EXPECT_EQ(marked(), 11 * kSecond + 100);
  TBootMoment read;
  ASSERT_TRUE(ReadRunMark(file, read));
  EXPECT_EQ(read, pass(11 * kSecond + 100));
}

}  // namespace
}  // namespace quorlen
