// An answer stands until its point of sale has read it: what comes under its
// request's name meanwhile is the rest of that request, set aside unanswered;
// once the answer was read, a request of the name is a new one. The server
// remembers only the answers not read yet, however many names a day brings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_watch.h"
#include "platform/system_root.h"
#include "server/intake/given_answers.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::ProcessInCallingOrder;
using testing::RequestFolderTest;

const std::string kSale = "C1,CL,77,4111111111111111,1205,10.00\r\n";
const std::string kRest = "C1,CL,78,4111111111111111,1205,12.00\r\n";

// Waits until the clock that stamps files has passed the file's change
// time: whatever changes next is stamped later.
void PassStampOf(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string XMLSale(const char* amount) {
  return std::string("<QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>") +
         "4111111111111111</ACCOUNT><AMOUNT>" + amount + "</AMOUNT></TRANSACTION></QVTRANSACTION>";
}

std::string FixedSale(const char* amount) {
  std::string record(256, ' ');
  record.replace(36, 16, "4111111111111111");
  record.replace(60, 2, "01");
  record.replace(63, 5, amount);
  return record + "\r\n";
}

// One request of each file format, the rest its writer appends, and the
// names of its answer.
struct Format {
  const char* request;
  const char* answer;
  std::string text;
  std::string rest;
};

std::vector<Format> Formats() {
  return {
      {"r.req", "r.ans", kSale, kRest},
      {"r.QVR", "r.QVA", XMLSale("1.00"), XMLSale("2.00")},
      {"r.inp", "r.out", FixedSale("12.00"), FixedSale("14.00")},
  };
}

class UnreadAnswerTest : public RequestFolderTest {
 protected:
  void SetUp() override {
    RequestFolderTest::SetUp();
    ASSERT_TRUE(ForceDirectories(Folder()));
  }

  // Processes the request approving every transaction (each with the
  // approval code of its turn); `during` runs before each one. Gives the
  // number processed.
  int Process(const std::string& name, const std::function<void()>& during = {}) {
    int processed = 0;
    TRequest request(TRequest::kFileRequest, InFolder(name), "", "", nullptr);
    ProcessInCallingOrder(request, [&](int, TQVTran& tran) {
      if (during) during();
      ++processed;
      tran.RESULT_SUCCESS = true;
      tran.RESULT_APPROVALCODE = "AP" + std::to_string(++approvals_);
      tran.RESULT_DESCRIPTION = "Approved";
    });
    return processed;
  }

  // The files of that name set aside below History.
  std::vector<std::string> SetAside(const std::string& name) const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.File("Quorlen/History"), error)) {
      if (entry.path().filename() == name) found.push_back(entry.path().string());
    }
    return found;
  }

  bool Audited(const std::string& first, const std::string& second) const {
    for (const TEventLogEntry& entry : AuditEntries()) {
      std::string all;
      for (const std::string& text : entry.strings) all += text + "\n";
      if (all.find(first) != std::string::npos && all.find(second) != std::string::npos) return true;
    }
    return false;
  }

  // A folder of answers; `crowded`, with more other files than a listing
  // is worth for a sweep's answers, so that they are asked about one by one.
  static void MakeSweptFolder(const std::string& folder, bool crowded) {
    ASSERT_TRUE(ForceDirectories(folder));
    if (!crowded) return;
    for (std::size_t i = 0; i < 70 * TGivenAnswers::kSweepFloor; ++i) {
      const int fd = ::open((folder + "/other" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }

  // Answers "PREFIXi.ans" to requests "PREFIXi.req" of one folder, given as
  // the server gives them: promised, written and placed; `read` then read
  // (removed) by the point of sale.
  struct TNumberedAnswers {
    std::string folder;
    std::string prefix;
    std::string Answer(int i) const { return folder + "/" + prefix + std::to_string(i) + ".ans"; }
    std::string Request(int i) const { return folder + "/" + prefix + std::to_string(i) + ".req"; }
    void Give(int from, int to, bool read) const {
      for (int i = from; i < to; ++i) {
        TGivenAnswers::Promised(Answer(i), Request(i));
        ASSERT_TRUE(WriteFileAtomic(Answer(i), "\"YAP\"\r\n"));
        TGivenAnswers::Placed(Answer(i));
        if (read) {
          ASSERT_EQ(::unlink(Answer(i).c_str()), 0);
        }
      }
    }
  };

  int approvals_ = 0;
};

// Written, closed, answered, and the rest appended after the answer is in
// place (a new file under the name): the rest is set aside unanswered, traced
// and audited naming both files, and the answer stands as it was given. Once
// its point of sale has read and removed it, a request of the name is new.
TEST_F(UnreadAnswerTest, WhatComesUnderTheNameOfAnUnreadAnswerIsSetAside) {
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.request);
    Write(format.request, format.text);
    ASSERT_EQ(Process(format.request), 1);
    const std::string answer = ReadFile(format.answer);
    ASSERT_NE(answer.find("AP"), std::string::npos) << answer;

    Write(format.request, format.rest);
    EXPECT_EQ(Process(format.request), 0);
    EXPECT_EQ(ReadFile(format.answer), answer);
    EXPECT_FALSE(Exists(format.request));
    EXPECT_EQ(SetAside(format.request).size(), 1u);
    const std::string said = "Request file " + InFolder(format.request) + " was made while its name's request was answered";
    EXPECT_TRUE(Traced(said)) << format.request;
    EXPECT_TRUE(Traced(InFolder(format.answer) + "), as more written into a request already taken"));
    EXPECT_TRUE(Audited(said, InFolder(format.answer)));

    // Read and removed: the next request of the name is answered.
    ASSERT_EQ(::unlink(InFolder(format.answer).c_str()), 0);
    Write(format.request, format.rest);
    EXPECT_EQ(Process(format.request), 1);
    EXPECT_NE(ReadFile(format.answer), answer);
    ASSERT_EQ(::unlink(InFolder(format.answer).c_str()), 0);
  }
}

