// libVIDere.so as a program that loads it by name sees it.
#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/crypto/videre/videre.h"
#include "platform/system_root.h"
#include "tests/support/key_service_process.h"
#include "tests/support/running_key_service.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class VidereTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // The library keeps its own key cache, so the service must run before its first call.
    service_ = std::make_unique<testing::RunningKeyService>();
    ASSERT_TRUE(service_->Running());

    library_ = ::dlopen(testing::VidereLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    encryptString_ = reinterpret_cast<QVEncryptString1Function>(::dlsym(library_, "QVEncryptString1"));
    decryptString_ = reinterpret_cast<QVDecryptString1Function>(::dlsym(library_, "QVDecryptString1"));
    encryptFile_ = reinterpret_cast<QVEncryptFile1Function>(::dlsym(library_, "QVEncryptFile1"));
    decryptFile_ = reinterpret_cast<QVDecryptFile1Function>(::dlsym(library_, "QVDecryptFile1"));
    append_ = reinterpret_cast<QVAppendEncryptedTextToFileFunction>(
        ::dlsym(library_, "QVAppendEncryptedTextToFile"));
    ASSERT_TRUE(encryptString_ && decryptString_ && encryptFile_ && decryptFile_ && append_);
  }
  void TearDown() override {
    if (library_ != nullptr) ::dlclose(library_);
    service_.reset();
    testing::TempRootTest::TearDown();
  }

  // With the buffer sizes the COM servers allocate, and a guard byte behind them.
  std::string Encrypt(const std::string& text, const char* passphrase) {
    std::string buffer(text.size() * 3 + 30 + 1, '#');
    EXPECT_TRUE(encryptString_(text.c_str(), buffer.data(), passphrase));
    EXPECT_EQ(buffer.back(), '#');
    return buffer.c_str();
  }
  std::string Decrypt(const std::string& text, const char* passphrase) {
    // An empty text still needs room for the terminating zero.
    std::string buffer(std::max<size_t>(text.size() * 3, 1) + 1, '#');
    EXPECT_TRUE(decryptString_(text.c_str(), buffer.data(), passphrase));
    EXPECT_EQ(buffer.back(), '#');
    return buffer.c_str();
  }

  std::unique_ptr<testing::RunningKeyService> service_;
  void* library_ = nullptr;
  QVEncryptString1Function encryptString_ = nullptr;
  QVDecryptString1Function decryptString_ = nullptr;
  QVEncryptFile1Function encryptFile_ = nullptr;
  QVDecryptFile1Function decryptFile_ = nullptr;
  QVAppendEncryptedTextToFileFunction append_ = nullptr;
};

TEST_F(VidereTest, EmptyPassPhraseUsesTheServiceKey) {
  for (const std::string& text : {std::string("4111111111111111"), std::string(" 1"), std::string(200, '7')}) {
    const std::string encrypted = Encrypt(text, "");
    EXPECT_EQ(TQVEncrypt("service key").DecryptString(encrypted), text);
    EXPECT_EQ(Decrypt(encrypted, ""), text);
  }
}

TEST_F(VidereTest, GivenPassPhraseIsTheKeyOfThatCall) {
  const char* phrase = "a pass phrase of the local servers, 44 chars";
  const std::string encrypted = Encrypt("5500000000000004", phrase);
  TQVEncrypt reader("another key");
  EXPECT_EQ(reader.DecryptStringWithKey(encrypted, phrase), "5500000000000004");
  EXPECT_EQ(Decrypt(encrypted, phrase), "5500000000000004");
  EXPECT_NE(Decrypt(encrypted, ""), "5500000000000004");
}

TEST_F(VidereTest, BlankAndUndecryptableTexts) {
  EXPECT_EQ(Encrypt("   ", ""), "");
  EXPECT_EQ(Decrypt("", ""), "");
  EXPECT_EQ(Decrypt("4111111111111111", "key"), "4111111111111111");
  append_(nullptr, nullptr, nullptr);
}

TEST_F(VidereTest, FilesRoundTripAndDeleteOnRequest) {
  root_.Write("record.txt", "record line\r\n");
  const std::string plain = root_.File("record.txt");
  const std::string secret = root_.File("record.bin");
  const std::string back = root_.File("record.back");
  ASSERT_TRUE(encryptFile_(plain.c_str(), secret.c_str(), "file key", 0));
  EXPECT_TRUE(FileExists(plain));
  ASSERT_TRUE(decryptFile_(secret.c_str(), back.c_str(), "file key", 2));
  EXPECT_FALSE(FileExists(secret));
  EXPECT_EQ(root_.Read("record.back"), "record line\r\n");
  EXPECT_FALSE(encryptFile_(root_.File("missing").c_str(), secret.c_str(), "", 1));
  EXPECT_FALSE(FileExists(secret));
}

}  // namespace
}  // namespace quorlen
