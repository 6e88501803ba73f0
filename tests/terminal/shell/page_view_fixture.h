/*
 * Stands in for a transaction page without a window: box texts live in a map that starts with
 * passing values, and the code under test reads and writes them through the TPageView interface. A
 * test changes just the boxes its case is about and leaves the rest valid, so a refusal points at
 * those boxes. Writes through SetText are logged by box name, while a test that sets texts
 * directly leaves no entry in the log.
 */
#pragma once
// A transaction page as texts by box name, every box holding a text that
// passes its page's checks, for the tests of the checks and the requests.
#include <map>
#include <string>
#include <vector>

#include "terminal/shell/page_checks.h"

namespace quorlen::testing {

// Passes the Luhn check: the doubled digits add up to 22 and the others to 8, 30 in all.
inline constexpr const char* kValidCard = "4111111111111111";

// Every box of every page with a text that passes.
inline std::map<std::string, std::string> ValidTexts() {
  std::map<std::string, std::string> texts;
  for (const char* amount :
       {"txtPurchAmt", "txtRetAmt", "txtDebitPurchAmt", "txtDebitPurchCashBack", "txtDebitReturnAmt", "txtForceAmt",
        "txtPreAuthAmt", "txtAdjustAmt", "txtVoidAmt", "txtCheckAmt", "txtECheckAmount", "txtGFIssueAmount",
        "txtGFActivateAmount", "txtGFPurchAmount", "txtGFReturnAmount", "txtGFAdjAmount", "txtGFVoidAmount",
        "txtGFMultiCountAmount", "txtGFMultiRangeAmount"}) {
    // This includes the debit cash back, so a debit purchase left at these values totals 20.00.
    texts[amount] = "10.00";
  }
  for (const char* card : {"txtPurchCC", "txtRetCC", "txtForceCC", "txtPreAuthCCNum", "txtAdjustCC", "txtVoidCC",
                           "txtDebitPurchCardScan", "txtDebitReturnCardScan"}) {
    texts[card] = kValidCard;
  }
  for (const char* expiry :
       {"txtPurchExp", "txtRetExp", "txtForceExp", "txtPreAuthExpiration", "txtAdjustExp", "txtVoidExp"}) {
    // December 2030, later than the June 2026 at which the request tests hold the clock.
    texts[expiry] = "1230";
  }
  for (const char* account : {"txtGFIssueAccount", "txtGFActivateAccount", "txtGFPurchAccount", "txtGFReturnAccount",
                              "txtGFAdjAccount", "txtGFVoidAccount", "txtGFBalanceAccount", "txtGFReplaceAccount1",
                              "txtGFCombineAccount1", "txtGFMultiCountStart", "txtGFMultiRangeStart"}) {
    texts[account] = "6035710001234";
  }
  texts["txtGFReplaceAccount2"] = texts["txtGFCombineAccount2"] = "6035710005678";
  texts["txtGFMultiRangeEnd"] = "6035710001305";  // serials 123 and 130: eight cards
  texts["txtForceAuth"] = "AB1234";
  texts["txtAdjustItemNo"] = texts["txtVoidItem"] = texts["txtGFVoidItemNo"] = "17";
  texts["txtGFVoidBatch"] = "3";
  texts["txtGFVoidBatchRefNo"] = "445";
  texts["txtGFMultiCountCnt"] = "5";
  texts["cmbGFMultiType"] = "Count";
  texts["txtCheckCustID"] = "D1234567";
  texts["txtCheckDate"] = "010280";
  texts["cmbCheckState"] = "MN";
  texts["txtCheckNumber"] = "1001";
  texts["cmbECheckCheckType"] = "Personal Check ";
  texts["txtECheckMICR"] = "t123456789t 1234567890o 1001";
  texts["cmbECheckIDType"] = "<None>";
  return texts;
}

class TMapPage : public TPageView {
 public:
  std::string Text(const std::string& box) const override {
    const auto found = texts.find(box);
    // An unknown box reads as empty, so a page without txtForcePickedRow behaves as one with no
    // pick.
    return found == texts.end() ? std::string() : found->second;
  }
  void SetText(const std::string& box, const std::string& text) override {
    texts[box] = text;
    writes.push_back(box);
  }
  std::vector<TGiftListRow> ListRows() const override { return rows; }

  std::map<std::string, std::string> texts = ValidTexts();
  std::vector<TGiftListRow> rows = {{"6035710001234", "5.00"}};
  std::vector<std::string> writes;
};

}  // namespace quorlen::testing
