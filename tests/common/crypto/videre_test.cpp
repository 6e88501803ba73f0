// libVIDere.so as a program that loads it by name sees it.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The library loaded by name, with no key service of its own.
class VidereLibraryTest : public testing::TempRootTest {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_LOCAL keeps the
    // library's names out of the lookup for libraries loaded later.
    library_ = ::dlopen(testing::VidereLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    // The compiler cannot check these casts: the function types have to match what the library
    // exports under each name.
    encryptString_ = reinterpret_cast<QVEncryptString1Function>(::dlsym(library_, "QVEncryptString1"));
    decryptString_ = reinterpret_cast<QVDecryptString1Function>(::dlsym(library_, "QVDecryptString1"));
    encryptFile_ = reinterpret_cast<QVEncryptFile1Function>(::dlsym(library_, "QVEncryptFile1"));
    decryptFile_ = reinterpret_cast<QVDecryptFile1Function>(::dlsym(library_, "QVDecryptFile1"));
    append_ = reinterpret_cast<QVAppendEncryptedTextToFileFunction>(
        ::dlsym(library_, "QVAppendEncryptedTextToFile"));
    ASSERT_TRUE(encryptString_ && decryptString_ && encryptFile_ && decryptFile_ && append_);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the library may not have been loaded. Once it
    // is closed the function pointers lead nowhere and must not be called.
    if (library_ != nullptr) ::dlclose(library_);
    testing::TempRootTest::TearDown();
  }

  // With the buffer sizes the COM servers allocate, and a guard byte behind them.
  std::string Encrypt(const std::string& text, const char* passphrase) {
    // A text of 16 characters gets 78 bytes for the library and one guard byte. Its result needs
    // 45: a stream of 32 bytes makes 44 Base64 characters, and the terminating zero follows.
    std::string buffer(text.size() * 3 + 30 + 1, '#');
    EXPECT_TRUE(encryptString_(text.c_str(), buffer.data(), passphrase));
    EXPECT_EQ(buffer.back(), '#');
    // Going through c_str() cuts the result at the terminating zero, so the '#' filling behind it
    // is not returned.
    return buffer.c_str();
  }
  std::string Decrypt(const std::string& text, const char* passphrase) {
    // An empty text still needs room for the terminating zero.
    std::string buffer(std::max<size_t>(text.size() * 3, 1) + 1, '#');
    EXPECT_TRUE(decryptString_(text.c_str(), buffer.data(), passphrase));
    EXPECT_EQ(buffer.back(), '#');
    return buffer.c_str();
  }

  void* library_ = nullptr;
  QVEncryptString1Function encryptString_ = nullptr;
  QVDecryptString1Function decryptString_ = nullptr;
  QVEncryptFile1Function encryptFile_ = nullptr;
  QVDecryptFile1Function decryptFile_ = nullptr;
  QVAppendEncryptedTextToFileFunction append_ = nullptr;
};

class VidereTest : public VidereLibraryTest {
 protected:
  void SetUp() override {
    // The library keeps its own key cache, so the service must run before its first call.
    service_ = std::make_unique<testing::RunningKeyService>();
    // A service that did not start ends SetUp before the library is loaded; TearDown then finds a
    // null handle and skips the close.
    ASSERT_TRUE(service_->Running());
    VidereLibraryTest::SetUp();
  }
  void TearDown() override {
    // The reverse of SetUp: the library goes first, while the service it may have asked still
    // runs.
    VidereLibraryTest::TearDown();
    service_.reset();
  }

  std::unique_ptr<testing::RunningKeyService> service_;
};

// A caller with a key of its own needs no key service: the pass phrase is the
// key, and the service is not asked first. The port named is held but never
// listened on, so nothing can answer there.
TEST_F(VidereLibraryTest, PassPhraseRoundTripsWithNoKeyService) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The port was bound as 0, so the system chose one, and getsockname is how the test learns
  // which.
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::setenv(KeyServicePortVariable, std::to_string(ntohs(address.sin_port)).c_str(), 1);

  const char* phrase = "a key of the caller's own";
  for (const std::string& text : {std::string("4111111111111111"), std::string(" 1"), std::string(200, '7')}) {
    const std::string encrypted = Encrypt(text, phrase);
    EXPECT_NE(encrypted, "") << text;
    EXPECT_NE(encrypted, text);
    EXPECT_EQ(Decrypt(encrypted, phrase), text);
  }
  root_.Write("plain.txt", "record line\r\n");
  // The last argument of 0 keeps the source file, and both calls name the phrase, so neither needs
  // the service's key.
  ASSERT_TRUE(encryptFile_(root_.File("plain.txt").c_str(), root_.File("secret.bin").c_str(), phrase, 0));
  ASSERT_TRUE(decryptFile_(root_.File("secret.bin").c_str(), root_.File("back.txt").c_str(), phrase, 0));
  EXPECT_EQ(root_.Read("back.txt"), "record line\r\n");
  ::unsetenv(KeyServicePortVariable);
  ::close(socket);
}

TEST_F(VidereTest, EmptyPassPhraseUsesTheServiceKey) {
  for (const std::string& text : {std::string("4111111111111111"), std::string(" 1"), std::string(200, '7')}) {
    const std::string encrypted = Encrypt(text, "");
    // Checked with an object of the test's own that is given the service's key as text, so the
    // library's two functions cannot merely agree with each other on a wrong key.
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
  // The phrase holds for its own call only: an empty one afterwards means the service's key again,
  // where a TQVEncrypt object would have kept the phrase.
  EXPECT_NE(Decrypt(encrypted, ""), "5500000000000004");
}

TEST_F(VidereTest, BlankAndUndecryptableTexts) {
  EXPECT_EQ(Encrypt("   ", ""), "");
  EXPECT_EQ(Decrypt("", ""), "");
  // A text that cannot be decrypted is copied out unchanged and still counts as success, since
  // Decrypt expects true.
  EXPECT_EQ(Decrypt("4111111111111111", "key"), "4111111111111111");
  // There is no result to check: the call only has to return when given null pointers.
  append_(nullptr, nullptr, nullptr);
}

TEST_F(VidereTest, FilesRoundTripAndDeleteOnRequest) {
  root_.Write("record.txt", "record line\r\n");
  const std::string plain = root_.File("record.txt");
  const std::string secret = root_.File("record.bin");
  const std::string back = root_.File("record.back");
  ASSERT_TRUE(encryptFile_(plain.c_str(), secret.c_str(), "file key", 0));
  EXPECT_TRUE(FileExists(plain));
  // The value 2 shows that deletion does not depend on the flag being exactly 1.
  ASSERT_TRUE(decryptFile_(secret.c_str(), back.c_str(), "file key", 2));
  EXPECT_FALSE(FileExists(secret));
  EXPECT_EQ(root_.Read("record.back"), "record line\r\n");
  // The decryption above has already removed the secret file, so the next check finds it only if
  // this failed call created it.
  EXPECT_FALSE(encryptFile_(root_.File("missing").c_str(), secret.c_str(), "", 1));
  EXPECT_FALSE(FileExists(secret));
}

}  // namespace
}  // namespace quorlen
