// The terminal's pick-list helpers: date ranges on a fixed clock, the batch
// field, the comparisons of grid columns, and the merchant lists against the
// simulated server side of a transaction folder.
#include "terminal/shell/terminal_utility.h"

#include <chrono>
#include <filesystem>

#include "common/settings/concord_ini.h"
#include "common/store/report_query_path.h"
#include "common/system/concord_status.h"
#include "common/users/security.h"
#include "terminal/shell/current_user.h"
#include "terminal/submission/report_query_files.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/common/submission/submission_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;
using Items = std::vector<std::string>;

// Drops the time of day, so the range checks compare dates alone.
std::string Day(const LocalDateTime& date) { return FormatDateTime("yyyy-mm-dd", date); }

class DateRangeTest : public testing::TempRootTest {};

// Weeks run from Sunday to Saturday: Monday 2007-12-31 gives 2007-12-30 to 2008-01-05, across the
// year's end. Ranges of the current week, month or year run to the end of that period and not to
// today, while <ALL> starts at 2000-01-01 and stops today.
TEST_F(DateRangeTest, NamesGiveTheirRangesOnTheDayTheyAreAskedFor) {
  struct Case {
    LocalDateTime today;
    const char* name;
    bool known;
    const char* from;
    const char* to;
  };
  using testing::LocalTime;
  // Month names are known only within the twelve months that end with the current one. On
  // 2008-01-15 the oldest is February 2007, which is accepted; on 2007-06-20 it is July 2006, so
  // May 2006 is refused. Names must match in case, as "this month" shows.
  const Case cases[] = {
      {LocalTime(2007, 12, 31), "This Month", true, "2007-12-01", "2007-12-31"},
      {LocalTime(2007, 12, 31), "December 2007", true, "2007-12-01", "2007-12-31"},
      {LocalTime(2007, 12, 31), "This Week", true, "2007-12-30", "2008-01-05"},
      {LocalTime(2007, 12, 31), "Last Week", true, "2007-12-23", "2007-12-29"},
      {LocalTime(2008, 1, 15), "December 2007", true, "2007-12-01", "2007-12-31"},
      {LocalTime(2008, 1, 15), "Last Month", true, "2007-12-01", "2007-12-31"},
      {LocalTime(2008, 1, 15), "February 2007", true, "2007-02-01", "2007-02-28"},
      {LocalTime(2008, 1, 15), "Yesterday", true, "2008-01-14", "2008-01-14"},
      {LocalTime(2008, 1, 15), "Today", true, "2008-01-15", "2008-01-15"},
      {LocalTime(2007, 3, 4), "This Week", true, "2007-03-04", "2007-03-10"},   // a Sunday
      {LocalTime(2007, 3, 10), "This Week", true, "2007-03-04", "2007-03-10"},  // a Saturday
      {LocalTime(2007, 6, 20), "Last Year", true, "2006-01-01", "2006-12-31"},
      {LocalTime(2007, 6, 20), "This Year", true, "2007-01-01", "2007-12-31"},
      {LocalTime(2007, 6, 20), "<ALL>", true, "2000-01-01", "2007-06-20"},
      {LocalTime(2007, 6, 20), "January 2007", true, "2007-01-01", "2007-01-31"},
      {LocalTime(2007, 6, 20), "May 2006", false, "2007-06-20", "2007-06-20"},  // older than the list
      {LocalTime(2007, 6, 20), "<User Defined>", false, "2007-06-20", "2007-06-20"},
      {LocalTime(2007, 6, 20), "", false, "2007-06-20", "2007-06-20"},
      {LocalTime(2007, 6, 20), "this month", false, "2007-06-20", "2007-06-20"},
  };
  for (const Case& c : cases) {
    SetFixedLocalTimeForTesting(c.today);
    LocalDateTime from;
    LocalDateTime to;
    // A refused name still sets both ends, to today, so the two checks below hold for the false
    // cases as well.
    EXPECT_EQ(GetDateRange(c.name, from, to), c.known) << c.name << " on " << Day(c.today);
    EXPECT_EQ(Day(from), c.from) << c.name << " on " << Day(c.today);
    EXPECT_EQ(Day(to), c.to) << c.name << " on " << Day(c.today);
  }
}

