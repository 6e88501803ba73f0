/*
 * Drives the log and transaction files of the FZ folder through opening, appending, reading by
 * line and rolling over, and checks what lands on disk. Reading, seeking and writing need a
 * successful Open first, whereas Append and RollOver are called on objects that were not opened.
 * Success is 0 and failures are negative codes, with -1 from ReadLine meaning the end of the file.
 * Roll-over names come from the clock, which those tests fix beforehand.
 */
#include "FZCom/storage/record_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class FZRecordFilesTest : public testing::TempRootTest {
 protected:
  // The file classes do not make the folder themselves, so it has to be there before an Append can
  // succeed.
  void SetUp() override { ASSERT_TRUE(ForceDirectories(root_.File("FZ"))); }
};

TEST_F(FZRecordFilesTest, AccessAndSharingCodesAreCheckedInThatOrder) {
  struct Case {
    int access;
    int sharing;
    int result;
  };
  // Access 501 to 503 and sharing 551 to 555 are accepted. The pair 500 and 556 is wrong in both
  // and gives -1006, the access code's error, which proves the order of the checks.
  const Case cases[] = {
      {500, 554, -1006}, {500, 556, -1006}, {504, 551, -1006}, {503, 556, -1005}, {501, 550, -1005},
      {501, 551, 0},     {502, 552, 0},     {503, 553, 0},     {503, 554, 0},     {503, 555, 0},
  };
  for (const Case& c : cases) {
    CFZLogFile file;
    EXPECT_EQ(file.Open(c.access, c.sharing), c.result) << c.access << " " << c.sharing;
    EXPECT_EQ(file.IsOpen(), c.result == 0) << c.access << " " << c.sharing;
  }
  // Without an open file nothing is read, written or moved.
  CFZLogFile closed;
  std::string line;
  EXPECT_EQ(closed.Write("x"), -1011);
  EXPECT_EQ(closed.Seek(CFZFiles::kEnd), -1007);
  EXPECT_EQ(closed.ReadLine(line, 10), -1007);
  EXPECT_EQ(closed.ReadLastLine(line), -1007);
}

