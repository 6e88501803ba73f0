// A request the last run took into its batch but never began goes back under
// its request's name at start, to be answered; one that may have reached a
// host in any way (a byte of an answer, a stored row, a call kept in a
// journal, a spool or the server's copies, an offline approval) is set aside
// as before, and so is every held request when a kept call cannot be read or
// the last run ended longer ago than a point of sale waits.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_unavailable.h"
#include "common/settings/concord_ini.h"
#include "common/store/call_journal.h"
#include "common/store/link_row_writers.h"
#include "common/store/qv_database.h"
#include "common/system/system_helpers.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/request_file.h"
#include "server/loop/restart_window.h"
#include "server/loop/stale_request_files.h"
#include "server/loop/unbegun_requests.h"
#include "server/processing/offline_requests.h"
#include "server/processing/transaction_routes.h"
#include "server/processors/efsnet/concord_operation.h"
#include "server/processors/base/lost_link_calls.h"
#include "tests/server_shell/held_requests_fixture.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using testing::TraceCapture;


std::string Sale(int item) { return "C1,CL," + std::to_string(item) + ",4111111111111111,1205,10.00\r\n"; }

const std::string kXmlSale =
    "<QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
    "<EXPIRATION>1205</EXPIRATION><AMOUNT>10.00</AMOUNT></TRANSACTION></QVTRANSACTION>";

std::string FixedRecord() {
  std::string record(256, ' ');
  record.replace(60, 2, "01");
  record.replace(36, 16, "4111111111111111");
  return record + "\r\n";
}

// The request row a call of the line keeps.
TQVTransactionValues CallRow() {
  TQVTransactionValues row;
  row.QVPROCESSOR = "1";
  row.TRANTYPE = "1";
  row.ACCOUNT = "4111111111111111";
  row.ACCOUNTX = "XXXXXXXXXXXX1111";
  row.AMT = "1000";
  return row;
}

void KeepCall(TQVRowSpool keeper, const std::string& line) { (void)keeper.Add(CallRow(), CallIdentityFor(line)); }

TQVRowSpool JournalOf(TLinkServer link) { return TQVRowSpool(JournalFolderOf(LinkServerFolder(link)), LinkRowWriter(link)); }

class UnbegunRequestsTest : public testing::HeldRequestsTest {
 protected:
  // The start of a run after one that ran until a moment ago, or (`old`)
  // until longer ago than a point of sale waits for a request the server holds.
  void Start(bool old = false) {
    const TBootMoment now = TBootMoment::Now();
    const std::int64_t down = (old ? kHeldWait.count() + 1 : 1) * kSecond;
    const TBootMoment lastRan{now.wall - down, now.boot - down, now.bootId};
    MoveStaleRequestFiles({"C:\\Tran\\M1"}, "C:\\Quorlen\\History", ProgramStartTime() - 1,
                          HeldRequestsSince(lastRan, now, kHeldWait));
  }

  // A hold file written `ago` before now, as a hold taken that long ago is.
  void Backdate(const std::string& hold, std::chrono::seconds ago) {
    timespec times[2];
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
    times[0].tv_sec -= ago.count();
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, root_.File(kFolder + hold).c_str(), times, 0), 0);
  }

  static constexpr std::int64_t kSecond = 1'000'000'000;
  // As long as the terminal waits for a request the server holds, by default.
  static constexpr std::chrono::seconds kHeldWait{690};

  static std::string Base(const std::string& name) { return name.substr(0, name.find('.')); }

  // Taken again: the request back under its name as its client wrote it
  // (the form every format reads), nothing of it set aside, its hold and
  // empty answers gone.
  void ExpectTakenAgain(const std::string& hold, const std::string& request, const std::string& sent) {
    EXPECT_FALSE(FileExists(root_.File(kFolder + hold)));
    EXPECT_FALSE(FileExists(root_.File(kFolder + Base(hold) + ".qvh")));
    EXPECT_FALSE(SetAside(hold));
    EXPECT_EQ(root_.Read(kFolder + sent), request) << sent;
  }

  void ExpectSetAside(const std::string& hold) {
    EXPECT_FALSE(FileExists(root_.File(kFolder + hold)));
    EXPECT_TRUE(SetAside(hold));
  }
};

