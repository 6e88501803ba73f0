// The switches of point-of-sale software: how each is found in the
// parameters and which page, boxes and focus a transaction type asks for.
#include "terminal/shell/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "common/system/card_data_switches.h"

namespace quorlen {
namespace {

using Parameters = std::vector<std::string>;
constexpr const char* kProgram = "/opt/quorlen/bin/Quorlen";

TEST(CommandLineTest, SwitchesAreFoundAsTheirFormsSay) {
  struct Case {
    Parameters parameters;
    std::string TCommandLine::*value;
    std::string expected;
  };
  const Case cases[] = {
      // Found in any case, the value as written.
      {{kProgram, "/amount:12.50"}, &TCommandLine::amount, "12.50"},
      {{kProgram, "/Clerk:Ann Lee"}, &TCommandLine::clerk, "Ann Lee"},
      // The value runs from the first ':' to the end.
      {{kProgram, "/ADDRESS:1 Elm St: Apt 2"}, &TCommandLine::address, "1 Elm St: Apt 2"},
      // Anywhere in the parameter; without ':' the whole parameter.
      {{kProgram, "x/ZIPy"}, &TCommandLine::zip, "x/ZIPy"},
      {{kProgram, "/zip:"}, &TCommandLine::zip, ""},
      // The last parameter that holds it wins.
      {{kProgram, "/RECEIPT:1", "/RECEIPT:2"}, &TCommandLine::receipt, "2"},
      {{kProgram, "/TRANSACTIONTYPE:giftredeem"}, &TCommandLine::transactionType, "GIFTREDEEM"},
      {{kProgram, "/SWIPE:%B4111^X^30"}, &TCommandLine::swipe, "%B4111^X^30"},
      {{kProgram, "/APPROVALCODE:ab12"}, &TCommandLine::approvalCode, "ab12"},
      {{kProgram, "/EXP:1230"}, &TCommandLine::expiry, "1230"},
      {{kProgram, "/ACCOUNT:4111111111111111"}, &TCommandLine::account, "4111111111111111"},
      // One parameter holding two names sets both.
      {{kProgram, "/AMOUNT/ACCOUNT:7"}, &TCommandLine::account, "7"},
      {{kProgram, "/AMOUNT/ACCOUNT:7"}, &TCommandLine::amount, "7"},
      // The program path counts like any parameter.
      {{"/pos/CLERK:Bob/Quorlen"}, &TCommandLine::clerk, "Bob/Quorlen"},
      // A longer name, a blank before it and another separator hold the name too.
      {{kProgram, " /CLERK:Ann"}, &TCommandLine::clerk, "Ann"},
      {{kProgram, "/CLERKS:Ann"}, &TCommandLine::clerk, "Ann"},
      {{kProgram, "/CLERK=Ann"}, &TCommandLine::clerk, "/CLERK=Ann"},
      // The result file's path is its own: a folder named like a switch sets nothing.
      {{kProgram, "/CLERK:Ann", "/RESULTFILE=/home/pos/clerk/r.txt"}, &TCommandLine::clerk, "Ann"},
      {{kProgram, "/RESULTFILE=/home/pos/clerk/r.txt"}, &TCommandLine::clerk, ""},
      {{kProgram, "/RESULTFILE=/home/pos/clerk/r.txt"}, &TCommandLine::resultFile, "/home/pos/clerk/r.txt"},
      {{kProgram, "/RESULTFILE:/srv/Amount:5/r.txt"}, &TCommandLine::amount, ""},
      {{kProgram, ""}, &TCommandLine::clerk, ""},
      {{}, &TCommandLine::clerk, ""},
      // A long value is taken whole; the page's checks judge it.
      {{kProgram, "/CLERK:" + std::string(65536, 'A')}, &TCommandLine::clerk, std::string(65536, 'A')},
      // The path starts at character 13, whatever character 12 is.
      {{kProgram, "/RESULTFILE=/tmp/r.txt"}, &TCommandLine::resultFile, "/tmp/r.txt"},
      {{kProgram, "/resultfile:C:\\POS\\r.txt"}, &TCommandLine::resultFile, "C:\\POS\\r.txt"},
      {{kProgram, "/RESULTFILE/tmp/r.txt"}, &TCommandLine::resultFile, "tmp/r.txt"},
      {{kProgram, "/RESULTFILE"}, &TCommandLine::resultFile, ""},
      {{kProgram, "/RESULTFILE:"}, &TCommandLine::resultFile, ""},
      // Only at the parameter's start.
      {{kProgram, "x/RESULTFILE:/tmp/r.txt"}, &TCommandLine::resultFile, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.empty() ? std::string() : c.parameters.back().substr(0, 60));
    EXPECT_EQ(ScanCommandLine(c.parameters).*c.value, c.expected);
  }
}

TEST(CommandLineTest, AutoCloseOnlyAsTheWholeParameter) {
  EXPECT_TRUE(ScanCommandLine({kProgram, "/autoclose"}).autoClose);
  EXPECT_FALSE(ScanCommandLine({kProgram, "/AUTOCLOSE:YES"}).autoClose);
  EXPECT_FALSE(ScanCommandLine({kProgram, " /AUTOCLOSE"}).autoClose);
  EXPECT_FALSE(ScanCommandLine({kProgram}).autoClose);
}

std::map<std::string, std::string> Boxes(const TCommandLinePlan& plan) {
  return {plan.boxes.begin(), plan.boxes.end()};
}

TEST(CommandLineTest, EachTypeFillsItsGroupSelectsItsPageAndWaitsForTheCard) {
  TCommandLine line;
  line.amount = "12.50";
  line.clerk = "ANN";
  line.approvalCode = "AB12";
  const auto all = [](const std::string&) { return true; };
  struct Case {
    const char* type;
    int page;
    const char* focus;
    std::size_t boxes;
    const char* amountBox;  // null: the type fills no amount
  };
  const Case cases[] = {
      {"", -1, "txtPurchCC", 20, "txtPurchAmt"},
      {"PURCHASE", -1, "txtPurchCC", 20, "txtGFPurchAmount"},
      {"DEBITPURCHASE", 2, "txtDebitPurchCardScan", 20, "txtDebitPurchAmt"},
      {"FORCE", 4, "txtForceCC", 20, "txtForceAmt"},
      {"GIFTREDEEM", 11, "txtGFPurchAccount", 20, "txtGFPurchAmount"},
      {"RETURN", 1, "txtRetCC", 12, "txtRetAmt"},
      {"DEBITRETURN", 3, "txtDebitReturnCardScan", 12, "txtDebitReturnAmt"},
      {"GIFTRETURN", 12, "txtGFReturnAccount", 12, "txtGFReturnAmount"},
      {"PREAUTH", 5, "txtPreAuthCCNum", 7, "txtPreAuthAmt"},
      {"GIFTISSUE", 10, "txtGFIssueAccount", 4, "txtGFIssueAmount"},
      {"GIFTBALANCEINQUIRY", 15, "txtGFBalanceAccount", 2, nullptr},
      // A type of no page fills nothing; the Purchase page's card box waits.
      {"REFUND", -1, "txtPurchCC", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    line.transactionType = c.type;
    const TCommandLinePlan plan = PlanCommandLine(line, all);
    EXPECT_TRUE(plan.refusedType.empty());
    EXPECT_EQ(plan.page, c.page);
    EXPECT_EQ(plan.focusBox, c.focus);
    const auto boxes = Boxes(plan);
    EXPECT_EQ(boxes.size(), c.boxes);
    EXPECT_EQ(plan.boxes.size(), c.boxes);
    if (c.amountBox) {
      EXPECT_EQ(boxes.at(c.amountBox), "12.50");
    }
    // Absent switches still set their boxes, to nothing.
    for (const auto& [box, text] : boxes) {
      if (box.find("Clerk") != std::string::npos) {
        EXPECT_EQ(text, "ANN") << box;
      }
      if (box.find("Rcpt") != std::string::npos || box.find("Receipt") != std::string::npos) {
        EXPECT_EQ(text, "");
      }
    }
  }
  line.transactionType = "FORCE";
  EXPECT_EQ(Boxes(PlanCommandLine(line, all)).at("txtForceAuth"), "AB12");
  line.transactionType = "PREAUTH";
  const std::set<std::string> preAuth = {"txtPreAuthAmt",     "txtPreAuthCCNum", "txtPreAuthExpiration",
                                         "cmbPreAuthZip",     "txtPreAuthAddress", "txtPreAuthRcpt",
                                         "cmbPreAuthClerk"};
  std::set<std::string> names;
  for (const auto& [box, text] : PlanCommandLine(line, all).boxes) names.insert(box);
  EXPECT_EQ(names, preAuth);
}

TEST(CommandLineTest, TheFocusMovesOnlyForAnAmountWithoutAnAccount) {
  const auto all = [](const std::string&) { return true; };
  TCommandLine line;
  line.transactionType = "RETURN";
  EXPECT_EQ(PlanCommandLine(line, all).focusBox, "");
  line.amount = "1.00";
  line.account = "4111";
  EXPECT_EQ(PlanCommandLine(line, all).focusBox, "");
  EXPECT_EQ(PlanCommandLine(line, all).page, 1);
}

TEST(CommandLineTest, ATypeWhoseItemIsDisabledIsRefusedAndFillsNothing) {
  TCommandLine line;
  line.amount = "5.00";
  line.transactionType = "RETURN";
  std::vector<std::string> asked;
  const auto noReturn = [&](const std::string& item) {
    asked.push_back(item);
    return item != "mnuReturn";
  };
  const TCommandLinePlan plan = PlanCommandLine(line, noReturn);
  EXPECT_EQ(plan.refusedType, "RETURN");
  EXPECT_TRUE(plan.boxes.empty());
  EXPECT_EQ(plan.page, -1);
  EXPECT_EQ(plan.focusBox, "");
  EXPECT_EQ(asked, std::vector<std::string>{"mnuReturn"});

  // Without a type nothing is tested, even with Purchase withheld.
  line.transactionType.clear();
  asked.clear();
  const auto nothing = [&](const std::string& item) {
    asked.push_back(item);
    return false;
  };
  EXPECT_TRUE(PlanCommandLine(line, nothing).refusedType.empty());
  EXPECT_TRUE(asked.empty());
  line.transactionType = "PURCHASE";
  EXPECT_EQ(PlanCommandLine(line, nothing).refusedType, "PURCHASE");
}

}  // namespace
}  // namespace quorlen

namespace quorlen {
namespace {

// The arguments' area as the kernel serves it (/proc/<pid>/cmdline): each
// argument's bytes as they stand now, NULs included, one after the other.
std::string Area(const std::vector<std::string>& arguments, const std::vector<char*>& argv) {
  std::string area;
  for (std::size_t i = 0; i < arguments.size(); ++i) area.append(argv[i], arguments[i].size() + 1);
  return area;
}

TEST(CommandLineTest, TheCardDataOfTheCommandLineIsBlankedInPlaceAndTheScanStillReadsIt) {
  using namespace std::string_literals;
  struct Case {
    Parameters given;
    std::string area;  // what the kernel serves afterwards
  };
  const Case cases[] = {
      {{kProgram, "/TRANSACTIONTYPE:PURCHASE", "/AMOUNT:12.50", "/ACCOUNT:4111111111111111", "/EXP:1230",
        "/SWIPE:%B4111111111111111^DOE/J^3012101?"},
       kProgram + "\0/TRANSACTIONTYPE:PURCHASE\0/AMOUNT:12.50\0/ACCOUNT:"s + std::string(17, '\0') + "/EXP:"s +
           std::string(5, '\0') + "/SWIPE:"s + std::string(34, '\0')},
      // Found as the scan finds it: any case, anywhere in the parameter,
      // the value from the first ':' on.
      {{kProgram, "/account:4111:2222", "x/Exp:12/30"},
       kProgram + "\0/account:"s + std::string(10, '\0') + "x/Exp:"s + std::string(6, '\0')},
      // Without ':' the whole parameter is the value: the switch's name stays.
      {{kProgram, "/ACCOUNT4111111111111111"}, kProgram + "\0/ACCOUNT"s + std::string(17, '\0')},
      {{kProgram, "4111111111111111/account"}, kProgram + "\0/ACCOUNT"s + std::string(17, '\0')},
      // Two switches in one parameter: its one value, blanked once.
      {{kProgram, "/AMOUNT/ACCOUNT:7"}, kProgram + "\0/AMOUNT/ACCOUNT:\0\0"s},
      {{kProgram, "/ACCOUNT/EXP4111"}, kProgram + "\0/ACCOUNT"s + std::string(9, '\0')},
      {{kProgram, "/ACCOUNT:"}, kProgram + "\0/ACCOUNT:\0"s},
      // What carries no card data stays, the result file's path too.
      {{kProgram, "/AMOUNT:5.00", "/CLERK:Ann", "/RESULTFILE:/pos/account/exp.txt", "/AUTOCLOSE"},
       kProgram + "\0/AMOUNT:5.00\0/CLERK:Ann\0/RESULTFILE:/pos/account/exp.txt\0/AUTOCLOSE\0"s},
      // The program path is left alone: the scan reads only its file name.
      {{"/srv/ACCOUNT:1/Quorlen", "/EXP:1230"}, "/srv/ACCOUNT:1/Quorlen\0/EXP:"s + std::string(5, '\0')},
      {{kProgram}, kProgram + "\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.back());
    std::vector<std::string> bytes = c.given;
    std::vector<char*> argv;
    for (std::string& argument : bytes) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::vector<std::string> taken =
        BlankCardDataSwitches("Quorlen", static_cast<int>(c.given.size()), argv.data(), SwitchValueAt);
    EXPECT_EQ(Area(c.given, argv), c.area);
    EXPECT_EQ(taken, c.given);
    const TCommandLine read = ScanCommandLine(taken);
    const TCommandLine expected = ScanCommandLine(c.given);
    EXPECT_EQ(read.account, expected.account);
    EXPECT_EQ(read.expiry, expected.expiry);
    EXPECT_EQ(read.swipe, expected.swipe);
  }
  // Another program's arguments are none of the terminal's rows.
  std::string account = "/ACCOUNT:4111111111111111";
  char* other[] = {account.data(), account.data(), nullptr};
  (void)BlankCardDataSwitches("QVConvert", 2, other, SwitchValueAt);
  EXPECT_EQ(account, "/ACCOUNT:4111111111111111");
}

TEST(CommandLineTest, EveryCardDataSwitchOfTheTerminalIsOneOfItsValueSwitches) {
  for (const TCardDataSwitch& cardSwitch : kCardDataSwitches) {
    if (std::string(cardSwitch.program) != "Quorlen") continue;
    SCOPED_TRACE(std::string(cardSwitch.name) + ", " + cardSwitch.carries);
    EXPECT_TRUE(IsTerminalSwitch(std::string(cardSwitch.name) + ":1"));
    EXPECT_EQ(SwitchValueAt(std::string(cardSwitch.name) + ":1", cardSwitch.name), std::strlen(cardSwitch.name) + 1);
  }
}

}  // namespace
}  // namespace quorlen
