// The rules behind the single pages' handlers: the e-check codes, the signed
// amount of the gift adjustment, the e-check ID type's boxes and the account
// list of the gift multiple issue.
#include <gtest/gtest.h>

#include "terminal/shell/echeck_process.h"
#include "terminal/shell/gift_multi_list.h"
#include "terminal/shell/page_handler_rules.h"

namespace quorlen {
namespace {

// The texts are matched exactly, down to the blank at the end of "Personal Check ": with it the
// code is P, without it the code is empty. The entry code looks for a capital T in the MICR text,
// so 12T gives S while t123t and an empty text give K.
TEST(ECheckCodesTest, ChoicesAreSentByTheirPlaceInTheList) {
  const std::pair<const char*, const char*> checkTypes[] = {
      {"Personal Check ", "P"}, {"Payroll Check", "A"}, {"ID-Based Verification", "I"}, {"Personal Check", ""}};
  for (const auto& [text, code] : checkTypes) EXPECT_EQ(ECheckCheckTypeCode(text), code) << text;
  const std::pair<const char*, const char*> idTypes[] = {
      {"<None>", "N"}, {"Drivers License #", "D"}, {"Social Security Number", "S"}, {"", ""}};
  for (const auto& [text, code] : idTypes) EXPECT_EQ(ECheckIDTypeCode(text), code) << text;
  const std::pair<const char*, const char*> entries[] = {
      {"T123456780T 0012345678O 1001", "S"}, {"0012345678", "K"}, {"12T", "S"}, {"t123t", "K"}, {"", "K"}};
  for (const auto& [micr, code] : entries) EXPECT_EQ(ECheckEntryCode(micr), code) << micr;
}

// The sign is taken off, the rest formatted to two decimals and the sign put back, so -5.5 becomes
// -5.50. A lone minus counts as invalid rather than empty, and a third decimal is refused, not
// rounded.
TEST(SignedAmountTest, TheSignIsKeptAndTheRestFormatted) {
  struct Case {
    const char* text;
    TAmountFormat result;
    const char* formatted;
  };
  const Case cases[] = {
      {"-5.5", TAmountFormat::Formatted, "-5.50"}, {"5", TAmountFormat::Formatted, "5.00"},
      {"-", TAmountFormat::Invalid, ""},           {"", TAmountFormat::Empty, ""},
      {"--5", TAmountFormat::Invalid, ""},         {"-12.345", TAmountFormat::Invalid, ""},
      {"abc", TAmountFormat::Invalid, ""},         {"-0.1", TAmountFormat::Formatted, "-0.10"},
  };
  for (const Case& c : cases) {
    // Starts empty in each round, and for empty or invalid input the table expects it to be empty
    // afterwards as well.
    std::string formatted;
    EXPECT_EQ(FormatSignedAmountText(c.text, formatted), c.result) << c.text;
    EXPECT_EQ(formatted, c.formatted) << c.text;
  }
}

// Just "<None>" closes the ID box; an empty type leaves it open, but the state box opens for the
// licence alone. The scan is refused for the ID-based type.
TEST(ECheckPageRulesTest, TheIDTypeOpensItsBoxesAndScanFollowsTheCheckType) {
  const std::tuple<const char*, bool, bool> rules[] = {{"<None>", false, false},
                                                       {"Drivers License #", true, true},
                                                       {"Social Security Number", true, false},
                                                       {"", true, false}};
  for (const auto& [type, id, state] : rules) {
    EXPECT_EQ(ECheckIDBoxes(type).id, id) << type;
    EXPECT_EQ(ECheckIDBoxes(type).state, state) << type;
  }
  EXPECT_FALSE(ECheckScanServes("ID-Based Verification"));
  EXPECT_TRUE(ECheckScanServes("Payroll Check"));
  EXPECT_TRUE(ECheckScanServes("Personal Check "));
  EXPECT_EQ(ShownOrNotAvailable(""), "n/a");
  EXPECT_EQ(ShownOrNotAvailable("0012"), "0012");
}

// Works directly on the list behind the grid. Row 0 is the heading, so accounts are numbered from
// 1, unlike the rows that the page checks receive.
class GiftMultiListTest : public ::testing::Test {
 protected:
  std::optional<TCheckFailure> Add(const std::string& account, const std::string& amount = "10.00") {
    return AddGiftMultiListAccount(list_, account, amount);
  }
  std::vector<std::string> Accounts() const {
    std::vector<std::string> accounts;
    for (const TGiftListRow& row : list_) accounts.push_back(row.account);
    return accounts;
  }
  // A heading and one empty row, the state of a list without accounts. The first account added
  // takes the place of the empty row instead of following it.
  TGiftMultiList list_{{"Account", "Amount"}, {}};
};

// The limit of four leaves out the heading, so a full list has five rows. Index 2 is therefore
// 602, and deleting it closes the gap and makes room for 605 at the end.
TEST_F(GiftMultiListTest, FourAccountsFitAndAFifthIsRefusedUntilOneIsDeleted) {
  for (const char* account : {"601", "602", "603", "604"}) EXPECT_FALSE(Add(account)) << account;
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"Account", "601", "602", "603", "604"}));
  EXPECT_EQ(Add("605"), (TCheckFailure{kGiftListFull, "txtGFMultiAddAmount"}));
  DeleteGiftMultiListRow(list_, 2);
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"Account", "601", "603", "604"}));
  EXPECT_FALSE(Add("605", "7"));
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"Account", "601", "603", "604", "605"}));
  // The amount stays as typed.
  EXPECT_EQ(list_.back().amount, "7");
}

