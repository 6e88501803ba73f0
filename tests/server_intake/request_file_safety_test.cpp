// What anybody who can write into a transaction folder must not be able to
// do (make the server read or overwrite another file through a link or a
// FIFO), and what a crash must not lose (the request and the answers already
// given), for each file format.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/system_root.h"
#include "server/intake/commit_group.h"
#include "server/intake/qv_tran_file.h"
#include "server/intake/transact_file_queue.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using testing::ProcessInCallingOrder;
using testing::RequestFolderTest;

// The keys stored with every call a request line makes: the same letters
// for the same file status whatever the values, so that a start after a stop
// finds the lines it left.
TEST(HeldRequestKeys, SpellEachValueInLettersFromTheHighestDigit) {
  struct Case {
    unsigned long long device;
    unsigned long long inode;
    long long seconds;
    long nanoseconds;
    int line;
    const char* fileKey;
    const char* lineKey;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, "a-a-a-a", "a-a-a-a-a"},
      {0x10, 0x1f, 1700000000, 999999999, 26, "ba-bp-gffdpbaa-dljkmjpp", "ba-bp-gffdpbaa-dljkmjpp-bk"},
      {~0ULL, 0xfedcba9876543210ULL, 0x7fffffffffffffffLL, 0, 0x7fffffff,
       "pppppppppppppppp-ponmlkjihgfedcba-hppppppppppppppp-a", "pppppppppppppppp-ponmlkjihgfedcba-hppppppppppppppp-a-hppppppp"},
  };
  for (const Case& c : cases) {
    struct stat st {};
    st.st_dev = static_cast<dev_t>(c.device);
    st.st_ino = static_cast<ino_t>(c.inode);
    st.st_ctim.tv_sec = static_cast<time_t>(c.seconds);
    st.st_ctim.tv_nsec = c.nanoseconds;
    EXPECT_EQ(HeldFileKey(st), c.fileKey);
    EXPECT_EQ(HeldLineKey(HeldFileKey(st), c.line), c.lineKey);
  }
}

const std::string kCard = "4111111111111111";
const std::string kSale = "C1,CL,77," + kCard + ",1205,10.00";

std::string XMLSale() {
  return "<TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>" + kCard +
         "</ACCOUNT><AMOUNT>1.00</AMOUNT></TRANSACTION>";
}

std::string FixedSale() {
  std::string record(256, ' ');
  record.replace(36, kCard.size(), kCard);
  record.replace(60, 2, "01");
  record.replace(63, 5, "12.00");
  return record;
}

// One request of each file format.
struct Format {
  const char* request;
  const char* hold;
  const char* answer;
  std::string text;
  int transactions;
};

std::vector<Format> Formats() {
  return {
      {"r.req", "r.hld", "r.ans", kSale + "\r\n\r\n" + kSale + "\r\n" + kSale + "\r\n", 3},
      {"r.QVR", "r.QVHLD", "r.QVA", "<QVTRANSACTION>" + XMLSale() + XMLSale() + "</QVTRANSACTION>", 2},
      {"r.inp", "r.pro", "r.out", FixedSale() + "\r\n", 1},
  };
}

class RequestFileSafetyTest : public RequestFolderTest {
 protected:
  void SetUp() override {
    RequestFolderTest::SetUp();
    ASSERT_TRUE(ForceDirectories(Folder()));
    decoy_ = root_.File("decoy.txt");
    root_.Write("decoy.txt", kSale + "\r\n");
  }

  // Processes the request approving every transaction; `during` runs before
  // each one. Gives the number processed.
  int Process(const std::string& name, const std::function<void(int)>& during = {}) {
    int processed = 0;
    TRequest request(TRequest::kFileRequest, InFolder(name), "", "", nullptr);
    ProcessInCallingOrder(request, [&](int index, TQVTran& tran) {
      if (during) during(index);
      ++processed;
      tran.RESULT_SUCCESS = true;
      tran.RESULT_APPROVALCODE = "AP" + std::to_string(index);
      tran.RESULT_DESCRIPTION = "Approved";
    });
    return processed;
  }

