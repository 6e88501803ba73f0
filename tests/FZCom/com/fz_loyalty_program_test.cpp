// FennickCom's loyalty methods end to end: through the local-server layer to
// the started program, over the simulated modem to the gift-card host, and
// into the record file "SV_LOY_TRAN.dat" (never the database).
#include <sys/stat.h>
#include <unistd.h>

#include "common/com/link_failures.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/FZCom/com/fz_transactions_fixture.h"

namespace quorlen::testing {
namespace {

// The amount part of the expected message, shared by the three cases below that pass RD1, 1500, 15
// and PC. The four trailing spaces belong to the compared text.
const string kLoyAmountSent = "RD1|1500|15|PC|    ";

// The same call runs twice because the record file must grow: the second call has to add a line
// and keep the first.
TEST_F(FZTransactionsTest, WorkedBalanceEnquiryWritesTheWorkedLineEachTime) {
  StartHost({{"0204", LoyAnswerOf("0204")}});
  for (int call = 1; call <= 2; ++call) {
    string code = "kept";
    ASSERT_EQ(loyalty_->LoyBalEnquiryReq("12", "1", "2", "", "", "3", 1, "6000", "u1", "u2", "u3", code), S_OK)
        << ErrorText();
    EXPECT_EQ(code, "0000");
    // The leading 0083 counts itself: 79 characters follow its own four digits.
    EXPECT_EQ(LastMessage(), "0083A0100 |FZ|02040000CLIENT1|0001|12|202612131201011|2|3|||         0000S6000|    ");
    ASSERT_EQ(Lines().size(), static_cast<std::size_t>(call));
  }
  // The account column is written encrypted, so the line is checked as fixed text on both sides of
  // it, and what lies between is cut out and decrypted.
  const string before = "LOYALTY TRANSACTION , LOY BALANCE INQUIRY , 1 , 0000 , 1 , 2 , H123 , THANK YOU , ";
  const string after = " , F6 , 500 , 1000 , 1500 , 20261201 , 120101 , 12 , 3 , u1 ,  u2 ,  u3\r\n";
  for (const string& line : Lines()) {
    ASSERT_TRUE(line.starts_with(before)) << line;
    ASSERT_TRUE(line.ends_with(after)) << line;
    const string account = line.substr(before.size(), line.size() - before.size() - after.size());
    EXPECT_NE(account, "6000");
    EXPECT_EQ(TQVEncrypt(kServiceKey).DecryptString(account), "6000");
  }
  EXPECT_TRUE(Rows("QVID").empty());
}

TEST_F(FZTransactionsTest, LoyaltyMethodsSendTheirCodesAndWriteTheirRecordNames) {
  StartHost({{"0202", LoyAnswerOf("0202")},
             {"0206", LoyAnswerOf("0206", "0051")},
             {"0210", LoyAnswerOf("0210")},
             {"0201", LoyAnswerOf("0201")}});
  struct Case {
    const char* code;
    const char* name;
    std::function<HRESULT(ILoyalty&, string&)> call;
    string sent;  // the message after the Register Header
    // Only the 0206 case overrides this. Its 0051 shows that a code other than 0000 still returns
    // S_OK, reaches the caller and is recorded.
    const char* responseCode = "0000";
    // Expected in the record's third column. The closeout has no counterpart to the 1 the other
    // calls pass before the account, and its line shows 0.
    const char* inputType = "1";
  };
  // Built from the arguments 1, A, DATA, 100, 2 and 200; A and DATA run together without a
  // separator.
  const string product = " 1 ADATA|100|2|200| ";
  const Case cases[] = {
      {"0206", "LOY RETURN ISSUANCE",
       [](ILoyalty& l, string& r) {
         return l.LoyRetIssuanceReq("12", "1", "2", "", "", "3", 1, "6000", "RD1", "1500", "15", "PC", "1", "A", "DATA",
                                    "100", "2", "200", "", "", "", r);
       },
       "1000S6000|    " + kLoyAmountSent + product, "0051"},
      {"0202", "LOY POINT ACCUMULATION",
       [](ILoyalty& l, string& r) {
         return l.LoyPointAccReq("12", "1", "2", "", "", "3", 1, "6000", "RD1", "1500", "15", "PC", "1", "A", "DATA",
                                 "100", "2", "200", "", "", "", r);
       },
       "1000S6000|    " + kLoyAmountSent + product},
      {"0210", "LOY BATCH CLOSEOUT",
       [](ILoyalty& l, string& r) {
         // The expected text is the four digits 0000 followed directly by the argument 7, hence
         // 00007.
         return l.LoyBatchCloseReq("12", "1", "2", "", "", "3", "7", "0", "1", "GC", "3", "1500", "15", "", "", "", r);
       },
       "00007|0| 1  GC3|1500|15|", "0000", "0"},
      {"0201", "LOY ENROLLMENT",
       [](ILoyalty& l, string& r) {
         // AB, 5, ASSOC1, PT and PREF are passed but do not appear in the expected message, which
         // ends after the amount part.
         return l.LoyEnrollReq("12", "1", "2", "", "", "3", 1, "6000", "RD1", "1500", "15", "PC", "", "", "", "", "",
                               "", "", "", "", "", "", "", "", "", "", "", "", 0, "AB", 5, "ASSOC1", 0, "PT", "PREF",
                               "", "", "", r);
       },
       "0000S6000|    " + kLoyAmountSent},
  };
  // Runs on across the cases, since each call adds one line to the same file.
  std::size_t lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    string code = "kept";
    ASSERT_EQ(c.call(*loyalty_, code), S_OK) << ErrorText();
    EXPECT_EQ(code, c.responseCode);
    // Head gets an empty indicator here, so each case's text begins with its own four digits: 1000
    // where the product part follows, 0000 otherwise.
    EXPECT_EQ(LastMessage(), WithLength(Head(c.code, "") + c.sent));
    ASSERT_EQ(Lines().size(), ++lines);
    const std::vector<string> columns = SplitRecordLine(Lines().back());
    // Checked before the indexing below. Column 8, counted from zero, is the account.
    ASSERT_EQ(columns.size(), 20u) << Lines().back();
    EXPECT_EQ(columns[1], c.name);
    EXPECT_EQ(columns[2], c.inputType);
    EXPECT_EQ(columns[3], c.responseCode);
    // The closeout sends no card, so its account column stays empty.
    if (string(c.inputType) == "0") {
      EXPECT_EQ(columns[8], "");
    }
  }
  EXPECT_TRUE(Rows("QVID").empty());
}

TEST_F(FZTransactionsTest, RecordFileThatCannotBeOpenedFailsTheCallAndIsAudited) {
  // The host's answer echoes the request's card.
  string answer = LoyAnswerOf("0204", "0003");
  // Replaces the five characters S6000, keeping the S in front of the longer number.
  answer.replace(answer.find("S6000"), 5, "S6035710000001234");
  StartHost({{"0204", answer}});
  if (::geteuid() == 0) {
    // The superuser writes any file: a folder in the file's place cannot be opened either.
    ASSERT_TRUE(ForceDirectories(root_.File("FZ/SV_LOY_TRAN.dat")));
  } else {
    // The file must exist before its mode can be set to read-only.
    root_.Write("FZ/SV_LOY_TRAN.dat", "");
    ASSERT_EQ(::chmod(root_.File("FZ/SV_LOY_TRAN.dat").c_str(), 0444), 0);
  }
  string code = "kept";
  EXPECT_EQ(loyalty_->LoyBalEnquiryReq("12", "1", "2", "", "", "3", 1, "6035710000001234", "", "", "", code),
            MakeHResult(0x80040007));
  // The host answered: what could not be kept is told as the time-out's path, never a plain refusal.
  EXPECT_EQ(ErrorText(), WithOutcomeUnknown(string("Error opening INI or Transaction file - ") + kAnswerNotKept));
  // The host's 0003 is not handed to the caller when the record fails; the audit text checked
  // below carries it.
  EXPECT_EQ(code, "kept");
  // For the superuser the path is a folder, so there is no content to read.
  if (::geteuid() != 0) {
    EXPECT_EQ(root_.Read("FZ/SV_LOY_TRAN.dat"), "");
  }
  const std::vector<string> audited = AuditTexts("LOY BALANCE INQUIRY");
  ASSERT_EQ(audited.size(), 1u);
  EXPECT_NE(audited[0].find("XXXXXXXXXXXX1234"), string::npos) << audited[0];
  EXPECT_NE(audited[0].find("response code 0003"), string::npos) << audited[0];
}

}  // namespace
}  // namespace quorlen::testing
