#pragma once
// A terminal's installation in a test root of its own: the registry's
// installation folder and "Quorlen.ini" as the test sets it; on demand the
// key service, holding a card-data key of the test's own, and the server's
// lock, held as a running server holds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/crypto/encryption_key.h"
#include "common/crypto/qv_encrypt.h"
#include "common/system/system_helpers.h"
#include "platform/ini_file.h"
#include "platform/named_lock.h"
#include "platform/system_root.h"
#include "tests/support/key_service_process.h"
#include "tests/support/settings_fixture.h"

namespace quorlen::testing {

inline constexpr const char* kTestCardDataKey = "terminal test key";

class SubmissionTest : public SettingsTest {
 protected:
  void TearDown() override {
    serverLock_.reset();
    keyService_.reset();
    if (previousPort_) ::setenv(KeyServicePortVariable, previousPort_->c_str(), 1);
    RearmKeyFetch();
    SettingsTest::TearDown();
  }

  // The key service holding the test's card-data key, the one this process asks.
  void StartKeyService() {
    ASSERT_TRUE(HoldKey(kTestCardDataKey));
    keyService_ = std::make_unique<KeyServiceProcess>(root_.File("keyservice.port"));
    ASSERT_TRUE(keyService_->Running());
    if (const char* port = std::getenv(KeyServicePortVariable)) previousPort_ = port;
    ::setenv(KeyServicePortVariable, std::to_string(keyService_->Port()).c_str(), 1);
    RearmKeyFetch();
  }

  // A key of the terminal's "Quorlen.ini".
  void SetLocal(const std::string& section, const std::string& key, const std::string& value) {
    TMemIniFile ini(root_.File("Quorlen/Quorlen.ini"));
    ini.WriteString(section, key, value);
    ASSERT_TRUE(ini.UpdateFile());
  }
  // A terminal on another machine: requests go to the server's folder.
  void UseServerFolder(const std::string& folder) {
    SetLocal("MULTIUSER", "USELOCALMODEM", "0");
    SetLocal("DIRECTORIES", "TRANSACTIONDIR", folder);
  }
  void ServerRuns() {
    serverLock_ = std::make_unique<TNamedLock>(kServerLockName);
    ASSERT_TRUE(serverLock_->Acquire());
  }
  void ReleaseServer() { serverLock_.reset(); }

  // The request a file of card data holds: one encrypted line and CR LF.
  static std::string DecryptedRequest(const std::string& content) {
    EXPECT_GE(content.size(), 2u);
    EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
    const std::string line = content.substr(0, content.size() - 2);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    std::string clear;
    EXPECT_TRUE(TQVEncrypt(kTestCardDataKey).TryDecryptString(line, clear)) << content;
    return clear;
  }

  std::string Folder(const std::string& relative) const { return root_.File(relative); }

  // A stand-in for the server program beside this test program: started, it
  // writes its path and argument count into "stub-started" of the test root.
  // Gives its path; the test removes it.
  static std::string WriteServerStub() {
    const std::string stub = ProgramPath("QorlnSrv.exe");
    EXPECT_TRUE(WriteFileAtomic(stub, "#!/bin/sh\necho \"$0|$#\" > \"$QUORLEN_ROOT/stub-started.tmp\"\n"
                                      "mv \"$QUORLEN_ROOT/stub-started.tmp\" \"$QUORLEN_ROOT/stub-started\"\n",
                                0755));
    return stub;
  }

 private:
  std::unique_ptr<KeyServiceProcess> keyService_;
  std::unique_ptr<TNamedLock> serverLock_;
  std::optional<std::string> previousPort_;
};

}  // namespace quorlen::testing