  void Link(const std::string& name, const std::string& target) const {
    ASSERT_EQ(::symlink(target.c_str(), InFolder(name).c_str()), 0) << name;
  }

  std::string Decoy() const { return root_.Read("decoy.txt"); }

  int TraceCount(const std::string& text) const {
    int count = 0;
    for (const std::string& line : traces_) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  std::string decoy_;
};

// ---- Links and FIFOs ----------------------------------------------------------

TEST_F(RequestFileSafetyTest, TheQueueNeverFollowsALinkAndMovesItAside) {
  testing::FixClock(2026, 12, 13, 9, 8, 7);
  const std::string fifo = root_.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* name : {"L1.req", "L2.QVR", "L3.inp"}) Link(name, decoy_);
  Link("L4.req", fifo);
  ASSERT_EQ(::mkfifo(InFolder("P.req").c_str(), 0600), 0);

  TIPRequestQueue ipQueue;
  for (int pass = 0; pass < 2; ++pass) {
    TTransactFileQueue queue(ipQueue);
    queue.Refresh(MakeFolderList({Folder()}));
    EXPECT_EQ(queue.Count(), 0u);
  }

  EXPECT_EQ(Decoy(), kSale + "\r\n");
  const std::string aside = root_.File("Quorlen/History/Set aside 2026-12-13 09-08-07/");
  for (const char* name : {"L1.req", "L2.QVR", "L3.inp", "L4.req"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(std::filesystem::is_symlink(InFolder(name)));
    EXPECT_TRUE(std::filesystem::is_symlink(aside + name));
    EXPECT_EQ(TraceCount("Request file " + InFolder(name) + " is a link, which is not followed; moved aside to " +
                         aside + name),
              1);
  }
  // A FIFO is not taken either, and said once, not on every pass.
  EXPECT_TRUE(std::filesystem::is_fifo(InFolder("P.req")));
  EXPECT_EQ(TraceCount("Request file " + InFolder("P.req") + " is not a regular file; it is not taken"), 1);
  EXPECT_TRUE(AuditEntries().empty());
}

// A link put in place of the request between the queue's look and the
// rename: it is renamed, but neither read nor written through.
TEST_F(RequestFileSafetyTest, ALinkThatTakesARequestsPlaceIsNeitherReadNorWritten) {
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.request);
    Link(format.request, decoy_);
    EXPECT_EQ(Process(format.request), 0);
    EXPECT_EQ(Decoy(), kSale + "\r\n");
    EXPECT_TRUE(Traced("Cannot read " + InFolder(format.hold) + ": it is a link, which is not followed"));
    std::filesystem::remove(InFolder(format.hold));
    std::filesystem::remove(InFolder(format.answer));
  }
}

// The hold file is deleted (a hold that may still hold the request in
// clear is overwritten first), but only while it is still the file that was
// taken.
TEST_F(RequestFileSafetyTest, TheHoldFileIsWipedOnlyWhileItIsTheFileThatWasTaken) {
  for (const Format& format : Formats()) {
    for (const bool asLink : {true, false}) {
      SCOPED_TRACE(std::string(format.request) + (asLink ? " link" : " other file"));
      traces_.clear();
      Write(format.request, format.text);
      const int processed = Process(format.request, [&](int index) {
        if (index != 0) return;
        std::filesystem::remove(InFolder(format.hold));
        if (asLink) {
          Link(format.hold, decoy_);
        } else {
          Write(format.hold, "someone else's file");
        }
      });
      EXPECT_EQ(processed, format.transactions);
      EXPECT_EQ(Decoy(), kSale + "\r\n");
      EXPECT_TRUE(FileExists(InFolder(format.answer)));
      if (asLink) {
        EXPECT_TRUE(Traced("Cannot delete " + InFolder(format.hold) + ": it is a link, which is not followed"));
      } else {
        EXPECT_TRUE(Traced("Cannot delete " + InFolder(format.hold) + ": it is no longer the file that was taken"));
        // Not ours: left as it is.
        EXPECT_EQ(ReadFile(format.hold), "someone else's file");
      }
      std::filesystem::remove(InFolder(format.hold));
      std::filesystem::remove(InFolder(format.answer));
    }
  }
}

