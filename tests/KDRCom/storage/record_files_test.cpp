/*
 * Exercises the comma-separated record files: opening them, walking them backwards, picking fields
 * by position and rolling them over into dated history files. Results are codes, not exceptions: 0
 * for success, -2 when no earlier record is left, -1005 and -1006 for bad open codes, and -1007
 * when there is no open file or the file operation fails. The plain conversions that the records
 * need, such as card brand, masked account, hexadecimal and scrambled text, are tested on their
 * own. Tests that touch files run under a temporary root with a TWL folder.
 */
#include "KDRCom/storage/record_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class RecordFilesTest : public testing::TempRootTest {
 protected:
  void SetUp() override { ASSERT_TRUE(ForceDirectories(root_.File("TWL"))); }
  // Gives an empty text when there is no log, so a test can expect that nothing was logged.
  std::string ErrorLog() const {
    std::string text;
    return ReadWholeFile(root_.File("TWL/kdrcom_errors.log"), text) ? text : "";
  }
};

// Records as the card and check file holds them: blanks around every comma.
const char* const kCardRecords[] = {
    "3.1 ,CC Purchase , 4111 , 1225 , 000 , AP , 1 , 7 , 1000 , 061208 , 090100 , A , 123456 , 1000",
    "3.1 ,CC Return , 4111 , 1225 , 000 , AP , 2 , 7 , 750 , 061208 , 090200 , A , 123457 , 250C",
    "3.1 ,CC Purchase , 5500 , 1225 , 000 , AP DUPE , 3 , 7 , 1750 , 061208 , 090300 , A , 123458 , 1000",
};

// GetRecordFromEnd steps back one record per call, so the pointer has to be put at the end first.
// After the oldest record it answers -2 and empties the text, so a caller cannot take the previous
// record for a new one.
TEST_F(RecordFilesTest, RecordsAreWalkedFromTheEndAndReadByPosition) {
  root_.Write("TWL/CC_CHFile.dat",
              std::string(kCardRecords[0]) + "\r\n" + kCardRecords[1] + "\r\n" + kCardRecords[2] + "\r\n");
  CC_CHTranFile file;
  ASSERT_EQ(file.OpenFile(CFiles::kReadWrite, CFiles::kShareReadWrite), 0);
  std::string record;
  ASSERT_EQ(file.GetLastRecord(record), 0);
  EXPECT_EQ(record, kCardRecords[2]);
  ASSERT_EQ(file.MoveFilePointer(CFiles::kEnd), 0);
  for (int i = 2; i >= 0; --i) {
    ASSERT_EQ(file.GetRecordFromEnd(record), 0) << i;
    EXPECT_EQ(record, kCardRecords[i]);
  }
  EXPECT_EQ(file.GetRecordFromEnd(record), -2);
  EXPECT_EQ(record, "");
  // The last record does not depend on the read position.
  ASSERT_EQ(file.GetLastRecord(record), 0);
  EXPECT_EQ(record, kCardRecords[2]);

  const std::string second = kCardRecords[1];
  // The type loses the blank before the comma, while the other fields keep the blanks around them.
  // The transaction amount is the last field of the record and so has no blank after it.
  EXPECT_EQ(CC_CHTranFile::GetTransTypeFromRecord(second), "CC Return");
  EXPECT_EQ(CC_CHTranFile::GetVerbiageFromRecord(kCardRecords[2]), " AP DUPE ");
  EXPECT_EQ(CC_CHTranFile::GetItemNoFromRecord(second), " 2 ");
  EXPECT_EQ(CC_CHTranFile::GetBatchNoFromRecord(second), " 7 ");
  EXPECT_EQ(CC_CHTranFile::GetBatchAmtFromRecord(second), " 750 ");
  EXPECT_EQ(CC_CHTranFile::GetTransTimeFromRecord(second), " 090200 ");
  EXPECT_EQ(CC_CHTranFile::GetTransAmtFromRecord(second), " 250C");
  EXPECT_EQ(file.CloseFile(), 0);
  // Closing ends the reading: the same object answers -1007 until it is opened again.
  EXPECT_EQ(file.GetLastRecord(record), -1007);
}