TEST_F(FZRecordFilesTest, AppendsCreateTheFileForTheGroupAndReadLastLineKeepsTheLastWholeLine) {
  CFZTranFile file;
  // Starts with a text so that the check below proves ReadLastLine empties it for an empty file.
  std::string line = "old";
  ASSERT_EQ(file.Open(CFZFiles::kRead, 551), 0);
  EXPECT_EQ(file.ReadLastLine(line), 0);
  EXPECT_EQ(line, "");
  file.Close();
  struct stat st;
  ASSERT_EQ(::stat(root_.File("FZ/SV_LOY_TRAN.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  EXPECT_EQ(file.Append("first,1\r\n"), 0);
  // A second object adds to the same file, so what the two share is the file on disk.
  EXPECT_EQ(CFZTranFile().Append("second,2\r\n"), 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(root_.Read("FZ/SV_LOY_TRAN.dat"), "first,1\r\nsecond,2\r\n");

  ASSERT_EQ(file.Open(CFZFiles::kReadWrite, CFZFiles::kShareReadWrite), 0);
  EXPECT_EQ(file.ReadLastLine(line), 0);
  EXPECT_EQ(line, "second,2\r\n");
  // A line without its line feed is no whole line.
  ASSERT_EQ(file.Seek(CFZFiles::kEnd), 0);
  ASSERT_EQ(file.Write("third"), 0);
  EXPECT_EQ(file.ReadLastLine(line), 0);
  EXPECT_EQ(line, "second,2\r\n");
  // Line by line from the start; the end gives -1 with the text before it.
  ASSERT_EQ(file.Seek(0), 0);
  EXPECT_EQ(file.ReadLine(line, 1024), 0);
  EXPECT_EQ(line, "first,1\r\n");
  // A buffer of 5 keeps 4 bytes; the rest of the line is passed over.
  EXPECT_EQ(file.ReadLine(line, 5), 0);
  EXPECT_EQ(line, "seco");
  // Text and -1 arrive together here: a loop that stops at -1 without looking at the line loses
  // the unfinished last one. A -1 with empty text is the plain end.
  EXPECT_EQ(file.ReadLine(line, 1024), -1);
  EXPECT_EQ(line, "third");
  EXPECT_EQ(file.ReadLine(line, 1024), -1);
  EXPECT_EQ(line, "");
}

TEST_F(FZRecordFilesTest, LastLineIsBoundedByItsBuffer) {
  const std::string longLine = std::string(2000, 'a') + "\n";
  root_.Write("FZ/VSKLOG.DAT", "short\n" + longLine);
  CFZLogFile file;
  ASSERT_EQ(file.Open(CFZFiles::kRead, 551), 0);
  std::string line;
  EXPECT_EQ(file.ReadLastLine(line), 0);
  // One place of the buffer is kept free, and the long line is cut, not given up in favour of
  // "short".
  EXPECT_EQ(line, std::string(CFZFiles::kLastLineBuffer - 1, 'a'));
}

TEST_F(FZRecordFilesTest, MissingFolderIsNeverMade) {
  ASSERT_EQ(::rmdir(root_.File("FZ").c_str()), 0);
  CFZTranFile file;
  EXPECT_EQ(file.Append("line\r\n"), -1007);
  EXPECT_FALSE(FileExists(root_.File("FZ")));
}

TEST_F(FZRecordFilesTest, RollOverNamesCarryTheDateAndTheTimeAsANumber) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* suffix;
  };
  // The time is written as a number without leading zeros: 00:00:07 gives 7, 09:05:03 gives 90503
  // and midnight 0. As text, 7 sorts after 235959, so these names do not sort by time.
  const Case cases[] = {
      {2007, 1, 2, 0, 0, 7, "20070102_7"},
      {2006, 3, 23, 9, 5, 3, "20060323_90503"},
      {2006, 12, 31, 23, 59, 59, "20061231_235959"},
      {2006, 12, 31, 0, 0, 0, "20061231_0"},
  };
  for (const Case& c : cases) {
    testing::FixClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
    ASSERT_EQ(CFZTranFile().Append(c.suffix), 0);
    EXPECT_EQ(CFZTranFile().RollOver(), 0) << c.suffix;
    EXPECT_EQ(root_.Read(std::string("FZ/SV_LOY_TRAN.dat") + c.suffix), c.suffix);
    EXPECT_FALSE(FileExists(root_.File("FZ/SV_LOY_TRAN.dat")));
  }
  // Nothing to roll is no failure.
  EXPECT_EQ(CFZTranFile().RollOver(), 0);
}

TEST_F(FZRecordFilesTest, SecondRollOverInTheSameSecondFailsAndKeepsTheFirst) {
  testing::FixClock(2006, 3, 23, 9, 5, 3);
  ASSERT_EQ(CFZTranFile().Append("first\r\n"), 0);
  EXPECT_EQ(CFZTranFile().RollOver(), 0);
  ASSERT_EQ(CFZTranFile().Append("second\r\n"), 0);
  // The name for 09:05:03 is already taken, so the live file stays where it is, contents included.
  EXPECT_EQ(CFZTranFile().RollOver(), -1011);
  EXPECT_EQ(root_.Read("FZ/SV_LOY_TRAN.dat20060323_90503"), "first\r\n");
  EXPECT_EQ(root_.Read("FZ/SV_LOY_TRAN.dat"), "second\r\n");
  // The next second rolls it.
  testing::FixClock(2006, 3, 23, 9, 5, 4);
  EXPECT_EQ(CFZTranFile().RollOver(), 0);
  EXPECT_EQ(root_.Read("FZ/SV_LOY_TRAN.dat20060323_90504"), "second\r\n");
}

TEST_F(FZRecordFilesTest, ClockTextsAndMasking) {
  testing::FixClock(2007, 1, 2, 9, 5, 7);
  EXPECT_EQ(CFZFiles::GetLocalTime(), "090507");
  EXPECT_EQ(CFZFiles::GetLocalDate(), "20070102");
  std::string date, time;
  CFZFiles::GetLocalDateTime(date, time);
  EXPECT_EQ(date + " " + time, "20070102 090507");

  // Everything but the last four characters becomes X, so 12345 gives X2345, and four or fewer
  // stay as they are. A text already masked comes back unchanged, even with its leading 6 showing.
  const std::pair<std::string, std::string> accounts[] = {
      {"6035710000001234", "XXXXXXXXXXXX1234"},
      {"6XXXXXXXXXXX1234", "6XXXXXXXXXXX1234"},
      {"12345", "X2345"},
      {"1234", "1234"},
      {"", ""},
  };
  for (const auto& [account, masked] : accounts) EXPECT_EQ(CFZFiles::XAccountNumber(account), masked) << account;
}

}  // namespace
}  // namespace quorlen