// The valid account 601 is put in first, so that the duplicate rows have something to collide
// with. The account "Account" is refused because the search for duplicates covers the heading as
// well.
TEST_F(GiftMultiListTest, RefusalsLeaveTheListAsItWas) {
  ASSERT_FALSE(Add("601"));
  const TGiftMultiList before = list_;
  const std::tuple<const char*, const char*, TCheckFailure> refusals[] = {
      {"", "10.00", {"Invalid Gift Card Account", "txtGFMultiAddAccount"}},
      {"602", "-1.00", {"Invalid Amount", "txtGFMultiAddAmount"}},
      {"602", "", {"Invalid Amount", "txtGFMultiAddAmount"}},
      {"602", "1.2.3", {"Invalid Amount", "txtGFMultiAddAmount"}},
      {"601", "10.00", {kGiftListDuplicate, "txtGFMultiAddAccount"}},
      // The heading is a row too.
      {"Account", "10.00", {kGiftListDuplicate, "txtGFMultiAddAccount"}},
  };
  for (const auto& [account, amount, failure] : refusals) {
    EXPECT_EQ(Add(account, amount), failure) << account << "|" << amount;
    EXPECT_EQ(list_.size(), before.size());
  }
  // Compared exactly: a leading blank makes another account.
  EXPECT_FALSE(Add(" 601"));
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"Account", "601", " 601"}));
}

// Deleting the last account restores the empty row, so the list does not shrink below two rows.
// Adding 601 again fills that row, which makes index 2 the first one past the end.
TEST_F(GiftMultiListTest, TheOnlyAccountDeletedLeavesOneEmptyRow) {
  ASSERT_FALSE(Add("601"));
  DeleteGiftMultiListRow(list_, 1);
  ASSERT_EQ(list_.size(), 2u);
  EXPECT_EQ(list_[1].account, "");
  EXPECT_EQ(list_[1].amount, "");
  // Neither the heading nor a row past the end is deleted.
  ASSERT_FALSE(Add("601"));
  DeleteGiftMultiListRow(list_, 0);
  DeleteGiftMultiListRow(list_, 2);
  EXPECT_EQ(Accounts(), (std::vector<std::string>{"Account", "601"}));
}

}  // namespace
}  // namespace quorlen