// Counted from 0, a debit record has its verbiage in field 4, item in 5, batch in 6 and time in 9.
// Each is one earlier than in a card record, so the readers of the two classes cannot be
// exchanged.
TEST_F(RecordFilesTest, DebitRecordsHaveTheirOwnPositions) {
  const std::string debit =
      "3.1 ,DB Purchase , 1F05 , 1225 , APPROVED , 4 , 9 , 2500 , 061208 , 093015 , 000 , 2500 , 1 , R1 , T1 , "
      "S , C ,  u1 ,  u2 ,  u3 , M , B , XXXX1111 , VIS , 20061208 , 093016";
  EXPECT_EQ(CDC_TRANSFile::GetVerbiageFromRecord(debit), " APPROVED ");
  EXPECT_EQ(CDC_TRANSFile::GetItemNoFromRecord(debit), " 4 ");
  EXPECT_EQ(CDC_TRANSFile::GetBatchNoFromRecord(debit), " 9 ");
  EXPECT_EQ(CDC_TRANSFile::GetBatchAmtFromRecord(debit), " 2500 ");
  EXPECT_EQ(CDC_TRANSFile::GetTransTimeFromRecord(debit), " 093015 ");
  EXPECT_EQ(CDC_TRANSFile::GetTransAmtFromRecord(debit), " 2500 ");
  // A record with fewer commas has no such field.
  EXPECT_EQ(CC_CHTranFile::GetBatchAmtFromRecord("a,b,c,d,e,f,g,h"), "");
  // Eight fields reach up to number 7, the batch number, which ends at the end of the text instead
  // of at a comma. The batch amount would be number 8, and so is empty.
  EXPECT_EQ(CC_CHTranFile::GetBatchNoFromRecord("a,b,c,d,e,f,g,h"), "h");
  // Just one trailing blank is taken off: two blanks before the comma leave one.
  EXPECT_EQ(CC_CHTranFile::GetTransTypeFromRecord("3.1,CC Void  ,x"), "CC Void ");
  EXPECT_EQ(CC_CHTranFile::GetTransTypeFromRecord(""), "");
}

