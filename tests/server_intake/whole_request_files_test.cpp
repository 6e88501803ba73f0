// Which request files may be taken: only those their writers have closed.
#include "server/intake/whole_request_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/system/sys_event_log.h"
#include "platform/fd_io.h"
#include "server/intake/transact_file_queue.h"
#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using testing::TempRootTest;

class WholeRequestFilesTest : public TempRootTest {
 protected:
  bool Whole(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return whole_.Whole(path, st);
  }
  // Asked again in short steps until it says yes (or 10 s pass).
  bool WholeWithin(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
      if (Whole(path)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  int OpenForWriting(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  void SetOld(const std::string& path) {
    const std::time_t past = std::time(nullptr) - 60;
    struct timespec times[2] = {{past, 0}, {past, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  TWholeRequestFiles whole_;
};

// Files of the server's own user: the lease tells whether a writer has it open.
TEST_F(WholeRequestFilesTest, AFileOpenForWritingIsNotTakenUntilItsWriterClosesIt) {
  const std::string path = root_.File("a.req");
  const int fd = OpenForWriting(path);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAll(fd, "C1,CLERK1,77,4111111111111111,3012,1"));
  EXPECT_EQ(TWholeRequestFiles::WritersOf(path), TWholeRequestFiles::TWriters::Some);
  SetOld(path);  // however long the writer pauses
  EXPECT_FALSE(Whole(path));
  ASSERT_TRUE(WriteAll(fd, "00.06\r\n"));
  ::close(fd);
  EXPECT_EQ(TWholeRequestFiles::WritersOf(path), TWholeRequestFiles::TWriters::None);
  EXPECT_TRUE(Whole(path));
  // A reader does not keep it.
  const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(Whole(path));
  ::close(reader);
}

// What a lease tells of each thing a folder may hold under a request's name:
// only a regular file's writers are told; a link is not followed, a FIFO or a
// folder tells nothing.
TEST_F(WholeRequestFilesTest, OnlyARegularFileTellsOfItsWriters) {
  using W = TWholeRequestFiles::TWriters;
  root_.Write("closed.req", "C1\r\n");
  root_.Write("target", "C1\r\n");
  const int writer = OpenForWriting(root_.File("open.req"));
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::symlink(root_.File("target").c_str(), root_.File("link.req").c_str()), 0);
  ASSERT_EQ(::mkfifo(root_.File("fifo.req").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(root_.File("folder.req").c_str(), 0700), 0);
  const struct {
    const char* name;
    W writers;
  } cases[] = {{"closed.req", W::None}, {"open.req", W::Some},     {"link.req", W::Unknown},
               {"fifo.req", W::Unknown}, {"folder.req", W::Unknown}, {"missing.req", W::Unknown}};
  for (const auto& c : cases) EXPECT_EQ(TWholeRequestFiles::WritersOf(root_.File(c.name)), c.writers) << c.name;
  ::close(writer);
}

// A writer's open that breaks a lease while it is held must not end the
// server: the signal that tells of the break is ignored.
TEST_F(WholeRequestFilesTest, ALeaseBrokenByAWritersOpenLeavesTheServerRunning) {
  root_.Write("r.req", "C1\r\n");
  ASSERT_EQ(TWholeRequestFiles::WritersOf(root_.File("r.req")), TWholeRequestFiles::TWriters::None);
  const int reader = ::open(root_.File("r.req").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::fcntl(reader, F_SETLEASE, F_RDLCK), 0);
  // Refused at once while the lease stands, the break told all the same.
  const int writer = ::open(root_.File("r.req").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_TRUE(writer < 0 && errno == EWOULDBLOCK);
  ::close(reader);  // the signal, were it not ignored, would have ended the test at the open
}

// An empty file waits for the settle time: its writer may not have begun.
TEST_F(WholeRequestFilesTest, AnEmptyClosedFileIsTakenOnlyOnceOlderThanTheSettleTime) {
  whole_.SetSettleTime(60s);
  const std::string path = root_.File("empty.req");
  root_.Write("empty.req", "");
  EXPECT_FALSE(Whole(path));
  SetOld(path);
  EXPECT_TRUE(Whole(path));
}

// A closed XML request that does not end as one ends may be written further
// after its writer opens it again: it waits for the settle time, then is
// taken as it is. Lines and fixed records may end without a line end.
TEST_F(WholeRequestFilesTest, AnXMLRequestCutShortOfItsEndWaitsForTheSettleTime) {
  whole_.SetSettleTime(60s);
  const struct {
    const char* name;
    const char* text;
    bool whole;
  } cases[] = {
      {"line.req", "C1,CLERK1,77,4111111111111111,3012,100.06", true},
      {"crlf.req", "C1,CLERK1,77,4111111111111111,3012,100.06\r\n", true},
      {"cut.qvr", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION><AMOUNT>1", false},
      {"whole.QVR", "<?xml version=\"1.0\"?><QVTRANSACTION></QVTRANSACTION>\r\n", true},
      {"encrypted.qvr", "U2FsdGVk0123456789\r\n", true},
      {"cut.qvxmlreq", "<QVREPORT><REPORT", false},
      {"long.qvr", "<QVTRANSACTION><TRANSACTION><AMOUNT>1.00</AMOUNT><ACCOUNT>4111111111111111</ACCOUNT>"
                   "</TRANSACTION></QVTRANSACTION>\n", true},
      {"longcut.qvr", "<QVTRANSACTION><TRANSACTION><AMOUNT>1.00</AMOUNT><ACCOUNT>4111111111111111</ACCOUNT>"
                      "</TRANSACTION", false},
      {"longencrypted.qvr", "U2FsdGVk0123456789U2FsdGVk0123456789U2FsdGVk0123456789U2FsdGVk0123456789\r\n", true},
      {"longcutencrypted.qvr", "U2FsdGVk0123456789U2FsdGVk0123456789U2FsdGVk0123456789U2FsdGVk0123456789", false},
      {"record.inp", "A", true},  // fixed records are not looked at
  };
  for (const auto& c : cases) {
    root_.Write(c.name, c.text);
    EXPECT_EQ(Whole(root_.File(c.name)), c.whole) << c.name;
    SetOld(root_.File(c.name));
    EXPECT_TRUE(Whole(root_.File(c.name))) << c.name;
  }
}

// Files of another user (no lease): the writer's close as the wake-up saw
// it, or else a state unchanged for the settle time.
TEST_F(WholeRequestFilesTest, WithoutALeaseACloseSeenOrTheSettleTimeMakesAFileWhole) {
  whole_.SetLeasesUsed(false);
  whole_.SetSettleTime(60s);
  const std::string path = root_.File("b.req");
  root_.Write("b.req", "C1,CLERK1,77,4111111111111111,3012,10.00\r\n");
  EXPECT_FALSE(Whole(path));
  whole_.Closed(path);
  EXPECT_TRUE(Whole(path));
  // Written again after the close: that close no longer speaks for it.
  root_.Write("b.req", "C1,CLERK1,77,4111111111111111,3012,100.06\r\n");
  EXPECT_FALSE(Whole(path));

  whole_.SetSettleTime(50ms);
  EXPECT_TRUE(WholeWithin(path));
  // Found by a pass long after it was last written (the server started later).
  TWholeRequestFiles later;
  later.SetLeasesUsed(false);
  later.SetSettleTime(60s);
  root_.Write("c.req", "C1\r\n");
  SetOld(root_.File("c.req"));
  struct stat st;
  ASSERT_EQ(::lstat(root_.File("c.req").c_str(), &st), 0);
  // utimensat changed its change time, as a writer would not have.
  EXPECT_FALSE(later.Whole(root_.File("c.req"), st));
}

// Files of another user (no lease) in a folder whose notifications show every
// change: only the writer's close makes one whole, however long it pauses;
// the settle time decides only for what no close can be seen of.
TEST_F(WholeRequestFilesTest, WhereClosesAreToldOnlyTheWritersCloseMakesAFileWhole) {
  root_.Write("before.req", "C1,CLERK1,77,4111111111111111,3012,1.00\r\n");  // changed before closes were told
  std::this_thread::sleep_for(20ms);  // past the file system's stamp of that change
  whole_.SetLeasesUsed(false);
  whole_.SetSettleTime(0ms);
  whole_.SetClosesTold(true);
  const std::string path = root_.File("paused.req");
  root_.Write("paused.req", "C1,CLERK1,77,4111111111111111,3012,1");
  const struct {
    const char* what;
    std::string path;
    bool watched;
    bool whole;
  } cases[] = {
      {"paused, its close not seen", path, true, false},
      {"the same in a folder without notifications", path, false, true},
      {"changed before the closes were told", root_.File("before.req"), true, true},
  };
  for (const auto& c : cases) {
    struct stat st;
    ASSERT_EQ(::lstat(c.path.c_str(), &st), 0);
    EXPECT_EQ(whole_.Whole(c.path, st, c.watched), c.whole) << c.what;
    EXPECT_EQ(whole_.Whole(c.path, st, c.watched), c.whole) << c.what << ", asked again";
  }
  struct stat st;
  const auto wholeNow = [&] {
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return whole_.Whole(path, st, true);
  };
  root_.Write("paused.req", "C1,CLERK1,77,4111111111111111,3012,100.06\r\n");
  whole_.Closed(path);
  EXPECT_TRUE(wholeNow());
  // Opened again and written after that close: the next close speaks for it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAll(fd, "C1,CLERK1,78,4111111111111111,3012,2.00\r\n"));
  EXPECT_FALSE(wholeNow());
  ::close(fd);
  whole_.Closed(path);
  EXPECT_TRUE(wholeNow());
  // Notifications lost: what changed until then is left to the settle time.
  root_.Write("paused.req", "C1,CLERK1,77,4111111111111111,3012,5.00\r\n");
  EXPECT_FALSE(wholeNow());
  std::this_thread::sleep_for(20ms);
  whole_.ClosesLost();
  EXPECT_TRUE(wholeNow());
}

// While leases tell of the writers a close told costs no status; a file
// whose own lease then cannot be had (here: its name gone when the lease is
// asked for) is whole as it stands once its close was told, and waits for
// one while none was.
TEST_F(WholeRequestFilesTest, ACloseToldWhileLeasesTellMakesAFileWithoutALeaseWhole) {
  whole_.SetClosesTold(true);
  whole_.SetSettleTime(0ms);
  root_.Write("leased.req", "C1,CLERK1,77,4111111111111111,3012,1.00\r\n");
  EXPECT_TRUE(Whole(root_.File("leased.req")));  // its lease told: no writer
  for (const bool told : {true, false}) {
    SCOPED_TRACE(told ? "its close told" : "no close told");
    const std::string path = root_.File(told ? "told.req" : "untold.req");
    root_.Write(told ? "told.req" : "untold.req", "C1,CLERK1,77,4111111111111111,3012,1.00\r\n");
    if (told) whole_.Closed(path);
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    ASSERT_EQ(::rename(path.c_str(), (path + ".away").c_str()), 0);
    EXPECT_EQ(whole_.Whole(path, st, true), told);
    ASSERT_EQ(::rename((path + ".away").c_str(), path.c_str()), 0);
    EXPECT_TRUE(Whole(path));  // with its lease again
  }
}

// A close told counts for the next look only: once a look had the file's
// lease, a file written under the name since, whose lease cannot be had,
// waits for a close of its own.
TEST_F(WholeRequestFilesTest, ACloseToldCountsForTheNextLookOnly) {
  whole_.SetClosesTold(true);
  whole_.SetSettleTime(0ms);
  root_.Write("leased.req", "C1,CLERK1,76,4111111111111111,3012,1.00\r\n");
  EXPECT_TRUE(Whole(root_.File("leased.req")));  // leases tell of the writers
  const std::string path = root_.File("told.req");
  root_.Write("told.req", "C1,CLERK1,77,4111111111111111,3012,1.00\r\n");
  whole_.Closed(path);
  EXPECT_TRUE(Whole(path));  // its lease told: no writer
  root_.Write("told.req", "C1,CLERK1,78,4111111111111111,3012,2.00\r\n");
  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  ASSERT_EQ(::rename(path.c_str(), (path + ".away").c_str()), 0);
  EXPECT_FALSE(whole_.Whole(path, st, true));
}

TEST_F(WholeRequestFilesTest, TheQueueLeavesAFileBeingWrittenForALaterPass) {
  TIPRequestQueue ip;
  TTransactFileQueue queue(ip);
  root_.Write("Tran/.kept", "");
  const int fd = OpenForWriting(root_.File("Tran/w.req"));
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAll(fd, "C1,CLERK1"));
  const TFolderList folders = MakeFolderList({root_.File("Tran")});
  queue.Refresh(folders);
  EXPECT_EQ(queue.Count(), 0u);
  ::close(fd);
  queue.Refresh(folders);
  EXPECT_EQ(queue.Count(), 1u);
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

// A writer that holds its request open and never closes it (a member of the
// group that only holds every request file open) keeps it untaken only for
// the longest close wait, with a lease or without: then it is taken as it
// stands, and the trace and the audit name the file and its owner.
TEST_F(WholeRequestFilesTest, AFileHeldOpenPastTheLongestCloseWaitIsTakenAndSaidOf) {
  for (const bool leases : {true, false}) {
    SCOPED_TRACE(leases ? "with a lease" : "without a lease");
    TWholeRequestFiles whole;
    whole.SetLeasesUsed(leases);
    whole.SetClosesTold(true);
    whole.SetLongestCloseWait(300ms);
    testing::TraceCapture trace;
    testing::AuditCapture audit;
    TSysEventLog eventLog("Quorlen Server");
    SetSysEventLog(&eventLog);
    const std::string path = root_.File(leases ? "held1.req" : "held2.req");
    const int fd = OpenForWriting(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAll(fd, "C1,CLERK1,77,4111111111111111,3012,10.00\r\n"));
    SetOld(path);  // however old, an open file is not whole at once
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(whole.Whole(path, st, true));
    bool taken = false;
    for (int i = 0; i < 1000 && !taken; ++i) {
      std::this_thread::sleep_for(10ms);
      taken = whole.Whole(path, st, true);
    }
    EXPECT_TRUE(taken);
    bool traced = false;
    for (const std::string& line : trace.Lines()) {
      traced = traced || (line.find(path) != std::string::npos && line.find("user 0") != std::string::npos &&
                          line.find("taken as it stands") != std::string::npos);
    }
    EXPECT_TRUE(traced);
    bool audited = false;
    for (const TEventLogEntry& entry : audit.Entries()) {
      for (const std::string& text : entry.strings) audited = audited || text.find(path) != std::string::npos;
    }
    EXPECT_TRUE(audited);
    SetSysEventLog(nullptr);
    ::close(fd);
  }
}

}  // namespace
}  // namespace quorlen