TEST_F(UnbegunRequestsTest, ARequestNeverBegunGoesBackAndOneThatMayHaveGoneOutIsSetAside) {
  const struct Case {
    const char* name;
    const char* hold;
    std::string request;
    const char* journal;
    // What the stop left of the request's second line (`line`), if anything.
    std::function<void(const std::string& line)> left;
    const char* sentAs;  // the request's name when it goes back; null: set aside
  } cases[] = {
      {"nothing anywhere", "a.hld", Sale(1), nullptr, nullptr, "a.req"},
      {"answers empty", "b.hld", Sale(2), "", nullptr, "b.req"},
      {"two lines, nothing", "c.hld", Sale(3) + Sale(4), nullptr, nullptr, "c.req"},
      {"XML", "x.QVHLD", kXmlSale, "", nullptr, "x.QVR"},
      {"fixed record", "p.pro", FixedRecord(), nullptr, nullptr, "p.inp"},
      {"a byte of an answer", "d.hld", Sale(5), "\"", nullptr, nullptr},
      {"a row of its second line", "e.hld", Sale(6) + Sale(7), nullptr,
       [](const std::string& line) {
         TQVDatabase database;
         ASSERT_TRUE(database.InsertSpooledTransaction(CallRow(), ServerRowWriter(), CallIdentityFor(line)));
       },
       nullptr},
      {"a call in KdrCom's journal", "f.hld", Sale(8) + Sale(9), nullptr,
       [](const std::string& line) { KeepCall(JournalOf(TLinkServer::KdrCom), line); }, nullptr},
      {"a call in FennickCom's journal", "g.hld", Sale(10) + Sale(11), nullptr,
       [](const std::string& line) { KeepCall(JournalOf(TLinkServer::FennickCom), line); }, nullptr},
      {"a call in the server's journal", "h.hld", Sale(12) + Sale(13), nullptr,
       [](const std::string& line) { KeepCall(TQVRowSpool(JournalFolderOf(InstallDir()), ServerRowWriter()), line); },
       nullptr},
      {"a row in KdrCom's spool", "i.hld", Sale(14) + Sale(15), nullptr,
       [](const std::string& line) { KeepCall(LinkServerSpool(TLinkServer::KdrCom), line); }, nullptr},
      {"the server's copy of a call KdrCom ended in", "j.hld", Sale(16) + Sale(17), nullptr,
       [](const std::string& line) { KeepCall(LostLinkCallCopies(TLinkServer::KdrCom), line); }, nullptr},
      {"approved offline", "k.hld", Sale(18) + Sale(19), nullptr,
       [](const std::string&) { AppendOfflineRequestLine(Sale(19).substr(0, Sale(19).size() - 2)); }, nullptr},
  };
  for (const Case& c : cases) Hold(c.hold, c.request, c.journal);
  for (const Case& c : cases) {
    if (c.left) c.left(Line(c.hold, 1));
  }
  // One the stop found taken and not yet kept encrypted: back as it came;
  // and one in the clear with a byte of an answer.
  root_.Write(std::string(kFolder) + "n.hld", Sale(20));
  root_.Write(std::string(kFolder) + "o.hld", Sale(23));
  root_.Write(std::string(kFolder) + "o.qvh", "\"Y");
  // One whose client wrote a new request of the name meanwhile: that one
  // stays as it came, the hold goes aside.
  Hold("m.hld", Sale(21));
  root_.Write(std::string(kFolder) + "m.req", Sale(22));

  TraceCapture trace;
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sentAs != nullptr) {
      ExpectTakenAgain(c.hold, c.request, c.sentAs);
      EXPECT_TRUE(trace.Contains("Request file " + root_.File(kFolder + std::string(c.sentAs)) +
                                 " was taken but not begun when the server stopped"));
    } else {
      ExpectSetAside(c.hold);
      EXPECT_FALSE(FileExists(root_.File(kFolder + Base(c.hold) + ".req")));
    }
  }
  EXPECT_FALSE(FileExists(root_.File(std::string(kFolder) + "n.hld")));
  EXPECT_EQ(root_.Read(std::string(kFolder) + "n.req"), Sale(20));
  ExpectSetAside("o.hld");
  ExpectSetAside("m.hld");
  EXPECT_EQ(root_.Read(std::string(kFolder) + "m.req"), Sale(22));
}

// Nothing goes back after a run that ended longer ago than a point of sale
// waits (its point of sale gave up), nor while a kept call cannot be read
// (it may be any request's).
TEST_F(UnbegunRequestsTest, NothingGoesBackAfterAnOldRunOrBesideACallThatCannotBeRead) {
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "old run" : "a call that cannot be read");
    Hold("a.hld", Sale(1));
    if (!old) {
      const TQVRowSpool journal = JournalOf(TLinkServer::KdrCom);
      KeepCall(journal, "elsewhere");
      for (const std::string& name : journal.Files()) std::ofstream(journal.Folder() + "/" + name) << "damaged";
    }
    Start(old);
    ExpectSetAside("a.hld");
    EXPECT_FALSE(FileExists(root_.File(std::string(kFolder) + "a.req")));
    std::filesystem::remove_all(root_.File(kSetAside));
  }
}