TEST_F(DateRangeTest, TheListHoldsTheNamedRangesTwelveMonthsOldestFirstAndUserDefined) {
  testing::FixClock(2007, 3, 15);
  // The item already there must be gone afterwards: the fill replaces the list and does not append
  // to it.
  Items items = {"left over"};
  FillDateRangeItems(items);
  // Eight named ranges, twelve months and the user-defined entry.
  ASSERT_EQ(items.size(), 21u);
  EXPECT_EQ(Items(items.begin(), items.begin() + 8),
            (Items{"Today", "Yesterday", "This Week", "Last Week", "This Month", "Last Month", "This Year",
                   "Last Year"}));
  // With the clock in March 2007 the months start eleven months back, at index 8, and end with the
  // current month at index 19.
  EXPECT_EQ(items[8], "April 2006");
  EXPECT_EQ(items[9], "May 2006");
  EXPECT_EQ(items[19], "March 2007");
  EXPECT_EQ(items[20], "<User Defined>");
  // Every month item the list shows is one GetDateRange knows.
  for (size_t i = 8; i < 20; ++i) {
    LocalDateTime from;
    LocalDateTime to;
    EXPECT_TRUE(GetDateRange(items[i], from, to)) << items[i];
  }
  // The argument counts months from the current one: -11 is the oldest item of the list, and -1 is
  // February, whose last day in 2007 is the 28th.
  EXPECT_EQ(MonthItemName(-11), "April 2006");
  EXPECT_EQ(Day(MonthItemEnd(-1)), "2007-02-28");
}

// Numbers are padded to four digits, and alsoPlain adds the unpadded form after each. A bad piece
// makes the whole field invalid, yet the good ones are still listed: "7,1-99999,8" returns false
// with 0007 and 0008. A number that comes again keeps its first place, so "3,2-4,3" gives 3, 2, 4.
TEST(BatchNumberListTest, ItemsAreCheckedAndListedAsTheReportFiltersNeedThem) {
  struct Case {
    const char* field;
    bool alsoPlain;
    bool valid;
    Items batches;
  };
  // An empty piece counts as one blank and is padded like a number, so "1,,2" is valid and holds
  // "000 ". A number that already has five digits stays as it is. Ranges must rise and have
  // exactly two numeric ends.
  const Case cases[] = {
      {"5,12-14", false, true, {"0005", "0012", "0013", "0014"}},
      {"5, 12-14", true, true, {"0005", "5", "0012", "12", "0013", "13", "0014", "14"}},
      {"14-12", false, false, {}},
      {"1-2-3", false, false, {}},
      {"1,,2", false, true, {"0001", "000 ", "0002"}},
      {"12345", false, true, {"12345"}},
      {"1-99999", false, false, {}},
      {"7,1-99999,8", false, false, {"0007", "0008"}},
      {"1-x", false, false, {}},
      {"x-3", false, false, {}},
      {"3,2-4,3", true, true, {"0003", "3", "0002", "2", "0004", "4"}},
      {"1-9999", false, true, {}},  // the largest range still listed (count checked below)
  };
  for (const Case& c : cases) {
    // The old item must vanish in each case, including those where the field is refused and the
    // result is empty.
    Items batches = {"old"};
    EXPECT_EQ(ParseBatchNumberList(c.field, c.alsoPlain, batches), c.valid) << c.field;
    // The table leaves this row's list empty, so it is checked by count and last item, and the
    // loop goes on before the full comparison could fail.
    if (std::string(c.field) == "1-9999") {
      ASSERT_EQ(batches.size(), 9999u);
      EXPECT_EQ(batches.back(), "9999");
      continue;
    }
    EXPECT_EQ(batches, c.batches) << c.field;
  }
}

TEST(SplitDelimitedTextTest, PiecesAreTrimmedAndAnEmptyPieceIsOneBlank) {
  Items items = {"old"};
  // A delimiter at the end opens one more piece, so two letters give three items.
  SplitDelimitedText("a,b,", ',', items);
  EXPECT_EQ(items, (Items{"a", "b", " "}));
  SplitDelimitedText("  x ;; y", ';', items);
  EXPECT_EQ(items, (Items{"x", " ", "y"}));
  // Even an empty text has one piece, so the result is never an empty list here.
  SplitDelimitedText("", ',', items);
  EXPECT_EQ(items, (Items{" "}));
}

