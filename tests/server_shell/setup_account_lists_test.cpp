// The merchant and store lists of the server setup without their form: each
// operation with the entry dialog answered from a script, against the grid and
// the in-memory model.
#include "server/setup/setup_account_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings/concord_ini.h"
#include "common/settings/vskkdr_ini.h"
#include "platform/system_root.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using testing::PromptScript;
using testing::SettingsTest;
using L = TAccountListSetup;
using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kServerFolder = "C:\\Quorlen\\Tran";

// The dialog cancels until a test points typed_ at an entry, and offered_ keeps growing across
// calls until a test clears it.
class AccountListTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    BeTheServer();
    // The settings objects read this file when they are constructed, so it has to be written
    // first; empty, it gives a model with no merchants.
    root_.Write("TWL/DezOri.INI", "");
  }
  // A list whose dialog records what it was opened with and answers `typed`
  // (nullptr: Cancel).
  L Merchants(TVSKKDRini& settings) { return L(MerchantAccounts(settings), Dialog(), ServerFolder); }
  L Stores(TConcordINI& settings) { return L(StoreAccounts(settings), Dialog(), ServerFolder); }
  // The lambda reads typed_ each time the dialog opens, so a test can change the answer after its
  // list is built. It captures the fixture, which outlives the lists local to a test.
  TAccountEditor Dialog() {
    return [this](TAccountEntry& entry) {
      // Copied before the answer overwrites the entry, so it shows what the list offered and not
      // what was typed.
      offered_.push_back(entry);
      if (typed_ == nullptr) return false;
      entry = *typed_;
      return true;
    };
  }
  static std::string ServerFolder() { return kServerFolder; }

  PromptScript prompt_;
  // Not owned: it points at a test's local entry or a table row, which must live through the calls
  // that open the dialog.
  const TAccountEntry* typed_ = nullptr;
  std::vector<TAccountEntry> offered_;
};