// Without the card-data key a hold kept encrypted cannot be told from one in
// clear: none goes back (put back encrypted, it would be read as another
// request); each stays held, as every request does while the key is away.
TEST_F(UnbegunRequestsTest, NoHeldRequestGoesBackWithoutTheKey) {
  Hold("a.hld", Sale(1));
  Hold("p.pro", FixedRecord());
  AllowBuiltInKeyWithoutServiceForTesting(false);
  RearmKeyFetch();  // the key is asked for again, of no service
  Start();
  AllowBuiltInKeyWithoutServiceForTesting(true);
  RearmKeyFetch();
  for (const char* hold : {"a.hld", "p.pro"}) {
    SCOPED_TRACE(hold);
    EXPECT_TRUE(FileExists(root_.File(kFolder + std::string(hold))));
  }
  EXPECT_FALSE(FileExists(root_.File(std::string(kFolder) + "a.req")));
  EXPECT_FALSE(FileExists(root_.File(std::string(kFolder) + "p.inp")));
}

// A request held longer ago than its point of sale waits for a held one went
// to a point of sale that gave up (and may have sent the sale again under
// another name): it is set aside even though it was never begun; one held
// within that wait goes back.
TEST_F(UnbegunRequestsTest, AHoldTakenLongerAgoThanItsPointOfSaleWaitsIsSetAside) {
  Hold("late.hld", Sale(1));
  Backdate("late.hld", kHeldWait + std::chrono::seconds(1));
  Hold("inTime.hld", Sale(2));
  Backdate("inTime.hld", kHeldWait - std::chrono::seconds(60));
  TraceCapture trace;
  Start();
  ExpectSetAside("late.hld");
  EXPECT_FALSE(FileExists(root_.File(std::string(kFolder) + "late.req")));
  EXPECT_TRUE(trace.Contains("Request file " + root_.File(std::string(kFolder) + "late.req") + " was interrupted"));
  ExpectTakenAgain("inTime.hld", Sale(2), "inTime.req");
}

// A request goes back with the time its client wrote it: the empty journal
// the server made at its taking keeps it (the hold's own is the moment the
// server secured it); without one, the hold's time is all there is.
TEST_F(UnbegunRequestsTest, ARequestGoesBackWithTheTimeItsClientWroteIt) {
  Hold("j.hld", Sale(1), "");
  Backdate("j.qvh", std::chrono::seconds(300));
  Hold("h.hld", Sale(2));
  Backdate("h.hld", std::chrono::seconds(200));
  const auto modified = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(root_.File(kFolder + name).c_str(), &st), 0) << name;
    return std::make_pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  const auto journalWritten = modified("j.qvh");
  const auto holdWritten = modified("h.hld");
  Start();
  ExpectTakenAgain("j.hld", Sale(1), "j.req");
  ExpectTakenAgain("h.hld", Sale(2), "h.req");
  EXPECT_EQ(modified("j.req"), journalWritten);
  EXPECT_EQ(modified("h.req"), holdWritten);
}

std::string XmlRequest(const std::string& code) {
  return "<QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>" + code +
         "</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT><EXPIRATION>1205</EXPIRATION>"
         "<AMOUNT>10.00</AMOUNT><CLERK>C1</CLERK><RECEIPT>R1</RECEIPT><ACCOUNT_2ND>6035710000005678</ACCOUNT_2ND>"
         "<CHECKROUTINGNO>123456789</CHECKROUTINGNO><CHECKACCOUNTNO>12345</CHECKACCOUNTNO><CHECKNO>101</CHECKNO>"
         "</TRANSACTION></QVTRANSACTION>";
}