// ---- A crash loses nothing ------------------------------------------------------

// While a request is answered, its hold file holds it encrypted and each
// answer is in the temporary answer file as soon as it is given: what a crash
// at any moment leaves tells how far it got.
TEST_F(RequestFileSafetyTest, EachAnswerIsKeptAsSoonAsItIsGiven) {
  SetServerSetting("SETUP", "CCANSWERFILEFORMAT", "2");  // echoed request lines are not answers
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.request);
    Write(format.request, format.text);
    std::vector<int> answeredBefore;
    Process(format.request, [&](int) {
      const std::string held = ReadFile(format.hold);
      EXPECT_EQ(held.find(kCard), std::string::npos);
      EXPECT_EQ(HeldRequest(held), format.text);
      THeldRequest state;
      ASSERT_TRUE(TQVTranFile::DescribeHeldRequest(InFolder(format.hold), state));
      EXPECT_EQ(state.requestPath, InFolder(format.request));
      EXPECT_EQ(state.journalPath, InFolder("r.qvh"));
      EXPECT_EQ(state.total, format.transactions);
      answeredBefore.push_back(state.answered);
    });
    std::vector<int> expected;
    for (int i = 0; i < format.transactions; ++i) expected.push_back(i);
    EXPECT_EQ(answeredBefore, expected);
    // Finished: the complete answer in place, nothing else left.
    EXPECT_FALSE(Exists(format.hold));
    EXPECT_FALSE(Exists("r.qvh"));
    EXPECT_TRUE(Exists(format.answer));
    std::filesystem::remove(InFolder(format.answer));
  }
  // The answers as they stood before the last line of the comma-separated request.
  Write("s.req", kSale + "\r\n" + kSale + "\r\n");
  std::string partial;
  Process("s.req", [&](int index) {
    if (index == 1) partial = ReadFile("s.qvh");
  });
  EXPECT_EQ(partial, "C1,CL,77,XXXXXXXXXXXX1111,1205,10.00\r\n\"YAP0\"\r\n");
  EXPECT_EQ(ReadFile("s.ans"), partial + "C1,CL,77,XXXXXXXXXXXX1111,1205,10.00\r\n\"YAP1\"\r\n");
}

// An answer that cannot be written (a full disk; here a folder where its
// temporary file goes) is never put in place empty or cut: the request stays
// held, and the answer follows, whole, once it can be written.
TEST_F(RequestFileSafetyTest, AnAnswerThatCannotBeWrittenWaitsWholeInsteadOfStandingEmpty) {
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.request);
    const std::string temporary = InFolder("r.qvh");
    ASSERT_TRUE(ForceDirectories(temporary + "/in-the-way"));
    Write(format.request, format.text);
    EXPECT_EQ(Process(format.request), format.transactions);
    EXPECT_FALSE(Exists(format.answer));
    EXPECT_TRUE(Exists(format.hold));
    EXPECT_EQ(TraceCount("The answer of " + InFolder(format.hold) + " cannot be written now"), 1);
    TRequestFile::PutWaitingAnswersInPlace();  // still in the way: it waits on
    EXPECT_FALSE(Exists(format.answer));
    std::filesystem::remove_all(temporary);
    TRequestFile::PutWaitingAnswersInPlace();
    std::string answer;
    ASSERT_TRUE(ReadWholeFile(InFolder(format.answer), answer));
    EXPECT_NE(answer.find("AP0"), std::string::npos) << answer;
    EXPECT_FALSE(Exists(format.hold));
    EXPECT_FALSE(Exists("r.qvh"));
    EXPECT_EQ(TraceCount("The answer of " + InFolder(format.hold) + " is written now that there is room"), 1);
    ASSERT_EQ(::unlink(InFolder(format.answer).c_str()), 0);
  }
}

