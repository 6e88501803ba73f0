// FennickCom's stored-value methods end to end: through the local-server
// layer to the started program, over the simulated modem to the gift-card
// host, and into the transaction database.
#include <filesystem>
#include <functional>
#include <thread>

#include "FZCom/storage/tran_history.h"
#include "common/com/link_failures.h"
#include "common/com/outcome_words.h"
#include "common/store/call_journal.h"
#include "common/store/row_spool.h"
#include "common/store/unknown_outcome_row.h"
#include "tests/support/held_database_lock.h"
#include "tests/FZCom/com/fz_transactions_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

const string kAccount = "6035710000001234";
const string kSent = "S" + kAccount + "|RD1|1500|";

TEST_F(FZTransactionsTest, TipRedemptionIsMarkedOnlyForTipOrTipInLowerCase) {
  StartHost({{"0103", SVAnswerOf("0103")}});
  struct Case {
    const char* param;
    const char* ending;  // the end of the Amount Transaction Group
  };
  const Case cases[] = {{"TIP", "     T"}, {"tip", "     T"}, {"Tip", "      "}, {"TIP ", "      "}, {"", "      "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(string("\"") + c.param + "\"");
    string code = "kept";
    ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", c.param, "", "",
                                           code),
              S_OK)
        << ErrorText();
    EXPECT_EQ(code, "0000");
    EXPECT_EQ(LastMessage(), WithLength(Head("0103", "0000") + kSent + c.ending));
  }
  EXPECT_EQ(Rows("TRANTYPE"), std::vector<string>(5, "402"));
  EXPECT_EQ(Rows("CLERK_RAW"), (std::vector<string>{"TIP", "tip", "Tip", "TIP ", ""}));
}

// Each stored-value method: its code, its row's type, a call of it, what the
// host receives, and whether the host may move value on it.
struct TMethodCase {
  const char* code;
  const char* tranType;
  std::function<HRESULT(IStoreValue&, string&)> call;
  string sent;  // the message after the Register Header's indicator
  string indicator = "0000";
  string account = kAccount;
  bool movesValue = true;
};

std::vector<TMethodCase> MethodCases() {
  const string d = "MR|JOHN|Q||SMITH|JR|1 MAIN ST|APT 2|SPRINGFIELD|IL|62701|USA|5551234|5555678|J@X.COM|19700101|Y" +
                   string(17, ' ');
  return std::vector<TMethodCase>{
      {"0101", "400",
       [](IStoreValue& s, string& r) {
         return s.SVIssuanceReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "MR", "JOHN", "Q", "SMITH", "",
                                "JR", "1 MAIN ST", "APT 2", "SPRINGFIELD", "IL", "62701", "USA", "5551234", "5555678",
                                "J@X.COM", "19700101", "Y", "", "", "", r);
       },
       kSent + "      " + d, "1000"},
      {"0102", "401",
       [](IStoreValue& s, string& r) {
         return s.SVActivationReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "MR", "JOHN", "Q", "SMITH",
                                  "", "JR", "1 MAIN ST", "APT 2", "SPRINGFIELD", "IL", "62701", "USA", "5551234",
                                  "5555678", "J@X.COM", "19700101", "Y", "1", "PT", "PREF", "", "", "", r);
       },
       kSent + "      " + d + "1   PTPREF|", "1100"},
      {"0104", "406",
       [](IStoreValue& s, string& r) {
         return s.SVBalInquiryReq("12", "1", "2", "", "", "3", 1, kAccount, "", "1500", "", "", "", r);
       },
       "S" + kAccount + "||1500|      ", "0000", kAccount, false},
      {"0105", "403",
       [](IStoreValue& s, string& r) {
         return s.SVTranVoid("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "PB1", "PR2", "PT3", "", "", "", r);
       },
       "S" + kAccount + "|RD1||      PB1|PR2|PT3|   "},
      {"0106", "405",
       [](IStoreValue& s, string& r) {
         return s.SVMercRetIssuanceReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "MR", "JOHN", "Q",
                                       "SMITH", "", "JR", "1 MAIN ST", "APT 2", "SPRINGFIELD", "IL", "62701", "USA",
                                       "5551234", "5555678", "J@X.COM", "19700101", "Y", "", "", "", r);
       },
       kSent + "      " + d, "1000"},
      {"0108", "410",
       [](IStoreValue& s, string& r) {
         return s.SVAccountReplaceReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "K", "7000111122223333",
                                      "", "", "", r);
       },
       kSent + "      K7000111122223333| ", "0000", "7000111122223333"},
      {"0109", "409",
       [](IStoreValue& s, string& r) {
         return s.SVAccountCombinationReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "S",
                                          "7000111122223333", "", "", "", r);
       },
       kSent + "      S7000111122223333| ", "0000", "7000111122223333"},
      {"0110", "411",
       [](IStoreValue& s, string& r) {
         return s.SVBatchCloseOutReq("12", "1", "2", "", "", "3", "7", "0", "1", "GC", "3", "1500", "", "", "", r);
       },
       "7|0| 1  GC3|1500|", "0000", "", false},
      {"0111", "404",
       [](IStoreValue& s, string& r) {
         return s.SVAdjustmentReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "500", "A", "", "", "", r);
       },
       kSent + "      500|A  "},
      {"0114", "408",
       [](IStoreValue& s, string& r) {
         return s.SVMultIssuanceValueReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "MR", "JOHN", "Q",
                                         "SMITH", "", "JR", "1 MAIN ST", "APT 2", "SPRINGFIELD", "IL", "62701", "USA",
                                         "5551234", "5555678", "J@X.COM", "19700101", "Y", "R", "1", "1", "1000",
                                         "6000", "K", "", "", "", r);
       },
       kSent + "      " + d + "R0101 1000|6000|K", "1010"},
  };
}