// Every kind of the dispatch tables by every link: what the start can see of
// its calls follows from the routes themselves where they make no call (a
// kind a processor refuses, training), and from the EFSNet operations where
// EFSNet carries it: each of them is journalled with the request's line, every
// call of a request of several included, so only the host report, which
// reads and keeps nothing, goes unjournalled; without its local file no EFSNet
// call leaves its line once it ended. The kinds whose calls no link journals
// are never taken for begun-or-not from what is kept.
TEST_F(UnbegunRequestsTest, WhatTheStartCanSeeOfEachKindFollowsItsLinksJournalling) {
  const TLinksInUse first{};
  const TLinksInUse efsnet{.efsnetCards = true, .efsnetGift = true, .efsnetKeepsCalls = true};
  const TLinksInUse efsnetWithoutFile{.efsnetCards = true, .efsnetGift = true, .efsnetKeepsCalls = false};
  const TLinksInUse training{.training = true};
  // The EFSNet operations each kind's route calls, in their order.
  const std::map<int, std::vector<TConcordOp>> efsnetCalls = {
      {ttPurchase, {TConcordOp::Charge}},
      {ttVoidSale, {TConcordOp::Void}},
      {ttReturn, {TConcordOp::Credit}},
      {ttVoidReturn, {TConcordOp::Void}},
      {ttForce, {TConcordOp::VoiceAuthorize, TConcordOp::Settle}},
      {ttPreAuth, {TConcordOp::Authorize}},
      {ttCheckMICRVerification, {TConcordOp::StarCheck}},
      {ttDebitPurchase, {TConcordOp::DebitCharge}},
      {ttDebitReturn, {TConcordOp::DebitCredit}},
      {ttDebitVoid, {TConcordOp::Void}},
      {ttTotalsReview, {TConcordOp::Totals}},
      {ttGiftIssue, {TConcordOp::GiftActivate}},
      {ttGiftActivate, {TConcordOp::GiftActivate}},
      {ttGiftPurchase, {TConcordOp::GiftCharge}},
      {ttGiftAdjustment, {TConcordOp::GiftIncrease}},
      {ttGiftVoid, {TConcordOp::Void}},
      {ttGiftReturn, {TConcordOp::GiftCredit}},
      {ttGiftBalanceInquiry, {TConcordOp::GiftInquiry}},
      {ttGiftReplace, {TConcordOp::GiftInquiry, TConcordOp::GiftActivate, TConcordOp::GiftDeactivate}},
      {ttGiftCombine, {TConcordOp::GiftInquiry, TConcordOp::GiftIncrease, TConcordOp::GiftDeactivate}},
      {ttQVVoid, {TConcordOp::Void}},
  };
  // Calls no link journals: none by the first processor or Fennick (each
  // journals every call that stores a row, a check, an e-check, a batch or
  // administrative request, a gift inquiry and a close-out among them).
  const std::vector<int> unseenByFirst = {};
  const std::vector<int> unseenByFennick = {};
  const auto in = [](const std::vector<int>& kinds, int type) {
    return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
  };
  const auto byEfsnet = [&](int type, bool refused, bool keepsCalls) {
    if (refused) return TCallsSeen::NoCall;
    const auto calls = efsnetCalls.find(type);
    if (calls == efsnetCalls.end()) return TCallsSeen::Repeatable;  // the host report
    return keepsCalls ? TCallsSeen::Journalled : TCallsSeen::Unseen;
  };
  for (const TCardRoute& route : CardRoutes()) {
    SCOPED_TRACE(route.handler);
    // The version and the history answer here, whatever the processor.
    const bool local = route.code == ttGetQVVersionInfo || route.code == ttTransactionHistory;
    EXPECT_EQ(CallsSeen(route.code, training), TCallsSeen::NoCall);
    // The first processor's checks refuse a debit void before any call.
    const TCallsSeen byFirst = local || route.firstProcessor.call == nullptr || route.code == ttReport ||
                                       route.code == ttDebitVoid
                                   ? TCallsSeen::NoCall
                               : in(unseenByFirst, route.code) ? TCallsSeen::Unseen
                                                               : TCallsSeen::Journalled;
    EXPECT_EQ(CallsSeen(route.code, first), byFirst);
    const bool refused = local || route.efsnet.call == nullptr;
    EXPECT_EQ(CallsSeen(route.code, efsnet), byEfsnet(route.code, refused, true));
    EXPECT_EQ(CallsSeen(route.code, efsnetWithoutFile), byEfsnet(route.code, refused, false));
  }
  for (const TGiftRoute& route : GiftRoutes()) {
    SCOPED_TRACE(route.handler);
    EXPECT_EQ(CallsSeen(route.code, training), TCallsSeen::NoCall);
    // By modem or over HTTPS, whichever the link went by.
    const TCallsSeen byFennick = route.modem.call == nullptr && route.web.call == nullptr ? TCallsSeen::NoCall
                                 : in(unseenByFennick, route.code)                          ? TCallsSeen::Unseen
                                                                                            : TCallsSeen::Journalled;
    EXPECT_EQ(CallsSeen(route.code, first), byFennick);
    // EFSNet's multiple issue is refused by its store, not its route.
    const bool refused = route.efsnet.call == nullptr || route.code == ttGiftMultiIssue;
    EXPECT_EQ(CallsSeen(route.code, efsnet), byEfsnet(route.code, refused, true));
    EXPECT_EQ(CallsSeen(route.code, efsnetWithoutFile), byEfsnet(route.code, refused, false));
  }
  // A kind no table knows makes no call; one with a route of its own is unseen.
  EXPECT_EQ(CallsSeen(ttNone, first), TCallsSeen::NoCall);
}

