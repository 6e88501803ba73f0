// Only whole requests of a bounded size are taken: a request file taken while
// its writer still holds it is charged for its whole requests only, its
// unended rest set aside with what the writer adds; a file larger than any
// request is set aside unread.
#include "server/intake/unended_requests.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/base/qv_exception.h"
#include "platform/fd_io.h"
#include "platform/group_member.h"
#include "platform/system_root.h"
#include "server/intake/folder_file_io.h"
#include "server/intake/held_request_cipher.h"
#include "server/intake/kept_in_pieces.h"
#include "server/intake/set_aside_folder.h"
#include "server/intake/transact_file_queue.h"
#include "tests/server_intake/intake_fixture.h"
#include "tests/server_intake/sparse_file.h"
#include "tests/server_intake/writer_holding.h"
#include "tests/support/card_number_scan.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;

const std::string kCut = "C1,CLERK1,3,4111111111111111,3012,1";
const std::string kRest = "00.06,,,,\r\n";
const std::string kWholeLine = "C1,CLERK1,4,4111111111111111,3012,10.00\r\n";
const std::string kXml =
    "<?xml version=\"1.0\"?><TRANSACTION><TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
    "<ACCOUNT>4111111111111111</ACCOUNT><AMOUNT>100.06</AMOUNT><ZIP/></TRANSACTION>";

// Hostile and cut contents: how much of each is whole.
struct TCase {
  const char* name;
  std::string bytes;
  std::size_t whole;
};

TEST(WholeRequestsLengthTest, CutContentsAreTakenToTheirLastWholeRequestOnly) {
  const std::string record(256, 'R');
  const std::vector<TCase> cases = {
      {"a.req", kCut, 0},
      {"a.req", kWholeLine + kCut, kWholeLine.size()},
      {"a.req", kWholeLine + "C1,\0X"s, kWholeLine.size()},
      {"a.req", std::string("C1,\0,3\r\n", 8) + "C", 8},
      {"a.REQ", "C1,CLERK1,3,41111111", 0},
      {"a.qvr", kXml.substr(0, kXml.size() - 1), 0},
      {"a.qvr", kXml.substr(0, kXml.find("<AMOUNT>") + 9), 0},
      {"a.qvr", "<?xml version=\"1.0\"?>", 0},
      {"a.qvr", "<A><A><A></A></A>", 0},
      {"a.qvr", std::string(500, '<'), 0},
      {"a.qvr", "</TRANSACTION>", 0},
      {"a.qvr", kXml + "<TRANSACTION>", kXml.size()},
      {"a.qvxmlreq", "<QVREPORT><REPORTTYPE>DETAIL</REPORTTYPE>", 0},
      {"a.QVR", "0123ABCDEF", 0},  // encrypted by the system's own programs: ended by its line end
      {"a.inp", record.substr(0, 255), 0},
      {"a.inp", record + "\r\n" + record.substr(0, 10), 258},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.bytes);
    EXPECT_EQ(WholeRequestsLength(c.name, c.bytes), c.whole);
  }
}

TEST(WholeRequestsLengthTest, WholeContentsOfEveryFormatAreTakenWhole) {
  const std::string record(256, 'R');
  const std::vector<TCase> cases = {
      {"a.req", kCut + kRest, 0},
      {"a.req", kWholeLine, 0},
      {"a.req", kWholeLine + "\r\n  \r", 0},
      {"a.req", "C1,,,,,\n", 0},
      {"a.req", ",,,,,\r", 0},
      {"a.req", "", 0},
      {"a.qvr", kXml, 0},
      {"a.qvr", kXml + "\r\n", 0},
      {"a.qvr", "<TRANSACTION/>", 0},
      {"a.qvr", "<A><A><A></A></A></A>", 0},
      {"a.qvr", "<TRANSACTION><ACCOUNT></ACCOUNT><AMOUNT></AMOUNT></TRANSACTION >", 0},
      {"a.QVR", "0123ABCDEF\r\n", 0},
      {"a.qvxmlreq", "<QVREPORT><REPORTTYPE>DETAIL</REPORTTYPE></QVREPORT>", 0},
      {"a.inp", record, 0},
      {"a.inp", record + "\r\n", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.bytes);
    EXPECT_EQ(WholeRequestsLength(c.name, c.bytes), c.bytes.size());
  }
}

class UnendedRequestTest : public testing::IntakeTest {
 protected:
  void SetUp() override {
    IntakeTest::SetUp();
    testing::FixClock(2026, 12, 13, 9, 8, 7);
    ASSERT_TRUE(ForceDirectories(root_.File("Tran/A")));
    ASSERT_TRUE(ForceDirectories(root_.File("Tran/B")));
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    queue_.WholeFiles().SetLongestCloseWait(200ms);
    queue_.WholeFiles().SetClosesTold(false);
  }