// One accepted call of each method: what the host receives, the code and the row.
TEST_F(FZTransactionsTest, EachStoredValueMethodSendsItsRequestAndStoresItsRow) {
  using Case = TMethodCase;
  const std::vector<Case> cases = MethodCases();
  std::vector<std::pair<string, string>> answers;
  for (const Case& c : cases) answers.emplace_back(c.code, SVAnswerOf(c.code, string("00") + c.code[3] + "1"));
  StartHost(answers);
  std::size_t rows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    string code = "kept";
    ASSERT_EQ(c.call(*storeValue_, code), S_OK) << ErrorText();
    EXPECT_EQ(code, string("00") + c.code[3] + "1");
    EXPECT_EQ(LastMessage(), WithLength(Head(c.code, c.indicator) + c.sent));
    ASSERT_EQ(Rows("QVID").size(), ++rows);
    EXPECT_EQ(Rows("TRANTYPE").back(), c.tranType);
    EXPECT_EQ(Rows("RESULTCODE").back(), code);
    EXPECT_EQ(Rows("ACCOUNTX").back(), c.account.empty() ? "" : "XXXXXXXXXXXX" + c.account.substr(12));
  }
  // No full account and no customer field in the traffic log.
  const string log = root_.Read("FZ/txrx.log");
  EXPECT_FALSE(log.empty());
  for (const char* hidden : {"6035710000001234", "7000111122223333", "JOHN", "SMITH", "J@X.COM", "5551234"}) {
    EXPECT_EQ(log.find(hidden), string::npos) << hidden;
  }
}

TEST_F(FZTransactionsTest, DeclineIsSuccessWithItsCodeAndARow) {
  StartHost({{"0104", SVAnswerOf("0104", "0051")}});
  string code = "kept";
  ASSERT_EQ(storeValue_->SVBalInquiryReq("12", "1", "2", "", "", "3", 1, kAccount, "", "", "", "", "", code), S_OK);
  EXPECT_EQ(code, "0051");
  EXPECT_EQ(Rows("RESULTCODE"), std::vector<string>{"0051"});
}

// The request went out to a host that never answers: the text says the
// outcome is unknown, and a method on which the host may move value keeps its
// row of unknown outcome, as a journalled call does; the inquiry and the batch
// closeout move none and keep no row. (Each time-out takes seconds: the two
// that move none and one that moves value stand for the table.)
TEST_F(FZTransactionsTest, SilentHostTimesOutWithARowOfUnknownOutcomeForEveryStoredValueCall) {
  StartHost({}, ", \"silent\": true");
  std::vector<string> expected;
  for (const TMethodCase& c : MethodCases()) {
    if (c.movesValue && string(c.code) != "0111") continue;
    SCOPED_TRACE(c.code);
    string code = "kept";
    const auto started = MonotonicNow();
    EXPECT_EQ(c.call(*storeValue_, code), MakeHResult(0x80040020));
    EXPECT_EQ(ErrorText(), WithOutcomeUnknown("Connection TimeOut"));
    EXPECT_LT(MonotonicNow() - started, 30s);
    EXPECT_EQ(code, "kept");
    // An inquiry and a close-out keep theirs too: the row answers their line.
    expected.push_back(string(kOutcomeUnknownCode) + "/" + c.tranType);
    EXPECT_EQ(Rows("RESULTCODE || '/' || TRANTYPE"), expected);
  }
  // Nothing is left in flight.
  EXPECT_TRUE(TQVRowSpool(JournalFolderOf(root_.File("FZ")), ServerRowWriter()).Empty());
}

