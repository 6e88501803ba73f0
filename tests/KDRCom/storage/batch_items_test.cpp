// What the store's rows say of the open batch's items: the amount an item
// was booked at where the store's own partial reversal brought it down,
// and nowhere else.
#include "KDRCom/storage/batch_items.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/store/qv_database.h"
#include "platform/system_root.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

// One row of qvtransaction as texts. The types are the codes CDatabase::GetTranTypeCode gives: 12
// is a pre-auth completion, 8 a partial reversal, 1 a purchase and 302 a balance. In a reversal,
// amount is what was left and amount2 what the item stood at before.
struct TRow {
  const char* type;
  const char* account;
  const char* amount;
  const char* amount2;
  const char* result;
  const char* item;
  // Defaulted, so that only the case about another merchant has to name one.
  const char* merchant = "000000000001";
};

class BatchItemsTest : public testing::TempRootTest {
 protected:
  // The folder must exist before the database is opened in it, and the tables before Store can
  // fill them.
  void SetUp() override {
    ASSERT_TRUE(ForceDirectories(root_.File("Quorlen/History")));
    db_ = std::make_unique<TQVDatabase>(TQVDatabase::GetDatabasePath());
    db_->VerifyAndUpgrade();
  }
  // Empties the table first, so no case sees the rows of the one before. Ids count up from 1 in
  // the order of the vector, so the order of a case's rows decides which was stored earlier and
  // which right after another.
  void Store(const std::vector<TRow>& rows) {
    db_->Exec("delete from qvtransaction");
    int id = 0;
    for (const TRow& r : rows) {
      db_->Exec("insert into qvtransaction (qvid, qvprocessor, trantype, accountx, amt, amt2, resultcode, itemno,"
                " batchno, merchantid) values (?, 1, ?, ?, ?, ?, ?, ?, '0001', ?)",
                {TQVParam(int64_t{++id}), TQVParam(std::string(r.type)), TQVParam(std::string(r.account)),
                 TQVParam(std::string(r.amount)), TQVParam::TextOrNull(r.amount2), TQVParam(std::string(r.result)),
                 TQVParam::TextOrNull(r.item), TQVParam(std::string(r.merchant))});
    }
  }
  std::unique_ptr<TQVDatabase> db_;
};

// The reversal row has no item number, so it is tied to the item by card, merchant, order and
// original amount. With a completion of 2000 and a later reversal to 1800 of 2000, item 0004 at
// 1800 gives 2000, while the same item at 1700 or 2000 gives nothing.
TEST_F(BatchItemsTest, AnItemsBookedAmountIsKnownOnlyWhereTheStoresOwnPartialReversalBroughtItDown) {
  const char* visa = "XXXXXXXXXXXX1111";
  const char* other = "XXXXXXXXXXXX4444";
  const TRow completion{"12", visa, "2000", "", "000", "0004"};
  const TRow reversal{"8", visa, "1800", "2000", "000", ""};
  // An expected nullopt means the rows do not prove another booked amount. Most cases change one
  // thing in the first pair of rows, so a failure points at the condition that was dropped.
  const struct {
    const char* name;
    std::vector<TRow> rows;
    const char* item;
    const char* cents;
    std::optional<std::string> booked;
  } cases[] = {
      {"a completion brought down to 18.00", {completion, reversal}, "0004", "1800", "2000"},
      {"the item without its leading zeros", {completion, reversal}, "4", "1800", "2000"},
      {"the host gave no original amount: the reversal stored right after it", {completion, {"8", visa, "1800", "",
                                                                                              "000", ""}},
       "0004", "1800", "2000"},
      {"another item", {completion, reversal}, "0005", "1800", std::nullopt},
      {"another amount than the reduced one", {completion, reversal}, "0004", "1700", std::nullopt},
      {"the item's own amount: nothing was brought down to it", {completion, reversal}, "0004", "2000", std::nullopt},
      {"no partial reversal", {completion}, "0004", "1800", std::nullopt},
      {"a declined partial reversal", {completion, {"8", visa, "1800", "2000", "051", ""}}, "0004", "1800",
       std::nullopt},
      {"a reversal of another card", {completion, {"8", other, "1800", "2000", "000", ""}}, "0004", "1800",
       std::nullopt},
      {"a reversal for another merchant", {completion, {"8", visa, "1800", "2000", "000", "", "000000000002"}},
       "0004", "1800", std::nullopt},
      {"a reversal of another original amount, not stored right after", {completion, {"1", other, "500", "", "000",
                                                                                       "0005"},
                                                                          {"8", visa, "1800", "2500", "000", ""}},
       "0004", "1800", std::nullopt},
      {"a reversal before the item", {reversal, completion}, "0004", "1800", std::nullopt},
      {"the batch settled since", {completion, reversal, {"302", visa, "0", "", "000", ""}}, "0004", "1800",
       std::nullopt},
      {"no item", {completion, reversal}, "", "1800", std::nullopt},
      {"no amount", {completion, reversal}, "0004", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.rows);
    // No database is passed in: the function finds the store by itself, so it has to see what
    // Store wrote through db_.
    EXPECT_EQ(ReducedItemBooking(c.item, c.cents), c.booked);
  }
}

}  // namespace
}  // namespace quorlen
