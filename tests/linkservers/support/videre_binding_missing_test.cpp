// The binding without its library: its own program, so that no earlier load
// of the same process hides the missing library.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/crypto/qv_encrypt.h"
#include "linkservers/support/videre_binding.h"
#include "platform/system_root.h"
#include "tests/support/key_service_process.h"
#include "tests/support/new_installation_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class VidereMissingTest : public testing::TempRootTest {
 protected:
  void TearDown() override {
    SetVidereFolderForTesting("");
    testing::TempRootTest::TearDown();
  }
  const testing::NewInstallationKeyService keyService_;
};

TEST_F(VidereMissingTest, MissingLibraryGivesAnEmptyResultAndFalseUntilItIsThere) {
  const std::string folder = root_.File("programs");
  ASSERT_TRUE(ForceDirectories(folder));
  SetVidereFolderForTesting(folder);
  {
    const CVIDere videre;
    std::string encrypted = "left over";
    EXPECT_FALSE(videre.EncryptString("4111111111111111", "", encrypted));
    EXPECT_EQ(encrypted, "");
    EXPECT_EQ(videre.DecryptString("c3RvcmVk", ""), "c3RvcmVk");
    const CFZUtil util;
    EXPECT_FALSE(util.FZEncryptString("6035710000001234", encrypted));
    EXPECT_EQ(encrypted, "");
  }
  // The next binding object tries again and finds it.
  ASSERT_EQ(::symlink(testing::VidereLibrary().c_str(), (folder + "/libVIDere.so").c_str()), 0);
  const CVIDere videre;
  std::string encrypted;
  ASSERT_TRUE(videre.EncryptString("4111111111111111", "a key of its own", encrypted));
  EXPECT_EQ(TQVEncrypt("a key of its own").DecryptString(encrypted), "4111111111111111");
}

}  // namespace
}  // namespace quorlen