// A request sent again under the name while its answer waited: the old
// answer neither takes the new request's place nor touches its files.
TEST_F(RequestFileSafetyTest, AWaitingAnswerLeavesARequestSentAgainUnderItsNameAlone) {
  const Format format = Formats()[0];
  ASSERT_TRUE(ForceDirectories(InFolder("r.qvh/in-the-way")));
  Write(format.request, format.text);
  EXPECT_EQ(Process(format.request), format.transactions);
  std::filesystem::remove_all(InFolder("r.qvh"));
  ASSERT_EQ(::unlink(InFolder(format.hold).c_str()), 0);
  Write(format.hold, "another request");
  TRequestFile::PutWaitingAnswersInPlace();
  EXPECT_FALSE(Exists(format.answer));
  EXPECT_FALSE(Exists("r.qvh"));
  EXPECT_EQ(ReadFile(format.hold), "another request");
  EXPECT_EQ(TraceCount("The answer of " + InFolder(format.hold) + " is not put in place"), 1);
}

// An answer its folder takes no further step of for a while (here its ready
// name, or its answer name, taken by a folder of another's, as a folder the
// server may not write): the request stays held, or its answer waits whole
// under its ready name, and it goes in place as soon as the folder takes it,
// with no need of a new start; a request under its name meanwhile is the
// rest of the one answered, set aside.
TEST_F(RequestFileSafetyTest, AnAnswerItsFolderWouldNotTakeIsPutInPlaceOnceItCan) {
  struct Case {
    const char* name;
    const char* blocked;
    bool holdStays;
    const char* waitsAs;
  };
  const Case cases[] = {
      {"its ready name", ".r.ans.qvh", true, "r.qvh"},
      {"its answer name", "r.ans", false, ".r.ans.qvh"},
  };
  const Format format = Formats()[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    traces_.clear();
    ASSERT_TRUE(ForceDirectories(InFolder(std::string(c.blocked) + "/in-the-way")));
    Write(format.request, format.text);
    EXPECT_EQ(Process(format.request), format.transactions);
    EXPECT_EQ(Exists(format.hold), c.holdStays);
    EXPECT_NE(ReadFile(c.waitsAs).find("AP2"), std::string::npos);
    TRequestFile::PutWaitingAnswersInPlace();  // still in the way: it waits on
    EXPECT_EQ(TraceCount("The answer of " + InFolder(format.hold) + " cannot be put in place now"), 1);
    Write(format.request, kSale + "\r\n");
    EXPECT_EQ(Process(format.request), 0);
    EXPECT_FALSE(Exists(format.request));

    std::filesystem::remove_all(InFolder(c.blocked));
    TRequestFile::PutWaitingAnswersInPlace();
    const std::string answer = ReadFile(format.answer);
    EXPECT_NE(answer.find("AP0"), std::string::npos) << answer;
    EXPECT_NE(answer.find("AP2"), std::string::npos) << answer;
    for (const char* gone : {format.hold, "r.qvh", ".r.ans.qvh"}) EXPECT_FALSE(Exists(gone)) << gone;
    EXPECT_EQ(TraceCount("The answer of " + InFolder(format.hold) + " is put in place now"), 1);
    EXPECT_EQ(TraceCount("cannot be put in place now"), 1);
    ASSERT_EQ(::unlink(InFolder(format.answer).c_str()), 0);
  }
}