TEST(GridComparisonTest, ColumnsCompareByTheirKind) {
  struct Case {
    const char* a;
    const char* b;
    // C compares as currency, N as whole numbers, and T and S as text without regard to case.
    char kind;
    int result;
  };
  // An amount in parentheses is negative, so ($2.00) sorts below $10.00. Text that is no number
  // counts as zero: "abc" equals $0.00 and "x" equals 0 but is less than 9. The pair 10 and 9
  // shows why the kind matters: 10 is greater as a number and smaller as text.
  const Case cases[] = {
      {"$5.00", "($2.00)", 'C', 1},  {"($2.00)", "$10.00", 'C', -1}, {"$10.00", "$5.00", 'C', 1},
      {"$0.10", "$0.1", 'C', 0},     {"abc", "$0.00", 'C', 0},       {"$1,000.00", "$1.00", 'C', -1},
      {"10", "9", 'N', 1},           {"x", "9", 'N', -1},            {"x", "0", 'N', 0},
      {"-3", "2", 'N', -1},          {"apple", "BANANA", 'T', -1},   {"Same", "sAME", 'S', 0},
      {"10", "9", 'T', -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareGridText(c.a, c.b, c.kind), c.result) << c.a << " " << c.b << " " << c.kind;
    // Swapping the two sides must flip the sign and keep a tie a tie; a sort by these comparisons
    // relies on that.
    EXPECT_EQ(CompareGridText(c.b, c.a, c.kind), -c.result) << c.b << " " << c.a << " " << c.kind;
  }
  EXPECT_EQ(CompareCurrencyText("$5.01", "$5.00"), 1);
  EXPECT_EQ(CompareIntegerText("007", "7"), 0);
}

// ---- Merchant lists -----------------------------------------------------------

constexpr const char* kServerFolder = "C:\\Quorlen\\Transactions\\Merchant1";

// A query path that only counts: in local mode nothing may be asked.
class CountingQueryPath : public TReportQueryPath {
 public:
  // Returns an empty answer, so a caller that does ask gets nothing useful and the count gives it
  // away.
  std::string Ask(const std::string&) override {
    ++asked;
    return {};
  }
  int asked = 0;
};

// Gives the tests a transaction folder, settings with three merchants and three users, and a
// file-based query path that a simulated server can answer. A test calls WriteMerchants first to
// choose the mode and whether security is on, then takes a user's rights and fills the list with
// them.
class MerchantListTest : public testing::SubmissionTest {
 protected:
  void SetUp() override {
    SubmissionTest::SetUp();
    ASSERT_TRUE(ForceDirectories(folder_));
    ASSERT_TRUE(ForceDirectories(work_));
    // A short timeout together with the quick polling below keeps the cases in which no server
    // answers from holding up the run.
    SetLocal("GENERAL", "TRANSACTIONTIMEOUT", "1");
    TSubmissionServices services = DefaultSubmissionServices();
    services.queryPoll = 50ms;
    // The path that was installed before is kept for TearDown. A test may install another one in
    // between without saving it, since TearDown goes back to this one.
    previous_ = SetReportQueryPath(std::make_shared<TReportQueryFiles>(services));
  }
  void TearDown() override {
    // The current user and the query path outlast the fixture object, so both are put back before
    // the base class cleans up.
    ResetCurrentUser();
    SetReportQueryPath(previous_);
    SubmissionTest::TearDown();
  }