TEST_F(FZTransactionsTest, CallOutsideTheRunningEngineIsRefusedUntouched) {
  StartHost({{"0104", SVAnswerOf("0104")}});
  ASSERT_EQ(general_->StopServer(), S_OK);
  string code = "kept";
  EXPECT_EQ(storeValue_->SVBalInquiryReq("12", "1", "2", "", "", "3", 1, kAccount, "", "1500", "", "", "", code),
            MakeHResult(0x80040030));
  EXPECT_EQ(ErrorText(), "Server Not Running");
  EXPECT_EQ(loyalty_->LoyBalEnquiryReq("12", "1", "2", "", "", "3", 1, "6000", "", "", "", code),
            MakeHResult(0x80040030));
  EXPECT_EQ(code, "kept");
  EXPECT_TRUE(Rows("QVID").empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(FZTransactionsTest, RowALockedDatabaseKeepsOutIsStoredLaterAndTheAnswerStands) {
  StartHost({{"0103", SVAnswerOf("0103", "0002")}, {"0104", SVAnswerOf("0104", "0051")}});
  string code = "kept";
  {
    // Held by another process for longer than the program's busy wait (about five seconds).
    HeldDatabaseLock lock(TQVDatabase::GetDatabasePath());
    EXPECT_EQ(
        storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "TIP", "", "", code),
        S_OK)
        << ErrorText();
  }
  EXPECT_EQ(code, "0002");
  EXPECT_TRUE(Rows("QVID").empty());
  const std::vector<string> audited = AuditTexts("CFZTranHistory::AddRecord");
  ASSERT_EQ(audited.size(), 1u);
  EXPECT_NE(audited[0].find("stored later"), string::npos) << audited[0];
  EXPECT_NE(audited[0].find("XXXXXXXXXXXX1234"), string::npos) << audited[0];
  EXPECT_EQ(audited[0].find(kAccount), string::npos) << audited[0];
  // The lock has gone: the row lands once.
  EXPECT_EQ(TQVRowSpool(SpoolFolderOf("C:\\FZ"), FennickComRowWriter()).Files().size(), 1u);
  // The lock has gone: the next transaction puts the spooled row in first, once.
  ASSERT_EQ(storeValue_->SVBalInquiryReq("12", "1", "2", "", "", "3", 1, kAccount, "", "", "", "", "", code), S_OK)
      << ErrorText();
  EXPECT_EQ(Rows("TRANTYPE"), (std::vector<string>{"402", "406"}));
  EXPECT_TRUE(TQVRowSpool(SpoolFolderOf("C:\\FZ"), FennickComRowWriter()).Files().empty());
}

// The host has a redemption when the database file goes (in its place,
// something no database opens); the spool cannot help, as the error is no
// busy one. The approval is not given, nor told a decline: the
// outcome is unknown and the audit names the account masked, the amount and
// the host's code; once there is a database again, the next call's start
// keeps the call's row, saying why.
TEST_F(FZTransactionsTest, ARedemptionNoDatabaseCanKeepIsNeverADeclineAndBecomesItsRowOnceThereIsOne) {
  StartHost({{"0103", SVAnswerOf("0103")}, {"0104", SVAnswerOf("0104", "0051")}}, ", \"slow\": 1");
  const string path = TQVDatabase::GetDatabasePath();
  std::thread gone([&] {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (Messages().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    std::filesystem::rename(path, path + ".away");
    std::filesystem::create_directory(path);
  });
  string code = "kept";
  EXPECT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "", "", "", code),
            MakeHResult(0x80040011));
  gone.join();
  EXPECT_EQ(code, "kept");
  const string text = ErrorText();
  EXPECT_NE(text.find(kApprovalNotKept), string::npos) << text;
  EXPECT_TRUE(SaysOutcomeUnknown(text)) << text;
  EXPECT_NE(OutcomeOf(false, "H17", text), TOutcome::Declined) << text;
  const std::vector<string> audited = AuditTexts("SV REDEMPTION");
  ASSERT_FALSE(audited.empty());
  for (const char* part : {"XXXXXXXXXXXX1234", "1500", "response code 0000", kApprovalNotKept}) {
    EXPECT_NE(audited.back().find(part), string::npos) << part << " in " << audited.back();
  }
  EXPECT_EQ(audited.back().find(kAccount), string::npos) << audited.back();

  // A database again: the next call's start keeps the redemption's row.
  std::filesystem::remove(path);
  std::filesystem::rename(path + ".away", path);
  ASSERT_EQ(storeValue_->SVBalInquiryReq("12", "1", "2", "", "", "3", 1, kAccount, "", "", "", "", "", code), S_OK)
      << ErrorText();
  const std::vector<string> rows = Rows("RESULTCODE || '/' || AMT || '/' || TRANTYPE || '/' || DESCRIPTION");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind(string("UNK/1500/402/OUTCOME UNKNOWN - ") + kApprovalNotKept, 0), 0u) << rows[0];
  EXPECT_EQ(rows[0].find(kEndedDuringCall), string::npos) << rows[0];
}