// Answered in a batch, a request's answer is put in place only when the batch
// commits (its answer synced): until then it is held and its answer waits
// under the temporary name; then the holds go and the answers appear in the
// order the requests were answered.
TEST_F(RequestFileSafetyTest, InABatchEachAnswerAppearsOnlyWhenTheBatchCommits) {
  // A batch never holds two requests of one base name (they would share the
  // temporary answer file): each format under a name of its own.
  const auto named = [](const char* name, int i) { return std::string(1, static_cast<char>('a' + i)) + (name + 1); };
  const std::vector<Format> formats = Formats();
  std::vector<std::string> appeared;
  {
    TCommitGroup group;
    for (int i = 0; i < static_cast<int>(formats.size()); ++i) {
      const Format& format = formats[i];
      const std::string request = named(format.request, i);
      const std::string hold = named(format.hold, i);
      const std::string answer = named(format.answer, i);
      Write(request, format.text);
      EXPECT_EQ(Process(request), format.transactions);
      EXPECT_TRUE(Exists(hold)) << request;
      EXPECT_FALSE(Exists(answer)) << request;
      EXPECT_EQ(ReadFile(hold).find(kCard), std::string::npos) << request;
      // Looks at the commit, right after this request's answer was put in
      // place: an answer takes its name in the rest of its step (once the
      // round's lines in the record of the answers placed are synced), so
      // the look is a rest too, which the rests before it go ahead of.
      TCommitGroup::After([&, answer] {
        TCommitGroup::SyncThen(nullptr, answer, "Look",
                               [&, answer](bool) { appeared.push_back(Exists(answer) ? answer : "missing"); });
      });
    }
    EXPECT_TRUE(appeared.empty());
    group.Commit();
  }
  EXPECT_EQ(appeared, (std::vector<std::string>{"a.ans", "b.QVA", "c.out"}));
  for (const char* left : {"a.hld", "b.QVHLD", "c.pro", "a.qvh", "b.qvh", "c.qvh"}) EXPECT_FALSE(Exists(left)) << left;
}

// A hold file that holds the request encrypted is deleted as it is (the
// database rows hold the same ciphertext); it is never left with a clear byte.
TEST_F(RequestFileSafetyTest, AnEncryptedHoldFileIsDeletedWithoutBeingFilled) {
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.request);
    Write(format.request, format.text);
    const std::string kept = root_.File("kept-hold");
    std::filesystem::remove(kept);
    Process(format.request, [&](int index) {
      if (index == 0) { ASSERT_EQ(::link(InFolder(format.hold).c_str(), kept.c_str()), 0); }
    });
    EXPECT_FALSE(Exists(format.hold));
    const std::string left = root_.Read("kept-hold");
    EXPECT_EQ(HeldRequest(left), format.text);
    EXPECT_EQ(left.find(kCard), std::string::npos);
    std::filesystem::remove(InFolder(format.answer));
  }
}

// Each line of a request names its hold file as the server left it secured
// (its identity and change time), the key a start after a crash finds it by;
// the same for every line of the request.
TEST_F(RequestFileSafetyTest, EveryLineNamesTheHoldAsItStandsSecured) {
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.request);
    Write(format.request, format.text);
    TRequest request(TRequest::kFileRequest, InFolder(format.request), "", "", nullptr);
    TQVTranFile file;
    ASSERT_TRUE(file.Load(request));
    struct stat st;
    ASSERT_EQ(::lstat(InFolder(format.hold).c_str(), &st), 0);
    ASSERT_EQ(file.Count(), format.transactions);
    for (int i = 0; i < file.Count(); ++i) EXPECT_EQ(file.RequestLineOf(i), HeldLineKey(HeldFileKey(st), i)) << i;
    TQVTran tran;
    for (int i = 0; i < file.Count(); ++i) {
      if (!file.GetTran(i, tran)) continue;
      tran.RESULT_DESCRIPTION = "Approved";
      file.AddAnswer(tran);
    }
    file.Finish(request);
    file.Clear();
    EXPECT_TRUE(Exists(format.answer));
    std::filesystem::remove(InFolder(format.answer));
  }
}