// The rest appended while the first part was answered, met by the loop only
// after the point of sale read the answer: still the rest. A request the
// point of sale wrote under another name before that and renamed into place
// after it had read the answer is a new one.
TEST_F(UnreadAnswerTest, TheRestIsKnownByWhenItCameUnderTheName) {
  struct Case {
    const char* name;
    bool appendedWhileAnswered;  // else prepared then, renamed in once the answer was read
    bool setAside;
  };
  const Case cases[] = {
      {"appended while answered", true, true},
      {"prepared while answered, renamed in after", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("s.req", kSale);
    const std::string prepared = InFolder("s.next");
    ASSERT_EQ(Process("s.req",
                      [&] {
                        if (c.appendedWhileAnswered) {
                          Write("s.req", kRest);
                          PassStampOf(InFolder("s.req"));
                        } else {
                          ASSERT_TRUE(WriteFileAtomic(prepared, kRest));
                        }
                      }),
              1);
    PassStampOf(InFolder("s.ans"));
    ASSERT_EQ(::unlink(InFolder("s.ans").c_str()), 0);
    if (!c.appendedWhileAnswered) {
      ASSERT_EQ(::rename(prepared.c_str(), InFolder("s.req").c_str()), 0);
    }
    EXPECT_EQ(Process("s.req"), c.setAside ? 0 : 1);
    EXPECT_EQ(Exists("s.ans"), !c.setAside);
    EXPECT_FALSE(Exists("s.req")) << ::testing::PrintToString(traces_);
    (void)::unlink(InFolder("s.ans").c_str());
  }
  EXPECT_EQ(SetAside("s.req").size(), 1u);
}

// A server busy with another till looks at a request only after its point
// of sale has read the answer of its name: the order of the folder's changes
// tells the rest, written while the answer stood unread, from a request
// written after the answer was read, however close the two and whatever the
// files' times say. Each order of the point of sale's three steps.
TEST_F(UnreadAnswerTest, TheOrderOfTheFolderChangesTellsTheRestFromANewRequest) {
  TFolderWatch& watch = TFolderWatch::Instance();
  watch.SetEntryObserver(&TGivenAnswers::Observe, TGivenAnswers::kObservedEvents);
  ASSERT_TRUE(watch.Watch(Folder()));
  uint64_t generation = 0;
  if (!watch.Generation(Folder(), generation)) GTEST_SKIP() << "the folder's changes are not all told here";
  enum TStep { WriteAgain, ReadAnswer, TakeBack };
  struct TOrder {
    const char* name;
    std::vector<TStep> steps;
    bool setAside;
  };
  const TOrder orders[] = {
      {"written again while the answer stood, then the answer read", {WriteAgain, ReadAnswer}, true},
      {"the answer read, then written again", {ReadAnswer, WriteAgain}, false},
      {"written again, taken back, the answer read, written again", {WriteAgain, TakeBack, ReadAnswer, WriteAgain},
       false},
      {"written again, taken back and again while it stood, then read", {WriteAgain, TakeBack, WriteAgain, ReadAnswer},
       true},
  };
  for (const TOrder& order : orders) {
    SCOPED_TRACE(order.name);
    watch.Take();
    Write("b.req", kSale);
    ASSERT_EQ(Process("b.req"), 1);
    ASSERT_TRUE(Exists("b.ans"));
    // The answer's own change is stamped after the steps' files would be:
    // only the order of the changes can tell them apart.
    for (const TStep step : order.steps) {
      switch (step) {
        case WriteAgain:
          Write("b.req", kRest);
          break;
        case ReadAnswer:
          ASSERT_EQ(::unlink(InFolder("b.ans").c_str()), 0);
          break;
        case TakeBack:
          ASSERT_EQ(::unlink(InFolder("b.req").c_str()), 0);
          break;
      }
    }
    EXPECT_EQ(Process("b.req"), order.setAside ? 0 : 1);
    EXPECT_EQ(Exists("b.ans"), !order.setAside);
    EXPECT_FALSE(Exists("b.req"));
    (void)::unlink(InFolder("b.ans").c_str());
  }
  // Each set aside under a name of its own beside the first.
  std::size_t setAside = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.File("Quorlen/History"), error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("b", 0) == 0 && name.ends_with(".req")) ++setAside;
  }
  EXPECT_EQ(setAside, 2u);
  watch.SetEntryObserver(nullptr, 0);
}

