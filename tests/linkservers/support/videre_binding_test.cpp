// The binding against the real libVIDere.so, which the build puts beside this
// test program as it does beside the local servers, and the real key service.
#include "linkservers/support/videre_binding.h"

#include <gtest/gtest.h>

#include "common/crypto/key_material.h"
#include "common/crypto/qv_encrypt.h"
#include "platform/process.h"
#include "tests/support/running_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class VidereBindingTest : public testing::TempRootTest {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Running()); }
  void TearDown() override {
    SetVidereFolderForTesting("");
    testing::TempRootTest::TearDown();
  }

  const testing::RunningKeyService service_;
};

TEST_F(VidereBindingTest, RowsWrittenWithTheEmptyPassPhraseReadBackWithTheStoredOne) {
  EXPECT_EQ(VidereLibraryPath(), OwnExecutableFolder() + "/libVIDere.so");
  const CVIDere videre;
  const std::string card = "4111111111111111";
  std::string encrypted;
  ASSERT_TRUE(videre.EncryptString(card, "", encrypted));
  EXPECT_FALSE(encrypted.empty());
  EXPECT_EQ(encrypted.find(card), std::string::npos);
  // The card-data key of the service, as every other program reads it.
  EXPECT_EQ(TQVEncrypt(testing::kServiceKey).DecryptString(encrypted), card);
  EXPECT_EQ(videre.DecryptString(encrypted, LocalServerPassPhrase()), card);
  EXPECT_EQ(videre.DecryptString(encrypted, ""), card);

  // Any other pass phrase is the key of that call.
  ASSERT_TRUE(videre.EncryptString(card, "a key of its own", encrypted));
  EXPECT_EQ(TQVEncrypt("a key of its own").DecryptString(encrypted), card);
  EXPECT_EQ(videre.DecryptString(encrypted, "a key of its own"), card);
  EXPECT_NE(videre.DecryptString(encrypted, LocalServerPassPhrase()), card);

  // FennickCom's binding always uses the card-data key.
  const CFZUtil util;
  ASSERT_TRUE(util.FZEncryptString("6035710000001234", encrypted));
  EXPECT_EQ(util.FZDecryptString(encrypted), "6035710000001234");
}

TEST_F(VidereBindingTest, EmptyTextsNeverReachTheLibrary) {
  const CVIDere videre;
  std::string encrypted = "left over";
  ASSERT_TRUE(videre.EncryptString("", "", encrypted));
  EXPECT_EQ(encrypted, "");
  EXPECT_EQ(videre.DecryptString("", LocalServerPassPhrase()), "");
  // A text that was never encrypted comes back as it is, within its 3n bytes.
  EXPECT_EQ(videre.DecryptString("1", ""), "1");
}

TEST_F(VidereBindingTest, SecondBindingObjectLoadsNothingAgain) {
  const CVIDere first;
  // Were the library loaded again, it would be looked for where there is none.
  SetVidereFolderForTesting(root_.File("no library here"));
  const CVIDere second;
  std::string encrypted;
  ASSERT_TRUE(second.EncryptString("5500000000000004", "", encrypted));
  EXPECT_EQ(first.DecryptString(encrypted, LocalServerPassPhrase()), "5500000000000004");
}

}  // namespace
}  // namespace quorlen
