// The key's folder moved away while the server and the key service are down,
// both started again, with the real programs and the first processor's
// simulated host: no sale is stored under the built-in key; card sales are
// declined saying what to restore, told once in the trace and the audit; and
// once the folder is back the sales go under the owner's key again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/crypto/encryption_key.h"
#include "platform/event_log.h"
#include "platform/system_root.h"
#include "tests/tools/keyservice/key_sale_fixture.h"

namespace quorlen {
namespace {

const std::string kMerchant = testing::kSaleMerchant;
constexpr const char* kOwnersKey = "the owner's key";

using testing::CardSale;

class LostKeySaleTest : public testing::KeySaleTest {
 protected:
  static void ExpectAllUnderTheOwnersKey(std::size_t rows) { ExpectAllUnder(kOwnersKey, rows); }
  int Count(const std::string& text, const std::string& of) { return testing::Occurrences(text, of); }
};

TEST_F(LostKeySaleTest, SalesAreDeclinedUntilTheKeyFolderIsBackAndNeverStoredUnderTheBuiltInKey) {
  ASSERT_NO_FATAL_FAILURE(PrepareHost());
  const testing::TarnwellIpHost& host = *host_;
  ASSERT_TRUE(testing::HoldKey(kOwnersKey));
  StartBoth();
  WriteRequest(kMerchant + "SALE1.QVR", CardSale("12.00"));
  EXPECT_NE(Answer(kMerchant + "SALE1.QVA").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << Log();
  ExpectAllUnderTheOwnersKey(1);

  // Root moves the folder away while both are down.
  StopBoth();
  const std::string folder = testing::KeyServiceFolder();
  const std::string aside = root_.File("keyservice.backup");
  ASSERT_EQ(::rename(folder.c_str(), aside.c_str()), 0);
  StartBoth();
  for (const char* name : {"SALE2", "SALE3"}) {
    SCOPED_TRACE(name);
    WriteRequest(kMerchant + name + ".QVR", CardSale("13.00"));
    const std::string answer = Answer(kMerchant + name + ".QVA");
    EXPECT_NE(answer.find("<RESULT_SUCCESS>F</RESULT_SUCCESS>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("restore the keyservice folder from the backup"), std::string::npos) << answer;
  }
  ExpectAllUnderTheOwnersKey(1);
  EXPECT_EQ(host.Details("message").size(), 1u) << "a declined sale reached the host";
  // Told once in the trace and once in the audit, whatever number of sales.
  EXPECT_EQ(Count(Log(), "ERROR: ProcessTransaction- The card data key cannot be read: the key service holds no key"), 1)
      << Log();
  int audited = 0;
  int keyServiceSaid = 0;
  for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
    std::string text;
    for (const std::string& field : entry.strings) text += field + "\t";
    // Each declined sale has its own entry as every request has; the episode one.
    if (text.find("the key service holds no key but the card data is stored under one - restore the keyservice folder "
                  "from the backup; requests with card data are declined") != std::string::npos)
      ++audited;
    if (entry.source == KeyServiceProgramName && text.find(", holding no key: ") != std::string::npos)
      ++keyServiceSaid;
    // The server's look at whether its key service runs is a request it answers.
    EXPECT_EQ(text.find("no complete request"), std::string::npos) << text;
    EXPECT_EQ(text.find("refused a connection"), std::string::npos) << text;
  }
  EXPECT_EQ(audited, 1);
  EXPECT_EQ(keyServiceSaid, 1);

  // The folder put back as the README says: both stopped, the folder restored, both started.
  StopBoth();
  std::filesystem::remove_all(folder);
  ASSERT_EQ(::rename(aside.c_str(), folder.c_str()), 0);
  StartBoth();
  WriteRequest(kMerchant + "SALE4.QVR", CardSale("14.00"));
  EXPECT_NE(Answer(kMerchant + "SALE4.QVA").find("<RESULT_SUCCESS>T</RESULT_SUCCESS>"), std::string::npos) << Log();
  ExpectAllUnderTheOwnersKey(2);
}

}  // namespace
}  // namespace quorlen