TEST_F(RecordFilesTest, MissingFileIsCreatedEmptyForTheGroup) {
  CDC_TRANSFile file;
  ASSERT_EQ(file.OpenFile(CFiles::kReadWrite, CFiles::kShareReadWrite), 0);
  struct stat st;
  ASSERT_EQ(::stat(root_.File("TWL/DC_TRANSFile.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  std::string record = "old";
  // An empty file is not an error: the last record is an empty text with code 0, and the old
  // content of the string is replaced.
  ASSERT_EQ(file.GetLastRecord(record), 0);
  EXPECT_EQ(record, "");
  ASSERT_EQ(file.MoveFilePointer(CFiles::kEnd), 0);
  // Walking an empty file yields one empty record before -2, so a loop over records must cope with
  // an empty text.
  ASSERT_EQ(file.GetRecordFromEnd(record), 0);
  EXPECT_EQ(record, "");
  EXPECT_EQ(file.GetRecordFromEnd(record), -2);
}

// Access codes 501 to 503 are accepted and 500 and 504 refused with -1006; sharing codes 551 to
// 555 are accepted and 550 and 556 refused with -1005. Where both are wrong, as in 500 with 556,
// the access code decides the answer.
TEST_F(RecordFilesTest, AccessAndSharingCodesAreCheckedInThatOrder) {
  struct Case {
    int access;
    int sharing;
    int result;
  };
  const Case cases[] = {
      {500, 556, -1006}, {504, 554, -1006}, {501, 556, -1005}, {503, 550, -1005},
      {501, 551, 0},     {502, 552, 0},     {503, 555, 0},     {503, 554, 0},
  };
  for (const Case& c : cases) {
    CADM_BALTranFile file;
    EXPECT_EQ(file.OpenFile(c.access, c.sharing), c.result) << c.access << " " << c.sharing;
  }
  // Without an open file the readers answer -1007.
  CADM_BALTranFile closed;
  std::string record;
  EXPECT_EQ(closed.MoveFilePointer(CFiles::kEnd), -1007);
  EXPECT_EQ(closed.GetRecordFromEnd(record), -1007);
  EXPECT_EQ(closed.GetLastRecord(record), -1007);
  // Closing a file that was never opened counts as success.
  EXPECT_EQ(closed.CloseFile(), 0);
  // A folder that is missing: the file cannot be created.
  ASSERT_EQ(::unlink(root_.File("TWL/ADM_BALFile.dat").c_str()), 0);
  // rmdir takes only an empty folder, so the file made by the accepted opens is deleted first. The
  // refused opens must not have left an error log there either.
  ASSERT_EQ(::rmdir(root_.File("TWL").c_str()), 0);
  EXPECT_EQ(closed.OpenFile(CFiles::kReadWrite, CFiles::kShareReadWrite), -1007);
  EXPECT_EQ(closed.MoveFilePointer(CFiles::kEnd), -1007);
}

// The suffix is the date, an underscore and the time as a plain number, so leading zeros vanish:
// 09:05:07 becomes 90507 and 00:00:05 becomes 5. The file is moved, not copied, and the old name
// is free afterwards.
TEST_F(RecordFilesTest, HistoryNamesCarryTheDateAndTheTimeAsANumber) {
  testing::FixClock(2006, 12, 8, 9, 5, 7);
  root_.Write("TWL/CC_CHFile.dat", "record\r\n");
  EXPECT_EQ(CC_CHTranFile().CreateHistory(), 0);
  EXPECT_EQ(root_.Read("TWL/CC_CHFile.dat20061208_90507"), "record\r\n");
  EXPECT_FALSE(FileExists(root_.File("TWL/CC_CHFile.dat")));

  testing::FixClock(2006, 12, 9, 0, 0, 5);
  root_.Write("TWL/DC_TRANSFile.dat", "debit\r\n");
  EXPECT_EQ(CDC_TRANSFile().CreateHistory(), 0);
  EXPECT_EQ(root_.Read("TWL/DC_TRANSFile.dat20061209_5"), "debit\r\n");
  // A file that is not there has nothing to roll.
  EXPECT_EQ(CADM_BALTranFile().CreateHistory(), 0);
  EXPECT_EQ(ErrorLog(), "");
}

// Two rolls within one second lead to the same history name. The second must fail rather than
// overwrite, leaving both the first history and the current file as they were, so that a later
// roll can still succeed.
TEST_F(RecordFilesTest, SecondRollOverInTheSameSecondFailsAndKeepsTheFirst) {
  testing::FixClock(2006, 12, 8, 23, 59, 59);
  root_.Write("TWL/ADM_BALFile.dat", "first\r\n");
  EXPECT_EQ(CADM_BALTranFile().CreateHistory(), 0);
  root_.Write("TWL/ADM_BALFile.dat", "second\r\n");
  EXPECT_EQ(CADM_BALTranFile().CreateHistory(), -1007);
  EXPECT_EQ(root_.Read("TWL/ADM_BALFile.dat20061208_235959"), "first\r\n");
  EXPECT_EQ(root_.Read("TWL/ADM_BALFile.dat"), "second\r\n");
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Error in CFiles::CreateHistory: "), std::string::npos) << log;
  EXPECT_NE(log.find("ADM_BALFile.dat20061208_235959 exists already"), std::string::npos) << log;
  // The next second rolls it.
  testing::FixClock(2006, 12, 9, 0, 0, 0);
  EXPECT_EQ(CADM_BALTranFile().CreateHistory(), 0);
  EXPECT_EQ(root_.Read("TWL/ADM_BALFile.dat20061209_0"), "second\r\n");
}

// The length counts as well as the leading digits: a 4 is VIS with 16 or 13 digits but not with
// 12. 5600 and 3590 lie outside the ranges of MAS and JCB. Masked, empty and unknown accounts all
// give 999.
TEST(RecordConversions, CardBrandsByTheirLeadingDigits) {
  const std::pair<std::string, const char*> cases[] = {
      {"4" + std::string(15, '1'), "VIS"},
      {"5500" + std::string(12, '0'), "MAS"},
      {"5100" + std::string(12, '0'), "MAS"},
      {"5600" + std::string(12, '0'), "999"},
      {"3530" + std::string(12, '0'), "JCB"},
      {"3528" + std::string(12, '0'), "JCB"},
      {"3590" + std::string(12, '0'), "999"},
      {"6500" + std::string(12, '0'), "DIS"},
      {"6011" + std::string(12, '0'), "DIS"},
      {"34" + std::string(13, '0'), "AMX"},
      {"37" + std::string(13, '0'), "AMX"},
      {"3050" + std::string(10, '0'), "DIN"},
      {"36" + std::string(12, '0'), "DIN"},
      {"38" + std::string(12, '0'), "DIN"},
      {"4111111111111", "VIS"},
      {std::string(12, '4'), "999"},
      {"XXXXXXXXXXXX1111", "999"},
      {"", "999"},
      {"9" + std::string(15, '0'), "999"},
  };
  for (const auto& [account, brand] : cases) EXPECT_EQ(CFiles::GetCCType(account), brand) << account;
}

// An account that already holds the mask is left alone, even if its first digit is still readable.
// Four digits or fewer have nothing to hide. The result is limited to 99 characters: 120 digits
// become 95 X and the last four digits.
TEST(RecordConversions, MaskingKeepsTheLastFourDigits) {
  const std::pair<std::string, std::string> cases[] = {
      {"4111111111111111", "XXXXXXXXXXXX1111"},
      {"4XXXXXXXXXXX1111", "4XXXXXXXXXXX1111"},
      {"XXXXXXXXXXXX1111", "XXXXXXXXXXXX1111"},
      {"12345", "X2345"},
      {"1234", "1234"},
      {"", ""},
      {std::string(120, '7'), std::string(95, 'X') + "7777"},
  };
  for (const auto& [account, masked] : cases) EXPECT_EQ(CFiles::XAccountNumber(account), masked) << account;
}

// The second argument is the least number of digits: zeros fill up to it, but a longer value such
// as 255 at width 1 is not cut.
TEST(RecordConversions, HexadecimalTexts) {
  EXPECT_EQ(CFiles::IntToHex(10, 2), "0A");
  EXPECT_EQ(CFiles::IntToHex(255, 1), "FF");
  EXPECT_EQ(CFiles::IntToHex(0, 4), "0000");
  EXPECT_EQ(CFiles::IntToHex(0xABCDEF, 0), "ABCDEF");
}

class ScrambleTest : public testing::TempRootTest {};

TEST_F(ScrambleTest, AccountIsScrambledWithTheInstallationsRecordKey) {
  // The built-in key begins ".7"; the position one past its 98 characters adds
  // nothing, and the walk then starts again at its second character.
  EXPECT_EQ(CFiles::BasicEncrypt("12"), "1F05");
  EXPECT_EQ(CFiles::BasicEncrypt(""), "");
  const std::string scrambled = CFiles::BasicEncrypt(std::string(100, '0'));
  ASSERT_EQ(scrambled.size(), 200u);
  EXPECT_EQ(scrambled.substr(0, 2), "1E");
  // The last two of the 100 characters: position 98 has no key character and stays 30, and
  // position 99 meets the key's second character, 30 with 37, which gives 07.
  EXPECT_EQ(scrambled.substr(196, 4), "3007");

  // Another installation's key from its keys file.
  testing::TempRoot other;
  other.Write("etc/keys.ini", "[Keys]\r\nRecordScrambleKey=AB\r\n");
  // x^A, y^B, z alone (one past the key), then w^B from the second character again.
  EXPECT_EQ(CFiles::BasicEncrypt("xyzw"), "393B7A35");
}

TEST_F(ScrambleTest, LocalDateAndTimeOfTheRecords) {
  testing::FixClock(2006, 12, 8, 9, 5, 7);
  EXPECT_EQ(CFiles::GetLocalDateForTranFile(), "20061208");
  // Unlike the time in a history name, the time in a record keeps its leading zero.
  EXPECT_EQ(CFiles::GetLocalTimeForTranFile(), "090507");
}

}  // namespace
}  // namespace quorlen