// A redemption against a gift host that answers with broken and hostile
// frames: a NUL in each field, each field up to the amounts missing, the
// answer cut at each of them, garbage, leading NULs and the request come
// back. None approves; each goes to the host once and leaves the row of an
// unknown outcome with the request's amount.
TEST_F(FZTransactionsTest, NoBrokenOrForeignAnswerApprovesARedemption) {
  const string whole = SVAnswerOf("0103");
  std::vector<string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t fs = whole.find(CFZResponse::kFS, at);
    fields.push_back(whole.substr(at, fs == string::npos ? string::npos : fs - at));
    if (fs == string::npos) break;
    at = fs + 1;
  }
  const auto joined = [](const std::vector<string>& parts) {
    string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : string(1, CFZResponse::kFS)) + parts[i];
    return text;
  };
  // The amount, then the two fields the result group passes.
  const std::size_t amount = static_cast<std::size_t>(std::find(fields.begin(), fields.end(), "1500+") - fields.begin());
  ASSERT_LT(amount + 2, fields.size());
  std::vector<std::pair<string, string>> hostile;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::vector<string> parts = fields;
    parts[i].insert(parts[i].size() / 2, 1, '\0');
    hostile.emplace_back("a NUL in field " + std::to_string(i), joined(parts));
  }
  for (std::size_t i = 0; i <= amount; ++i) {
    std::vector<string> parts = fields;
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    hostile.emplace_back("field " + std::to_string(i) + " missing", joined(parts));
  }
  for (std::size_t i = 1; i <= amount + 2; ++i) {
    const std::vector<string> parts(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(i));
    hostile.emplace_back("cut before field " + std::to_string(i), joined(parts) + CFZResponse::kFS);
  }
  hostile.emplace_back("garbage", "\x01\x02 garbage \x7F~");
  hostile.emplace_back("leading NULs", string(3, '\0') + whole);
  hostile.emplace_back("the request come back", "@echo");
  string queue;
  for (const auto& [name, answer] : hostile) queue += Json(answer) + ", ";
  StartHost({}, ", \"queue\": [" + queue + Json(whole) + "]");
  std::size_t refused = 0;
  for (const auto& [name, answer] : hostile) {
    SCOPED_TRACE(name);
    string code = "kept";
    EXPECT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "", "", "", code),
              MakeHResult(0x80040009));
    EXPECT_EQ(ErrorText(), "Error in response message from host");
    EXPECT_EQ(code, "kept");
    ++refused;
    const std::vector<string> results = Rows("RESULTCODE || '/' || AMT || '/' || TRANTYPE");
    ASSERT_EQ(results.size(), refused);
    EXPECT_EQ(results.back(), "UNK/1500/402");
  }
  string code = "kept";
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "", "", "", code),
            S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0000");
  EXPECT_EQ(Rows("RESULTCODE").back(), "0000");
  EXPECT_EQ(Rows("AMT"), std::vector<string>(hostile.size() + 1, "1500"));
  EXPECT_EQ(Messages().size(), hostile.size() + 1);
  const std::vector<string> audited = AuditTexts("SV REDEMPTION");
  ASSERT_EQ(audited.size(), hostile.size());
  for (const string& text : audited) EXPECT_EQ(text.find(kAccount), string::npos) << text;
}