  std::string Aside(const std::string& name) const {
    return root_.File("Quorlen/History/Set aside 2026-12-13 09-08-07/") + name;
  }

  // The requests handed out by one pass of the queue.
  std::vector<std::string> Pass() {
    queue_.Refresh(folders_);
    std::vector<std::string> taken;
    std::string name;
    bool isQuery = false;
    TRequestPtr request;
    while (queue_.Next(name, isQuery, request)) taken.push_back(name);
    return taken;
  }

  // Passes in short steps until `done` holds (or 20 s pass); every request
  // handed out meanwhile is added to `taken`.
  template <class Done>
  bool PassUntil(Done done, std::vector<std::string>& taken) {
    for (int i = 0; i < 2000; ++i) {
      for (const std::string& name : Pass()) taken.push_back(name);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  bool Audited(const std::string& path, const std::string& text) const {
    for (const TEventLogEntry& entry : AuditEntries()) {
      for (const std::string& s : entry.strings) {
        if (s.find(path) != std::string::npos && s.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }

  // The text of a file kept a piece a line; false when a line does not decrypt.
  static bool KeptText(const std::string& path, std::string& text) {
    std::string kept;
    ReadFolderFile(path, kept);
    text.clear();
    for (std::size_t at = 0; at < kept.size();) {
      const std::size_t end = kept.find("\r\n", at);
      std::string clear;
      if (!DecryptRequestContent(kept.substr(at, end - at), clear)) return false;
      text += clear;
      at = end == std::string::npos ? kept.size() : end + 2;
    }
    return true;
  }
  std::string SetAsideText(const std::string& name) const {
    std::string text;
    EXPECT_TRUE(KeptText(Aside(name), text));
    return text;
  }

  static void WriteAt(const std::string& path, const std::string& bytes, off_t at) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WriteAllAt(fd, bytes.data(), bytes.size(), at));
    ::close(fd);
  }

  static std::string ReadAt(const std::string& path, off_t at, std::size_t size) {
    std::string bytes(size, 'x');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::pread(fd, bytes.data(), size, at) != static_cast<ssize_t>(size)) bytes.clear();
    if (fd >= 0) ::close(fd);
    return bytes;
  }

  std::string SetAsideRequest(const std::string& name) const {
    std::string kept;
    ReadFolderFile(Aside(name), kept);
    return HeldRequestText(kept);
  }

  TIPRequestQueue ipQueue_;
  TTransactFileQueue queue_{ipQueue_};
  const TFolderList folders_ = MakeFolderList({root_.File("Tran/A"), root_.File("Tran/B")});
};

// A writer that writes "...,1", holds the file past the longest close wait,
// then writes "00.06,..." and closes: nothing is charged, and the file with
// all its writer wrote is set aside, traced and audited.
TEST_F(UnendedRequestTest, AnUnendedLineHeldOpenPastTheWaitIsNeverChargedAndSetAsideWithItsRest) {
  const std::string path = root_.File("Tran/A/sale.req");
  const int fd = testing::WriterHolding(path, kCut);
  ASSERT_GE(fd, 0);
  std::vector<std::string> taken;
  ASSERT_TRUE(PassUntil([&] { return !fs::exists(path); }, taken));
  EXPECT_TRUE(fs::exists(TUnendedRequests::WaitingName(path)));
  ASSERT_TRUE(WriteAll(fd, kRest));
  ::close(fd);
  ASSERT_TRUE(PassUntil([&] { return fs::exists(Aside("sale.req")); }, taken));
  EXPECT_TRUE(taken.empty());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(TUnendedRequests::WaitingName(path)));
  EXPECT_EQ(SetAsideRequest("sale.req"), kCut + kRest);
  const std::string writer = UserText(::geteuid());
  EXPECT_TRUE(Audited(path, writer + " was still held open for writing and ends unended"));
  EXPECT_TRUE(Audited(path, "is set aside unprocessed: moved to " + Aside("sale.req")));
}

// The whole lines before the unended part are taken under the request's name.
TEST_F(UnendedRequestTest, TheWholeLinesBeforeAnUnendedPartAreTakenAlone) {
  const std::string path = root_.File("Tran/A/two.req");
  const int fd = testing::WriterHolding(path, kWholeLine + kCut);
  ASSERT_GE(fd, 0);
  std::vector<std::string> taken;
  ASSERT_TRUE(PassUntil([&] { return !taken.empty(); }, taken));
  EXPECT_EQ(taken, std::vector<std::string>{path});
  std::string content;
  ReadFolderFile(path, content);
  EXPECT_EQ(content, kWholeLine);
  ::close(fd);
  ASSERT_TRUE(PassUntil([&] { return fs::exists(Aside("two.req")); }, taken));
  EXPECT_EQ(SetAsideRequest("two.req"), kWholeLine + kCut);
}

// One a stop left waiting for its writer is set aside by the next run.
TEST_F(UnendedRequestTest, AnUnendedFileAStopLeftIsSetAsideByTheNextRun) {
  const std::string path = root_.File("Tran/B/left.req");
  root_.Write("Tran/B/.left.req.unended", kCut + kRest);
  ASSERT_EQ(TUnendedRequests::WaitingName(path), root_.File("Tran/B/.left.req.unended"));
  std::vector<std::string> taken;
  ASSERT_TRUE(PassUntil([&] { return fs::exists(Aside("left.req")); }, taken));
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(SetAsideRequest("left.req"), kCut + kRest);
  EXPECT_FALSE(fs::exists(TUnendedRequests::WaitingName(path)));
}

// The valid table: a closed file whose complete last line has no line end,
// and whole files of every format, are taken as they are.
TEST_F(UnendedRequestTest, ClosedAndWholeFilesAreTakenAsTheyAre) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Tran/A/noend.req", "C1,CLERK1,3,4111111111111111,3012,100.06"},
      {"Tran/A/order.qvr", kXml},
      {"Tran/B/rec.inp", std::string(256, 'R')},
      {"Tran/B/empty.req", ",,,,,\r\n"},
  };
  for (const auto& [name, bytes] : files) root_.Write(name, bytes);
  std::vector<std::string> taken;
  ASSERT_TRUE(PassUntil([&] { return taken.size() == files.size(); }, taken));
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(root_.Read(name), bytes);
  }
  EXPECT_FALSE(fs::exists(Aside("")));
}