// All steps run on one list and one model, so each starts from the rows the previous one left, and
// reordering them changes the expected results.
TEST_F(AccountListTest, MerchantOperationsFollowTheirRules) {
  const std::string other = root_.File("Quorlen/Other");
  const std::string third = root_.File("Quorlen/Third");
  enum Op { Add, Modify, Delete };
  // For Add the index is ignored, and for Delete neither the typed entry nor offeredFolder is
  // checked. The boxes are compared as the exact texts in the order shown.
  struct Step {
    const char* what;
    Op op;
    int index;
    TAccountEntry typed;
    TPromptAnswer answer;
    std::vector<std::string> boxes;
    std::string offeredFolder;  // the folder the dialog opened with
    std::vector<std::string> ids;  // the grid's id column afterwards
  };
  // The message quotes the folder as typed, not as the server's folder is spelled, although the
  // match ignores case.
  const std::string inUse = L::FolderInUseMessage("c:\\quorlen\\TRAN");
  // Indexes are zero-based grid rows at that moment. Modify 2 is merchant 300, refused the folder
  // of 400 even with Yes as the answer. Modify 3 is 400 itself: its own folder raises no
  // objection, but its own id still asks. Deleting row 1 removes 200 and leaves three rows, so
  // index 3 is then past the end.
  const Step steps[] = {
      {"the first is the default", Add, 0, {"100", "025600", "<Default>", "R"}, TPromptAnswer::No, {}, "<Default>",
       {"100"}},
      {"the server's folder in another case", Add, 0, {"200", "095000", "c:\\quorlen\\TRAN", "M"}, TPromptAnswer::No,
       {inUse}, "", {"100"}},
      {"IP only", Add, 0, {"200", "095000", "<IP Only>", "M"}, TPromptAnswer::No, {}, "", {"100", "200"}},
      {"IP only again", Add, 0, {"300", "213500", "<IP Only>", "E"}, TPromptAnswer::No, {}, "", {"100", "200", "300"}},
      {"a folder of its own", Add, 0, {"400", "073000", other, "X"}, TPromptAnswer::No, {}, "",
       {"100", "200", "300", "400"}},
      {"an id in use, declined", Add, 0, {"100", "025600", third, "R"}, TPromptAnswer::No,
       {"The Merchant ID 100 is already configured.  Continue?"}, "", {"100", "200", "300", "400"}},
      {"another's folder", Modify, 2, {"300", "213500", other, "E"}, TPromptAnswer::Yes, {L::FolderInUseMessage(other)},
       "<IP Only>", {"100", "200", "300", "400"}},
      {"its own folder and id", Modify, 3, {"400", "073000", other, "M"}, TPromptAnswer::Yes,
       {"The Merchant ID 400 is already configured.  Continue?"}, other, {"100", "200", "300", "400"}},
      {"the default while others exist", Delete, 0, {}, TPromptAnswer::Yes, {L::kDefaultNotDeleted}, "",
       {"100", "200", "300", "400"}},
      {"the second, declined", Delete, 1, {}, TPromptAnswer::No, {L::kDeleteQuestion}, "",
       {"100", "200", "300", "400"}},
      {"the second", Delete, 1, {}, TPromptAnswer::Yes, {L::kDeleteQuestion}, "", {"100", "300", "400"}},
      {"past the last", Delete, 3, {}, TPromptAnswer::Yes, {}, "", {"100", "300", "400"}},
  };
  TVSKKDRini settings;
  L list = Merchants(settings);
  // An empty list still shows one blank row.
  EXPECT_EQ(list.Grid().rows, (Rows{{"", "", "", "", ""}}));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    prompt_->ClearShown();
    prompt_->SetDefaultAnswer(step.answer);
    offered_.clear();
    typed_ = &step.typed;
    // A copy, so the grid after the operation can be compared with it.
    const std::vector<std::vector<std::string>> before = list.Grid().rows;
    const bool changed =
        step.op == Add ? list.Add() : step.op == Modify ? list.Modify(step.index) : list.Delete(step.index);
    EXPECT_EQ(prompt_->Texts(), step.boxes);
    for (const TPromptRequest& box : prompt_->Shown()) EXPECT_EQ(box.caption, "Quorlen Server Setup");
    if (step.op != Delete) {
      ASSERT_EQ(offered_.size(), 1u);
      EXPECT_EQ(offered_[0].folder, step.offeredFolder);
    }
    std::vector<std::string> ids;
    for (const auto& row : list.Grid().rows) ids.push_back(row[1]);
    EXPECT_EQ(ids, step.ids);
    EXPECT_EQ(changed, list.Grid().rows != before);
    // The blank row of an empty list would count as an id here; the comparison holds because at
    // least one merchant remains after every step.
    EXPECT_EQ(settings.MerchantCount, static_cast<int>(step.ids.size()));
  }
  // The later merchants kept every field when the second went.
  EXPECT_EQ(list.Grid().rows, (Rows{{"*1", "100", "025600", "Retail", "<Default>"},
                                    {"2", "300", "213500", "ECommerce", "<IP Only>"},
                                    {"3", "400", "073000", "MOTO", other}}));
  // The model keeps the letter where the grid shows a word. Index 1 is now merchant 300 and index
  // 2 is 400, whose type went from X to M.
  EXPECT_EQ(settings.GetMarketType(1), "E");
  EXPECT_EQ(settings.GetMarketType(2), "M");
  EXPECT_EQ(list.Grid().headings,
            (std::vector<std::string>{"   ", "Merchant ID", "Bank ID", "Market Type", "Transaction Folder"}));
}

TEST_F(AccountListTest, AnUnknownMarketTypeShowsAndOpensAsRetail) {
  TVSKKDRini settings;
  // Added straight to the model, which accepts the unknown letter X without the dialog.
  ASSERT_TRUE(settings.AddMerchant("100", "025600", "<Default>", "X"));
  L list = Merchants(settings);
  EXPECT_EQ(list.Grid().rows[0][3], "Retail");
  // False because the dialog cancels, yet the entry it was offered is still recorded.
  EXPECT_FALSE(list.Modify(0));
  ASSERT_EQ(offered_.size(), 1u);
  EXPECT_EQ(offered_[0].marketType, "R");
}