// A decline moves no money: one the host cut short after its response code
// is read as a decline, its missing fields empty, and stored as such. An
// approval cut at the same place, or a decline cut inside its response code,
// is still refused as a row of unknown outcome.
TEST_F(FZTransactionsTest, AShortDeclineIsReadAsADecline) {
  const string declined = SVAnswerOf("0103", "0014");
  const string approved = SVAnswerOf("0103", "0045");
  // Cut before the result group: the host transaction id is its first field.
  const auto beforeResult = [](const string& answer) { return answer.substr(0, answer.find("H123")); };
  const auto withinCode = [](const string& answer) { return answer.substr(0, answer.find("0014") + 2); };
  struct TCase {
    const char* name;
    string answer;
    HRESULT result;
    const char* code;  // the code the method gives back
    const char* row;   // RESULTCODE/AMT/HOSTTRANSID of the row
  };
  const TCase cases[] = {
      {"decline cut before its result group", beforeResult(declined), S_OK, "0014", "0014//"},
      {"decline cut after its response code", declined.substr(0, declined.find("0014") + 4), S_OK, "0014", "0014//"},
      {"decline whole", declined, S_OK, "0014", "0014/1500/H123"},
      {"approval cut before its result group", beforeResult(approved), MakeHResult(0x80040009), "kept", "UNK/1500/"},
      {"decline cut inside its response code", withinCode(declined), MakeHResult(0x80040009), "kept", "UNK/1500/"},
  };
  string queue;
  for (const TCase& c : cases) queue += (queue.empty() ? "" : ", ") + Json(c.answer);
  StartHost({}, ", \"queue\": [" + queue + "]");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    string code = "kept";
    EXPECT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "", "", "", code),
              c.result)
        << ErrorText();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(Rows("RESULTCODE || '/' || ifnull(AMT, '') || '/' || ifnull(HOSTTRANSID, '')").back(), c.row);
  }
}

// Approvals without an amount in the host's unit of cents are refused, with
// the row of an unknown outcome; an approval whose announced description is
// empty and ends the answer is taken.
TEST_F(FZTransactionsTest, ApprovalsAreTakenOnlyWithTheirAmounts) {
  const string approved = SVAnswerOf("0103", "0045");
  const auto with = [&approved](const string& from, const string& to) {
    string answer = approved;
    answer.replace(answer.find(from), from.size(), to);
    return answer;
  };
  // The indicator announces a description; the answer ends after its two place-holders.
  string emptyDescription = with("0000S6035", "0010S6035");
  emptyDescription = emptyDescription.substr(0, emptyDescription.find("F7")) + "AB";
  StartHost({}, ", \"queue\": [" + Json(with("1500+", "10.00")) + ", " + Json(with("1500+", "")) + ", " +
                    Json(with("2500-", "25.00")) + ", " + Json(emptyDescription) + "]");
  for (const char* name : {"amount with a decimal point", "no amount", "balance with a decimal point"}) {
    SCOPED_TRACE(name);
    string code = "kept";
    EXPECT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "", "", "", code),
              MakeHResult(0x80040009));
    EXPECT_EQ(code, "kept");
    EXPECT_EQ(Rows("RESULTCODE || '/' || AMT").back(), "UNK/1500");
  }
  string code = "kept";
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1500", "", "", "", code),
            S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0045");
  EXPECT_EQ(Rows("RESULTCODE || '/' || AMT || '/' || GIFT_BALANCEAMT").back(), "0045/1500/-2500");
}

// A card's day at the simulated gift host that keeps its balance: every row
// holds the amount moved and the balance the host gave, in cents.
TEST_F(FZTransactionsTest, ACardsDayAtAHostThatKeepsItsBalance) {
  StartHost({}, ", \"approve\": true, \"response\": \"0045\", \"ledger\": true");
  string code = "kept";
  ASSERT_EQ(storeValue_->SVIssuanceReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "2500", "", "", "", "", "", "",
                                       "", "", "", "", "", "", "", "", "", "", "", "", "", "", code),
            S_OK)
      << ErrorText();
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "1000", "", "", "", code),
            S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0045");
  ASSERT_EQ(storeValue_->SVRedemptionReq("12", "1", "2", "", "", "3", 1, kAccount, "RD1", "9000", "", "", "", code),
            S_OK)
      << ErrorText();
  EXPECT_EQ(code, "0041");
  ASSERT_EQ(storeValue_->SVBalInquiryReq("12", "1", "2", "", "", "3", 1, kAccount, "", "", "", "", "", code), S_OK)
      << ErrorText();
  EXPECT_EQ(Rows("TRANTYPE || '/' || RESULTCODE || '/' || AMT || '/' || GIFT_BALANCEAMT"),
            (std::vector<string>{"400/0045/2500/2500", "402/0045/1000/1500", "402/0041/9000/1500",
                                 "406/0045/0/1500"}));
}

}  // namespace
}  // namespace quorlen::testing