// A file larger than any request is kept encrypted, its first bytes only,
// and every byte it held is written over (a link its writer kept shows
// zeros), while a till's request beside it is taken in the same pass.
TEST_F(UnendedRequestTest, AFileLargerThanAnyRequestIsKeptEncryptedAndWrittenOverWhileATillIsAnswered) {
  const std::string big = root_.File("Tran/A/big.req");
  ASSERT_TRUE(testing::MakeSparseFile(big, 100LL << 20));
  const std::string far = "C1,CLERK1,4,5555555555554444,3012,10.00\r\n";
  WriteAt(big, kWholeLine, 0);
  WriteAt(big, far, 50LL << 20);
  const std::string kept = root_.File("kept.link");
  ASSERT_EQ(::link(big.c_str(), kept.c_str()), 0);
  root_.Write("Tran/B/till.req", kWholeLine);
  std::vector<std::string> taken;
  ASSERT_TRUE(PassUntil([&] { return !taken.empty() && fs::exists(Aside("big.req")); }, taken));
  EXPECT_EQ(taken, std::vector<std::string>{root_.File("Tran/B/till.req")});
  EXPECT_FALSE(fs::exists(big));
  struct stat after;
  ASSERT_EQ(::stat(Aside("big.req").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(SetAsideText("big.req"), kWholeLine);
  EXPECT_EQ(ReadAt(kept, 0, kWholeLine.size()), std::string(kWholeLine.size(), '\0'));
  EXPECT_EQ(ReadAt(kept, 50LL << 20, far.size()), std::string(far.size(), '\0'));
  // The till's request stays where it is: the queue alone hands it out.
  EXPECT_TRUE(testing::ScanForCardNumbers(root_.Path(), {"till.req"}).empty());
  EXPECT_TRUE(Audited(big, UserText(::geteuid()) + " holds 104857600 bytes, more than a request file can"));
  EXPECT_TRUE(Audited(big, "kept encrypted in " + Aside("big.req")));
  EXPECT_TRUE(Audited(big, "its bytes were written over and the file deleted"));
}

// What a request file is read through never holds more than the limit and a
// byte: one larger raises, however it says it is sized.
TEST_F(UnendedRequestTest, ARequestIsNeverReadBeyondItsLimit) {
  const std::string path = root_.File("Tran/A/r.req");
  root_.Write("Tran/A/r.req", std::string(1000, 'x'));
  std::string bytes;
  EXPECT_NO_THROW(ReadRequestFile(path, bytes, nullptr, nullptr, 1000));
  EXPECT_EQ(bytes.size(), 1000u);
  EXPECT_THROW(ReadRequestFile(path, bytes, nullptr, nullptr, 999), EQuorlenError);
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(testing::MakeSparseFile(path, 1LL << 40));  // a terabyte
  TFileIdentity identity;
  int kept = -1;
  bool writable = false;
  EXPECT_THROW(ReadFolderFileToRewrite(path, bytes, identity, kept, writable), EQuorlenError);
  EXPECT_EQ(kept, -1);
  EXPECT_TRUE(bytes.empty());
}

// A file of a gigabyte left in a folder at start is set aside reading no
// more than the first bytes it keeps: blank, so nothing of it is kept.
TEST_F(UnendedRequestTest, AGigabyteLeftAtStartIsSetAsideInBoundedMemory) {
  const std::string path = root_.File("Tran/A/left.req");
  ASSERT_TRUE(testing::MakeSparseFile(path, 1LL << 30));
  TSetAsideFolder aside(root_.File("Quorlen/History"), "Left at start-up");
  TKeptInPieces kept;
  const std::string moved = aside.Move(path, TSetAsideFolder::TContent::Request, {}, &kept);
  struct stat after;
  ASSERT_EQ(::stat(moved.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(after.st_size, 0);
  EXPECT_EQ(kept.size, 1ULL << 30);
  EXPECT_EQ(kept.kept, 0u);
  EXPECT_TRUE(kept.overwritten && kept.deleted);
  EXPECT_FALSE(fs::exists(path));
}

// Hostile contents of files larger than any request, kept a piece at a
// time: whatever their line ends, NULs or lack of them, the pieces decrypt
// to the file's first bytes exactly, the original goes, and no card number
// is left in clear.
TEST_F(UnendedRequestTest, EveryOversizeContentIsKeptEncryptedAsItsFirstBytes) {
  const std::size_t over = kLargestRequestFile + 1;
  const auto filled = [&](const std::string& unit) {
    std::string bytes;
    while (bytes.size() < over) bytes += unit;
    return bytes;
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"no line end", filled("4111111111111111")},
      {"CR LF lines", filled(kWholeLine)},
      {"CR alone", filled("C1,CLERK1,4,4111111111111111,3012,10.00\r")},
      {"LF alone", filled("C1,CLERK1,4,4111111111111111,3012,10.00\n")},
      {"NULs in fields", filled("C1,\0CLERK1,4,4111111111111111\0,3012,10.00\r\n"s)},
      {"a line of a piece", filled(std::string(65535, '5') + "\n")},
      {"one byte over", std::string(kLargestRequestFile, 'C') + "4"},
  };
  int n = 0;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string from = root_.File("Tran/A/o" + std::to_string(n) + ".req");
    const std::string to = root_.File("Quorlen/History/o" + std::to_string(n++) + ".req");
    root_.Write(from.substr(root_.Path().size() + 1), bytes);
    const TKeptInPieces kept = KeepEncryptedInPieces(from, to);
    EXPECT_EQ(kept.size, bytes.size());
    EXPECT_EQ(kept.kept, TKeptInPieces::kLargestKeptBytes);
    EXPECT_TRUE(kept.overwritten && kept.deleted);
    EXPECT_FALSE(fs::exists(from));
    std::string text;
    EXPECT_TRUE(KeptText(to, text));
    EXPECT_TRUE(text == bytes.substr(0, TKeptInPieces::kLargestKeptBytes));
  }
  EXPECT_TRUE(testing::ScanForCardNumbers(root_.Path()).empty());
}

// A whole line taken while its writer held the file open past the wait, then
// a second whole line written before the close: the first is taken under its
// name, the second is never taken and is set aside with it, audited.
TEST_F(UnendedRequestTest, WhatIsAppendedAfterAWholeLineWasTakenIsSetAsideAndAudited) {
  const std::string path = root_.File("Tran/A/more.req");
  const int fd = testing::WriterHolding(path, kWholeLine);
  ASSERT_GE(fd, 0);
  std::vector<std::string> taken;
  ASSERT_TRUE(PassUntil([&] { return !taken.empty(); }, taken));
  EXPECT_EQ(taken, std::vector<std::string>{path});
  EXPECT_EQ(root_.Read("Tran/A/more.req"), kWholeLine);
  const std::string second = "C1,CLERK1,4,4111111111111111,3012,20.00\r\n";
  ASSERT_TRUE(WriteAll(fd, second));
  ::close(fd);
  ASSERT_TRUE(PassUntil([&] { return fs::exists(Aside("more.req")); }, taken));
  EXPECT_EQ(SetAsideRequest("more.req"), kWholeLine + second);
  EXPECT_FALSE(fs::exists(TUnendedRequests::WaitingName(path)));
  EXPECT_TRUE(Audited(path, UserText(::geteuid()) + ": what its writer wrote into it after its whole requests (" +
                                std::to_string(kWholeLine.size()) + " bytes) were taken is never processed"));
}

// One whose writer lets go adding nothing: its whole lines are taken, and
// the file left waiting is written over and deleted, nothing set aside.
TEST_F(UnendedRequestTest, AWholeFileHeldOpenAndClosedAsItWasTakenLeavesNothingAside) {
  const std::string path = root_.File("Tran/A/same.req");
  const int fd = testing::WriterHolding(path, kWholeLine);
  ASSERT_GE(fd, 0);
  std::vector<std::string> taken;
  ASSERT_TRUE(PassUntil([&] { return !taken.empty(); }, taken));
  const std::string waiting = TUnendedRequests::WaitingName(path);
  ASSERT_TRUE(fs::exists(waiting));
  ::close(fd);
  ASSERT_TRUE(PassUntil([&] { return !fs::exists(waiting); }, taken));
  EXPECT_EQ(root_.Read("Tran/A/same.req"), kWholeLine);
  EXPECT_FALSE(fs::exists(Aside("")));
  EXPECT_TRUE(Traced("adding nothing after its whole requests were taken"));
}

// The server's user, not root, sets aside a member's files in a group
// folder: its hold file already encrypted, and a file larger than any
// request. Neither can be made the server's by a mode change; both end as
// files of the server's own, readable by it alone, without a failure.
TEST_F(UnendedRequestTest, AMembersFilesAreSetAsideAsTheServersOwnWithoutAFailure) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  uid_t service = 61810;
  while (::getpwuid(service) != nullptr || ::getgrgid(service) != nullptr || ::getpwuid(service + 1) != nullptr) ++service;
  const uid_t member = service + 1;
  const gid_t group = service;
  std::string encrypted;
  ASSERT_TRUE(KeptRequestContent(kWholeLine, encrypted));
  root_.Write("Tran/A/held.hld", encrypted);
  const std::string big = root_.File("Tran/A/big.req");
  std::string lines;
  while (lines.size() <= (5u << 20)) lines += kWholeLine;
  root_.Write("Tran/A/big.req", lines);
  // In a folder the server may not write: it cannot leave it, so it is not
  // kept (kept again at every look otherwise) and stays as it is.
  const std::string stuck = root_.File("Tran/B/stuck.req");
  root_.Write("Tran/B/stuck.req", lines);
  for (const std::string& file : {root_.File("Tran/A/held.hld"), big, stuck}) {
    ASSERT_EQ(::chown(file.c_str(), member, group), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  }
  for (const std::string& folder : {root_.Path(), root_.File("Tran"), root_.File("Tran/B"), root_.File("Quorlen")}) {
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  }
  for (const std::string& folder : {root_.File("Tran/A"), root_.File("Quorlen/History")}) {
    ASSERT_EQ(::chown(folder.c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(1, &group) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(service, service, service) != 0) {
      ::_exit(2);
    }
    try {
      TSetAsideFolder aside(root_.File("Quorlen/History"), "Left at start-up");
      (void)aside.Move(root_.File("Tran/A/held.hld"), TSetAsideFolder::TContent::Request);
      TKeptInPieces kept;
      (void)aside.Move(big, TSetAsideFolder::TContent::Request, {}, &kept);
      if (!kept.overwritten || !kept.deleted) ::_exit(4);
      try {
        (void)aside.Move(stuck, TSetAsideFolder::TContent::Request);
      } catch (const EQuorlenError&) {
        ::_exit(0);
      }
      ::_exit(5);
    } catch (...) {
      ::_exit(3);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0)
      << "2: cannot act as the service; 3: a move failed; 4: not written over; 5: one that cannot leave its folder kept";
  const std::string folder = root_.File("Quorlen/History/Left at start-up 2026-12-13 09-08-07/");
  for (const std::string name : {"held.hld", "big.req"}) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(::lstat((folder + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, service);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(root_.File("Tran/A/") + name));
  }
  std::string kept;
  ReadFolderFile(folder + "held.hld", kept);
  EXPECT_EQ(HeldRequestText(kept), kWholeLine);
  EXPECT_FALSE(fs::exists(folder + "stuck.req"));
  EXPECT_EQ(fs::file_size(stuck), lines.size());
  EXPECT_TRUE(testing::ScanForCardNumbers(root_.Path(), {"stuck.req"}).empty());
}

}  // namespace
}  // namespace quorlen