TEST_F(AccountListTest, TheDefaultMerchantAloneCanGoAndTheEmptyRowDoesNothing) {
  TVSKKDRini settings;
  ASSERT_TRUE(settings.AddMerchant("100", "025600", "<Default>", "R"));
  L list = Merchants(settings);
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  EXPECT_TRUE(list.Delete(0));
  EXPECT_EQ(list.Grid().rows, (Rows{{"", "", "", "", ""}}));
  prompt_->ClearShown();
  EXPECT_FALSE(list.Modify(0));
  EXPECT_FALSE(list.Delete(0));
  EXPECT_TRUE(prompt_->Shown().empty());
  // Checked before the Add below, which does open the dialog.
  EXPECT_TRUE(offered_.empty());
  // A cancelled dialog changes nothing.
  EXPECT_FALSE(list.Add());
  EXPECT_EQ(settings.MerchantCount, 0);
}

TEST_F(AccountListTest, AThousandAndFirstMerchantChangesNothing) {
  // The numbered keys start at 1, while the list and the model's getters count from 0.
  std::string text = "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1000\r\n";
  for (int n = 1; n <= 1000; ++n) {
    text += "MERCHANTID" + std::to_string(n) + "=" + std::to_string(n) + "\r\nBANKID" + std::to_string(n) +
            "=025600\r\nTRANSACTIONFOLDER" + std::to_string(n) + "=<IP Only>\r\n";
  }
  root_.Write("TWL/DezOri.INI", text);
  TVSKKDRini settings;
  ASSERT_EQ(settings.MerchantCount, 1000);
  L list = Merchants(settings);
  // The id is outside 1 to 1000 and the IP-only folder may be shared, so only the count can stop
  // this Add.
  const TAccountEntry typed{"5000", "025600", "<IP Only>", "R"};
  typed_ = &typed;
  EXPECT_FALSE(list.Add());
  EXPECT_EQ(settings.MerchantCount, 1000);
  EXPECT_EQ(list.Grid().rows.size(), 1000u);
  EXPECT_TRUE(prompt_->Shown().empty());
}

TEST_F(AccountListTest, TheStoreGridNeverShowsAKeyAndStoresFollowTheMerchantRules) {
  TConcordINI settings;
  ASSERT_TRUE(settings.AddStore("S1", "XK2-secret-key", "<Default>"));
  ASSERT_TRUE(settings.AddStore("S2", "", "C:\\Quorlen\\Other"));
  L stores = Stores(settings);
  // The mask is eight stars for a 14-character key, so it does not give the length away; a store
  // without a key shows an empty cell.
  const TSetupGrid grid = stores.Grid();
  EXPECT_EQ(grid.headings, (std::vector<std::string>{"   ", "Store ID", "Transaction Folder", "Store Key"}));
  // A stored drive path shows as the folder of this machine.
  EXPECT_EQ(grid.rows, (Rows{{"*1", "S1", "<Default>", "********"}, {"2", "S2", MapPath("C:\\Quorlen\\Other"), ""}}));
  // The model still has the key for the store's dialog and test.
  EXPECT_EQ(stores.Entry(0).key, "XK2-secret-key");

  // The dialog gets the whole key; a cancelled dialog changes nothing.
  EXPECT_FALSE(stores.Modify(0));
  ASSERT_EQ(offered_.size(), 1u);
  EXPECT_EQ(offered_[0].key, "XK2-secret-key");
  // The second field holds the store key here, where a merchant's entry has the bank ID.
  const TAccountEntry typed{"S3", "key-3", "<IP Only>", ""};
  typed_ = &typed;
  EXPECT_TRUE(stores.Add());
  // The last record is the Add's; the cancelled Modify left the first. The folder opens empty
  // because a default store already exists.
  EXPECT_EQ(offered_.back().folder, "");
  EXPECT_EQ(settings.StoreCount, 3);
  EXPECT_EQ(settings.GetStoreKey(2), "key-3");
  EXPECT_TRUE(prompt_->Shown().empty());
  // Delete works with the merchant list's rules.
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  EXPECT_FALSE(stores.Delete(0));
  // Removes S2, so S3 moves up to index 1.
  EXPECT_TRUE(stores.Delete(1));
  EXPECT_EQ(prompt_->Texts(), (std::vector<std::string>{L::kDefaultNotDeleted, L::kDeleteQuestion}));
  EXPECT_EQ(settings.StoreCount, 2);
  EXPECT_EQ(settings.GetStoreID(1), "S3");
}

}  // namespace
}  // namespace quorlen