// The temporary answer gone before it is put in place (another user of the
// folder): said once, as a file that could not be made.
TEST_F(RequestFileSafetyTest, ATemporaryAnswerThatIsGoneIsSaidOnce) {
  const Format format = Formats()[0];
  Write(format.request, format.text);
  {
    TCommitGroup group;
    EXPECT_EQ(Process(format.request), format.transactions);
    ASSERT_EQ(::unlink(InFolder("r.qvh").c_str()), 0);
  }
  EXPECT_EQ(TraceCount("ERROR creating file " + InFolder("r.qvh") + "."), 1);
  EXPECT_FALSE(Exists(format.answer));
}

// ---- Requests that cannot be taken or read -------------------------------------

// A request is taken under the spelling its folder's listing gave; its
// folder renamed under another case since then, it is found all the same,
// in whichever format, and answered where it now is.
TEST_F(RequestFileSafetyTest, ARequestWhoseFolderWasRenamedUnderAnotherCaseIsStillTaken) {
  const std::vector<Format> formats = Formats();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const Format& format = formats[i];
    SCOPED_TRACE(format.request);
    const std::string listed = Folder(i % 2 == 0 ? "LocalTran" : "LOCALTRAN");
    const std::string now = Folder(i % 2 == 0 ? "LOCALTRAN" : "LocalTran");
    ASSERT_TRUE(WriteFileAtomic(JoinPath(listed, format.request), format.text));
    // Mapped while it still had its old spelling, as a pass of the loop would.
    ASSERT_EQ(MapPath(JoinPath(listed, format.request)), JoinPath(listed, format.request));
    ASSERT_EQ(::rename(listed.c_str(), now.c_str()), 0);
    int processed = 0;
    TRequest request(TRequest::kFileRequest, JoinPath(listed, format.request), "", "", nullptr);
    ProcessInCallingOrder(request, [&](int, TQVTran& tran) {
      ++processed;
      tran.RESULT_SUCCESS = true;
      tran.RESULT_DESCRIPTION = "Approved";
    });
    EXPECT_EQ(processed, format.transactions);
    EXPECT_FALSE(FileExists(JoinPath(now, format.request)));
    EXPECT_FALSE(FileExists(JoinPath(now, format.hold)));
    EXPECT_TRUE(FileExists(JoinPath(now, format.answer)));
    std::filesystem::remove(JoinPath(now, format.answer));
  }
}

TEST_F(RequestFileSafetyTest, WhyARequestCannotBeTakenIsTracedOncePerFile) {
  // Its hold name would be longer than a file name may be.
  const std::string name = std::string(251, 'n') + ".QVR";
  std::ofstream(InFolder(name)) << "<QVTRANSACTION>" << XMLSale() << "</QVTRANSACTION>";
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(Process(name), 0);
  EXPECT_TRUE(Exists(name));
  EXPECT_EQ(TraceCount("Request file " + InFolder(name) + " cannot be taken: File name too long"), 1);
}

TEST_F(RequestFileSafetyTest, AMalformedXMLRequestIsTracedAndAuditedAsAnswered) {
  Write("bad.QVR", "<QVTRANSACTION><TRANSACTION>");
  EXPECT_EQ(Process("bad.QVR"), 0);
  auto ip = IPRequest("<?xml version=\"1.0\"?><QVTRANSACTION>");
  TQVTranFile file;
  EXPECT_FALSE(file.Load(*ip));
  EXPECT_NE(Reply().find("XML Error - "), std::string::npos);

  EXPECT_TRUE(Traced("E Request " + InFolder("bad.QVR") + " answered: XML Error - "));
  EXPECT_TRUE(Traced("E IP request from 10.1.2.3 answered: XML Error - "));
  const std::vector<TEventLogEntry> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0].strings[3].rfind("XML Error - ", 0), 0u);
  EXPECT_EQ(audit[0].strings[4], InFolder("bad"));
  EXPECT_EQ(audit[1].strings[4], "10.1.2.3");
}

}  // namespace
}  // namespace quorlen