  // The merchants and users of the settings, where a terminal in either mode
  // reads them; `security` on restricts user 2 to its own merchant, user 3
  // keeps the right to all merchants.
  void WriteMerchants(bool local, bool security, const std::string& more = "") {
    if (local) {
      SetLocal("MULTIUSER", "USELOCALMODEM", "1");
    } else {
      UseServerFolder(kServerFolder);
    }
    // MERCHANTCOUNT has to agree with the number of MERCHANTID keys when merchants are added here.
    std::string text = "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=3\r\nMERCHANTID1=M1\r\nMERCHANTID2=M2\r\nMERCHANTID3=M3\r\n";
    text += "[SECURITY]\r\n";
    for (int user = 1; user <= 3; ++user) {
      TSecurity record;
      record.EnableAllUserSecurity = security;
      record.EnableUser = true;
      record.AllMIDs = user != 2;
      // The names run one behind the records: record 2 is called "User 1" and record 3 "User 2".
      // The tests go by the record number.
      record.SetUser(user == 1 ? "Manager" : "User " + std::to_string(user - 1));
      text += "USER" + std::to_string(user) + "=" + record.SecurityString() + "\r\n";
    }
    text += more;
    // The same text goes to both places, so a terminal finds the same merchants and users in local
    // mode and through the server's folder.
    root_.Write("TWL/DezOri.INI", text);
    root_.Write("Quorlen/Transactions/Merchant1/DezOri.INI", text);
  }

  // The server's answer to GETCLIENTINFO naming `merchant` (two rows: the last counts).
  static std::string Answer(const std::string& merchant) {
    // The first row names M1, which is also the first merchant of the settings, so a reader that
    // took the first row would show up in the tests that expect M2 or M3.
    return "take 0.05\nanswer\ntext <?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">"
           "<ROWDATA><ROW MERCHANTID=\"M1\"/><ROW MERCHANTID=\"" +
           merchant + "\"/></ROWDATA></DATAPACKET>\n";
  }

  // The rights the screens apply for listed user `user` (1 to 3); 0: nobody
  // with any right.
  static TSecurity Rights(int user) {
    // Zero returns rights as constructed, and the current user stays as it was. Other numbers do
    // change the current user, and that lasts until TearDown resets it.
    if (user == 0) return TSecurity();
    SetCurrentUserListed(user);
    return CurrentUserRights();
  }

  Items MerchantItems(int user, bool clientOnly) { return MerchantItemsOf(Rights(user), clientOnly); }
  static Items MerchantItemsOf(const TSecurity& rights, bool clientOnly) {
    // Shows that the fill replaces what the list held.
    Items items = {"old"};
    FillMerchantIdList(items, rights, clientOnly);
    return items;
  }

  std::string folder_ = Folder("Quorlen/Transactions/Merchant1");
  std::string work_ = Folder("peer");
  std::shared_ptr<TReportQueryPath> previous_;
};

TEST_F(MerchantListTest, AClientWithoutSecurityListsAllOrOnlyTheMerchantTheServerNames) {
  WriteMerchants(false, false);
  // No server is running yet: a user with the right to all merchants is served from the settings
  // without an answer.
  EXPECT_EQ(MerchantItems(1, false), (Items{"M1", "M2", "M3"}));
  {
    // The peer lives only as long as this block, so the query after it finds nobody to answer.
    testing::FolderServerPeer peer(folder_, Answer("M3"), work_);
    ASSERT_TRUE(peer.Running());
    EXPECT_EQ(MerchantItems(1, true), (Items{"M3"}));
    // Exactly one request was written, the one for this terminal's merchant.
    EXPECT_EQ(peer.Recorded(), Items{"\"GETCLIENTINFO\"\r\n"});
  }
  // The answer was read and deleted: only the settings file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
  // No answer in time: nothing is known of this terminal.
  EXPECT_EQ(MerchantItems(1, true), (Items{"<Not Configured>"}));
  // The failed wait must not leave the status showing.
  EXPECT_FALSE(ConcordStatusShown());
}

TEST_F(MerchantListTest, ARestrictedUserOnAClientGetsTheServersMerchantOrAnEmptyItem) {
  WriteMerchants(false, true);
  EXPECT_EQ(MerchantItems(3, false), (Items{"M1", "M2", "M3"}));  // the right to all merchants
  {
    testing::FolderServerPeer peer(folder_, Answer("M2"), work_);
    ASSERT_TRUE(peer.Running());
    // The call does not ask for the client's merchant alone; the missing right to all merchants is
    // enough to narrow the list.
    EXPECT_EQ(MerchantItems(2, false), (Items{"M2"}));
  }
  // The peer has ended, so no answer comes. A restricted user then gets one empty item, where the
  // client-only list of the test above shows <Not Configured>.
  EXPECT_EQ(MerchantItems(2, false), (Items{""}));
  EXPECT_EQ(MerchantItems(0, false), (Items{""}));  // nobody logged on
}

