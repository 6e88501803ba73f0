// The result file that point-of-sale software reads: its lines for each kind
// of transaction, and how it is written.
#include "terminal/shell/result_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/base/qv_exception.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// The receipt most cases start from. They change only the fields they test, so a value altered
// here also changes the expected strings, such as AMOUNT=12.50.
Rcpt_Data Card(const std::string& number) {
  Rcpt_Data r;
  r.TranType = "Purchase";
  r.Approval = "TRNING";
  r.CardNumber = number;
  r.Amount = "12.50";
  return r;
}

// Joins the lines in the order they come and drops those with an empty value, so an expected
// string fixes the order too. It can't tell a line with an empty value from a line that is not
// there.
std::string Text(const Rcpt_Data& receipt) {
  std::string text;
  for (const auto& [name, value] : CompletedResultLines(receipt)) {
    if (!value.empty()) text += name + "=" + value + ";";
  }
  return text;
}

TEST(ResultLinesTest, EachKindOfTransactionGivesItsAccountAmountAndBrand) {
  Rcpt_Data withAnswers = Card("5500000000000004");
  withAnswers.AvsResult = "Y";
  withAnswers.CvResult = "M";

  // Amount stays at 12.50 from Card while DebitTotal is 32.50, so the expected AMOUNT=32.50 can
  // only come from DebitTotal.
  Rcpt_Data debit = Card("4111111111111111");
  debit.TranType = "Debit Purchase";
  debit.IsDebit = true;
  debit.DebitTotal = "32.50";

  // Starts from an empty receipt, not from Card: account and amount have to come from the gift
  // fields, and no ACCOUNTTYPE line is expected.
  Rcpt_Data gift;
  gift.IsGift = true;
  gift.TranType = "Gift Card Redeem";
  gift.Approval = "123456";
  gift.GiftAccount = "6006491234567890";
  gift.GiftAmount = "5.00";

  Rcpt_Data multi = gift;
  multi.TranType = "Multiple Issue";
  // A text that is no account number must pass through unmasked: ACCOUNT=n/a, where
  // 6006491234567890 gives XXXXXXXXXXXX7890.
  multi.GiftAccount = multi.GiftAmount = "n/a";

  Rcpt_Data noApproval = Card("4111111111111111");
  // Without an approval code the result is still SUCCESS; only the APPROVALCODE line drops out.
  noApproval.Approval.clear();

  struct Case {
    const char* name;
    Rcpt_Data receipt;
    const char* text;
  };
  const Case cases[] = {
      {"card", Card("4111111111111111"),
       "RESULT=SUCCESS;TYPE=Purchase;APPROVALCODE=TRNING;ACCOUNT=XXXXXXXXXXXX1111;ACCOUNTTYPE=VISA;AMOUNT=12.50;"},
      {"answers", withAnswers,
       "RESULT=SUCCESS;TYPE=Purchase;APPROVALCODE=TRNING;ACCOUNT=XXXXXXXXXXXX0004;ACCOUNTTYPE=MasterCard;"
       "AMOUNT=12.50;AVSRESULT=Y;CVRESULT=M;"},
      {"debit", debit,
       "RESULT=SUCCESS;TYPE=Debit Purchase;APPROVALCODE=TRNING;ACCOUNT=XXXXXXXXXXXX1111;ACCOUNTTYPE=VISA;"
       "AMOUNT=32.50;"},
      {"gift", gift,
       "RESULT=SUCCESS;TYPE=Gift Card Redeem;APPROVALCODE=123456;ACCOUNT=XXXXXXXXXXXX7890;AMOUNT=5.00;"},
      {"multiple issue", multi, "RESULT=SUCCESS;TYPE=Multiple Issue;APPROVALCODE=123456;ACCOUNT=n/a;AMOUNT=n/a;"},
      {"no approval", noApproval,
       "RESULT=SUCCESS;TYPE=Purchase;ACCOUNT=XXXXXXXXXXXX1111;ACCOUNTTYPE=VISA;AMOUNT=12.50;"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.receipt), c.text) << c.name;
  EXPECT_EQ(NotCompletedResultLines(), (TResultLines{{"RESULT", "Transaction not completed"}}));
}

class ResultFileTest : public testing::TempRootTest {};

TEST_F(ResultFileTest, WrittenWholeWithCrLfAndEmptyValuesLeftOut) {
  const std::string path = root_.File("pos/result.txt");
  ASSERT_TRUE(ForceDirectories(root_.File("pos")));
  // The old text is longer than the new one, so a write that did not cut the file would leave its
  // tail behind and fail the comparison.
  root_.Write("pos/result.txt", "RESULT=an older run with more text than this one\r\n");
  WriteResultFile(path, {{"RESULT", "SUCCESS"}, {"APPROVALCODE", ""}, {"AMOUNT", "1.00"}});
  EXPECT_EQ(root_.Read("pos/result.txt"), "RESULT=SUCCESS\r\nAMOUNT=1.00\r\n");
  // Nothing is left beside it.
  int files = 0;
  // Adds one for each regular file, so a temporary file left in the folder would make the count 2.
  for (const auto& entry : std::filesystem::directory_iterator(root_.File("pos"))) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_EQ(ResultFileErrorMessage("Cannot create file \"x\".", "x"),
            "An error occurred while creating the auto-close result file:  Cannot create file \"x\".\n\nResultFile=x");
}

TEST_F(ResultFileTest, AMissingFolderIsNotMadeAndTheErrorNamesThePath) {
  const std::string path = root_.File("missing/result.txt");
  try {
    WriteResultFile(path, NotCompletedResultLines());
    // Reached only when nothing was thrown; without it a write that wrongly succeeds would pass
    // the try block unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const EQuorlenError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
  EXPECT_FALSE(DirectoryExists(root_.File("missing")));
  // A folder where the file should be: the write fails too.
  ASSERT_TRUE(ForceDirectories(root_.File("taken/result.txt")));
  EXPECT_THROW(WriteResultFile(root_.File("taken/result.txt"), NotCompletedResultLines()), EQuorlenError);
}

}  // namespace
}  // namespace quorlen
