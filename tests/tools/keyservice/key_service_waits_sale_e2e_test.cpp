// Busy is not lost, with the real programs and the first processor's
// simulated host on a root where no key was ever set: a database another
// program holds while a sale asks for the key, and a key service that does
// not answer for longer than one exchange's read limit (stopped, then let
// go on), make the sale wait and go on. No word of a lost key or of a service
// that is not running is said anywhere (answer, trace, audit).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/crypto/encryption_key.h"
#include "common/crypto/key_material.h"
#include "common/crypto/key_unavailable.h"
#include "common/crypto/qv_encrypt.h"
#include "common/store/qv_database.h"
#include "tests/support/held_database_lock.h"
#include "tests/tools/keyservice/key_sale_fixture.h"

namespace quorlen {
namespace {

// Connections to the loopback port that are not its listener, by their state
// in the kernel's table ("01" established, "08" closed by the client while the
// service has not taken them yet).
std::vector<std::string> ConnectionStates(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::vector<std::string> states;
  char local[16];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, here, there, state;
    fields >> slot >> here >> there >> state;
    if (here == local && state != "0A") states.push_back(state);
  }
  return states;
}

class KeyServiceWaitsSaleTest : public testing::KeySaleTest {
 protected:
  // The root's first sale, with everything running, under the built-in key;
  // then KdrCom ended, so the next sale's KdrCom asks for the key afresh.
  void FirstSale() {
    ASSERT_NO_FATAL_FAILURE(PrepareHost());
    StartBoth();
    ASSERT_TRUE(Approved(SaleAnswer("SALE1"))) << Log();
    testing::KillProgramsOfThisRoot("KdrCom");
  }
  // Neither a lost key nor a service not running was said.
  void ExpectNoFalseWords(const std::string& answer) {
    for (const std::string& said : {answer, Log(), Audit()}) {
      EXPECT_EQ(said.find("restore"), std::string::npos) << said;
      EXPECT_EQ(said.find("holding no key:"), std::string::npos) << said;
      EXPECT_EQ(said.find(kKeyServiceNotRunningText), std::string::npos) << said;
      EXPECT_EQ(said.find("The card data key cannot be read"), std::string::npos) << said;
    }
  }
};

TEST_F(KeyServiceWaitsSaleTest, ASaleWhileAnotherProgramHoldsTheDatabaseWaitsAndIsApproved) {
  ASSERT_NO_FATAL_FAILURE(FirstSale());
  // The programs read the database before they ask for the key in a sale
  // (the server asks as it starts): the key client of this process asks
  // while the database is held, as theirs would at such a moment.
  AllowBuiltInKeyWithoutServiceForTesting(false);
  RearmKeyFetch();
  std::string key;
  std::string refused;
  std::string answer;
  {
    testing::HeldDatabaseLock lock(TQVDatabase::GetDatabasePath());
    std::thread asking([&] {
      try {
        key = TQVEncrypt().GetCurrentKey();
      } catch (const EKeyUnavailable& e) {
        refused = e.what();
      }
    });
    WriteRequest(testing::kSaleMerchant + "SALE2.QVR", testing::CardSale("13.00"));
    // The key the service handed out for this database is handed out again
    // while the database is held: the rows written since are under it.
    asking.join();
    EXPECT_EQ(key, testing::DefaultKey());
    lock.Release();
  }
  AllowBuiltInKeyWithoutServiceForTesting(true);
  EXPECT_EQ(refused, "");
  EXPECT_EQ(key, testing::DefaultKey());
  answer = Answer(testing::kSaleMerchant + "SALE2.QVA");
  EXPECT_TRUE(Approved(answer)) << answer << Log();
  ExpectAllUnder(testing::DefaultKey(), 2);
  ExpectNoFalseWords(answer + refused);
}

TEST_F(KeyServiceWaitsSaleTest, ASaleWaitsForAKeyServiceSlowerThanOneExchangeAndIsApproved) {
  ASSERT_NO_FATAL_FAILURE(FirstSale());
  const int port = std::stoi(std::getenv(KeyServicePortVariable));
  ASSERT_EQ(::kill(keyService_, SIGSTOP), 0);
  WriteRequest(testing::kSaleMerchant + "SALE2.QVR", testing::CardSale("13.00"));
  // Stopped until a request for the key has outlasted its read limit and
  // the key is asked for again: one connection given up, a newer one waiting.
  const bool askedAgain = Eventually(
      [&] {
        const std::vector<std::string> states = ConnectionStates(port);
        return std::count(states.begin(), states.end(), "08") >= 1 &&
               std::count(states.begin(), states.end(), "01") >= 1;
      },
      std::chrono::seconds(60));
  ASSERT_EQ(::kill(keyService_, SIGCONT), 0);
  EXPECT_TRUE(askedAgain) << Log();
  const std::string answer = Answer(testing::kSaleMerchant + "SALE2.QVA");
  EXPECT_TRUE(Approved(answer)) << answer << Log();
  ExpectAllUnder(testing::DefaultKey(), 2);
  ExpectNoFalseWords(answer);
}

}  // namespace
}  // namespace quorlen