// Held requests of every kind, found never begun after a stop through the
// first processor and Fennick: every kind's call is journalled there (a
// check, an e-check, a batch close, a gift inquiry and close-out too), so
// each goes back. So through EFSNet, where every call of a request line is
// journalled (a replacement's opening inquiry too) and a host report reads
// and keeps nothing; without its local file nothing keeps an EFSNet call's
// line: a kind whose call may have reached its host unseen is set aside,
// never sent again.
TEST_F(UnbegunRequestsTest, AKindThatMayHaveReachedItsHostUnseenIsNeverTakenAgain) {
  const struct {
    const char* code;
    bool takenAgain;
  } kinds[] = {
      {"QV_SALE", true},         {"QV_VOID", true},         {"QV_RETURN", true},      {"QV_FORCE", true},
      {"QV_PREAUTH", true},      {"QV_CHECK", true},        {"QV_MICR", true},        {"QV_DEBITSALE", true},
      {"QV_DEBITRETURN", true},  {"QV_ADJUSTMENT", true},   {"QV_BALANCE", true},     {"QV_FORCE_BAL", true},
      {"QV_TOT_REV", true},      {"QV_REPORT", true},       {"GCISSUE", true},        {"GCACTIVATE", true},
      {"GCREDEEM", true},        {"GCADJUST", true},        {"GCVOID", true},         {"GCRETURN", true},
      {"GCBALANCE", true},       {"GCREPLACE", true},       {"GCCOMBINE", true},      {"GCMULTIISSUE", true},
      {"GCBATCHCLOSE", true},    {"GCQVVOID", true},        {"ECHECK_VERIFY", true},  {"ECHECK_VOID", true},
      {"ECHECK_OVERRIDE", true}, {"ECHECK_DEPOSIT", true},
  };
  int i = 0;
  for (const auto& kind : kinds) Hold("k" + std::to_string(i++) + ".QVHLD", XmlRequest(kind.code));
  Start();
  i = 0;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.code);
    const std::string name = "k" + std::to_string(i++);
    if (kind.takenAgain) {
      ExpectTakenAgain(name + ".QVHLD", XmlRequest(kind.code), name + ".QVR");
    } else {
      ExpectSetAside(name + ".QVHLD");
      EXPECT_FALSE(FileExists(root_.File(kFolder + name + ".QVR")));
    }
  }
  // Through EFSNet: each goes back while its calls keep their rows.
  TMemIniFile merchant(MapPath("C:\\TWL\\DezOri.INI"));
  merchant.WriteString("PROCESSOR", "CREDITCARD", "CONCORD");
  merchant.WriteString("PROCESSOR", "GIFTCARD", "CONCORD");
  ASSERT_TRUE(merchant.UpdateFile());
  const auto throughEfsnet = [&](const char* code, const std::string& prefix, bool takenAgain) {
    SCOPED_TRACE(prefix + code);
    const std::string name = prefix + code;
    Hold(name + ".QVHLD", XmlRequest(code));
    Start();
    if (takenAgain) {
      ExpectTakenAgain(name + ".QVHLD", XmlRequest(code), name + ".QVR");
    } else {
      ExpectSetAside(name + ".QVHLD");
      EXPECT_FALSE(FileExists(root_.File(kFolder + name + ".QVR")));
    }
  };
  for (const char* code : {"QV_SALE", "QV_TOT_REV", "QV_REPORT", "GCBALANCE", "GCREPLACE", "GCCOMBINE"}) {
    throughEfsnet(code, "e", true);
  }
  // The setting is the installer's, never written by the program.
  TMemIniFile concord(MapPath(TConcordINI().FileName()));
  concord.WriteString("SETUP", "LOCALTRANSACTIONFILE", "0");
  ASSERT_TRUE(concord.UpdateFile());
  for (const char* code : {"QV_SALE", "QV_TOT_REV", "GCBALANCE", "GCREPLACE"}) throughEfsnet(code, "n", false);
  // The host report moves nothing whoever keeps what.
  throughEfsnet("QV_REPORT", "n", true);
}

}  // namespace
}  // namespace quorlen