// A day of requests under new names, each answer read at once: what is
// remembered stays the size of the answers not read yet (or of a sweep's
// floor), in a folder listed at each sweep and in one that holds so many
// other files that its answers are asked about one by one.
TEST_F(UnreadAnswerTest, OnlyTheAnswersNotReadYetAreRemembered) {
  constexpr std::size_t kFloor = TGivenAnswers::kSweepFloor;
  for (const bool crowded : {false, true}) {
    SCOPED_TRACE(crowded ? "among many other files" : "listed");
    const std::string folder = InFolder(crowded ? "crowded" : "listed");
    MakeSweptFolder(folder, crowded);
    const TNumberedAnswers given{folder, "n"};
    const auto answer = [&](int i) { return given.Answer(i); };
    const auto request = [&](int i) { return given.Request(i); };
    const auto give = [&](int i) { given.Give(i, i + 1, false); };
    const auto giveRead = [&](int from, int to) { given.Give(from, to, true); };
    giveRead(0, 3000);
    EXPECT_LE(TGivenAnswers::Count(), kFloor);

    // Fifty unread among them: those stay, the read ones still go.
    constexpr int kUnread = 50;
    for (int i = 3000; i < 3000 + kUnread; ++i) give(i);
    giveRead(4000, 7000);
    EXPECT_GE(TGivenAnswers::Count(), static_cast<std::size_t>(kUnread));
    EXPECT_LE(TGivenAnswers::Count(), kFloor);
    for (int i = 3000; i < 3000 + kUnread; ++i) EXPECT_TRUE(TGivenAnswers::Unread(request(i), answer(i))) << i;

    // A point of sale that stops reading: all its answers are kept, and
    // what is remembered grows with them only.
    for (int i = 8000; i < 8000 + 3 * static_cast<int>(kFloor); ++i) give(i);
    EXPECT_GE(TGivenAnswers::Count(), 3 * kFloor + kUnread);
    EXPECT_LE(TGivenAnswers::Count(), 2 * (3 * kFloor + kUnread));
    for (int i = 8000; i < 8000 + 3 * static_cast<int>(kFloor); ++i) {
      EXPECT_TRUE(TGivenAnswers::Unread(request(i), answer(i))) << i;
    }

    // Read at last: forgotten as new answers come.
    for (int i = 3000; i < 3000 + kUnread; ++i) ASSERT_EQ(::unlink(answer(i).c_str()), 0);
    for (int i = 8000; i < 8000 + 3 * static_cast<int>(kFloor); ++i) ASSERT_EQ(::unlink(answer(i).c_str()), 0);
    giveRead(10000, 10000 + 6 * static_cast<int>(kFloor));
    EXPECT_LE(TGivenAnswers::Count(), kFloor);
  }
}

// What the sweeps must keep however many come: an answer promised and not
// yet placed, and one read whose request's rest came while it was being put
// in place (the rest is set aside, not answered as a new request).
TEST_F(UnreadAnswerTest, SweepsKeepTheAnswersStillNeeded) {
  constexpr int kFloor = static_cast<int>(TGivenAnswers::kSweepFloor);
  for (const bool crowded : {false, true}) {
    SCOPED_TRACE(crowded ? "among many other files" : "listed");
    const std::string folder = InFolder(crowded ? "crowded" : "listed");
    MakeSweptFolder(folder, crowded);
    const TNumberedAnswers given{folder, "k"};
    const auto answer = [&](int i) { return given.Answer(i); };
    const auto request = [&](int i) { return given.Request(i); };
    TGivenAnswers::Promised(answer(0), request(0));
    TGivenAnswers::Promised(answer(1), request(1));
    ASSERT_TRUE(WriteFileAtomic(request(1), kRest));
    PassStampOf(request(1));
    ASSERT_TRUE(WriteFileAtomic(answer(1), "\"YAP\"\r\n"));
    TGivenAnswers::Placed(answer(1));
    ASSERT_EQ(::unlink(answer(1).c_str()), 0);
    given.Give(2, 2 + 4 * kFloor, true);
    EXPECT_TRUE(TGivenAnswers::Unread(request(1), answer(1)));
    ASSERT_TRUE(WriteFileAtomic(answer(0), "\"YAP\"\r\n"));
    TGivenAnswers::Placed(answer(0));
    EXPECT_TRUE(TGivenAnswers::Unread(request(0), answer(0)));
    ASSERT_EQ(::unlink(answer(0).c_str()), 0);
    ASSERT_EQ(::unlink(request(1).c_str()), 0);
  }
}

}  // namespace
}  // namespace quorlen