TEST_F(MerchantListTest, TheTemporaryUserAndSecurityOffMayChooseAmongAllMerchants) {
  WriteMerchants(true, true);
  // User 2 lacks the right; the temporary user logged in while user 2 was
  // the current record still sees every merchant, but no full card number.
  SetCurrentUserListed(2);
  // In local mode the restricted user gets the first merchant of the settings, M1, whatever the
  // user's own number.
  EXPECT_EQ(MerchantItemsOf(CurrentUserRights(), false), (Items{"M1"}));
  SetCurrentUserTemporary();
  // The number still points to record 2 although the rights are now different. Code that looked
  // the rights up by this number would restrict the temporary user.
  EXPECT_EQ(CurrentUserNumber(), 2);
  const TSecurity temporary = CurrentUserRights();
  EXPECT_TRUE(temporary.AllMIDs);
  EXPECT_FALSE(temporary.ShowFullCCNumbers);
  EXPECT_EQ(MerchantItemsOf(temporary, false), (Items{"M1", "M2", "M3"}));

  WriteMerchants(true, false);
  SetCurrentUserListed(2);
  // Record 2 is still written without the right to all merchants, so the full list below comes
  // from this state and not from the record.
  SetCurrentUserSecurityOff();
  const TSecurity off = CurrentUserRights();
  EXPECT_TRUE(off.AllMIDs);
  EXPECT_FALSE(off.ShowFullCCNumbers);
  EXPECT_EQ(MerchantItemsOf(off, false), (Items{"M1", "M2", "M3"}));
}

TEST_F(MerchantListTest, OnTheServersComputerNothingIsAskedAndARestrictedUserGetsTheFirstMerchant) {
  auto counting = std::make_shared<CountingQueryPath>();
  // Replaces the file-based path of SetUp, so each query made from here on is counted.
  SetReportQueryPath(counting);
  WriteMerchants(true, false);
  EXPECT_EQ(MerchantItems(1, true), (Items{"M1"}));
  EXPECT_EQ(MerchantItems(1, false), (Items{"M1", "M2", "M3"}));
  // A value that is no merchant, so the check below proves the call wrote the result.
  std::string merchant = "unchanged";
  EXPECT_TRUE(GetClientMerchantID(merchant));
  EXPECT_EQ(merchant, "M1");

  WriteMerchants(true, true);
  EXPECT_EQ(MerchantItems(2, false), (Items{"M1"}));
  EXPECT_EQ(MerchantItems(3, false), (Items{"M1", "M2", "M3"}));
  // Covers the calls above in both security settings, including the client-only list and the
  // merchant lookup.
  EXPECT_EQ(counting->asked, 0);
}

TEST_F(MerchantListTest, EFSNetStoresFollowTheSameRules) {
  auto counting = std::make_shared<CountingQueryPath>();
  SetReportQueryPath(counting);
  // The added section selects Concord for credit cards. The three merchants stay in the settings,
  // so an answer of M1 would mean the wrong list was read.
  WriteMerchants(true, true, "[PROCESSOR]\r\nCREDITCARD=CONCORD\r\n");
  TConcordINI stores;
  ASSERT_TRUE(stores.AddStore("S1", "key1", ""));
  ASSERT_TRUE(stores.AddStore("S2", "key2", ""));
  stores.Save();
  Items items;
  FillConcordStoreList(items, Rights(3), false);
  EXPECT_EQ(items, (Items{"S1", "S2"}));
  // Client-only narrows the list to the first store even for a user who may see them all.
  FillConcordStoreList(items, Rights(3), true);
  EXPECT_EQ(items, (Items{"S1"}));
  FillConcordStoreList(items, Rights(2), false);
  EXPECT_EQ(items, (Items{"S1"}));
  std::string id;
  EXPECT_TRUE(GetClientMerchantID(id));
  // With this processor the lookup names the first store, S1, instead of the first merchant.
  EXPECT_EQ(id, "S1");
  EXPECT_EQ(counting->asked, 0);
}

}  // namespace
}  // namespace quorlen
